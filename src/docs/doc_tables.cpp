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
//   Diagram       the mark of its diagram (doc_diagrams.h), or "" when it has
//                 none
// Every list is empty rather than absent, so "{{if $table.Indexes}}" leaves a
// section out when there is nothing to show. A table's entry is made when a
// template reaches it (see TableList).
//
// The same places of the keys give the diagram of the document's tables
// (DiagramSchemaOf).
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "docs/doc_diagrams.h"
#include "docs/render.h"
#include "render/record_view.h"

namespace vintrel::docs {
namespace {

using Extras = std::vector<std::pair<std::string, tmpl::Value>>;

// The link target of a table's section in Markdown: its name percent-encoded
// with lower-case hex, as the template engine writes a link target.
std::string PercentEncoded(std::string_view text) { return PercentEncode(text, {}, true); }

// The items of a list that may not have been loaded; none when it was not.
template <class T>
std::span<const T> Items(const std::optional<std::vector<T>>& list) {
  return list ? std::span<const T>(*list) : std::span<const T>();
}

// The texts of `parts`, each made by `text`, joined by ", ".
template <class Part, class Text>
std::string Listed(const std::optional<std::vector<Part>>& parts, Text&& text) {
  std::string out;
  for (const Part& part : Items(parts)) {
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

tmpl::Value ListOf(std::vector<tmpl::Value> items) {
  return tmpl::Value::ListOf(std::make_shared<const tmpl::ValueList>(std::move(items)));
}

// Where each key of the document is listed, by table position.
struct KeyPlaces {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // A foreign key and the table at its other end: the referenced table
  // (kNone when it has no section here) or the referring one.
  struct Reference {
    const store::SysForeignKeys* fk;
    size_t table;
  };
  std::vector<std::vector<const store::SysIndexes*>> indexes;
  std::vector<std::vector<Reference>> foreignKeys;
  std::vector<std::vector<Reference>> referencedBy;
};

// The document describes the profile's schema, which its tables were
// imported from: a foreign key naming no schema, that one or the table's own
// refers to a table of the document. Where a database holds schemas
// (PostgreSQL), the catalogue names the referenced table's schema, which is
// the profile's own for the tables of the document.
bool SameSchema(const DBTablesDTO& doc, const store::SysForeignKeys& fk, size_t owner) {
  return fk.RefSchema.empty() || fk.RefSchema == doc.ListTable[owner].DbName || fk.RefSchema == doc.DbName ||
         (!doc.Schema.empty() && fk.RefSchema == doc.Schema);
}

// The referenced table as the documents name it: "schema.table" when it is
// in another schema.
std::string RefTableOf(const DBTablesDTO& doc, const store::SysForeignKeys& fk, size_t owner) {
  return SameSchema(doc, fk, owner) ? fk.RefTableName : fk.RefSchema + "." + fk.RefTableName;
}

KeyPlaces PlaceKeys(const DBTablesDTO& doc) {
  KeyPlaces places;
  const size_t n = doc.ListTable.size();
  places.indexes.resize(n);
  places.foreignKeys.resize(n);
  places.referencedBy.resize(n);
  std::unordered_map<int64_t, size_t> byId;
  std::unordered_map<std::string_view, size_t> byName;
  for (size_t i = 0; i < n; ++i) {
    byId.emplace(doc.ListTable[i].Id, i);
    byName.try_emplace(doc.ListTable[i].TbName, i);  // a name imported twice links to its first section
  }
  for (const auto& index : doc.Keys.Indexes)
    if (auto owner = byId.find(index.TableId); owner != byId.end()) places.indexes[owner->second].push_back(&index);
  for (const auto& fk : doc.Keys.ForeignKeys) {
    auto owner = byId.find(fk.TableId);
    if (owner == byId.end()) continue;  // keys of a table that is not in the document
    auto target = SameSchema(doc, fk, owner->second) ? byName.find(fk.RefTableName) : byName.end();
    size_t referenced = target == byName.end() ? KeyPlaces::kNone : target->second;
    places.foreignKeys[owner->second].push_back({&fk, referenced});
    if (referenced != KeyPlaces::kNone) places.referencedBy[referenced].push_back({&fk, owner->second});
  }
  return places;
}

std::string Bookmark(size_t i) { return "tbl_" + std::to_string(i); }
std::string Fragment(const DBTablesDTO& doc, size_t i) { return PercentEncoded(doc.ListTable[i].TbName); }

// The document's tables as a template list whose entries are made when a
// template reaches them, so that the views of a table, its columns and its
// keys live while that table is rendered rather than those of every table
// at once; that is most of the memory a large document takes.
class TableList : public tmpl::List {
 public:
  TableList(const DBTablesDTO& doc, const DocDiagrams* diagrams)
      : doc_(doc), diagrams_(diagrams), places_(PlaceKeys(doc)) {}

  std::size_t Size() const override { return doc_.ListTable.size(); }

  tmpl::Value At(std::size_t i) const override {
    std::vector<tmpl::Value> indexes, foreignKeys, referencedBy;
    for (const store::SysIndexes* index : places_.indexes[i])
      indexes.push_back(render::RecordValueWith(*index, Extras{{"ColumnList", tmpl::Value::Text(IndexColumnList(*index))}}));
    for (const auto& ref : places_.foreignKeys[i]) foreignKeys.push_back(ForeignKeyValue(ref, i));
    for (const auto& ref : places_.referencedBy[i]) referencedBy.push_back(ReferrerValue(ref));
    return render::RecordValueWith(doc_.ListTable[i], Extras{{"Bookmark", tmpl::Value::Text(Bookmark(i))},
                                                             {"Fragment", tmpl::Value::Text(Fragment(doc_, i))},
                                                             {"Indexes", ListOf(std::move(indexes))},
                                                             {"ForeignKeys", ListOf(std::move(foreignKeys))},
                                                             {"ReferencedBy", ListOf(std::move(referencedBy))},
                                                             {"Diagram", tmpl::Value::Text(diagrams_ ? diagrams_->TableMark(i) : "")}});
  }

 private:
  tmpl::Value ForeignKeyValue(const KeyPlaces::Reference& ref, size_t owner) const {
    const store::SysForeignKeys& fk = *ref.fk;
    const bool inDoc = ref.table != KeyPlaces::kNone;
    std::string refTable = RefTableOf(doc_, fk, owner);
    std::string refColumns =
        Listed(fk.Columns, [&](const store::SysForeignKeyColumns& c) { return refTable + "." + c.RefColumnName; });
    return render::RecordValueWith(fk, Extras{{"ColumnList", tmpl::Value::Text(ColumnList(fk))},
                                              {"RefTable", tmpl::Value::Text(std::move(refTable))},
                                              {"RefColumns", tmpl::Value::Text(std::move(refColumns))},
                                              {"Rules", tmpl::Value::Text(Rules(fk))},
                                              {"RefInDoc", tmpl::Value::Bool(inDoc)},
                                              {"RefBookmark", tmpl::Value::Text(inDoc ? Bookmark(ref.table) : "")},
                                              {"RefFragment", tmpl::Value::Text(inDoc ? Fragment(doc_, ref.table) : "")}});
  }

  tmpl::Value ReferrerValue(const KeyPlaces::Reference& ref) const {
    const store::SysForeignKeys& fk = *ref.fk;
    return render::RecordValueWith(fk, Extras{{"TbName", tmpl::Value::TextRef(doc_.ListTable[ref.table].TbName)},
                                              {"Bookmark", tmpl::Value::Text(Bookmark(ref.table))},
                                              {"Fragment", tmpl::Value::Text(Fragment(doc_, ref.table))},
                                              {"ColumnList", tmpl::Value::Text(ColumnList(fk))},
                                              {"RefColumnList", tmpl::Value::Text(RefColumnList(fk))}});
  }

  const DBTablesDTO& doc_;
  const DocDiagrams* diagrams_;
  KeyPlaces places_;
};

// A key column: of the primary key (MySQL) or a key column (Doris).
bool IsKeyColumn(const store::SysColumns& column) { return column.ColumnKey == "PRI" || column.ColumnKey == "true"; }

}  // namespace

tmpl::Value DocTablesValue(const DBTablesDTO& doc, const DocDiagrams* diagrams) {
  return tmpl::Value::ListOf(std::make_shared<const TableList>(doc, diagrams));
}

diagram::Schema DiagramSchemaOf(const DBTablesDTO& doc) {
  KeyPlaces places = PlaceKeys(doc);
  diagram::Schema schema;
  schema.tables.reserve(doc.ListTable.size());
  for (size_t i = 0; i < doc.ListTable.size(); ++i) {
    const store::SysTables& t = doc.ListTable[i];
    std::unordered_set<std::string_view> fkColumns;
    for (const auto& ref : places.foreignKeys[i]) {
      diagram::ForeignKey& fk = schema.foreignKeys.emplace_back();
      fk.name = ref.fk->FkName;
      fk.fromTable = t.TbName;
      fk.toTable = RefTableOf(doc, *ref.fk, i);
      for (const auto& c : Items(ref.fk->Columns)) {
        fk.fromColumns.push_back(c.ColumnName);
        fk.toColumns.push_back(c.RefColumnName);
        fkColumns.insert(c.ColumnName);
      }
    }
    // Each box shows the columns that key and foreign keys are made of.
    diagram::Table& table = schema.tables.emplace_back();
    table.name = t.TbName;
    table.link = "#" + Fragment(doc, i);
    for (const auto& c : Items(t.Columns)) {
      bool key = IsKeyColumn(c), foreignKey = fkColumns.count(c.ColumnName) > 0;
      if (key || foreignKey) table.columns.push_back({c.ColumnName, c.ColumnType, key, foreignKey});
    }
  }
  return schema;
}

}  // namespace vintrel::docs
