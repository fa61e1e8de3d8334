// Route table lookup and the fixed middleware chain (see router.h).
#include "http/router.h"

#include "http/middleware.h"

namespace vintrel::http {

Router::Router(RouterOptions options) : options_(std::move(options)) {}

void Router::Add(const std::string& method, const std::string& path, Handler h, bool noCache) {
  routes_[method + " " + path] = Route{std::move(h), noCache};
}

void Router::Static(std::string prefix, std::shared_ptr<const FileRoot> root) {
  mounts_.push_back(Mount{std::move(prefix), std::move(root)});
}

void NotFound(Context& c) {
  c.WriteText(404, "404 page not found");
  c.Abort();
}

void Router::Dispatch(Context& c) const {
  const Request& req = c.req();
  if (auto it = routes_.find(req.method + " " + req.path); it != routes_.end()) {
    const Route& route = it->second;
    if (route.noCache) {
      NoCache(c, [&] { route.handler(c); });
    } else {
      route.handler(c);
    }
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
  // Outermost first; each step runs its part, then the rest of the chain.
  AccessLog(c, [&] {
    Recovery(c, [&] {
      AccessLog(c, [&] {
        Recovery(c, [&] {
          CustomError(c, [&] {
            LoggerToFile(c, [&] {
              NoCache(c, [&] {
                Options(c, [&] {
                  CrossSiteGuard(c, [&] { RequestId(c, [&] { Dispatch(c); }); }, options_.allowedHosts);
                });
              });
            });
          });
        });
      });
    });
  });
}

}  // namespace vintrel::http
