// The fixed rules that turn a target's catalogue rows into stored records.
//
// Names: ToCamelFirstUpper / ToCamelFirstLower derive class, function and
// field names from table and column names. Types: TypesOf derives the two
// target languages' field types and the form control from a column type.
// Records: MapColumn and MapTable build the SysColumns / SysTables records
// of a fresh import with their default flags.
//
// Case mapping of single characters is Unicode simple case mapping, taken
// from the C library's C.UTF-8 locale (towupper_l / towlower_l), so it
// covers Latin, Greek, Cyrillic and every other cased script the C library
// knows. Text is UTF-8; a byte that does not start a valid UTF-8 sequence is
// a character of its own and keeps its case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/time.h"
#include "store/records.h"

namespace vintrel::target {
struct DBColumn;
struct MysqlTable;
}  // namespace vintrel::target

namespace vintrel::meta {

// `s` with its first character upper-cased and the rest unchanged.
std::string UpperFirst(std::string_view s);
// `s` with every character lower-cased.
std::string LowerAll(std::string_view s);
// The first `n` characters of `s` (all of it when shorter).
std::string_view FirstChars(std::string_view s, size_t n);

// Splits at every "_", drops empty parts, upper-cases each part's first
// character and joins: sys_user → SysUser, user_ID → UserID, _id → Id.
std::string ToCamelFirstUpper(std::string_view s);
// As ToCamelFirstUpper, except that the text before the first "_" is taken
// unchanged: sys_user → sysUser, User_name → UserName, _id → Id, id → id.
std::string ToCamelFirstLower(std::string_view s);

// Field types and form control of a column type.
struct ColumnTypes {
  std::string_view javaType;
  std::string_view goType;
  std::string_view htmlType;
};
// Case-sensitive substring tests on the full column type, first match wins:
// "bigint" → Long/int64/input; "int" → Integer/int/input; "timestamp" or
// "datetime" → Date/time.Time/datetime; anything else → String/string/input.
ColumnTypes TypesOf(std::string_view columnType);

// "1" when the catalogue says the column is not nullable ("NO" or "No"),
// otherwise empty.
std::string RequiredFlag(std::string_view isNullable);

// The column record of a fresh import for catalogue column `source` at
// position `sort` (counting from 1).
store::SysColumns MapColumn(const target::DBColumn& source, int64_t sort);

// The table record of a fresh import of `table` with `columns` (catalogue
// order) from `profile`, stamped with `now`. DbId stays 0 and CreateSql is
// the table's own (empty unless the caller filled it).
store::SysTables MapTable(const store::SysDb& profile, const target::MysqlTable& table,
                          const std::vector<target::DBColumn>& columns, const Time& now);

}  // namespace vintrel::meta
