// Files carried inside the program: the web UI's build output at the root of
// the tree and the document templates under "tpl/". The table is generated
// by the build from web/dist and tpl/.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vintrel {

struct EmbeddedFile {
  std::string_view path;  // "assets/index-1234.js", "tpl/docx/db.docx"
  std::string_view data;
};

// Every embedded file.
std::span<const EmbeddedFile> EmbeddedFiles();

// The content of one embedded file.
std::optional<std::string_view> FindEmbedded(std::string_view path);

}  // namespace vintrel
