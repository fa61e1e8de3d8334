// Endpoints of code generation: preview the rendered templates of one stored
// table, or write them below "app_gen/codes" and show the output folder.
#include "codegen/gen_api.h"

#include <string>

#include "codegen/codegen.h"
#include "core/desktop.h"
#include "core/json.h"
#include "http/answer.h"
#include "http/context.h"
#include "store/error.h"
#include "store/schema.h"

namespace vintrel::codegen {

namespace {

constexpr std::string_view kIdRequired = "ID 不能为空！";
constexpr std::string_view kNotFound = "抱歉未找到相关信息";

// The stored table with its columns. An id that matches no stored table
// stops with "抱歉未找到相关信息" rather than rendering an empty record.
store::SysTables LoadTable(int64_t id) {
  http::Require(id != 0, kIdRequired);
  store::SysTables table;
  table.Id = id;
  try {
    table.LoadById();
  } catch (const store::StoreError& e) {
    if (e.IsNotFound()) http::StopTagged(e.what(), -1, kNotFound);
    http::StopWithError(e.what());
  }
  return table;
}

// Runs a generation service call; its refusal becomes the answer: a template
// that cannot be read or parsed is tagged -1, a refused destination is a
// plain failure (code 1).
template <class F>
decltype(auto) OrStop(F&& f) {
  try {
    return f();
  } catch (const CodegenError& e) {
    if (e.kind() == CodegenError::Kind::Template) http::StopTagged(e.what(), -1, {}, e.where());
    http::StopWithError(e.what(), e.where());
  }
}

// "<template>: <error>" for every failure, one per line.
std::string DescribeFailures(const std::vector<Failure>& failures) {
  std::string text;
  for (const auto& f : failures) {
    if (!text.empty()) text += "\n";
    text += f.tpl + ": " + f.error;
  }
  return text;
}

// The warnings go into the answer's data under "warnings", a key no
// extension can be (extensions are empty or begin with "."); without
// warnings the data is exactly as before.
constexpr const char* kWarningsKey = "warnings";

Json PreviewJson(const PreviewResult& result) {
  // std::map iterates in byte order; the ordered JSON keeps that order.
  Json data = Json::object();
  for (const auto& [ext, byName] : result.files) {
    Json inner = Json::object();
    for (const auto& [name, text] : byName) inner[name] = text;
    data[ext] = std::move(inner);
  }
  if (!result.warnings.empty()) data[kWarningsKey] = result.warnings;
  return data;
}

// The data of a generation: the empty text, or {"warnings": [...]}.
Json GenJson(const codegen::GenResult& result) {
  if (result.warnings.empty()) return "";
  return Json{{kWarningsKey, result.warnings}};
}

}  // namespace

void GenApi::PreviewCode(http::Context& c) {
  int64_t id = store::ParseWholeNumber(c.ValueOr("id")).value_or(0);
  store::SysTables table = LoadTable(id);
  PreviewResult result = OrStop([&] { return CodeGenService::PreviewCode(table); });
  if (!result.failures.empty()) {
    http::StopWithError("Template execution failed:\n" + DescribeFailures(result.failures));
  }
  if (result.files.empty()) {
    http::Fail(c, "template not found!");
    return;
  }
  http::OK(c, PreviewJson(result), "");
}

void GenApi::GenCode(http::Context& c) {
  store::SysTables req;
  store::BindForm(req, c.Form());
  store::SysTables table = LoadTable(req.Id);
  GenResult result = OrStop([&] { return CodeGenService::GenCode(table); });
  OpenForLocalRequest(c.ClientIp(), {"app_gen"});
  if (!result.failures.empty()) {
    // The templates that rendered were written; name the ones that were not.
    http::StopWithError("Code generation failed for " + std::to_string(result.failures.size()) + " template(s):\n" +
                        DescribeFailures(result.failures));
  }
  http::OK(c, GenJson(result), "Code generated successfully！");
}

}  // namespace vintrel::codegen
