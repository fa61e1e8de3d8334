// The export endpoint of the database documents, POST /api/tools/genDoc.
#pragma once

#include <string>

namespace vintrel::http {
class Context;
class Router;
}  // namespace vintrel::http

namespace vintrel::docs {

struct GenApi {
  // Exports the document of profile `id` (URL query or form body) in format
  // `typeCode` (URL query): "md" Markdown, "docx" Word, any other non-empty
  // value HTML, into "app_gen". Answers OK with data "" and "success！", then
  // shows the result (ShowDocumentLater). Stops with
  // "typeCode导出类型不能为空", "id不能为空！！", the store's text for an
  // unknown profile, and any failure of the export.
  static void GenDoc(http::Context& c);
};

// One second from now, on a task of its own: opens the document's address
// (http://<DocumentLinkHost>:<port>/app_gen/<fileName>) when the setting
// biz/open_file is exactly "1", then the directory "app_gen".
void ShowDocumentLater(const std::string& fileName);

}  // namespace vintrel::docs

namespace vintrel {
// Registers /api/tools/genDoc.
void RegisterDocsRoutes(http::Router& router);
}  // namespace vintrel
