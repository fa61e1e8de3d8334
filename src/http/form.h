// Parsing of URL queries, URL-encoded bodies and multipart/form-data bodies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/linked.h"

namespace vintrel::http {

// Ordered multi-map of form values; lookups return the first value of a key.
class FormValues {
 public:
  void Add(std::string key, std::string value) { items_.emplace_back(std::move(key), std::move(value)); }
  std::optional<std::string> Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Get(key).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& All() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Form lookup used by record binding: the value under a form key, if sent.
using FormLookup = std::function<std::optional<std::string>(std::string_view key)>;

// Percent-decoding; "+" becomes a blank when `plusIsSpace`. Returns nothing
// when an escape is malformed.
std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace);

// "a=1&b=2" → values. Pairs with malformed escapes are skipped.
FormValues ParseUrlEncoded(std::string_view text);

// The body of a multipart/form-data request; file parts are kept as values.
// Returns nothing when the body is not well formed for that boundary.
std::optional<FormValues> ParseMultipart(std::string_view body, std::string_view boundary);

// The parameter of a header value such as `multipart/form-data; boundary=x`.
std::string HeaderParam(std::string_view headerValue, std::string_view name);

}  // namespace vintrel::http
