// The export endpoint of the database documents, POST /api/tools/genDoc
// (route in app/routes.cpp).
#pragma once

#include <string>

namespace vintrel::http {
class Context;
}  // namespace vintrel::http

namespace vintrel::docs {

namespace GenApi {
// Exports the document of profile `id` (URL query or form body) in format
// `typeCode` (URL query): "md" Markdown, "docx" Word, any other non-empty
// value HTML, into "app_gen". Answers OK with data "" and "success！", then
// shows the result (ShowDocumentLater). Stops with
// "typeCode导出类型不能为空", "id不能为空！！", the store's text for an
// unknown profile, and any failure of the export.
void GenDoc(http::Context& c);
}  // namespace GenApi

// One second from now, on a task of its own: opens the document's address
// (http://<DocumentLinkHost>:<port>/app_gen/<fileName>) when the setting
// biz/open_file is exactly "1", then the directory "app_gen". Only for a
// client on this machine, and not again within a few seconds
// (OpenForLocalRequest).
void ShowDocumentLater(const std::string& fileName, const std::string& clientAddress);

}  // namespace vintrel::docs
