// Markdown-safe values of a document (see markdown_text.h).
#include "docs/markdown_text.h"

#include <array>
#include <memory>

namespace vintrel::docs {

namespace {

// Fields the document makes itself: marks replaced by diagrams after
// rendering and percent-encoded link targets, which must reach the output
// as they are.
constexpr std::array<std::string_view, 6> kOwnFields = {"Bookmark", "Fragment", "RefBookmark",
                                                        "RefFragment", "Diagram", "SchemaDiagram"};

bool IsOwnField(std::string_view name) {
  for (std::string_view own : kOwnFields)
    if (own == name) return true;
  return false;
}

class SafeRecord : public tmpl::Record {
 public:
  explicit SafeRecord(tmpl::Value inner) : inner_(std::move(inner)) {}
  std::optional<tmpl::Value> Field(std::string_view name) const override {
    std::optional<tmpl::Value> v = inner_.AsRecord().Field(name);
    if (v && !IsOwnField(name)) return MarkdownSafe(std::move(*v));
    return v;
  }
  std::vector<std::string_view> FieldNames() const override { return inner_.AsRecord().FieldNames(); }
  std::string_view TypeName() const override { return inner_.AsRecord().TypeName(); }

 private:
  tmpl::Value inner_;  // keeps what it shares alive
};

class SafeList : public tmpl::List {
 public:
  explicit SafeList(tmpl::Value inner) : inner_(std::move(inner)) {}
  std::size_t Size() const override { return inner_.AsList().Size(); }
  tmpl::Value At(std::size_t i) const override { return MarkdownSafe(inner_.AsList().At(i)); }

 private:
  tmpl::Value inner_;
};

bool NeedsEscape(std::string_view text) { return text.find_first_of("\\|[]`\r\n") != std::string_view::npos; }

}  // namespace

std::string MarkdownInline(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one line end
      out += ' ';
    } else {
      if (c == '\\' || c == '|' || c == '[' || c == ']' || c == '`') out += '\\';
      out += c;
    }
  }
  return out;
}

tmpl::Value MarkdownSafe(tmpl::Value data) {
  switch (data.kind()) {
    case tmpl::Value::Kind::Text:
      return NeedsEscape(data.AsText()) ? tmpl::Value::Text(MarkdownInline(data.AsText())) : data;
    case tmpl::Value::Kind::List:
      return tmpl::Value::ListOf(std::make_shared<const SafeList>(std::move(data)));
    case tmpl::Value::Kind::Record:
      return tmpl::Value::RecordOf(std::make_shared<const SafeRecord>(std::move(data)));
    default:
      return data;  // numbers, booleans and nil print no Markdown syntax; the documents hold no maps
  }
}

}  // namespace vintrel::docs
