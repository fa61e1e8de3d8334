// The document record: building it from the store, handing it to the
// template engine, rendering, and the names of the document files.
#include <ctime>

#include "catalog/kinds.h"
#include "core/embedded.h"
#include "docs/doc_diagrams.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/markdown_text.h"
#include "docs/render.h"
#include "render/record_view.h"
#include "store/error.h"
#include "store/store.h"

namespace vintrel::docs {

namespace {

// The record as template data: its text fields as kDocTextFields names
// them, ListTable as a list of table views, each with its columns, and
// SchemaDiagram, the mark of the whole-schema diagram ("" when there is
// none). Borrows the record.
class DocRecord : public tmpl::Record {
 public:
  static constexpr std::string_view kListTable = "ListTable";
  static constexpr std::string_view kSchemaDiagram = "SchemaDiagram";

  DocRecord(const DBTablesDTO& doc, const DocDiagrams* diagrams)
      : doc_(doc), tables_(DocTablesValue(doc, diagrams)), schemaDiagram_(diagrams ? diagrams->SchemaMark() : "") {}

  std::optional<tmpl::Value> Field(std::string_view name) const override {
    if (name == kListTable) return tables_;
    if (name == kSchemaDiagram) return tmpl::Value::TextRef(schemaDiagram_);
    for (const DocTextField& f : kDocTextFields)
      if (f.name == name) return tmpl::Value::TextRef(doc_.*f.member);
    return std::nullopt;
  }

  std::vector<std::string_view> FieldNames() const override {
    std::vector<std::string_view> names;
    for (const DocTextField& f : kDocTextFields) names.push_back(f.name);
    names.push_back(kListTable);
    names.push_back(kSchemaDiagram);
    return names;
  }

  std::string_view TypeName() const override { return "DBTablesDTO"; }

 private:
  const DBTablesDTO& doc_;
  tmpl::Value tables_;
  std::string schemaDiagram_;
};

std::string JoinName(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                     std::string_view e) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  s.append(a).append(b).append(c).append(d).append(e);
  return s;
}

}  // namespace

DBTablesDTO DocGenService::GetDbInfo(const store::SysDb& profile, store::Store& db) {
  if (profile.Id == 0) throw DocError(DocError::Kind::Refused, "Id不能为空！");
  DBTablesDTO doc;
  doc.Title = "数据库设计文档";
  doc.DbName = catalog::DocumentName(profile.DbType, profile.DbName);
  doc.Schema = profile.SchemaName;
  doc.Remark = profile.Remark;
  try {
    doc.ListTable = store::SysTables::ListByDbId(profile.Id, doc.Keys, db);
  } catch (const store::StoreError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
  if (doc.ListTable.empty()) throw DocError(DocError::Kind::Refused, "请先导入表！");
  return doc;
}

std::string_view EmbeddedDocFile(std::string_view path) {
  auto data = FindEmbedded(path);
  if (!data) throw DocError(DocError::Kind::Template, "embedded file missing: " + std::string(path));
  return *data;
}

tmpl::Template ParseDocTemplate(std::string_view name, std::string_view text, tmpl::Functions functions) {
  try {
    return tmpl::Template::Parse(std::string(name), text, tmpl::Mode::Html, std::move(functions));
  } catch (const tmpl::TemplateError& e) {
    throw DocError(DocError::Kind::Template, e.what());
  }
}

void RenderDoc(const tmpl::Template& tpl, const DBTablesDTO& doc, std::string& out, const DocDiagrams* diagrams,
               bool markdown) {
  // Reserving generously costs nothing resident (untouched pages stay
  // unmapped) and spares the copies of a growing buffer, which would
  // otherwise double the peak memory of a large document.
  std::size_t columns = 0;
  for (const auto& t : doc.ListTable) columns += t.Columns ? t.Columns->size() : 0;
  out.reserve(out.size() + 64 * 1024 + doc.ListTable.size() * 4096 + columns * 1536);
  DocRecord record(doc, diagrams);
  tmpl::Value data = tmpl::Value::RecordRef(record);
  tpl.Execute(out, markdown ? MarkdownSafe(data) : data);
}

void RequirePlainFileName(std::string_view dbName) {
  if (!IsPlainFileNamePart(dbName)) throw DocError(DocError::Kind::Refused, std::string(kNotAFileName));
}

std::string GetCurrentDayStr() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

bool IsPlainFileNamePart(std::string_view dbName) {
  return dbName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string HtmlFileName(std::string_view dbName, std::string_view day) {
  return JoinName(dbName, "_数据库文档_", day, ".html", "");
}

std::string MarkdownFileName(std::string_view dbName, std::string_view day) {
  return JoinName(dbName, "_数据库文档_", day, ".md", "");
}

std::string DocxFileName(std::string_view dbName, std::string_view day) {
  return JoinName("数据库设计文档_", dbName, "_", day, ".docx");
}

}  // namespace vintrel::docs
