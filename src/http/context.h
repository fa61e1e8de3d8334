// The request context handed to middleware and handlers.
//
// A request is read completely before its handlers run; the answer is built
// in memory and written once the handler chain returns, except a file on
// disk, which the answer carries open and the server sends in pieces. Nothing here exposes
// the network library, so handlers and services compile without it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/form.h"
#include "http/linked.h"

namespace vintrel::http {

class FileBody;  // static_files.h

// Header list with case-insensitive names, kept in insertion order.
class Headers {
 public:
  std::optional<std::string_view> Get(std::string_view name) const;
  // Replaces every header of that name.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Remove(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& All() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

struct Request {
  std::string method;
  std::string target;    // as received: path and query
  std::string path;      // percent-decoded path
  std::string rawPath;   // path as received
  std::string rawQuery;  // text after "?", undecoded
  Headers headers;
  std::string body;
  std::string remoteIp;
};

struct Reply {
  int status = 200;
  Headers headers;
  std::string body;
  // Static data sent instead of `body` (files carried in the program).
  std::optional<std::string_view> view;
  // An open file sent instead of `body` (files on disk), read in pieces.
  std::shared_ptr<FileBody> file;
  bool written = false;      // an answer was produced
  bool omitBody = false;     // HEAD: send the headers and Content-Length only
};

class Context {
 public:
  Context(Request& req, Reply& res) : req_(req), res_(res) {}

  Request& req() { return req_; }
  const Request& req() const { return req_; }
  Reply& res() { return res_; }

  // Values of the URL query, parsed once.
  const FormValues& QueryValues();
  // Values of an URL-encoded or multipart body, parsed once; empty otherwise.
  const FormValues& PostFormValues();
  // Query value or empty text.
  std::string Query(std::string_view key);
  std::optional<std::string> QueryOpt(std::string_view key);
  // Body form value or empty text.
  std::string PostForm(std::string_view key);
  // A request value: the body form's first, then the query's.
  std::optional<std::string> Value(std::string_view key);
  std::string ValueOr(std::string_view key) { return Value(key).value_or(""); }
  // The body form and the query together, for binding records from forms.
  FormLookup Form();
  // True when the body is declared as JSON.
  bool IsJson() const;
  std::string ClientIp() const { return req_.remoteIp; }

  // Answers. Each marks the answer as written; handlers end by writing once.
  void SetHeader(std::string_view name, std::string value) { res_.headers.Set(name, std::move(value)); }
  void Status(int status) { res_.status = status; }
  void Write(int status, std::string_view contentType, std::string body);
  void WriteJson(int status, std::string body) { Write(status, "application/json; charset=utf-8", std::move(body)); }
  void WriteText(int status, std::string body) { Write(status, "text/plain; charset=utf-8", std::move(body)); }

  // Ends the chain: no inner handler runs after the current one returns.
  void Abort() { aborted_ = true; }
  bool IsAborted() const { return aborted_; }

  // Per-request values (the request id of the `Err` answer lives under "msgID").
  std::map<std::string, std::string, std::less<>>& keys() { return keys_; }

 private:
  Request& req_;
  Reply& res_;
  std::optional<FormValues> query_;
  std::optional<FormValues> postForm_;
  std::map<std::string, std::string, std::less<>> keys_;
  bool aborted_ = false;
};

}  // namespace vintrel::http
