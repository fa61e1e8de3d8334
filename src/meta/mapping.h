// The fixed rules that turn a target's catalogue rows into stored records.
//
// Types: TypesOf derives the target languages' field types and the form
// control from a column type by the type rules. Records: CopyColumn and
// MapColumn fill column records, MapTable builds the SysTables record of a
// fresh import with its default flags, MapKeys the stored indexes and
// foreign keys of a table. Class, function and field names follow the
// code-name rules of naming/naming.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/time.h"
#include "meta/type_rules.h"
#include "store/records.h"

namespace vintrel::catalog {
struct CatalogColumn;
struct CatalogTable;
struct DBTableKeys;
}  // namespace vintrel::catalog

namespace vintrel::meta {

// Field types and form control of column type `columnType` in a source of
// kind `dbType` ("mysql", "doris", "postgres", "sqlite"; any other uses the
// "mysql" rules), by the type rules in force (meta/type_rules.h). For MySQL:
// case-sensitive substring tests on the full column type, first match wins:
// "bigint" → Long/int64/input; "int" → Integer/int/input; "timestamp" or
// "datetime" → Date/time.Time/datetime; anything else → String/string/input.
ColumnTypes TypesOf(std::string_view dbType, std::string_view columnType);

// "1" when the catalogue says the column is not nullable ("NO" or "No"),
// otherwise empty.
std::string RequiredFlag(std::string_view isNullable);

// Fills the catalogue-derived fields of `target` from `source`: names,
// comment, type, default and key as given; GoField / JsonField are the
// column's code names (naming::UpperCodeName / LowerCodeName); GoType /
// JavaType / TsType / HtmlType by the type rules of kind `dbType` (the
// profile's DbType); IsRequired from the nullability; IsInsert and IsList
// "1", QueryType "EQ", Insert true. Every other field (Sort among them)
// stays as it was.
void CopyColumn(store::SysColumns& target, const catalog::CatalogColumn& source, std::string_view dbType);

// The column record of a fresh import for catalogue column `source` at
// position `sort` (counting from 1) of a source of kind `dbType` (the
// profile's DbType, which chooses the type rules).
store::SysColumns MapColumn(const catalog::CatalogColumn& source, int64_t sort, std::string_view dbType);

// The table record of a fresh import of `table` with `columns` (catalogue
// order) from `profile`, stamped with `now`. DbId stays 0 and CreateSql is
// the table's own (empty unless the caller filled it).
store::SysTables MapTable(const store::SysDb& profile, const catalog::CatalogTable& table,
                          const std::vector<catalog::CatalogColumn>& columns, const Time& now);

// The stored form of a table's catalogue keys, in the catalogue's order;
// ids and table ids are left for the store to set.
store::SysTableKeys MapKeys(const catalog::DBTableKeys& keys);
// True when `a` and `b` describe the same keys in the same order (names,
// kinds, uniqueness, rules, key parts), whatever their ids.
bool SameKeys(const store::SysTableKeys& a, const store::SysTableKeys& b);

}  // namespace vintrel::meta
