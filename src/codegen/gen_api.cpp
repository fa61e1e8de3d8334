// Endpoints of code generation: preview the rendered templates of one stored
// table, or write them below "app_gen/codes" and show the output folder.
#include <string>

#include "codegen/codegen.h"
#include "core/desktop.h"
#include "core/json.h"
#include "core/stop.h"
#include "http/reply.h"
#include "http/router.h"
#include "store/error.h"
#include "store/schema.h"

namespace vintrel {

namespace {

constexpr std::string_view kNotFound = "抱歉未找到相关信息";

// The stored table with its columns. Id 0 stops inside LoadById; an id that
// matches no stored table stops with "抱歉未找到相关信息" rather than
// rendering an empty record.
store::SysTables LoadTable(int64_t id) {
  store::SysTables table;
  table.Id = id;
  try {
    table.LoadById();
  } catch (const store::StoreError& e) {
    if (e.IsNotFound()) HasError(e.what(), kNotFound, -1);
    HasError1(e.what());
  }
  return table;
}

// "<template>: <error>" for every failure, one per line.
std::string DescribeFailures(const std::vector<codegen::Failure>& failures) {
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

Json PreviewJson(const codegen::PreviewResult& result) {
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

struct GenApi {
  // POST /api/tools/previewCode: `id` of a stored table -> the rendered texts
  // by extension and destination name, and "warnings" when there are any.
  static void PreviewCode(http::Context& c) {
    int64_t id = store::ParseWholeNumber(c.ValueOr("id")).value_or(0);
    store::SysTables table = LoadTable(id);
    codegen::PreviewResult result = codegen::CodeGenService::PreviewCode(table);
    if (!result.failures.empty()) {
      HasError1("Template execution failed:\n" + DescribeFailures(result.failures));
    }
    if (result.files.empty()) {
      http::Fail(c, "template not found!");
      return;
    }
    http::OK(c, PreviewJson(result), "");
  }

  // POST /api/tools/genCode: `id` of a stored table -> files below
  // "app_gen/codes"; the output folder is opened a moment later. The data
  // carries the warnings when there are any.
  static void GenCode(http::Context& c) {
    store::SysTables req;
    store::BindForm(req, c.Form());
    store::SysTables table = LoadTable(req.Id);
    codegen::GenResult result = codegen::CodeGenService::GenCode(table);
    OpenLaterInBackground({"app_gen"});
    if (!result.failures.empty()) {
      // The templates that rendered were written; name the ones that were not.
      HasError1("Code generation failed for " + std::to_string(result.failures.size()) + " template(s):\n" +
                DescribeFailures(result.failures));
    }
    http::OK(c, GenJson(result), "Code generated successfully！");
  }
};

void RegisterCodegenRoutes(http::Router& router) {
  auto tools = router.NewGroup("/api/tools", true);
  tools.POST("/previewCode", &GenApi::PreviewCode);
  tools.POST("/genCode", &GenApi::GenCode);
}

}  // namespace vintrel
