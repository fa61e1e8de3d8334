// The router: routes, route groups, static mounts and the middleware chain.
//
// Every request, matched or not, passes the same global chain, outermost
// first: access log, recovery (twice each), CustomError, LoggerToFile,
// NoCache, Options, the cross-site guard, RequestId; routes of a no-cache
// group run NoCache once more before their handler. Unmatched paths and
// unregistered methods get the plain "404 page not found".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/context.h"
#include "http/static_files.h"

namespace vintrel::http {

using Handler = std::function<void(Context&)>;

struct RouterOptions {
  // Host names, besides IP literals and "localhost", that browser pages may
  // use to reach the API.
  std::vector<std::string> allowedHosts;
};

class Router {
 public:
  explicit Router(RouterOptions options = {});

  class Group {
   public:
    void GET(const std::string& path, Handler h) { router_.Add("GET", prefix_ + path, std::move(h), noCache_); }
    void POST(const std::string& path, Handler h) { router_.Add("POST", prefix_ + path, std::move(h), noCache_); }

   private:
    friend class Router;
    Group(Router& r, std::string prefix, bool noCache) : router_(r), prefix_(std::move(prefix)), noCache_(noCache) {}
    Router& router_;
    std::string prefix_;
    bool noCache_;
  };

  // A group of routes under `prefix`; `noCache` adds NoCache before each handler.
  Group NewGroup(std::string prefix, bool noCache = false) { return Group(*this, std::move(prefix), noCache); }
  void GET(const std::string& path, Handler h) { Add("GET", path, std::move(h), false); }
  void POST(const std::string& path, Handler h) { Add("POST", path, std::move(h), false); }

  // Serves `root` under `prefix` ("/static") for GET and HEAD. `fileTimes`
  // says whether files carry their own modification times.
  void Static(std::string prefix, std::shared_ptr<const FileRoot> root);

  // Runs the chain for one request and fills the reply.
  void Handle(Request& req, Reply& res) const;

 private:
  void Add(const std::string& method, const std::string& path, Handler h, bool noCache);
  void Dispatch(Context& c) const;

  struct Route {
    Handler handler;
    bool noCache;
  };
  struct Mount {
    std::string prefix;
    std::shared_ptr<const FileRoot> root;
  };
  RouterOptions options_;
  std::unordered_map<std::string, Route> routes_;  // "METHOD path"
  std::vector<Mount> mounts_;
};

// The plain not-found answer.
void NotFound(Context& c);

}  // namespace vintrel::http
