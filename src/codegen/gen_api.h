// Endpoints of code generation, POST under /api/tools (routes in
// app/routes.cpp).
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
// (OpenForLocalRequest).
void GenCode(http::Context& c);

}  // namespace vintrel::codegen::GenApi
