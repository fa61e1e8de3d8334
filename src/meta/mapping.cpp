// Type and record mapping of the import (see mapping.h).
#include "meta/mapping.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "naming/naming.h"

namespace vintrel::meta {

// Looks the rules up again on every call, so a change of the rules in force applies to the next
// column mapped; dbType and the column type are passed to Find unchanged.
ColumnTypes TypesOf(std::string_view dbType, std::string_view columnType) {
  return ActiveTypeRules()->Find(dbType, columnType);
}

// The comparison is exact: "no", "N" or an empty value leave the column optional.
std::string RequiredFlag(std::string_view isNullable) {
  return isNullable == "NO" || isNullable == "No" ? "1" : "";
}

// Only assigns and clears nothing first, so TableId, Sort and Id must be set by the caller, as the
// import's AppendMissingColumns does with TableId before calling this.
void CopyColumn(store::SysColumns& target, const catalog::CatalogColumn& source, std::string_view dbType) {
  target.ColumnName = source.ColumnName;
  target.ColumnComment = source.ColumnComment;
  target.ColumnType = source.ColumnType;
  target.ColumnDefault = source.ColumnDefault;
  target.ColumnKey = source.ColumnKey;
  // Both code names come from the column name, never from its comment.
  target.GoField = naming::UpperCodeName(source.ColumnName);
  target.JsonField = naming::LowerCodeName(source.ColumnName);
  ColumnTypes types = TypesOf(dbType, source.ColumnType);
  target.GoType = std::move(types.goType);
  target.JavaType = std::move(types.javaType);
  target.TsType = std::move(types.tsType);
  target.HtmlType = std::move(types.htmlType);
  target.IsRequired = RequiredFlag(source.IsNullable);
  // These defaults mark every imported column alike, whatever its key or nullability.
  target.IsInsert = "1";
  target.IsList = "1";
  target.QueryType = "EQ";
  target.Insert = true;
}

// Starts from a fresh record, so every field CopyColumn does not fill keeps its default value.
store::SysColumns MapColumn(const catalog::CatalogColumn& source, int64_t sort, std::string_view dbType) {
  store::SysColumns c;
  CopyColumn(c, source, dbType);
  c.Sort = sort;
  return c;
}

store::SysTables MapTable(const store::SysDb& profile, const catalog::CatalogTable& table,
                          const std::vector<catalog::CatalogColumn>& columns, const Time& now) {
  store::SysTables t;
  t.DbName = profile.DbName;
  t.TbName = table.TableName;
  t.TableComment = table.TableComment;
  t.ClassName = naming::UpperCodeName(table.TableName);
  t.TplCategory = "crud";
  t.PackageName = profile.PackageName;
  t.FuncName = naming::LowerCodeName(table.TableName);
  // At most the first three characters of FuncName as naming::FirstChars counts them, then
  // lower-cased.
  t.ModuleName = naming::LowerAll(naming::FirstChars(t.FuncName, 3));
  t.FuncAuthor = "vintrel";
  t.Tree = false;
  t.Crud = true;
  t.IsDataScope = 1;
  t.IsActions = 1;
  t.IsAuth = 1;
  t.IsLogicalDelete = "1";
  t.LogicalDelete = true;
  t.LogicalDeleteColumn = "del_flag";
  t.CreateSql = table.CreateSql;
  t.CreateTime = now;
  t.UpdateTime = now;
  // Columns is engaged even for a table without columns, so the record holds an empty list rather
  // than none.
  t.Columns.emplace();
  t.Columns->reserve(columns.size());
  // Pre-incremented in the loop, so the first catalogue column gets Sort 1 and the third gets 3.
  int64_t position = 0;
  for (const auto& source : columns) {
    t.Columns->push_back(MapColumn(source, ++position, profile.DbType));
    // The last key column names the record's key field (a composite key
    // gives its last part).
    if (source.ColumnKey == "PRI") {
      t.PkGoField = t.Columns->back().GoField;
      t.PkJsonField = t.Columns->back().JsonField;
    }
  }
  return t;
}

store::SysTableKeys MapKeys(const catalog::DBTableKeys& keys) {
  store::SysTableKeys out;
  out.Indexes.reserve(keys.Indexes.size());
  for (const auto& source : keys.Indexes) {
    store::SysIndexes& index = out.Indexes.emplace_back();
    index.IndexName = source.IndexName;
    index.Unique = source.Unique;
    index.IndexType = source.IndexType;
    // Engaged before the parts are added, so an index without parts is stored with an empty list.
    index.Columns.emplace();
    for (const auto& part : source.Columns) {
      store::SysIndexColumns& c = index.Columns->emplace_back();
      c.ColumnName = part.ColumnName;
      c.SubPart = part.SubPart;
    }
  }
  out.ForeignKeys.reserve(keys.ForeignKeys.size());
  for (const auto& source : keys.ForeignKeys) {
    store::SysForeignKeys& fk = out.ForeignKeys.emplace_back();
    fk.FkName = source.FkName;
    fk.RefSchema = source.RefSchema;
    fk.RefTableName = source.RefTableName;
    fk.UpdateRule = source.UpdateRule;
    fk.DeleteRule = source.DeleteRule;
    // The same holds for the column pairs of a foreign key.
    fk.Columns.emplace();
    for (const auto& pair : source.Columns) {
      store::SysForeignKeyColumns& c = fk.Columns->emplace_back();
      c.ColumnName = pair.ColumnName;
      c.RefColumnName = pair.RefColumnName;
    }
  }
  return out;
}

namespace {

// Equal lists of key parts (a list not loaded counts as empty).
template <class Part, class Same>
bool SameParts(const std::optional<std::vector<Part>>& a, const std::optional<std::vector<Part>>& b, Same same) {
  static const std::vector<Part> kNone;
  const auto& x = a ? *a : kNone;
  const auto& y = b ? *b : kNone;
  // The four-iterator form of std::equal also compares the lengths, so parts [a,b] against [a]
  // give false.
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), same);
}

// Compares only name, uniqueness, type and parts; the records' ids and TableId are ignored, which
// lets a stored index match a freshly mapped one.
bool SameIndex(const store::SysIndexes& a, const store::SysIndexes& b) {
  return a.IndexName == b.IndexName && a.Unique == b.Unique && a.IndexType == b.IndexType &&
         SameParts(a.Columns, b.Columns, [](const store::SysIndexColumns& x, const store::SysIndexColumns& y) {
           return x.ColumnName == y.ColumnName && x.SubPart == y.SubPart;
         });
}

bool SameForeignKey(const store::SysForeignKeys& a, const store::SysForeignKeys& b) {
  return a.FkName == b.FkName && a.RefSchema == b.RefSchema && a.RefTableName == b.RefTableName &&
         a.UpdateRule == b.UpdateRule && a.DeleteRule == b.DeleteRule &&
         SameParts(a.Columns, b.Columns, [](const store::SysForeignKeyColumns& x, const store::SysForeignKeyColumns& y) {
           return x.ColumnName == y.ColumnName && x.RefColumnName == y.RefColumnName;
         });
}

}  // namespace

// Order matters: the same two indexes listed in swapped order make the keys differ, since each
// list is compared position by position.
bool SameKeys(const store::SysTableKeys& a, const store::SysTableKeys& b) {
  return std::equal(a.Indexes.begin(), a.Indexes.end(), b.Indexes.begin(), b.Indexes.end(), SameIndex) &&
         std::equal(a.ForeignKeys.begin(), a.ForeignKeys.end(), b.ForeignKeys.begin(), b.ForeignKeys.end(),
                    SameForeignKey);
}

}  // namespace vintrel::meta
