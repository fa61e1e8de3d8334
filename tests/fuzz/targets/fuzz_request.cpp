// libFuzzer target for the server's read path: arbitrary bytes, cut into
// pieces of arbitrary sizes the way reads deliver them, go through the
// request reader exactly as a connection feeds it; each complete request is
// answered by a router with the static mounts and a form-reading route, and
// the answer's head must come out well formed whatever the request held.
// Input layout: one byte choosing the piece sizes, then the bytes received.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "core/log.h"
#include "http/middleware.h"
#include "http/router.h"
#include "http/wire.h"

using namespace vintrel;
using namespace vintrel::http;

namespace {

// A head is the status line and "Name: value" lines, each ended by CR LF,
// then an empty line; no CR or LF anywhere else.
void CheckHead(std::string_view head) {
  Check(head.starts_with("HTTP/1."));
  Check(head.ends_with("\r\n\r\n"));
  std::string_view rest = head.substr(0, head.size() - 2);
  bool first = true;
  while (!rest.empty()) {
    size_t eol = rest.find("\r\n");
    Check(eol != std::string_view::npos);
    std::string_view line = rest.substr(0, eol);
    Check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
    if (!first) Check(line.find(": ") != std::string_view::npos && line.front() != ' ');
    first = false;
    rest.remove_prefix(eol + 2);
  }
}

const Router& TheRouter() {
  static const Router* router = [] {
    log::Shared().SetLevel("error");
    std::string root = ScratchDir();
    ::mkdir((root + "/sub").c_str(), 0755);
    for (const char* name : {"/a.txt", "/sub/index.html", "/x.vue"}) {
      FILE* f = std::fopen((root + name).c_str(), "w");
      std::fputs("<script>content</script>\n", f);
      std::fclose(f);
    }
    static const EmbeddedFile files[] = {{"index.html", "<p>ui</p>"}, {"assets/app.js", "let a = 1;"}};
    // The program's chain (src/app/routes.cpp), with one configured host name.
    auto* r = new Router({AccessLog, Recovery, AccessLog, Recovery, CustomError, LoggerToFile, NoCache, Options,
                          CrossSiteGuardFor({"devbox.lan"}), RequestId});
    r->Static("/static", MakeEmbeddedRoot(files));
    r->Static("/app_gen", MakeDiskRoot(root));
    r->Add("POST", "/api/tools/echo", [](Context& c) {
      std::string out = c.ValueOr("a") + c.Query("b") + (c.IsJson() ? "json" : "");
      c.SetHeader("X-Echo", c.req().path);  // may hold any byte: the writer must refuse, not pass it on
      c.WriteText(200, out);
    });
    return r;
  }();
  return *router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  size_t piece = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // Small limits, so that every refusal is within the fuzzer's reach.
  RequestLimits limits;
  limits.headerLimit = 2048;
  limits.fieldLimit = 256;
  limits.pathLimit = 128;
  limits.apiBodyLimit = 1024;
  limits.otherBodyLimit = 64;

  std::string pending;  // received, not yet parsed: what the session buffers
  size_t offset = 0;
  for (int requests = 0; requests < 16; ++requests) {
    RequestReader reader(limits, "127.0.0.1");
    // Bytes already buffered are parsed before anything new is read.
    pending.erase(0, reader.Put(pending));
    while (!reader.Complete() && !reader.Refusal() && offset < input.size()) {
      std::string_view fresh = input.substr(offset, piece);
      offset += fresh.size();
      pending += fresh;
      pending.erase(0, reader.Put(pending));
    }
    if (int status = reader.Refusal()) {
      Check(status == 400 || status == 413 || status == 414 || status == 431);
      CheckHead(RefusalBytes(status).substr(0, RefusalBytes(status).find("\r\n\r\n") + 4));
      return 0;
    }
    if (!reader.Complete()) return 0;
    Check(pending.size() <= input.size());
    unsigned version = reader.Version();
    bool keepAlive = reader.KeepAlive();
    Request req = reader.Take();
    Check(req.rawPath.size() <= limits.pathLimit);
    Check(req.body.size() <= limits.apiBodyLimit);
    Reply reply;
    TheRouter().Handle(req, reply);
    if (auto head = AnswerHead(reply, version, keepAlive)) CheckHead(*head);
    if (!keepAlive) return 0;
  }
  return 0;
}
