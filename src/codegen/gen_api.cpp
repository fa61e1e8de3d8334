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

Json PreviewJson(const codegen::PreviewMap& files) {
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

struct GenApi {
  // POST /api/tools/previewCode: `id` of a stored table -> the rendered texts
  // by extension and destination name.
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
    http::OK(c, PreviewJson(result.files), "");
  }

  // POST /api/tools/genCode: `id` of a stored table -> files below
  // "app_gen/codes"; the output folder is opened a moment later.
  static void GenCode(http::Context& c) {
    store::SysTables req;
    store::BindForm(req, c.Form());
    store::SysTables table = LoadTable(req.Id);
    std::vector<codegen::Failure> failures = codegen::CodeGenService::GenCode(table);
    OpenLaterInBackground({"app_gen"});
    if (!failures.empty()) {
      // The templates that rendered were written; name the ones that were not.
      HasError1("Code generation failed for " + std::to_string(failures.size()) + " template(s):\n" +
                DescribeFailures(failures));
    }
    http::OK(c, "", "Code generated successfully！");
  }
};

void RegisterCodegenRoutes(http::Router& router) {
  auto tools = router.NewGroup("/api/tools", true);
  tools.POST("/previewCode", &GenApi::PreviewCode);
  tools.POST("/genCode", &GenApi::GenCode);
}

}  // namespace vintrel
