// Tray implementations: a headless one that waits for Quit, and a desktop
// one over the indicator library, loaded at run time so that the program
// starts (and stays small) on machines without a desktop.
#include "app/tray.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#ifdef VINTREL_HAVE_INDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

#ifdef _WIN32
// The tray picture is placed in the read-only data section. Afterwards, Windows builds switch the
// assembler back to .text, while other builds return it to whatever section was current before.
#define VINTREL_READ_ONLY_SECTION ".section .rdata,\"dr\"\n"
#define VINTREL_BACK_TO_CODE ".text\n"
#else
#define VINTREL_READ_ONLY_SECTION ".section .rodata\n"
#define VINTREL_BACK_TO_CODE ".previous\n"
#endif
// .incbin copies the file named by VINTREL_TRAY_ICON into the program at build time, starting on a
// 16-byte boundary. The end label marks the byte just past the picture, so the zero byte placed
// there is not part of it.
__asm__(VINTREL_READ_ONLY_SECTION " .balign 16\n vintrel_tray_icon: .incbin \"" VINTREL_TRAY_ICON "\"\n"
        " vintrel_tray_icon_end: .byte 0\n" VINTREL_BACK_TO_CODE);
// C linkage keeps these names unmangled, so they match the assembler labels above.
extern "C" const char vintrel_tray_icon[], vintrel_tray_icon_end[];

namespace vintrel::app {

// The size is end minus start, which counts the picture's bytes and leaves out the trailing zero
// byte.
std::string_view TrayIconPng() {
  return {vintrel_tray_icon, static_cast<size_t>(vintrel_tray_icon_end - vintrel_tray_icon)};
}

void MenuItem::Click() {
  std::lock_guard lock(mu_);
  ++pending_;
}

// Each call consumes at most one pending click. Two clicks made between polls of the ready loop
// are therefore handled on two successive iterations, not merged into one.
bool MenuItem::TakeClick() {
  std::lock_guard lock(mu_);
  if (pending_ == 0) return false;
  --pending_;
  return true;
}

namespace {

class HeadlessTray : public Tray {
 public:
  // The wait predicate checks quit_. A Quit that lands before the wait begins, or a spurious
  // wakeup, therefore neither blocks forever nor ends the loop early.
  void Run(std::function<void()> onReady, std::function<void()> onQuit) override {
    std::thread(std::move(onReady)).detach();
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return quit_; });
    lock.unlock();
    onQuit();
  }
  void SetIcon(std::string_view) override {}
  // No one ever calls Click on these items, so TakeClick stays false. Only a signal can end a
  // headless run.
  std::shared_ptr<MenuItem> AddMenuItem(const std::string&, const std::string&) override {
    return std::make_shared<MenuItem>();
  }
  void AddSeparator() override {}
  void Quit() override {
    std::lock_guard lock(mu_);
    quit_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
};

#ifdef VINTREL_HAVE_INDICATOR

// The indicator and GTK functions the tray uses, resolved with dlsym.
struct IndicatorApi {
  gboolean (*gtk_init_check)(int*, char***);
  void (*gtk_main)();
  void (*gtk_main_quit)();
  GtkWidget* (*gtk_menu_new)();
  GtkWidget* (*gtk_menu_item_new_with_label)(const gchar*);
  GtkWidget* (*gtk_separator_menu_item_new)();
  void (*gtk_menu_shell_append)(GtkMenuShell*, GtkWidget*);
  void (*gtk_widget_show_all)(GtkWidget*);
  void (*gtk_widget_set_tooltip_text)(GtkWidget*, const gchar*);
  gulong (*g_signal_connect_data)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags);
  guint (*g_idle_add)(GSourceFunc, gpointer);
  AppIndicator* (*app_indicator_new)(const gchar*, const gchar*, AppIndicatorCategory);
  void (*app_indicator_set_status)(AppIndicator*, AppIndicatorStatus);
  void (*app_indicator_set_menu)(AppIndicator*, GtkMenu*);
  void (*app_indicator_set_icon_full)(AppIndicator*, const gchar*, const gchar*);

  // RTLD_GLOBAL makes the library's symbols, and those of the GTK it brings in, visible through
  // dlsym(RTLD_DEFAULT). The && chain stops at the first missing name and returns false.
  bool Load() {
    void* lib = dlopen("libayatana-appindicator3.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return false;
    auto sym = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(RTLD_DEFAULT, name));
      return fn != nullptr;
    };
    return sym(gtk_init_check, "gtk_init_check") && sym(gtk_main, "gtk_main") &&
           sym(gtk_main_quit, "gtk_main_quit") && sym(gtk_menu_new, "gtk_menu_new") &&
           sym(gtk_menu_item_new_with_label, "gtk_menu_item_new_with_label") &&
           sym(gtk_separator_menu_item_new, "gtk_separator_menu_item_new") &&
           sym(gtk_menu_shell_append, "gtk_menu_shell_append") && sym(gtk_widget_show_all, "gtk_widget_show_all") &&
           sym(gtk_widget_set_tooltip_text, "gtk_widget_set_tooltip_text") &&
           sym(g_signal_connect_data, "g_signal_connect_data") && sym(g_idle_add, "g_idle_add") &&
           sym(app_indicator_new, "app_indicator_new") && sym(app_indicator_set_status, "app_indicator_set_status") &&
           sym(app_indicator_set_menu, "app_indicator_set_menu") &&
           sym(app_indicator_set_icon_full, "app_indicator_set_icon_full");
  }
};

// Every change to the menu runs on the GTK thread: calls from other threads
// are queued with g_idle_add.
class IndicatorTray : public Tray {
 public:
  explicit IndicatorTray(IndicatorApi api) : api_(api) {}

  // The menu and indicator exist before onReady starts. Tasks it queues through OnGtk run only
  // once gtk_main is looping, and they find menu_ and indicator_ already set.
  void Run(std::function<void()> onReady, std::function<void()> onQuit) override {
    menu_ = api_.gtk_menu_new();
    indicator_ = api_.app_indicator_new("vintrel", "vintrel", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    api_.app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    api_.app_indicator_set_menu(indicator_, reinterpret_cast<GtkMenu*>(menu_));
    std::thread(std::move(onReady)).detach();
    api_.gtk_main();
    onQuit();
  }

  // The indicator takes an icon path, not bytes, so the PNG is written to a per-process file. For
  // example, pid 4242 with no XDG_RUNTIME_DIR gives /tmp/vintrel-tray-4242.png. The path is
  // captured by value so its c_str stays valid inside the queued task.
  void SetIcon(std::string_view png) override {
    std::string path = std::string(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/tmp") +
                       "/vintrel-tray-" + std::to_string(getpid()) + ".png";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
    OnGtk([this, path] { api_.app_indicator_set_icon_full(indicator_, path.c_str(), "Vintrel"); });
  }

  std::shared_ptr<MenuItem> AddMenuItem(const std::string& title, const std::string& tooltip) override {
    auto item = std::make_shared<MenuItem>();
    OnGtk([this, title, tooltip, item] {
      GtkWidget* w = api_.gtk_menu_item_new_with_label(title.c_str());
      api_.gtk_widget_set_tooltip_text(w, tooltip.c_str());
      // This heap copy of the shared pointer is the signal's user data. With no destroy notify it
      // lives on, so the item outlives every other holder.
      auto* keep = new std::shared_ptr<MenuItem>(item);
      // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK can
      // cast.
      api_.g_signal_connect_data(w, "activate", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                                   (*static_cast<std::shared_ptr<MenuItem>*>(p))->Click();
                                 }),
                                 keep, nullptr, GConnectFlags(0));
      api_.gtk_menu_shell_append(reinterpret_cast<GtkMenuShell*>(menu_), w);
      api_.gtk_widget_show_all(menu_);
    });
    return item;
  }

  void AddSeparator() override {
    OnGtk([this] {
      api_.gtk_menu_shell_append(reinterpret_cast<GtkMenuShell*>(menu_), api_.gtk_separator_menu_item_new());
      api_.gtk_widget_show_all(menu_);
    });
  }

  // The icon is set passive before gtk_main_quit lets Run return and call onQuit.
  void Quit() override {
    OnGtk([this] {
      api_.app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      api_.gtk_main_quit();
    });
  }

 private:
  // Each task is boxed on the heap and handed to the GTK loop. The idle callback runs it once,
  // frees the box, and returns FALSE so the source is removed rather than repeated.
  void OnGtk(std::function<void()> f) {
    auto* task = new std::function<void()>(std::move(f));
    api_.g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* t = static_cast<std::function<void()>*>(p);
          (*t)();
          delete t;
          return FALSE;
        },
        task);
  }

  IndicatorApi api_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
};

#endif

}  // namespace

std::unique_ptr<Tray> MakeHeadlessTray() { return std::make_unique<HeadlessTray>(); }

std::unique_ptr<Tray> MakeTray() {
#ifdef _WIN32
  if (auto tray = MakeNotifyIconTray()) return tray;
#endif
#ifdef VINTREL_HAVE_INDICATOR
  // The indicator is only attempted with a display (X11 or Wayland) and a session bus. A failed
  // load or gtk_init_check falls through to the headless tray.
  bool desktop = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) && std::getenv("DBUS_SESSION_BUS_ADDRESS");
  IndicatorApi api{};
  if (desktop && api.Load() && api.gtk_init_check(nullptr, nullptr)) return std::make_unique<IndicatorTray>(api);
#endif
  return MakeHeadlessTray();
}

}  // namespace vintrel::app
