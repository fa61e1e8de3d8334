// Per-request cost of the HTTP frame's parts in-process, without the kernel:
// reading a request from its bytes, running the middleware chain and a
// handler that answers the version-sized JSON envelope, and writing the
// answer's head; also the request id and the envelope alone. Each figure is
// the mean over many rounds on one thread, in microseconds. Beside
// bench_http.sh, it tells what of a request's time is ours and whose.
//   bench_frame [ROUNDS]   (fewer rounds for a run under callgrind)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "http/answer.h"
#include "core/json.h"
#include "core/log.h"
#include "core/uuid.h"
#include "http/middleware.h"
#include "http/router.h"
#include "http/wire.h"

using namespace vintrel;
using namespace vintrel::http;

namespace {

int gRounds = 200000;

double MicrosEach(const std::function<size_t()>& step) {
  size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < gRounds; ++i) sink += step();
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (sink == 42) std::puts("");  // keeps the work from being optimised away
  return us / gRounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gRounds = std::max(1, std::atoi(argv[1]));
  log::Shared().SetLevel("error");
  // The program's chain (src/app/routes.cpp) in front of a version-sized answer.
  Router router({AccessLog, Recovery, AccessLog, Recovery, CustomError, LoggerToFile, NoCache, Options,
                 CrossSiteGuardFor({}), RequestId});
  router.Add("POST", "/api/settings/version", [](Context& c) { SuccessData(c, Json{{"version", "1.2.1"}}); });
  const std::string bytes = "POST /api/settings/version HTTP/1.1\r\nHost: 127.0.0.1:8088\r\nContent-Length: 0\r\n\r\n";
  RequestLimits limits;
  auto read = [&] {
    RequestReader reader(limits, "127.0.0.1");
    reader.Put(bytes);
    return reader.Take();
  };
  const Request request = read();
  Reply answer;
  {
    Request copy = request;
    router.Handle(copy, answer);
  }
  std::printf("read the request:        %.2f us\n", MicrosEach([&] { return read().path.size(); }));
  std::printf("chain and handler:       %.2f us\n", MicrosEach([&] {
                Request copy = request;
                Reply reply;
                router.Handle(copy, reply);
                return reply.body.size();
              }));
  std::printf("  of which request id:   %.2f us\n", MicrosEach([] { return NewUuidV4().size(); }));
  std::printf("  of which the envelope: %.2f us\n", MicrosEach([] {
                // The handler's data and the envelope SuccessData writes around it.
                Request req;
                Reply reply;
                Context c(req, reply);
                SuccessData(c, Json{{"version", "1.2.1"}});
                return reply.body.size();
              }));
  std::printf("write the answer head:   %.2f us\n", MicrosEach([&] { return AnswerHead(answer, 11, true)->size(); }));
}
