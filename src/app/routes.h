// The route table of the program.
#pragma once

#include <memory>

#include "http/router.h"

namespace vintrel::app {

// Builds the router with the middleware chain, the static content, the start
// page and every API route.
std::shared_ptr<http::Router> InitRouter();

}  // namespace vintrel::app
