// The diagrams of a document: which there are, their marks in a rendering,
// and the HTML and Markdown pictures that replace the marks.
#include "docs/doc_diagrams.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/uuid.h"

namespace vintrel::docs {

namespace {

// A mark reads "[[vintrel-diagram:<token>:<which>]]", <which> being "all"
// or a table's position. Printed into element content, "[", ":" and "]" come
// out of the engine's escaping unchanged.
constexpr std::string_view kMarkEnd = "]]";
constexpr std::string_view kWholeName = "all";

std::string NewToken() {
  std::string token = NewUuidV4();
  token.erase(std::remove(token.begin(), token.end(), '-'), token.end());
  return token;
}

}  // namespace

DocDiagrams::DocDiagrams(const DBTablesDTO& doc, bool enabled) {
  if (!enabled) return;
  schema_ = DiagramSchemaOf(doc);
  linked_.assign(schema_.tables.size(), false);
  std::unordered_map<std::string_view, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < schema_.tables.size(); ++i) byName[schema_.tables[i].name].push_back(i);
  auto mark = [&](const std::string& name) {
    if (auto it = byName.find(name); it != byName.end())
      for (std::size_t i : it->second) linked_[i] = true;
  };
  for (const auto& fk : schema_.foreignKeys) {
    mark(fk.fromTable);
    mark(fk.toTable);
  }
  whole_ = !schema_.foreignKeys.empty() && diagram::FitsWholeSchemaDiagram(schema_);
  prefix_ = "[[vintrel-diagram:" + NewToken() + ":";
}

std::string DocDiagrams::SchemaMark() const {
  return whole_ ? prefix_ + std::string(kWholeName) + std::string(kMarkEnd) : "";
}

std::string DocDiagrams::TableMark(std::size_t table) const {
  return table < linked_.size() && linked_[table] ? prefix_ + std::to_string(table) + std::string(kMarkEnd) : "";
}

diagram::Schema DocDiagrams::SchemaOf(const DiagramRef& ref) const {
  if (ref.whole) return schema_;
  return diagram::Neighbourhood(schema_, schema_.tables.at(ref.table).name);
}

void DocDiagrams::Expand(std::string_view rendered, const std::function<void(std::string_view)>& text,
                         const std::function<void(const DiagramRef&)>& picture) const {
  std::size_t done = 0;
  while (!prefix_.empty()) {
    std::size_t at = rendered.find(prefix_, done);
    if (at == std::string_view::npos) break;
    std::size_t which = at + prefix_.size();
    std::size_t end = rendered.find(kMarkEnd, which);
    if (end == std::string_view::npos) break;
    std::string_view name = rendered.substr(which, end - which);
    DiagramRef ref{name == kWholeName, 0};
    auto [last, err] = std::from_chars(name.data(), name.data() + name.size(), ref.table);
    bool known = ref.whole || (err == std::errc() && last == name.data() + name.size() && ref.table < linked_.size());
    if (!known) {  // cannot happen with marks of ours; keep the text as it is
      text(rendered.substr(done, which - done));
      done = which;
      continue;
    }
    text(rendered.substr(done, at - done));
    picture(ref);
    done = end + kMarkEnd.size();
  }
  text(rendered.substr(done));
}

void AppendHtmlDiagram(const diagram::Schema& schema, std::string& out) {
  diagram::Picture picture = diagram::Draw(schema, {.svg = true, .png = false});
  std::string_view svg = diagram::InlineSvg(picture.svg);
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == '\r')) svg.remove_suffix(1);
  out.append(svg);
}

void AppendMarkdownDiagram(const diagram::Schema& schema, std::string& out) {
  // The Markdown document ends its lines with CR LF; so does the block.
  out.append("```mermaid\r\n");
  std::string text = diagram::MermaidErDiagram(schema);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out.append("```");
}

}  // namespace vintrel::docs
