// The router: routes, static mounts and the middleware chain.
//
// The chain and the routes are data given by the program (app/routes.cpp):
// every request, matched or not, runs the global chain, outermost first;
// a route may add middleware of its own (a group's) between the chain and
// its handler. Unmatched paths and unregistered methods get the plain
// "404 page not found".
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/context.h"
#include "http/middleware.h"
#include "http/static_files.h"

namespace vintrel::http {

class Router {
 public:
  // `chain`: the global middleware, outermost first.
  explicit Router(std::vector<Middleware> chain = {});

  // Registers `handler` for `method` and the exact `path`; `before` runs
  // after the global chain and before the handler, first element outermost.
  void Add(std::string_view method, std::string_view path, Handler handler, std::vector<Middleware> before = {});

  // Serves `root` under `prefix` ("/static") for GET and HEAD.
  void Static(std::string prefix, std::shared_ptr<const FileRoot> root);

  // Runs the chain for one request and fills the reply.
  void Handle(Request& req, Reply& res) const;

  // True when `req` is answered from a directory on disk: a GET or HEAD
  // under the prefix of a mount whose files are on disk.
  bool ServesFromDisk(const Request& req) const;

 private:
  void Dispatch(Context& c) const;

  struct Route {
    Handler handler;
    std::vector<Middleware> before;
  };
  struct Mount {
    std::string prefix;
    std::shared_ptr<const FileRoot> root;
  };
  std::vector<Middleware> chain_;
  std::unordered_map<std::string, Route> routes_;  // "METHOD path"
  std::vector<Mount> mounts_;
};

// Runs `chain` in order around `last`: each middleware gets the rest of the
// chain as its `next`.
void Run(Context& c, std::span<const Middleware> chain, const Handler& last);

// The plain not-found answer.
void NotFound(Context& c);

}  // namespace vintrel::http
