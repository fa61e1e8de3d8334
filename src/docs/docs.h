// Database design documents: the document record of one connection profile
// and its three renderings, a single HTML page, a Markdown file and a Word
// document, each written into an output directory.
//
// The record is built from the local store only (the imported tables and
// their columns); the target database is never contacted. The templates are
// carried inside the program ("tpl/single_doc/database.html",
// "tpl/single_doc/db.md", "tpl/docx/document.xml" with the Word package
// "tpl/docx/db.docx") and rendered by the template engine with its HTML-aware
// escaping. Each format also carries entity-relationship diagrams of the
// tables and their foreign keys (doc_diagrams.h): inline SVG in HTML, Mermaid
// blocks in Markdown, PNG pictures in Word.
//
// Every failure throws DocError (docs/error.h), its kind telling refusals,
// template failures, failed steps and a document that could not be produced
// apart. No export leaves a half-written document under its final name:
// documents are written under a temporary name and renamed into place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docs/error.h"
#include "store/records.h"

namespace vintrel::store {
class Store;
}

namespace vintrel::docs {

// Where the export endpoint writes documents (served back under /app_gen).
inline constexpr const char* kDocOutputDir = "app_gen";

// The document record. Templates reach its fields by these names.
struct DBTablesDTO {
  std::string Title;        // always "数据库设计文档"
  std::string DbName;       // the profile's database name
  std::string Schema;       // the schema the profile reads, for kinds with schemas (else empty)
  std::string Author;       // empty
  std::string CreatedTime;  // empty
  std::string UpdatedTime;  // empty
  std::string Remark;       // the profile's remark
  std::string Version;      // empty
  std::vector<store::SysTables> ListTable;  // the profile's tables with their columns
  // The indexes and foreign keys of those tables (each naming its table by
  // TableId), with their columns, in store order.
  store::SysTableKeys Keys;
};

// The text fields of the record under the names templates reach them by, in
// declared order. Templates also reach ListTable, after these, and
// SchemaDiagram, the mark of the whole-schema diagram (doc_record.cpp).
struct DocTextField {
  std::string_view name;
  std::string DBTablesDTO::*member;
};
inline constexpr DocTextField kDocTextFields[] = {
    {"Title", &DBTablesDTO::Title},
    {"DbName", &DBTablesDTO::DbName},
    {"Author", &DBTablesDTO::Author},
    {"CreatedTime", &DBTablesDTO::CreatedTime},
    {"UpdatedTime", &DBTablesDTO::UpdatedTime},
    {"Remark", &DBTablesDTO::Remark},
    {"Version", &DBTablesDTO::Version},
};

namespace DocGenService {
// The record of `profile`: its tables in store order with their columns,
// and their keys. Refuses (DocError Refused) profile id 0 with "Id不能为空！"
// and a profile without imported tables with "请先导入表！"; fails (Failed)
// with the store's text when the tables, their columns or keys cannot be
// read. Tables, columns and keys come from one state of the store.
DBTablesDTO GetDbInfo(const store::SysDb& profile, store::Store& db = store::Db());

// Writes "<DbName>_数据库文档_<day>.html" into `outDir` (created when
// missing) and returns that file name. Throws DocError: before anything is
// written, Refused when the database name is not a plain file-name part,
// Template when the embedded template cannot be parsed, and as GetDbInfo
// when the record cannot be built; Output when rendering, drawing a diagram
// or writing the file fails, and then nothing is written under the name.
std::string GenHtmlDoc(const store::SysDb& profile, const std::string& outDir, store::Store& db = store::Db());

// As GenHtmlDoc for "<DbName>_数据库文档_<day>.md".
std::string GenMD(const store::SysDb& profile, const std::string& outDir, store::Store& db = store::Db());

// Writes "数据库设计文档_<DbName>_<day>.docx" into `outDir` and returns that
// file name: the embedded package with its body part replaced by the
// rendered body template. Works in a directory of its own below `outDir`,
// removed at the end on every path, so exports running at the same time
// never share working files. Throws as GenHtmlDoc does, except that a
// failure while rendering the body, unpacking the package or writing the
// body is Failed; a failure to pack or to move the result into place is
// Output.
std::string GenFileDocx(const store::SysDb& profile, const std::string& outDir, store::Store& db = store::Db());

// The export of format `typeCode`: "md" GenMD, "docx" GenFileDocx, any
// other value GenHtmlDoc. Returns and throws as those do.
std::string GenDoc(std::string_view typeCode, const store::SysDb& profile, const std::string& outDir,
                   store::Store& db = store::Db());
}  // namespace DocGenService

// The current local date as "YYYY-MM-DD".
std::string GetCurrentDayStr();

// True when `dbName` can stand inside a file name without changing the
// directory the file lands in: no "/" , no "\" and no NUL byte.
bool IsPlainFileNamePart(std::string_view dbName);

// The document file names for a database name and a day.
std::string HtmlFileName(std::string_view dbName, std::string_view day);
std::string MarkdownFileName(std::string_view dbName, std::string_view day);
std::string DocxFileName(std::string_view dbName, std::string_view day);

}  // namespace vintrel::docs
