// Request values and answers of one request (see context.h).
#include "http/context.h"

#include "core/text.h"

namespace vintrel::http {

// A linear scan with case-insensitive names; the first header of that name wins.
std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& [k, v] : items_)
    if (EqualFoldAscii(k, name)) return std::string_view(v);
  return std::nullopt;
}

// Because the new header is added after the removal, it moves to the end of the insertion order.
void Headers::Set(std::string_view name, std::string value) {
  Remove(name);
  Add(name, std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  // Room for the headers a request or an answer usually has, taken once.
  if (items_.capacity() == 0) items_.reserve(8);
  items_.emplace_back(std::string(name), std::move(value));
}

void Headers::Remove(std::string_view name) {
  std::erase_if(items_, [&](const auto& item) { return EqualFoldAscii(item.first, name); });
}

const FormValues& Context::QueryValues() {
  // The query is parsed on first use and cached; later changes to rawQuery are not seen.
  if (!query_) query_ = ParseUrlEncoded(req_.rawQuery);
  return *query_;
}

const FormValues& Context::PostFormValues() {
  // The empty value is stored first, so another content type or a failed multipart parse caches an
  // empty set and is not parsed again.
  if (!postForm_) {
    postForm_.emplace();
    std::string_view type = req_.headers.Get("Content-Type").value_or("");
    if (StartsWithFoldAscii(type, "application/x-www-form-urlencoded")) {
      postForm_ = ParseUrlEncoded(req_.body);
    } else if (StartsWithFoldAscii(type, "multipart/form-data")) {
      if (auto parsed = ParseMultipart(req_.body, HeaderParam(type, "boundary"))) postForm_ = std::move(*parsed);
    }
  }
  return *postForm_;
}

std::string Context::Query(std::string_view key) { return QueryValues().Get(key).value_or(""); }
std::optional<std::string> Context::QueryOpt(std::string_view key) { return QueryValues().Get(key); }
std::string Context::PostForm(std::string_view key) { return PostFormValues().Get(key).value_or(""); }

std::optional<std::string> Context::Value(std::string_view key) {
  if (auto v = PostFormValues().Get(key)) return v;
  return QueryValues().Get(key);
}

// Both sources are parsed before the lookup is returned. The lookup captures `this`, so it may
// only be used while this Context lives.
FormLookup Context::Form() {
  PostFormValues();
  QueryValues();
  return [this](std::string_view key) { return Value(key); };
}

bool Context::IsJson() const {
  std::string_view type = req_.headers.Get("Content-Type").value_or("");
  // This is a prefix test, so "application/json; charset=utf-8" counts as JSON.
  return StartsWithFoldAscii(type, "application/json");
}

void Context::Write(int status, std::string_view contentType, std::string body) {
  res_.status = status;
  // An empty content type leaves any Content-Type already set untouched.
  if (!contentType.empty()) res_.headers.Set("Content-Type", std::string(contentType));
  res_.body = std::move(body);
  res_.written = true;
}

}  // namespace vintrel::http
