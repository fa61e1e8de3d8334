// The route table of the program.
#pragma once

#include <memory>

#include "http/router.h"

namespace vintrel::app {

// Builds the router with the middleware chain, the static content, the start
// page and every API route.
std::shared_ptr<http::Router> InitRouter();

// True for the requests whose answer is made on the I/O thread that read
// them (the thread column of the route table): OPTIONS, GET and HEAD outside
// /api/ (static content, the start page, not-found answers), and the routes
// marked so. Every other request goes to a worker thread.
bool AnswersOnIoThread(const http::Request& req);

}  // namespace vintrel::app
