// Each store record described once, and everything derived from that.
//
// `Schema<R>::fields` lists the fields of record R in their declared order:
// field name, member, store column (empty for fields carried in JSON only),
// JSON key, form key (empty when forms never set it) and the column default.
// The declared column type follows from the member's C++ type (integer, text,
// numeric for booleans, datetime for times). From this one list come the
// table layout and migration (store/store.h), row reading and writing, the
// JSON form with keys in field order, binding from JSON and from forms, and
// access to fields by field name for the template engine:
//
//   ForEachField(table, [](std::string_view name, const auto& value) {...});
//   if (auto f = FindField(table, "TbName")) { const std::string* s = std::get_if<...>(&*f); }
//
// Value kinds a field can have: std::string, int64_t, bool, Time, Params (a
// nested record) and std::optional<std::vector<R>> (a list of records, empty
// optional when not loaded: the columns of a table or of a key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "core/json.h"
#include "core/text.h"
#include "store/records.h"

namespace vintrel::store {

// The default package name stored for a profile inserted without one.
inline constexpr std::string_view kDefaultPackageName = "com.vintrel.app";
// The schema stored for a profile saved without one (the store's format
// keeps it). Kinds without schemas inside a database ignore it.
inline constexpr std::string_view kDefaultSchemaName = "public";

template <class C, class M>
struct Field {
  using Type = M;
  std::string_view name;    // record field name, e.g. "TbName"
  M C::*member;
  std::string_view column;  // store column, e.g. "table_name"; empty: not stored
  std::string_view json;    // JSON key
  std::string_view form;    // form key; empty: not bound from forms
  std::string_view dflt;    // column default as the field's text, e.g. "100"; empty: none

  constexpr bool Stored() const { return !column.empty(); }
  constexpr bool IsId() const { return column == "id"; }
};

template <class C, class M>
constexpr Field<C, M> Col(std::string_view name, M C::*member, std::string_view column,
                          std::string_view json, std::string_view form,
                          std::string_view dflt = {}) {
  return {name, member, column, json, form, dflt};
}

template <class C, class M>
constexpr Field<C, M> JsonOnly(std::string_view name, M C::*member, std::string_view json,
                               std::string_view form = {}) {
  return {name, member, {}, json, form, {}};
}

// Declared SQLite type of a stored member type.
template <class M>
constexpr std::string_view DeclaredType() {
  if constexpr (std::is_same_v<M, int64_t>) return "integer";
  else if constexpr (std::is_same_v<M, std::string>) return "text";
  else if constexpr (std::is_same_v<M, bool>) return "numeric";
  else if constexpr (std::is_same_v<M, Time>) return "datetime";
  else static_assert(sizeof(M) == 0, "no column type for this member type");
}

template <class R>
struct Schema;  // specialised below for every record

// The base fields, split because SysTables and SysColumns put `Id` first.
inline constexpr auto kModelId = std::tuple{Col("Id", &Model::Id, "id", "id", "id")};
inline constexpr auto kModelTail = std::tuple{
    Col("CreateTime", &Model::CreateTime, "create_time", "createTime", "CreateTime"),
    Col("UpdateTime", &Model::UpdateTime, "update_time", "updateTime", "UpdateTime"),
    Col("Deleted", &Model::Deleted, "deleted", "deleted", "Deleted", "0"),
};

template <>
struct Schema<SysDb> {
  static constexpr std::string_view table = SysDb::TableName();
  static constexpr auto fields = std::tuple_cat(
      std::tuple{
          Col("DbType", &SysDb::DbType, "db_type", "dbType", "dbType"),
          Col("Title", &SysDb::Title, "title", "title", "name"),
          Col("User", &SysDb::User, "user", "user", "user"),
          Col("Pwd", &SysDb::Pwd, "pwd", "pwd", "pwd"),
          Col("Host", &SysDb::Host, "host", "host", "host"),
          Col("Port", &SysDb::Port, "port", "port", "port"),
          Col("DbName", &SysDb::DbName, "db_name", "dbName", "dbName"),
          Col("Remark", &SysDb::Remark, "remark", "remark", "remark"),
          Col("PackageName", &SysDb::PackageName, "package_name", "packageName", "packageName",
              kDefaultPackageName),
          Col("SchemaName", &SysDb::SchemaName, "schema_name", "schemaName", "schemaName", kDefaultSchemaName),
      },
      kModelId, kModelTail);
};

template <>
struct Schema<SysTables> {
  using T = SysTables;
  static constexpr std::string_view table = T::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("DbId", &T::DbId, "db_id", "dbId", "dbId"),
          Col("DbName", &T::DbName, "db_name", "dbName", "dbName"),
          Col("TbName", &T::TbName, "table_name", "tbName", "tbName"),
          Col("TableComment", &T::TableComment, "table_comment", "tableComment", "tableComment"),
          Col("ClassName", &T::ClassName, "class_name", "className", "ClassName"),
          Col("TplCategory", &T::TplCategory, "tpl_category", "tplCategory", "TplCategory"),
          Col("PackageName", &T::PackageName, "package_name", "packageName", "PackageName"),
          Col("ModuleName", &T::ModuleName, "module_name", "moduleName", "ModuleName"),
          Col("FuncName", &T::FuncName, "func_name", "funcName", "FuncName"),
          Col("FuncAuthor", &T::FuncAuthor, "func_author", "funcAuthor", "FuncAuthor"),
          Col("Sort", &T::Sort, "sort", "sort", "sort", "100"),
          Col("PkColumn", &T::PkColumn, "pk_column", "pkColumn", "PkColumn"),
          Col("PkGoField", &T::PkGoField, "pk_go_field", "pkGoField", "PkGoField"),
          Col("PkJsonField", &T::PkJsonField, "pk_json_field", "pkJsonField", "PkJsonField"),
          Col("Options", &T::Options, "options", "options", "Options"),
          Col("TreeCode", &T::TreeCode, "tree_code", "treeCode", "TreeCode"),
          Col("TreeParentCode", &T::TreeParentCode, "tree_parent_code", "treeParentCode",
              "TreeParentCode"),
          Col("TreeName", &T::TreeName, "tree_name", "treeName", "TreeName"),
          Col("Tree", &T::Tree, "tree", "tree", "Tree"),
          Col("Crud", &T::Crud, "crud", "crud", "Crud"),
          Col("Remark", &T::Remark, "remark", "remark", "Remark"),
          Col("IsDataScope", &T::IsDataScope, "is_data_scope", "isDataScope", "IsDataScope"),
          Col("IsActions", &T::IsActions, "is_actions", "isActions", "IsActions"),
          Col("IsAuth", &T::IsAuth, "is_auth", "isAuth", "IsAuth"),
          Col("IsLogicalDelete", &T::IsLogicalDelete, "is_logical_delete", "isLogicalDelete",
              "IsLogicalDelete"),
          Col("LogicalDelete", &T::LogicalDelete, "logical_delete", "logicalDelete",
              "LogicalDelete"),
          Col("LogicalDeleteColumn", &T::LogicalDeleteColumn, "logical_delete_column",
              "logicalDeleteColumn", "LogicalDeleteColumn"),
          Col("CreateBy", &T::CreateBy, "create_by", "createBy", "CreateBy"),
          Col("UpdateBy", &T::UpdateBy, "update_by", "updateBy", "UpdateBy"),
          JsonOnly("DataScope", &T::DataScope, "dataScope", "DataScope"),
          JsonOnly("Params", &T::Params, "params"),
          JsonOnly("Columns", &T::Columns, "columns"),
          Col("CreateSql", &T::CreateSql, "create_sql", "createSql", "CreateSql"),
      },
      kModelTail);
};

template <>
struct Schema<SysColumns> {
  using C = SysColumns;
  static constexpr std::string_view table = C::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("TableId", &C::TableId, "table_id", "tableId", "TableId"),
          Col("ColumnName", &C::ColumnName, "column_name", "columnName", "ColumnName"),
          Col("ColumnComment", &C::ColumnComment, "column_comment", "columnComment",
              "ColumnComment"),
          Col("ColumnType", &C::ColumnType, "column_type", "columnType", "ColumnType"),
          Col("ColumnDefault", &C::ColumnDefault, "column_default", "columnDefault",
              "ColumnDefault"),
          Col("ColumnKey", &C::ColumnKey, "COLUMN_KEY", "columnKey", "ColumnKey"),
          Col("GoType", &C::GoType, "go_type", "goType", "GoType"),
          Col("GoField", &C::GoField, "go_field", "goField", "GoField"),
          Col("JsonField", &C::JsonField, "json_field", "jsonField", "JsonField"),
          Col("JavaType", &C::JavaType, "java_type", "javaType", "JavaType"),
          Col("IsIncrement", &C::IsIncrement, "is_increment", "isIncrement", "IsIncrement"),
          Col("IsRequired", &C::IsRequired, "is_required", "isRequired", "IsRequired"),
          Col("IsInsert", &C::IsInsert, "is_insert", "isInsert", "IsInsert"),
          Col("IsEdit", &C::IsEdit, "is_edit", "isEdit", "IsEdit"),
          Col("IsList", &C::IsList, "is_list", "isList", "IsList"),
          Col("IsQuery", &C::IsQuery, "is_query", "isQuery", "IsQuery"),
          Col("QueryType", &C::QueryType, "query_type", "queryType", "QueryType"),
          Col("HtmlType", &C::HtmlType, "html_type", "htmlType", "HtmlType"),
          Col("TsType", &C::TsType, "ts_type", "tsType", "TsType"),
          Col("DictType", &C::DictType, "dict_type", "dictType", "DictType"),
          Col("Sort", &C::Sort, "sort", "sort", "Sort"),
          Col("List", &C::List, "list", "list", "List"),
          Col("SuperColumn", &C::SuperColumn, "super_column", "superColumn", "SuperColumn"),
          Col("UsableColumn", &C::UsableColumn, "usable_column", "usableColumn", "UsableColumn"),
          Col("Increment", &C::Increment, "increment", "increment", "Increment"),
          Col("Insert", &C::Insert, "insert", "insert", "Insert"),
          Col("Edit", &C::Edit, "edit", "edit", "Edit"),
          Col("Query", &C::Query, "query", "query", "Query"),
          Col("Remark", &C::Remark, "remark", "remark", "Remark"),
          Col("FkTableName", &C::FkTableName, "fk_table_name", "fkTableName", "FkTableName"),
          Col("FkTableNameClass", &C::FkTableNameClass, "fk_table_name_class",
              "fkTableNameClass", "FkTableNameClass"),
          Col("FkTableNamePackage", &C::FkTableNamePackage, "fk_table_name_package",
              "fkTableNamePackage", "FkTableNamePackage"),
          JsonOnly("FkCol", &C::FkCol, "fkCol"),
          Col("FkLabelId", &C::FkLabelId, "fk_label_id", "fkLabelId", "FkLabelId"),
          Col("FkLabelName", &C::FkLabelName, "fk_label_name", "fkLabelName", "FkLabelName"),
      },
      kModelTail);
};

template <>
struct Schema<BizMember> {
  static constexpr std::string_view table = BizMember::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId, kModelTail,
      std::tuple{
          Col("Phone", &BizMember::Phone, "phone", "phone", "phone"),
          Col("Idcard", &BizMember::Idcard, "idcard", "idcard", "idcard"),
          Col("Realname", &BizMember::Realname, "realname", "realname", "realname"),
      });
};

template <>
struct Schema<Report> {
  static constexpr std::string_view table = Report::TableName();
  static constexpr auto fields = std::tuple_cat(
      std::tuple{
          Col("File_name", &Report::File_name, "file_name", "file_name", "File_name"),
          Col("File_path", &Report::File_path, "file_path", "file_path", "File_path"),
      },
      kModelId, kModelTail);
};

template <>
struct Schema<SysIndexes> {
  using I = SysIndexes;
  static constexpr std::string_view table = I::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("TableId", &I::TableId, "table_id", "tableId", "TableId"),
          Col("IndexName", &I::IndexName, "index_name", "indexName", "IndexName"),
          Col("Unique", &I::Unique, "is_unique", "unique", "Unique"),
          Col("IndexType", &I::IndexType, "index_type", "indexType", "IndexType"),
          JsonOnly("Columns", &I::Columns, "columns"),
      },
      kModelTail);
};

template <>
struct Schema<SysIndexColumns> {
  using P = SysIndexColumns;
  static constexpr std::string_view table = P::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("IndexId", &P::IndexId, "index_id", "indexId", "IndexId"),
          Col("ColumnName", &P::ColumnName, "column_name", "columnName", "ColumnName"),
          Col("SubPart", &P::SubPart, "sub_part", "subPart", "SubPart"),
      },
      kModelTail);
};

template <>
struct Schema<SysForeignKeys> {
  using F = SysForeignKeys;
  static constexpr std::string_view table = F::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("TableId", &F::TableId, "table_id", "tableId", "TableId"),
          Col("FkName", &F::FkName, "fk_name", "fkName", "FkName"),
          Col("RefSchema", &F::RefSchema, "ref_schema", "refSchema", "RefSchema"),
          Col("RefTableName", &F::RefTableName, "ref_table_name", "refTableName", "RefTableName"),
          Col("UpdateRule", &F::UpdateRule, "update_rule", "updateRule", "UpdateRule"),
          Col("DeleteRule", &F::DeleteRule, "delete_rule", "deleteRule", "DeleteRule"),
          JsonOnly("Columns", &F::Columns, "columns"),
      },
      kModelTail);
};

template <>
struct Schema<SysForeignKeyColumns> {
  using P = SysForeignKeyColumns;
  static constexpr std::string_view table = P::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("ForeignKeyId", &P::ForeignKeyId, "foreign_key_id", "foreignKeyId", "ForeignKeyId"),
          Col("ColumnName", &P::ColumnName, "column_name", "columnName", "ColumnName"),
          Col("RefColumnName", &P::RefColumnName, "ref_column_name", "refColumnName", "RefColumnName"),
      },
      kModelTail);
};

template <>
struct Schema<SysGenFile> {
  using G = SysGenFile;
  static constexpr std::string_view table = G::TableName();
  static constexpr auto fields = std::tuple_cat(
      kModelId,
      std::tuple{
          Col("FilePath", &G::FilePath, "file_path", "filePath", "FilePath"),
          Col("ContentHash", &G::ContentHash, "content_hash", "contentHash", "ContentHash"),
      },
      kModelTail);
};

// Not a table: only JSON (and field lookup) use it.
template <>
struct Schema<Params> {
  static constexpr auto fields = std::tuple{
      JsonOnly("TreeCode", &Params::TreeCode, "treeCode"),
      JsonOnly("TreeParentCode", &Params::TreeParentCode, "treeParentCode"),
      JsonOnly("TreeName", &Params::TreeName, "treeName"),
  };
};

template <class R>
concept Described = requires { Schema<R>::fields; };
template <class R>
concept StoredRecord = Described<R> && requires { Schema<R>::table; };

// Calls `f(field)` for every field descriptor of R, in declared order.
template <class R, class F>
constexpr void ForEachFieldDesc(F&& f) {
  std::apply([&](const auto&... fd) { (f(fd), ...); }, Schema<R>::fields);
}

// Calls `f(name, value)` for every field of `r` in declared order; `value` is
// a const reference of the member's own type (see the kinds above).
template <Described R, class F>
void ForEachField(const R& r, F&& f) {
  ForEachFieldDesc<R>([&](const auto& fd) { f(fd.name, r.*fd.member); });
}

// A field of a record reached by name at run time.
using FieldRef = std::variant<const std::string*, const int64_t*, const bool*, const Time*,
                              const Params*, const std::optional<std::vector<SysColumns>>*,
                              const std::optional<std::vector<SysIndexColumns>>*,
                              const std::optional<std::vector<SysForeignKeyColumns>>*>;

// The field of `r` whose field name is `name` (exact match), or empty.
template <Described R>
std::optional<FieldRef> FindField(const R& r, std::string_view name) {
  std::optional<FieldRef> found;
  ForEachFieldDesc<R>([&](const auto& fd) {
    if (!found && fd.name == name) found = FieldRef(&(r.*fd.member));
  });
  return found;
}

// ---- JSON -----------------------------------------------------------------

template <Described R>
Json ToJson(const R& r);

namespace detail {

inline Json ValueToJson(const std::string& v) { return v; }
inline Json ValueToJson(int64_t v) { return v; }
inline Json ValueToJson(bool v) { return v; }
inline Json ValueToJson(const Time& v) { return v.ToRfc3339(); }
template <Described R>
Json ValueToJson(const R& v) {
  return ToJson(v);
}
template <class R>
Json ValueToJson(const std::optional<std::vector<R>>& v) {
  if (!v) return nullptr;
  Json a = Json::array();
  for (const auto& e : *v) a.push_back(ToJson(e));
  return a;
}

}  // namespace detail

// `r` as a JSON object whose keys follow the declared field order.
template <Described R>
Json ToJson(const R& r) {
  Json j = Json::object();
  ForEachFieldDesc<R>([&](const auto& fd) { j[std::string(fd.json)] = detail::ValueToJson(r.*fd.member); });
  return j;
}

template <Described R>
bool FromJson(const Json& j, R& r);

namespace detail {

inline bool ValueFromJson(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
inline bool ValueFromJson(const Json& v, int64_t& out) {
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(v.get<uint64_t>());
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return true;
}
inline bool ValueFromJson(const Json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
inline bool ValueFromJson(const Json& v, Time& out) {
  if (!v.is_string()) return false;
  auto t = Time::ParseRfc3339(v.get_ref<const std::string&>());
  if (!t) return false;
  out = *t;
  return true;
}
template <Described R>
bool ValueFromJson(const Json& v, R& out) {
  if (!v.is_object()) return false;
  return FromJson(v, out);
}
template <class R>
bool ValueFromJson(const Json& v, std::optional<std::vector<R>>& out) {
  if (!v.is_array()) return false;
  bool ok = true;
  out.emplace();
  out->reserve(v.size());
  for (const auto& e : v) {
    R item;
    if (!e.is_object()) ok = false;
    else ok = FromJson(e, item) && ok;
    out->push_back(std::move(item));
  }
  return ok;
}

}  // namespace detail

// Reads the fields of `r` from the keys of object `j`. Unknown keys are
// ignored; a key that is absent or null leaves its field alone; a value of
// the wrong type (or a time that is not RFC 3339) leaves the field alone and
// makes the result false. Returns true when every known key could be read.
template <Described R>
bool FromJson(const Json& j, R& r) {
  if (!j.is_object()) return false;
  bool ok = true;
  ForEachFieldDesc<R>([&](const auto& fd) {
    auto it = j.find(std::string(fd.json));
    if (it == j.end() || it->is_null()) return;
    // Scalars are written only when readable; records and lists take what
    // could be read of them.
    if (!detail::ValueFromJson(*it, r.*fd.member)) ok = false;
  });
  return ok;
}

// nlohmann hooks, so that `Json j = record;` and `j.get<SysDb>()` work.
template <Described R>
void to_json(Json& j, const R& r) {
  j = ToJson(r);
}
template <Described R>
void from_json(const Json& j, R& r) {
  FromJson(j, r);
}

// ---- Forms ----------------------------------------------------------------

// Whole decimal number with an optional sign, nothing else (core/text.h).
using vintrel::ParseWholeNumber;
// "1", "t", "T", "TRUE", "true", "True" and their "0"/false counterparts.
std::optional<bool> ParseFlag(std::string_view text);

namespace detail {

inline bool ValueFromForm(std::string_view v, std::string& out) {
  out = std::string(v);
  return true;
}
// An empty value sets the zero value, as form binding treats a field sent empty.
inline bool ValueFromForm(std::string_view v, int64_t& out) {
  if (v.empty()) {
    out = 0;
    return true;
  }
  auto n = ParseWholeNumber(v);
  if (n) out = *n;
  return n.has_value();
}
inline bool ValueFromForm(std::string_view v, bool& out) {
  if (v.empty()) {
    out = false;
    return true;
  }
  auto b = ParseFlag(v);
  if (b) out = *b;
  return b.has_value();
}
inline bool ValueFromForm(std::string_view v, Time& out) {
  if (v.empty()) {
    out = Time{};
    return true;
  }
  auto t = Time::ParseFormLocal(v);
  if (t) out = *t;
  return t.has_value();
}

}  // namespace detail

// Reads the fields of `r` that have a form key through `lookup`, a callable
// taking the key (std::string_view) and returning std::optional<std::string>
// (empty when the form lacks the key). A value that cannot be read leaves its
// field as it was and makes the result false. Returns true when every value
// present could be read.
template <StoredRecord R, class Lookup>
bool BindForm(R& r, Lookup&& lookup) {
  bool ok = true;
  ForEachFieldDesc<R>([&](const auto& fd) {
    using M = typename std::decay_t<decltype(fd)>::Type;
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, int64_t> ||
                  std::is_same_v<M, bool> || std::is_same_v<M, Time>) {
      if (fd.form.empty()) return;
      std::optional<std::string> v = lookup(fd.form);
      if (v && !detail::ValueFromForm(*v, r.*fd.member)) ok = false;
    }
  });
  return ok;
}

}  // namespace vintrel::store
