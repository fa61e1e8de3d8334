// Endpoints of code generation under /api/tools (routes in app/routes.cpp).
#pragma once

namespace vintrel::http {
class Context;
}

namespace vintrel::codegen::GenApi {

// previewCode: `id` of a stored table -> the rendered texts by extension and
// destination name.
void PreviewCode(http::Context& c);

// genCode: `id` of a stored table -> files below "app_gen/codes"; the output
// folder is opened a moment later for a client on this machine
// (OpenForLocalRequest). `keep=changed` leaves files edited by hand alone
// and names them in the answer's warnings.
void GenCode(http::Context& c);

// diffCode: `id` of a stored table -> {"files":[{"path", "status": "new",
// "same" or "changed", and for a changed file "diff" (unified, from the file
// on disk to the generated text) and "edited" (the file is not what
// generation last wrote there)}]}, paths below "app_gen/codes".
void DiffCode(http::Context& c);

// genCodeZip (GET): `ids` "1,2,3" -> a ZIP of the generated tree of those
// tables, rendered in memory; "app_gen" is not touched. Failures answer the
// envelope as the preview does.
void GenCodeZip(http::Context& c);

}  // namespace vintrel::codegen::GenApi
