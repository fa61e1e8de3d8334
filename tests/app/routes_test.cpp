// Which requests the route table sends to the I/O thread: those answered
// from memory or small local files, never those that may wait on the store,
// a database or the network.
#include <gtest/gtest.h>

#include "app/routes.h"

namespace vintrel::app {
namespace {

TEST(Routes, OnlyAnswersThatNeverWaitAreMadeOnTheIoThread) {
  const struct {
    const char* method;
    const char* path;
    bool onIoThread;
  } cases[] = {
      {"OPTIONS", "/api/tools/listDB", true},       // answered by the chain itself
      {"GET", "/", true},                           // the start page
      {"HEAD", "/", true},
      {"GET", "/static/index.html", true},          // embedded files
      {"GET", "/app_gen/shop.md", true},            // generated files on disk
      {"GET", "/no/such/page", true},               // not found
      {"POST", "/api/settings/version", true},      // made once, from memory
      {"GET", "/api/donate/show", false},           // below /api/: a handler's answer
      {"GET", "/api/tools/genCodeZip", false},
      {"HEAD", "/api/dict/type-option-select", false},
      {"POST", "/api/tools/listDB", false},         // the store
      {"POST", "/api/apps/suggest", false},         // the vendor's service
      {"POST", "/api/member/login", false},
      {"POST", "/", false},
      {"GET", "/api/settings/version", false},      // the version's route is POST only
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    req.path = c.path;
    EXPECT_EQ(AnswersOnIoThread(req), c.onIoThread) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace vintrel::app
