// The answer envelope of every API call, its map form, and the paging request.
//
// Every API answer is a JSON object sent with HTTP status 200; success and
// failure are told apart by `code` (200 success, 1 a stopped request, 500 the
// `Err` and `Fail` answers), never by the HTTP status.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"

namespace vintrel {

struct Response {
  int64_t code = 0;
  Json data = nullptr;
  std::string msg;
  std::string requestId;

  // Code 200; "Success!" when no message was set.
  Response& ReturnOK();
  Response& RetData(Json d);
  Response& Ok(Json d);
  Response& Fail(std::string m);
  Response& ReturnError(int64_t c);

  // Keys in the order code, data, msg, requestId.
  Json ToJson() const;
  std::string Dump() const { return DumpJson(ToJson()); }
};

// The map form used by `SuccessData` and `Fail`: keys code, data, msg in
// ascending order and no requestId.
std::string DumpMapForm(int64_t code, const Json& data, const std::string& msg);

struct PageReq {
  int64_t pageIndex = 0;
  int64_t pageSize = 0;
  int64_t GetPageIndex() const { return pageIndex; }
  // A page size of 0 means 10; the record keeps the value it answered.
  int64_t GetPageSize() {
    if (pageSize == 0) pageSize = 10;
    return pageSize;
  }
};

}  // namespace vintrel
