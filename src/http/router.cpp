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

namespace {

// The rest of a chain, as the `next` of the step before it. The `next`
// handed on holds one pointer to this, so making it allocates nothing
// (a closure over the three parts would not fit std::function's own room).
struct Rest {
  Context& c;
  std::span<const Middleware> chain;
  const Handler& last;

  void operator()() const { Run(c, chain, last); }
};

}  // namespace

void Run(Context& c, std::span<const Middleware> chain, const Handler& last) {
  if (chain.empty()) {
    last(c);
    return;
  }
  const Rest rest{c, chain.subspan(1), last};
  chain.front()(c, [&rest] { rest(); });
}

void Router::Dispatch(Context& c) const {
  const Request& req = c.req();
  // The lookup key is built in a buffer each thread keeps.
  thread_local std::string key;
  key.assign(req.method).append(1, ' ').append(req.path);
  if (auto it = routes_.find(key); it != routes_.end()) {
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

bool Router::ServesFromDisk(const Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") return false;
  for (const auto& mount : mounts_) {
    if (req.path.size() > mount.prefix.size() && req.path.starts_with(mount.prefix) &&
        req.path[mount.prefix.size()] == '/')
      return mount.root->OnDisk() && !routes_.contains(req.method + " " + req.path);
  }
  return false;
}

void Router::Handle(Request& req, Reply& res) const {
  Context c(req, res);
  res.omitBody = req.method == "HEAD";
  Run(c, chain_, [this](Context& ctx) { Dispatch(ctx); });
}

}  // namespace vintrel::http
