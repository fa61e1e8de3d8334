// Route lookup and running the middleware chain (see router.h).
#include "http/router.h"

namespace vintrel::http {

Router::Router(std::vector<Middleware> chain) : chain_(std::move(chain)) {}

void Router::Add(std::string_view method, std::string_view path, Handler handler, std::vector<Middleware> before) {
  std::string key = std::string(method) + " " + std::string(path);
  routes_[std::move(key)] = Route{std::move(handler), std::move(before)};
}

void Router::Static(std::string prefix, std::shared_ptr<const FileRoot> root) {
  mounts_.push_back(Mount{std::move(prefix), std::move(root)});
}

void NotFound(Context& c) {
  c.WriteText(404, "404 page not found");
  c.Abort();
}

void Run(Context& c, std::span<const Middleware> chain, const Handler& last) {
  if (chain.empty()) {
    last(c);
    return;
  }
  chain.front()(c, [&] { Run(c, chain.subspan(1), last); });
}

void Router::Dispatch(Context& c) const {
  const Request& req = c.req();
  if (auto it = routes_.find(req.method + " " + req.path); it != routes_.end()) {
    const Route& route = it->second;
    Run(c, route.before, route.handler);
    return;
  }
  if (req.method == "GET" || req.method == "HEAD") {
    for (const auto& mount : mounts_) {
      if (req.path == mount.prefix) {
        c.SetHeader("Location", mount.prefix + "/");
        c.Write(301, "text/html; charset=utf-8", "<a href=\"" + mount.prefix + "/\">Moved Permanently</a>.\n\n");
        return;
      }
      if (req.path.starts_with(mount.prefix + "/")) {
        ServeFile(c, *mount.root, mount.prefix, std::string_view(req.path).substr(mount.prefix.size()));
        return;
      }
    }
  }
  NotFound(c);
}

void Router::Handle(Request& req, Reply& res) const {
  Context c(req, res);
  res.omitBody = req.method == "HEAD";
  Run(c, chain_, [this](Context& ctx) { Dispatch(ctx); });
}

}  // namespace vintrel::http
