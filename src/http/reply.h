// Reply helpers that handlers finish with.
//
// All answer with HTTP status 200 and "application/json; charset=utf-8".
#pragma once

#include <string>

#include "core/envelope.h"
#include "core/json.h"
#include "http/context.h"

namespace vintrel::http {

// Success envelope with `data`; the message is `msg`, or "Success!" when empty.
// Ends the handler chain.
void OK(Context& c, Json data, const std::string& msg);
// Envelope with code 500, the message, and the request's id. Ends the chain.
void Err(Context& c, const std::string& msg);
// Map form {"code":200,"data":data,"msg":"成功"}. Does not end the chain.
void SuccessData(Context& c, Json data);
// Map form {"code":500,"data":null,"msg":msg}. Does not end the chain.
void Fail(Context& c, const std::string& msg);
// Writes a ready envelope with status 200 and ends the chain.
void Answer(Context& c, const Response& r);

// The request's id for the `Err` answer: made once per request, then reused.
std::string GenerateMsgIDFromContext(Context& c);

}  // namespace vintrel::http
