// libFuzzer target for the form parsers: URL-encoded text, multipart bodies
// with a boundary taken from a Content-Type value, header parameters and
// percent-decoding, each alone and through the request context that
// handlers read them from. Input layout: the Content-Type value, a zero
// byte, then the body (or the whole input as body when there is no zero).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/context.h"
#include "http/form.h"

using namespace vintrel::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view type = nul == std::string_view::npos ? "multipart/form-data; boundary=b" : input.substr(0, nul);
  std::string_view body = nul == std::string_view::npos ? input : input.substr(nul + 1);

  for (bool plus : {false, true}) {
    if (auto decoded = PercentDecode(body, plus)) Check(decoded->size() <= body.size());
  }
  FormValues url = ParseUrlEncoded(body);
  for (const auto& [k, v] : url.All()) Check(k.size() + v.size() <= body.size());

  std::string boundary = HeaderParam(type, "boundary");
  Check(boundary.size() <= type.size());
  if (auto parts = ParseMultipart(body, boundary)) {
    // Every value is a piece of the body, never more.
    for (const auto& [name, value] : parts->All()) Check(body.find(value) != std::string_view::npos);
  }

  Request req;
  req.method = "POST";
  req.rawQuery = std::string(body.substr(0, 64));
  req.headers.Add("Content-Type", std::string(type));
  req.body = std::string(body);
  Reply reply;
  Context c(req, reply);
  (void)c.Value("id");
  (void)c.Form()("name");
  return 0;
}
