// The tables of a document as the templates see them: each table's own
// fields and, beside them, where its section is and the keys shown with it.
//
// Beside the fields of SysTables, every table offers:
//   Bookmark      the Word bookmark of its section, "tbl_<index>"
//   Fragment      its name percent-encoded, the link target of its section in
//                 Markdown (HTML links print TbName into href and let the
//                 engine encode it the same way)
//   Indexes       its indexes; each adds ColumnList: "last_name, title(10)"
//   ForeignKeys   its foreign keys; each adds ColumnList ("a, b"), RefTable
//                 (the referenced table, "schema.table" when in another
//                 schema), RefColumns ("actor.actor_id", each referenced column
//                 qualified by its table), Rules ("ON DELETE RESTRICT ON
//                 UPDATE CASCADE"), RefInDoc (whether the referenced table has
//                 a section here) and RefBookmark / RefFragment (its section)
//   ReferencedBy  the foreign keys of the document's tables that refer to it,
//                 in store order; each adds TbName, Bookmark and Fragment of
//                 the referring table, ColumnList (its columns) and
//                 RefColumnList (the columns of this table they refer to)
// Every list is empty rather than absent, so "{{if $table.Indexes}}" leaves a
// section out when there is nothing to show.
#include <string>
#include <unordered_map>
#include <vector>

#include "docs/render.h"
#include "render/record_view.h"

namespace vintrel::docs {
namespace {

using Extras = std::vector<std::pair<std::string, tmpl::Value>>;

// `text` with every byte outside the URL-unreserved characters (letters,
// digits, "-", ".", "_", "~") written as "%" and two lower-case hex digits,
// as the template engine writes a link target.
std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char ch : text) {
    bool unreserved = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '-' || ch == '.' || ch == '_' || ch == '~';
    if (unreserved) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// The texts of `parts`, each made by `text`, joined by ", ".
template <class Part, class Text>
std::string Listed(const std::optional<std::vector<Part>>& parts, Text&& text) {
  std::string out;
  if (!parts) return out;
  for (const Part& part : *parts) {
    if (!out.empty()) out += ", ";
    out += text(part);
  }
  return out;
}

std::string IndexColumnList(const store::SysIndexes& index) {
  return Listed(index.Columns, [](const store::SysIndexColumns& c) {
    return c.SubPart > 0 ? c.ColumnName + "(" + std::to_string(c.SubPart) + ")" : c.ColumnName;
  });
}

std::string ColumnList(const store::SysForeignKeys& fk) {
  return Listed(fk.Columns, [](const store::SysForeignKeyColumns& c) { return c.ColumnName; });
}

std::string RefColumnList(const store::SysForeignKeys& fk) {
  return Listed(fk.Columns, [](const store::SysForeignKeyColumns& c) { return c.RefColumnName; });
}

// The rules in the order a create statement gives them.
std::string Rules(const store::SysForeignKeys& fk) {
  std::string out;
  if (!fk.DeleteRule.empty()) out += "ON DELETE " + fk.DeleteRule;
  if (!fk.UpdateRule.empty()) out += (out.empty() ? "" : " ") + ("ON UPDATE " + fk.UpdateRule);
  return out;
}

// One table's section and what is listed in it.
struct Section {
  std::string bookmark;
  std::string fragment;
  std::vector<tmpl::Value> indexes;
  std::vector<tmpl::Value> foreignKeys;
  std::vector<tmpl::Value> referencedBy;
};

tmpl::Value ListOf(std::vector<tmpl::Value> items) {
  return tmpl::Value::ListOf(std::make_shared<const tmpl::ValueList>(std::move(items)));
}

class Sections {
 public:
  explicit Sections(const DBTablesDTO& doc) : doc_(doc), sections_(doc.ListTable.size()) {
    for (size_t i = 0; i < doc.ListTable.size(); ++i) {
      const store::SysTables& t = doc.ListTable[i];
      sections_[i].bookmark = "tbl_" + std::to_string(i);
      sections_[i].fragment = PercentEncoded(t.TbName);
      byId_.emplace(t.Id, i);
      byName_.try_emplace(t.TbName, i);  // a name imported twice links to its first section
    }
    for (const auto& index : doc.Keys.Indexes) AddIndex(index);
    for (const auto& fk : doc.Keys.ForeignKeys) AddForeignKey(fk);
  }

  tmpl::Value Tables() {
    std::vector<tmpl::Value> tables;
    tables.reserve(sections_.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
      Section& s = sections_[i];
      tables.push_back(render::RecordValueWith(
          doc_.ListTable[i], Extras{{"Bookmark", tmpl::Value::Text(s.bookmark)},
                                    {"Fragment", tmpl::Value::Text(s.fragment)},
                                    {"Indexes", ListOf(std::move(s.indexes))},
                                    {"ForeignKeys", ListOf(std::move(s.foreignKeys))},
                                    {"ReferencedBy", ListOf(std::move(s.referencedBy))}}));
    }
    return tmpl::Value::ListOf(std::make_shared<const tmpl::ValueList>(std::move(tables)));
  }

 private:
  // The section of the table with `id`, or null for keys of a table that is
  // not in the document.
  Section* Of(int64_t id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &sections_[it->second];
  }

  void AddIndex(const store::SysIndexes& index) {
    if (Section* s = Of(index.TableId))
      s->indexes.push_back(render::RecordValueWith(index, Extras{{"ColumnList", tmpl::Value::Text(IndexColumnList(index))}}));
  }

  void AddForeignKey(const store::SysForeignKeys& fk) {
    auto owner = byId_.find(fk.TableId);
    if (owner == byId_.end()) return;
    const store::SysTables& table = doc_.ListTable[owner->second];
    // The document describes the profile's schema, which its tables were imported from.
    const bool sameSchema = fk.RefSchema.empty() || fk.RefSchema == table.DbName || fk.RefSchema == doc_.DbName;
    auto target = sameSchema ? byName_.find(fk.RefTableName) : byName_.end();
    const bool inDoc = target != byName_.end();
    std::string refTable = sameSchema ? fk.RefTableName : fk.RefSchema + "." + fk.RefTableName;
    std::string refColumns =
        Listed(fk.Columns, [&](const store::SysForeignKeyColumns& c) { return refTable + "." + c.RefColumnName; });
    Section& from = sections_[owner->second];
    from.foreignKeys.push_back(render::RecordValueWith(
        fk, Extras{{"ColumnList", tmpl::Value::Text(ColumnList(fk))},
                   {"RefTable", tmpl::Value::Text(refTable)},
                   {"RefColumns", tmpl::Value::Text(std::move(refColumns))},
                   {"Rules", tmpl::Value::Text(Rules(fk))},
                   {"RefInDoc", tmpl::Value::Bool(inDoc)},
                   {"RefBookmark", tmpl::Value::Text(inDoc ? sections_[target->second].bookmark : "")},
                   {"RefFragment", tmpl::Value::Text(inDoc ? sections_[target->second].fragment : "")}}));
    if (!inDoc) return;
    sections_[target->second].referencedBy.push_back(render::RecordValueWith(
        fk, Extras{{"TbName", tmpl::Value::TextRef(table.TbName)},
                   {"Bookmark", tmpl::Value::Text(from.bookmark)},
                   {"Fragment", tmpl::Value::Text(from.fragment)},
                   {"ColumnList", tmpl::Value::Text(ColumnList(fk))},
                   {"RefColumnList", tmpl::Value::Text(RefColumnList(fk))}}));
  }

  const DBTablesDTO& doc_;
  std::vector<Section> sections_;
  std::unordered_map<int64_t, size_t> byId_;
  std::unordered_map<std::string, size_t> byName_;
};

}  // namespace

tmpl::Value DocTablesValue(const DBTablesDTO& doc) { return Sections(doc).Tables(); }

}  // namespace vintrel::docs
