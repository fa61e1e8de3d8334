// The notification-area icon with its menu.
//
// On a Linux desktop (a display and a session bus present, and the indicator
// library installed) a real tray icon is shown; elsewhere a headless tray
// stands in that only waits for the quit request.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vintrel::app {

// Click events of one menu item, consumed by the tray's ready loop.
class MenuItem {
 public:
  void Click();
  // True once per click since the last call.
  bool TakeClick();

 private:
  friend class TrayEvents;
  std::mutex mu_;
  int pending_ = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Runs the tray on the calling thread: `onReady` runs on a thread of its
  // own once the tray is ready; after Quit the icon goes and `onQuit` runs.
  virtual void Run(std::function<void()> onReady, std::function<void()> onQuit) = 0;
  virtual void SetIcon(std::string_view png) = 0;
  virtual std::shared_ptr<MenuItem> AddMenuItem(const std::string& title, const std::string& tooltip) = 0;
  virtual void AddSeparator() = 0;
  // Ends the loop; safe from any thread.
  virtual void Quit() = 0;
};

// The best tray this session can show.
std::unique_ptr<Tray> MakeTray();
std::unique_ptr<Tray> MakeHeadlessTray();
#ifdef _WIN32
// The notification-area icon of Windows (tray_win.cpp); none without a
// window station to show it on.
std::unique_ptr<Tray> MakeNotifyIconTray();
#endif

// The tray icon picture (PNG).
std::string_view TrayIconPng();

}  // namespace vintrel::app
