// libFuzzer target for the Range and conditional request headers of static
// serving (Range, If-Range, If-None-Match, If-Modified-Since), over a file
// carried in the program (with an ETag) and one on disk (with a time). The
// answer must agree with the file: a 206 carries exactly the bytes its
// Content-Range names, a 200 the whole file. Input layout: one byte
// choosing the file, then up to four header values separated by line feeds.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "core/log.h"
#include "http/static_files.h"

using namespace vintrel;
using namespace vintrel::http;

namespace {

constexpr std::string_view kContent = "0123456789abcdefghijklmnopqrstuvwxyz";

std::shared_ptr<const FileRoot> Embedded() {
  static const EmbeddedFile files[] = {{"f.txt", kContent}};
  static auto root = MakeEmbeddedRoot(files);
  return root;
}

std::shared_ptr<const FileRoot> OnDisk() {
  static auto root = [] {
    log::Shared().SetLevel("error");
    std::string dir = ScratchDir();
    std::string path = dir + "/f.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(kContent.data(), 1, kContent.size(), f);
    std::fclose(f);
    struct utimbuf times {1000000000, 1000000000};  // Sun, 09 Sep 2001 01:46:40 GMT
    ::utime(path.c_str(), &times);
    return MakeDiskRoot(dir);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  bool disk = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Request req;
  req.method = (data[0] & 2) ? "HEAD" : "GET";
  req.path = req.rawPath = "/static/f.txt";
  for (const char* name : {"Range", "If-Range", "If-None-Match", "If-Modified-Since"}) {
    size_t nl = rest.find('\n');
    std::string value(rest.substr(0, nl));
    if (!value.empty()) req.headers.Add(name, value);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  Reply reply;
  reply.omitBody = req.method == "HEAD";
  Context c(req, reply);
  ServeFile(c, disk ? *OnDisk() : *Embedded(), "/static", "/f.txt");

  // A file on disk is answered open, to be read while it is sent.
  std::string body = reply.view ? std::string(*reply.view) : reply.body;
  if (reply.file) {
    Check(reply.body.empty());
    body.assign(reply.file->length(), '\0');
    Check(reply.file->ReadNext(body.data(), body.size()));
  }
  std::string range(reply.headers.Get("Content-Range").value_or(""));
  switch (reply.status) {
    case 200:
      Check(body == kContent);
      break;
    case 206: {
      unsigned long long first = 0, last = 0, total = 0;
      Check(std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3);
      Check(total == kContent.size() && first <= last && last < total);
      Check(body == kContent.substr(first, last - first + 1));
      break;
    }
    case 304:
      Check(body.empty());
      break;
    case 416:
      Check(range == "bytes */" + std::to_string(kContent.size()));
      break;
    default:
      Check(false);
  }
  return 0;
}
