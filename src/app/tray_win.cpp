// The Windows notification-area icon (Shell_NotifyIconW) with its menu. A
// hidden window on the main thread owns the icon and receives its clicks;
// calls from other threads reach that thread as posted messages.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tray.h"

namespace vintrel::app {

namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // clicks on the icon
constexpr UINT kRunMessage = WM_APP + 2;   // a task posted from another thread
constexpr UINT kFirstCommand = 1;

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  return out;
}

class NotifyIconTray : public Tray {
 public:
  bool Create() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &NotifyIconTray::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VintrelTray";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowW(wc.lpszClassName, L"Vintrel", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!hwnd_) return false;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    menu_ = CreatePopupMenu();
    icon_.cbSize = sizeof icon_;
    icon_.hWnd = hwnd_;
    icon_.uID = 1;
    icon_.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
    icon_.uCallbackMessage = kIconMessage;
    icon_.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon_.hIcon) icon_.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    wcscpy_s(icon_.szTip, L"Vintrel");
    // No notification area (a session without a shell): the caller falls
    // back to the headless tray.
    if (!Shell_NotifyIconW(NIM_ADD, &icon_)) {
      DestroyWindow(hwnd_);
      hwnd_ = nullptr;
      return false;
    }
    return true;
  }

  void Run(std::function<void()> onReady, std::function<void()> onQuit) override {
    std::thread(std::move(onReady)).detach();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    onQuit();
  }

  // The icon resource of the program stands for the picture.
  void SetIcon(std::string_view) override {}

  std::shared_ptr<MenuItem> AddMenuItem(const std::string& title, const std::string& tooltip) override {
    auto item = std::make_shared<MenuItem>();
    OnWindowThread([this, title, item] {
      items_.push_back(item);
      AppendMenuW(menu_, MF_STRING, kFirstCommand + items_.size() - 1, Wide(title).c_str());
    });
    return item;
  }

  void AddSeparator() override {
    OnWindowThread([this] { AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr); });
  }

  void Quit() override {
    OnWindowThread([this] {
      Shell_NotifyIconW(NIM_DELETE, &icon_);
      PostQuitMessage(0);
    });
  }

 private:
  void OnWindowThread(std::function<void()> task) {
    auto* posted = new std::function<void()>(std::move(task));
    if (!PostMessageW(hwnd_, kRunMessage, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  }

  void ShowMenu() {
    POINT at;
    GetCursorPos(&at);
    // Without the foreground the menu would stay open after a click elsewhere.
    SetForegroundWindow(hwnd_);
    UINT chosen = TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
    if (chosen >= kFirstCommand && chosen - kFirstCommand < items_.size()) items_[chosen - kFirstCommand]->Click();
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NotifyIconTray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kRunMessage) {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
      (*task)();
      return 0;
    }
    if (self && message == kIconMessage && (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_LBUTTONUP)) {
      self->ShowMenu();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  NOTIFYICONDATAW icon_{};
  std::vector<std::shared_ptr<MenuItem>> items_;  // the window thread's only
};

}  // namespace

std::unique_ptr<Tray> MakeNotifyIconTray() {
  auto tray = std::make_unique<NotifyIconTray>();
  if (!tray->Create()) return nullptr;
  return tray;
}

}  // namespace vintrel::app
