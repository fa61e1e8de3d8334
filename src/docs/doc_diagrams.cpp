// The diagrams of a document: which there are, their marks in a rendering,
// the notes that stand in place of diagrams not drawn, and the HTML and
// Markdown pictures that replace the marks.
#include "docs/doc_diagrams.h"

#include <algorithm>
#include <charconv>
#include <chrono>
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

// "60", "0.5": a time budget in seconds as the notes print it.
std::string SecondsText(std::chrono::milliseconds t) {
  std::string s = std::to_string(t.count() / 1000);
  if (long long rest = t.count() % 1000) {
    std::string fraction = std::to_string(rest + 1000).substr(1);
    s += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
  }
  return s;
}

// The note in place of a diagram not drawn for `reason`: for the whole
// schema, pointing to the tables' own diagrams; for a table's, to its key
// sections above it.
std::string NoteFor(const DiagramRef& ref, const std::string& reason) {
  if (ref.whole) return "整库关系图从略：" + reason + "；各表的关系图见各表一节。";
  return "本表关系图从略：" + reason + "；本表的外键与被引用见上文。";
}

}  // namespace

DocDiagrams::DocDiagrams(const DBTablesDTO& doc, bool enabled, diagram::DrawBudget budget) : budget_(budget) {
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
  whole_ = !schema_.foreignKeys.empty();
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

std::string DocDiagrams::SizeNote(const DiagramRef& ref) const {
  if (!ref.whole || diagram::FitsWholeSchemaDiagram(schema_)) return "";
  return NoteFor(ref, "共 " + std::to_string(schema_.tables.size()) + " 张表、" +
                          std::to_string(schema_.foreignKeys.size()) + " 个外键，超出一张图能读的规模（至多 " +
                          std::to_string(diagram::kWholeSchemaMaxTables) + " 张表、" +
                          std::to_string(diagram::kWholeSchemaMaxForeignKeys) + " 个外键）");
}

DocPicture DocDiagrams::Draw(const DiagramRef& ref, diagram::DrawOptions options) const {
  DocPicture out;
  if (!(out.note = SizeNote(ref)).empty()) return out;
  options.budget = budget_;
  try {
    out.picture = diagram::Draw(SchemaOf(ref), options);
  } catch (const diagram::DrawingOverBudget& e) {
    out.note = NoteFor(ref, e.limit == diagram::DrawingOverBudget::Limit::Time
                                ? "绘制超过 " + SecondsText(budget_.time) + " 秒仍未完成"
                                : "绘制所需内存超过 " + std::to_string(budget_.memoryBytes >> 20) + " MB");
  }
  return out;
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

void AppendHtmlDiagram(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out) {
  DocPicture drawn = diagrams.Draw(ref, {.svg = true, .png = false});
  if (!drawn.note.empty()) {
    out.append("<p>").append(drawn.note).append("</p>");  // no text of the schema in it: nothing to escape
    return;
  }
  std::string_view svg = diagram::InlineSvg(drawn.picture.svg);
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == '\r')) svg.remove_suffix(1);
  out.append(svg);
}

void AppendMarkdownDiagram(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out) {
  if (std::string note = diagrams.SizeNote(ref); !note.empty()) {
    out.append("> ").append(note);
    return;
  }
  // The Markdown document ends its lines with CR LF; so does the block.
  out.append("```mermaid\r\n");
  std::string text = diagram::MermaidErDiagram(diagrams.SchemaOf(ref));
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out.append("```");
}

}  // namespace vintrel::docs
