// The route table: static content, the start page and the API groups.
// Handlers live with their subsystems; this file only says where each one
// is reachable.
#include "app/routes.h"

#include <sstream>

#include "core/embedded.h"
#include "core/settings.h"
#include "http/static_files.h"

namespace vintrel::app {

namespace {

// The start page sends the browser on to the web application.
void Index(http::Context& c) {
  c.Write(200, "text/html; charset=utf-8",
          "\n<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\">\n<title>欢迎您</title>\n"
          "<script>location.href = \"/static/\";</script>\n</head>\n<body></body>\n</html>\n");
  c.Abort();
}

std::vector<std::string> AllowedHosts() {
  std::vector<std::string> hosts;
  std::stringstream list(AppConfig().Read("app", "allowed_hosts"));
  std::string host;
  while (std::getline(list, host, ',')) {
    std::string_view trimmed = TrimSpace(host);
    if (!trimmed.empty()) hosts.emplace_back(trimmed);
  }
  return hosts;
}

}  // namespace

std::shared_ptr<http::Router> InitRouter() {
  auto router = std::make_shared<http::Router>(http::RouterOptions{AllowedHosts()});
  router->Static("/static", http::MakeEmbeddedRoot(EmbeddedFiles()));
  router->Static("/app_gen", http::MakeDiskRoot("app_gen"));
  router->GET("/", Index);

  auto tools = router->NewGroup("/api/tools", /*noCache=*/true);
  auto dict = router->NewGroup("/api/dict", /*noCache=*/true);
  (void)tools;
  (void)dict;
  return router;
}

}  // namespace vintrel::app
