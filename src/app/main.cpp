// Process entry: start-up in a fixed order, then the tray owns the main
// thread until the user quits (tray item or SIGINT/SIGTERM), which ends the
// process with status 0.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/routes.h"
#include "app/tray.h"
#include "cli/cli.h"
#include "core/desktop.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "http/server.h"
#include "meta/type_rules.h"
#include "member/member.h"
#include "store/schema.h"
#include "store/store.h"
#include "catalog/store_profiles.h"

using namespace vintrel;

namespace {

std::unique_ptr<app::Tray> gTray;
std::once_flag gQuitOnce;

bool PathExists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

// Writes one line to standard error in a single call, so lines written by
// other threads at the same time do not cut into it.
void PrintLine(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// The addresses of `[app] listen` (comma-separated IP addresses); this
// machine only (127.0.0.1 and ::1) when the setting is absent.
std::vector<std::string> ListenHosts() {
  std::vector<std::string> hosts = SettingList("app", "listen");
  if (hosts.empty()) hosts = {"127.0.0.1", "::1"};
  return hosts;
}

// The host this machine's browser reaches the server by: 127.0.0.1 when the
// server listens on it or on every interface, otherwise the first loopback
// address it listens on, otherwise its first address.
std::string LinkHostFor(const std::vector<std::string>& hosts) {
  auto bracketed = [](const std::string& h) { return h.find(':') == std::string::npos ? h : "[" + h + "]"; };
  for (const auto& h : hosts)
    if (http::IsEveryInterface(h)) return "127.0.0.1";
  for (const auto& h : hosts)
    if (http::IsLoopbackAddress(h)) return bracketed(h);
  return bracketed(hosts.front());
}

// The start-up line: where the server listens and who can reach it.
std::string ListeningLine(const http::Server& server, const std::vector<std::string>& hosts) {
  std::string line = "vintrel: listening on ";
  auto bound = server.BoundAddresses();
  for (size_t i = 0; i < bound.size(); ++i) line += (i ? ", " : "") + bound[i];
  bool thisMachineOnly = true;
  for (const auto& h : hosts) thisMachineOnly = thisMachineOnly && http::IsLoopbackAddress(h);
  if (thisMachineOnly) return line + " (this machine only)";
  return line +
         ": other machines that reach this address can use the program without signing in: read the saved "
         "connections with their passwords, change and clear the stored tables, run exports and read every "
         "generated file";
}

void RequestQuit() {
  std::call_once(gQuitOnce, [] { gTray->Quit(); });
}

// Events the tray's ready loop waits for: a signal or one of the two items.
struct TrayEvents {
  std::mutex mu;
  std::condition_variable cv;
  int signals = 0;
  std::shared_ptr<app::MenuItem> mainItem, quitItem;
  void Notify() {
    std::lock_guard lock(mu);
    cv.notify_all();
  }
};

void OnReady() {
  gTray->SetIcon(app::TrayIconPng());
  auto events = std::make_shared<TrayEvents>();
  events->mainItem = gTray->AddMenuItem("主界面", "打开主界面");
  gTray->AddSeparator();
  events->quitItem = gTray->AddMenuItem("退出软件", "退出软件");
  platform::WatchQuitRequests([events] {
    {
      std::lock_guard lock(events->mu);
      ++events->signals;
    }
    events->Notify();
  });
  for (;;) {
    std::unique_lock lock(events->mu);
    // Menu clicks arrive without a notification from the GTK thread, so the
    // wait also wakes up regularly to look at them.
    events->cv.wait_for(lock, std::chrono::milliseconds(200));
    bool signalled = events->signals > 0;
    if (signalled) --events->signals;
    lock.unlock();
    if (signalled || events->quitItem->TakeClick()) RequestQuit();
    if (events->mainItem->TakeClick()) {
      if (auto err = OpenWithDesktop("http://" + LinkHost() + ":" + ListeningPort())) std::cout << *err << std::endl;
    }
  }
}

// Folds the store's write-ahead log back into ".vintrel" so the file alone
// holds everything when the user copies it, then ends the process at once.
void OnQuit() {
  try {
    store::Db().Checkpoint();
  } catch (...) {
  }
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  // With arguments the program is a command that runs one job and exits.
  if (argc > 1) return cli::Run(argc, argv);

  // Before any thread starts: quit requests then reach the tray's watcher only.
  platform::HoldQuitRequests();

  log::Shared().SetLevel("error");

  if (PathExists("config.ini")) {
    try {
      AppConfig().InitConfig("config.ini");
      for (const auto& warning : AppConfig().Warnings()) PrintLine("vintrel: " + warning);
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
    ListeningPort() = AppConfig().Read("app", "port");
    // A settings file without a port would leave the server on a random port
    // and the browser on an address ending in a colon: keep the default.
    if (ListeningPort().empty()) ListeningPort() = "80";
  }

  // A bad rule file must not keep the program from starting: it is named
  // with the line at fault and the built-in rules stay in force.
  try {
    meta::LoadTypeRulesFile(std::string(meta::kTypeRulesFile));
  } catch (const meta::TypeRulesError& e) {
    PrintLine(std::string("vintrel: ") + e.what() + "; the built-in type rules are used");
  }

  std::vector<std::string> hosts = ListenHosts();
  LinkHost() = LinkHostFor(hosts);
  for (const auto& h : hosts) ListensOnEveryInterface() = ListensOnEveryInterface() || http::IsEveryInterface(h);

  auto router = app::InitRouter();
  http::ServerOptions options;
  options.hosts = hosts;
  options.port = ListeningPort();
  options.answersOnIoThread = app::AnswersOnIoThread;
  auto server = std::make_shared<http::Server>(router, options);

  try {
    store::Setup(".vintrel");
  } catch (const store::StoreError& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  try {
    store::Db().Migrate();
  } catch (const std::exception& e) {
    VLOG_FATAL(log::Startup(), "auto migrate tables failed: ", e.what());
  }
  catalog::UseStoreProfiles();
  // The installation's token secret is made now, beside the store, rather
  // than at the first login.
  member::PrepareJwtSecret();

  std::thread([server, hosts] {
    try {
      server->Listen();
    } catch (const std::exception& e) {
      PrintLine(std::string("vintrel: ") + e.what());
      return;
    }
    PrintLine(ListeningLine(*server, hosts));
    server->Serve();
  }).detach();

  std::string address = "http://" + LinkHost() + ":" + ListeningPort();
  if (AppConfig().Read("app", "mode") == "debug") {
    PrintLine(address);
  } else {
    std::thread([address] { OpenWithDesktop(address); }).detach();
  }

  gTray = app::MakeTray();
  gTray->Run(OnReady, OnQuit);
  return 0;
}
