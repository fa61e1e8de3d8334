// The system's own middleware, in chain order. Each takes the context and the
// rest of the chain; the router runs them in the order the program lists
// them (app/routes.cpp).
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "http/context.h"

namespace vintrel::http {

using Next = std::function<void()>;
// A route's handler.
using Handler = std::function<void(Context&)>;
// One step of the chain: does its part and calls `next` to run the rest.
using Middleware = std::function<void(Context&, const Next&)>;

// Stand-ins for the framework's access logger and recovery handler.
void AccessLog(Context& c, const Next& next);
void Recovery(Context& c, const Next& next);
// Turns every stop of a handler into an answer envelope.
void CustomError(Context& c, const Next& next);
// One access record per request on the shared logger.
void LoggerToFile(Context& c, const Next& next);
void NoCache(Context& c, const Next& next);
// Answers OPTIONS pre-flight requests at once.
void Options(Context& c, const Next& next);
// Refuses requests whose Host is a name nobody configured (IP literals and
// "localhost" always pass) or that a page of another site sent (Origin and
// Host disagree): 403 with an error envelope.
// `allowedHosts` are the host names, besides IP literals and "localhost",
// that browser pages may use.
void CrossSiteGuard(Context& c, const Next& next, const std::vector<std::string>& allowedHosts);
// CrossSiteGuard with its host names bound, as a step of the chain.
Middleware CrossSiteGuardFor(std::vector<std::string> allowedHosts);
void RequestId(Context& c, const Next& next);

// "Thu, 01 Jan 1970 00:00:00 GMT" form of a time.
std::string HttpDate(std::time_t t);
// HttpDate of the current second, formatted once a second on each thread;
// valid on the calling thread until its next call.
std::string_view HttpDateNow();
// Parses the HTTP date forms; nothing on failure.
std::optional<std::time_t> ParseHttpDate(std::string_view s);

}  // namespace vintrel::http
