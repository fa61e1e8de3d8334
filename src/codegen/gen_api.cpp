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

// "<template>: <error>" for every failure, one per line.
std::string DescribeFailures(const std::vector<Failure>& failures) {
  std::string text;
  for (const auto& f : failures) {
    if (!text.empty()) text += "\n";
    text += f.tpl + ": " + f.error;
  }
  return text;
}

Json PreviewJson(const PreviewMap& files) {
  // std::map iterates in byte order; the ordered JSON keeps that order.
  Json data = Json::object();
  for (const auto& [ext, byName] : files) {
    Json inner = Json::object();
    for (const auto& [name, text] : byName) inner[name] = text;
    data[ext] = std::move(inner);
  }
  return data;
}

}  // namespace

void GenApi::PreviewCode(http::Context& c) {
  int64_t id = store::ParseWholeNumber(c.ValueOr("id")).value_or(0);
  store::SysTables table = LoadTable(id);
  PreviewResult result = CodeGenService::PreviewCode(table);
  if (!result.failures.empty()) {
    http::StopWithError("Template execution failed:\n" + DescribeFailures(result.failures));
  }
  if (result.files.empty()) {
    http::Fail(c, "template not found!");
    return;
  }
  http::OK(c, PreviewJson(result.files), "");
}

void GenApi::GenCode(http::Context& c) {
  store::SysTables req;
  store::BindForm(req, c.Form());
  store::SysTables table = LoadTable(req.Id);
  std::vector<Failure> failures = CodeGenService::GenCode(table);
  OpenLaterInBackground({"app_gen"});
  if (!failures.empty()) {
    // The templates that rendered were written; name the ones that were not.
    http::StopWithError("Code generation failed for " + std::to_string(failures.size()) + " template(s):\n" +
                        DescribeFailures(failures));
  }
  http::OK(c, "", "Code generated successfully！");
}

}  // namespace vintrel::codegen
