// Mermaid erDiagram text: one entity per table with its key and foreign-key
// columns as attributes, one relationship per foreign key ("many to one",
// drawn solid when the foreign key is part of the referring table's primary
// key, dashed otherwise).
//
// Names are written in the narrowest form Mermaid's grammar accepts, so the
// diagram also renders where an older Mermaid is in use: a plain word
// (ASCII letters, digits, "_", not one of the grammar's keywords) as it is;
// any other name in double quotes; a name that cannot be quoted (it holds
// '"', '%' or '\') under an alias "e<n>" with the name as its label.
// Attribute types are the type's leading word ("varchar" of "varchar(64)").
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "diagram/diagram.h"
#include "diagram/text.h"

namespace vintrel::diagram {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ASCII letters, digits and "_", not starting with a digit.
bool IsPlainWord(std::string_view s) {
  return !s.empty() && !(s[0] >= '0' && s[0] <= '9') && std::all_of(s.begin(), s.end(), IsWordChar);
}

// Words the grammar reads as keywords wherever they stand (it ignores case).
bool IsEntityKeyword(std::string_view s) {
  static constexpr std::array<std::string_view, 17> kKeywords = {
      "erDiagram", "style", "classDef", "class", "subgraph", "end", "one", "many", "only", "to",
      "optionally", "zero", "u", "accTitle", "accDescr", "direction", "o"};
  return std::any_of(kKeywords.begin(), kKeywords.end(), [&](std::string_view k) { return EqualsFolded(s, k); });
}

bool IsAttributeKeyword(std::string_view s) {
  return EqualsFolded(s, "PK") || EqualsFolded(s, "FK") || EqualsFolded(s, "UK");
}

// Text for between double quotes: no '"' (which would end it), no "%"
// (Mermaid reads "%%" as the start of a comment or directive) and no "\"
// (the grammar's quoted names refuse both), never empty, and no
// "direction" followed by a blank (a line holding "direction TB" anywhere
// is read as the diagram's direction).
std::string Quotable(std::string_view s) {
  std::string out;
  std::string clean = CleanText(s);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    char c = clean[i];
    if (c == '"') {
      out += '\'';
    } else if (c == '%') {
      out += "\xEF\xBC\x85";  // U+FF05, the full-width percent sign
    } else if (c == '\\') {
      out += "\xEF\xBC\xBC";  // U+FF3C, the full-width reverse solidus
    } else if (c == ' ' && out.size() >= 9 && EqualsFolded(std::string_view(out).substr(out.size() - 9), "direction")) {
      out += '_';
    } else {
      out += c;
    }
  }
  return out.empty() ? " " : out;
}

// How each table is named in the text, and the declarations that aliases
// need.
class EntityNames {
 public:
  // The reference for table `name`, made on first use.
  const std::string& Ref(const std::string& name) {
    auto it = refs_.find(name);
    if (it != refs_.end()) return it->second;
    std::string clean = CleanText(name);
    std::string ref;
    if (IsPlainWord(clean) && !IsEntityKeyword(clean)) {
      ref = clean;
    } else if (!clean.empty() && clean.find_first_of("\"%\\") == std::string::npos) {
      ref = "\"" + Quotable(clean) + "\"";
    } else {
      ref = "e" + std::to_string(aliases_++);
      labels_.emplace(ref, Quotable(name));
    }
    return refs_.emplace(name, ref).first->second;
  }

  // The entity as it is declared: an alias with its label.
  std::string Declaration(const std::string& ref) const {
    auto it = labels_.find(ref);
    return it == labels_.end() ? ref : ref + "[\"" + it->second + "\"]";
  }

 private:
  std::map<std::string, std::string, std::less<>> refs_;
  std::map<std::string, std::string, std::less<>> labels_;
  int aliases_ = 0;
};

std::string AttributeType(std::string_view type) {
  std::size_t n = 0;
  while (n < type.size() && IsWordChar(type[n])) ++n;
  std::string word(type.substr(0, n));
  return IsPlainWord(word) && !IsAttributeKeyword(word) ? word : "column";
}

// The attribute line of `c`: type, name, keys and, when the name had to be
// changed to be a plain word, the name itself as the comment.
std::string AttributeLine(const Column& c) {
  std::string name = CleanText(c.name);
  std::string word;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // One "_" for each character Mermaid refuses, however many bytes it has.
    auto b = static_cast<unsigned char>(name[i]);
    if ((b & 0xC0) == 0x80) continue;
    word += IsWordChar(name[i]) ? name[i] : '_';
  }
  if (word.empty() || (word[0] >= '0' && word[0] <= '9') || IsAttributeKeyword(word)) word = "_" + word;
  std::string line = "    " + AttributeType(c.type) + " " + word;
  if (c.key && c.foreignKey) line += " PK, FK";
  else if (c.key) line += " PK";
  else if (c.foreignKey) line += " FK";
  if (word != c.name) line += " \"" + Quotable(c.name) + "\"";
  return line + "\n";
}

// True when every column of `fk` is part of its table's primary key.
bool Identifying(const Schema& schema, const ForeignKey& fk) {
  auto t = std::find_if(schema.tables.begin(), schema.tables.end(),
                        [&](const Table& x) { return x.name == fk.fromTable; });
  if (t == schema.tables.end() || fk.fromColumns.empty()) return false;
  return std::all_of(fk.fromColumns.begin(), fk.fromColumns.end(), [&](const std::string& col) {
    return std::any_of(t->columns.begin(), t->columns.end(),
                       [&](const Column& c) { return c.name == col && c.key; });
  });
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::string MermaidErDiagram(const Schema& schema) {
  EntityNames names;
  std::set<std::string, std::less<>> declared;
  std::string out = "erDiagram\n";
  for (const auto& t : schema.tables) {
    if (!declared.insert(t.name).second) continue;  // a second table of a name: the first stands for both
    out += "  " + names.Declaration(names.Ref(t.name));
    if (t.columns.empty()) {
      out += "\n";
      continue;
    }
    out += " {\n";
    for (const auto& c : t.columns) out += AttributeLine(c);
    out += "  }\n";
  }
  // Tables a foreign key names that the schema does not hold.
  for (const auto& fk : schema.foreignKeys)
    for (const std::string* name : {&fk.fromTable, &fk.toTable})
      if (declared.insert(*name).second) out += "  " + names.Declaration(names.Ref(*name)) + "\n";
  for (const auto& fk : schema.foreignKeys) {
    out += "  " + names.Ref(fk.fromTable) + (Identifying(schema, fk) ? " }o--|| " : " }o..|| ") +
           names.Ref(fk.toTable) + " : \"" + Quotable(Joined(fk.fromColumns)) + "\"\n";
  }
  return out;
}

}  // namespace vintrel::diagram
