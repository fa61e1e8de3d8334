// One test suite over every store record: table layout on a fresh file,
// insert -> read -> JSON -> form round trips, NULL columns read as zero.
// Expected layouts, JSON keys and form keys are written out here by hand so
// that a slip in a record's field table shows up as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "fixture.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

using testing::ScopedTz;
using testing::StoreTest;

// Splits on runs of whitespace and drops empty pieces, so "a  b " gives {"a", "b"}; the
// hand-written expectations below are compared as these word lists.
std::vector<std::string> Words(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Columns as "name:type" with "=default" and "!" for the primary key.
template <class R>
struct Expect;

template <>
struct Expect<SysDb> {
  static constexpr std::string_view columns =
      "db_type:text title:text user:text pwd:text host:text port:text db_name:text remark:text "
      "package_name:text='com.vintrel.app' schema_name:text='public' id:integer! create_time:datetime "
      "update_time:datetime deleted:integer=0";
  // JSON keys in the order ToJson emits them. These can differ from the column names, as with
  // dbName for db_name.
  static constexpr std::string_view json =
      "dbType title user pwd host port dbName remark packageName schemaName id createTime updateTime deleted";
  // Form keys, one per scalar field in declared field order. The form key for Title is "name",
  // while its JSON key is "title".
  static constexpr std::string_view form =
      "dbType name user pwd host port dbName remark packageName schemaName id CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysTables> {
  static constexpr std::string_view columns =
      "id:integer! db_id:integer db_name:text table_name:text table_comment:text class_name:text "
      "tpl_category:text package_name:text module_name:text func_name:text func_author:text "
      "sort:integer=100 pk_column:text pk_go_field:text pk_json_field:text options:text "
      "tree_code:text tree_parent_code:text tree_name:text tree:numeric crud:numeric remark:text "
      "is_data_scope:integer is_actions:integer is_auth:integer is_logical_delete:text "
      "logical_delete:numeric logical_delete_column:text create_by:text update_by:text "
      "create_sql:text create_time:datetime update_time:datetime deleted:integer=0";
  // dataScope, params and columns appear in JSON but have no column. params and columns are not
  // scalar, so they get no form key below.
  static constexpr std::string_view json =
      "id dbId dbName tbName tableComment className tplCategory packageName moduleName funcName "
      "funcAuthor sort pkColumn pkGoField pkJsonField options treeCode treeParentCode treeName "
      "tree crud remark isDataScope isActions isAuth isLogicalDelete logicalDelete "
      "logicalDeleteColumn createBy updateBy dataScope params columns createSql createTime "
      "updateTime deleted";
  // DataScope has a form key but no column. StoredDifference compares only stored fields, so a
  // stored-field round trip does not check its value.
  static constexpr std::string_view form =
      "id dbId dbName tbName tableComment ClassName TplCategory PackageName ModuleName FuncName "
      "FuncAuthor sort PkColumn PkGoField PkJsonField Options TreeCode TreeParentCode TreeName "
      "Tree Crud Remark IsDataScope IsActions IsAuth IsLogicalDelete LogicalDelete "
      "LogicalDeleteColumn CreateBy UpdateBy DataScope CreateSql CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysColumns> {
  // COLUMN_KEY is spelled in capitals because table_info returns names as declared. Only the type
  // is lowered before comparison.
  static constexpr std::string_view columns =
      "id:integer! table_id:integer column_name:text column_comment:text column_type:text "
      "column_default:text COLUMN_KEY:text go_type:text go_field:text json_field:text "
      "java_type:text is_increment:text is_required:text is_insert:text is_edit:text "
      "is_list:text is_query:text query_type:text html_type:text ts_type:text dict_type:text sort:integer "
      "list:text super_column:numeric usable_column:numeric increment:numeric insert:numeric "
      "edit:numeric query:numeric remark:text fk_table_name:text fk_table_name_class:text "
      "fk_table_name_package:text fk_label_id:text fk_label_name:text create_time:datetime "
      "update_time:datetime deleted:integer=0";
  // fkCol is a JSON-only key. It has neither a column nor a form key, and it is null on a default
  // record.
  static constexpr std::string_view json =
      "id tableId columnName columnComment columnType columnDefault columnKey goType goField "
      "jsonField javaType isIncrement isRequired isInsert isEdit isList isQuery queryType "
      "htmlType tsType dictType sort list superColumn usableColumn increment insert edit query remark "
      "fkTableName fkTableNameClass fkTableNamePackage fkCol fkLabelId fkLabelName createTime "
      "updateTime deleted";
  static constexpr std::string_view form =
      "id TableId ColumnName ColumnComment ColumnType ColumnDefault ColumnKey GoType GoField "
      "JsonField JavaType IsIncrement IsRequired IsInsert IsEdit IsList IsQuery QueryType "
      "HtmlType TsType DictType Sort List SuperColumn UsableColumn Increment Insert Edit Query Remark "
      "FkTableName FkTableNameClass FkTableNamePackage FkLabelId FkLabelName CreateTime "
      "UpdateTime Deleted";
};

template <>
struct Expect<BizMember> {
  static constexpr std::string_view columns =
      "id:integer! create_time:datetime update_time:datetime deleted:integer=0 phone:text "
      "idcard:text realname:text";
  static constexpr std::string_view json = "id createTime updateTime deleted phone idcard realname";
  static constexpr std::string_view form = "id CreateTime UpdateTime Deleted phone idcard realname";
};

template <>
struct Expect<Report> {
  // Here the two file fields come before id, so field order, and with it column order, is not the
  // same on every record.
  static constexpr std::string_view columns =
      "file_name:text file_path:text id:integer! create_time:datetime update_time:datetime "
      "deleted:integer=0";
  static constexpr std::string_view json = "file_name file_path id createTime updateTime deleted";
  static constexpr std::string_view form = "File_name File_path id CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysIndexes> {
  static constexpr std::string_view columns =
      "id:integer! table_id:integer index_name:text is_unique:numeric index_type:text "
      "create_time:datetime update_time:datetime deleted:integer=0";
  // unique is the JSON key for is_unique. columns is a JSON-only list with no column.
  static constexpr std::string_view json =
      "id tableId indexName unique indexType columns createTime updateTime deleted";
  static constexpr std::string_view form =
      "id TableId IndexName Unique IndexType CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysIndexColumns> {
  static constexpr std::string_view columns =
      "id:integer! index_id:integer column_name:text sub_part:integer create_time:datetime "
      "update_time:datetime deleted:integer=0";
  static constexpr std::string_view json =
      "id indexId columnName subPart createTime updateTime deleted";
  static constexpr std::string_view form =
      "id IndexId ColumnName SubPart CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysForeignKeys> {
  static constexpr std::string_view columns =
      "id:integer! table_id:integer fk_name:text ref_schema:text ref_table_name:text "
      "update_rule:text delete_rule:text create_time:datetime update_time:datetime "
      "deleted:integer=0";
  static constexpr std::string_view json =
      "id tableId fkName refSchema refTableName updateRule deleteRule columns createTime "
      "updateTime deleted";
  static constexpr std::string_view form =
      "id TableId FkName RefSchema RefTableName UpdateRule DeleteRule CreateTime UpdateTime "
      "Deleted";
};

template <>
struct Expect<SysForeignKeyColumns> {
  static constexpr std::string_view columns =
      "id:integer! foreign_key_id:integer column_name:text ref_column_name:text "
      "create_time:datetime update_time:datetime deleted:integer=0";
  static constexpr std::string_view json =
      "id foreignKeyId columnName refColumnName createTime updateTime deleted";
  static constexpr std::string_view form =
      "id ForeignKeyId ColumnName RefColumnName CreateTime UpdateTime Deleted";
};

template <>
struct Expect<SysGenFile> {
  static constexpr std::string_view columns =
      "id:integer! file_path:text content_hash:text create_time:datetime update_time:datetime "
      "deleted:integer=0";
  static constexpr std::string_view json = "id filePath contentHash createTime updateTime deleted";
  static constexpr std::string_view form = "id FilePath ContentHash CreateTime UpdateTime Deleted";
};

// The field types handled as single values. Only these are compared by StoredDifference and given
// form text; Params and optional lists are skipped.
template <class M>
constexpr bool kScalar = std::is_same_v<M, std::string> || std::is_same_v<M, int64_t> ||
                         std::is_same_v<M, bool> || std::is_same_v<M, Time>;

// Gives every scalar field a distinct non-zero value; JSON-only lists and
// nested records get a small value too.
template <class R>
R Filled(int seed) {
  // Fields are filled in ForEachFieldDesc order. index counts every field, scalar or not, so
  // positions are the same ones a maintainer sees in the field table.
  R r;
  int index = 0;
  ForEachFieldDesc<R>([&](const auto& fd) {
    using M = typename std::decay_t<decltype(fd)>::Type;
    auto& v = r.*fd.member;
    // Incremented first, so the first field has index 1.
    ++index;
    if constexpr (std::is_same_v<M, std::string>) {
      // Each string carries its field name, so a value landing in the wrong field shows up. It
      // also carries non-ASCII text, both quote marks, '<' and '&', so escaping in SQL, JSON and
      // form text is exercised.
      v = std::string(fd.name) + "-" + std::to_string(seed) + " 名'\"<&";
    } else if constexpr (std::is_same_v<M, int64_t>) {
      // Distinct per field and per seed. For example, the third field with seed 3 gets 3 * 7 + 3 =
      // 24.
      v = index * 7 + seed;
    } else if constexpr (std::is_same_v<M, bool>) {
      v = true;
    } else if constexpr (std::is_same_v<M, Time>) {
      // Each field position adds one hour, so no two Time fields are equal and a swap between them
      // is caught.
      v.seconds = 1709600821 + index * 3600 + seed;
      v.offset = 8 * 3600;  // the zone the tests run in
    } else if constexpr (std::is_same_v<M, Params>) {
      v = Params{"code", "parent", "name"};
    } else {
      // Assumes M is an optional vector of records that have a ColumnName. It stores one element
      // so the list appears in JSON as a one-item array rather than null.
      typename M::value_type::value_type element;  // a column of a table or of a key
      element.ColumnName = "nested";
      v.emplace(std::vector{element});
    }
  });
  return r;
}

// Every stored scalar field equal; names the first that differs.
template <class R>
std::string StoredDifference(const R& a, const R& b) {
  // Returns "" when every stored scalar field matches. Otherwise it returns the name of the first
  // field, in declared order, that differs.
  std::string diff;
  ForEachFieldDesc<R>([&](const auto& fd) {
    using M = typename std::decay_t<decltype(fd)>::Type;
    if constexpr (kScalar<M>) {
      // Written as !(==) so each field type needs only operator==. Later differences are ignored
      // once diff is set.
      if (diff.empty() && fd.Stored() && !(a.*fd.member == b.*fd.member)) diff = fd.name;
    }
  });
  return diff;
}

// Form text for each scalar type, chosen by overload on the value. The record parameter only fixes
// R and is not read.
template <class R>
std::string FormText(const R&, const std::string& v) { return v; }
template <class R>
std::string FormText(const R&, int64_t v) { return std::to_string(v); }
// "true" and "false" are the spellings the form binder reads back as flags.
template <class R>
std::string FormText(const R&, bool v) { return v ? "true" : "false"; }
template <class R>
std::string FormText(const R&, const Time& v) {
  // Form text is the local wall clock without offset.
  std::string s = v.ToStoreText();
  // The first 19 characters of the store text are "YYYY-MM-DD HH:MM:SS". For example, "2024-03-05
  // 09:07:01.25+08:00" becomes "2024-03-05 09:07:01". The fraction and the offset are dropped, and
  // the binder reads the result in the local zone.
  return s.substr(0, 19);
}

// A typed fixture over StoreTest that supplies this->db and the SQL helpers to every TYPED_TEST
// below.
template <class R>
class RecordTest : public StoreTest {};

using Records = ::testing::Types<SysDb, SysTables, SysColumns, BizMember, Report, SysIndexes,
                                 SysIndexColumns, SysForeignKeys, SysForeignKeyColumns, SysGenFile>;
// Each TYPED_TEST in this file runs once for every record listed in Records.
TYPED_TEST_SUITE(RecordTest, Records);

// First the table_info view is checked, then the exact CREATE statement sqlite stored. Both come
// from the one Expect<R>::columns string.
TYPED_TEST(RecordTest, FreshFileHasExactLayout) {
  using R = TypeParam;
  std::vector<std::string> got;
  std::string table(Schema<R>::table);
  // table_info's pk column is the column's 1-based position in the primary key, or 0 when the
  // column is not part of it. Any non-zero value adds "!".
  this->db->Query("SELECT name, type, dflt_value, pk FROM pragma_table_info(?)", {table},
                  [&](const Row& row) {
                    std::string type = row.Text(1);
                    // Only the type is lowered. The name is kept as declared so that COLUMN_KEY
                    // still has to match exactly.
                    for (char& ch : type) ch = static_cast<char>(std::tolower(ch));
                    std::string c = row.Text(0) + ":" + type;
                    // A NULL dflt_value means the column has no default, so no "=" part is added.
                    if (!row.IsNull(2)) c += "=" + row.Text(2);
                    if (row.Int(3)) c += "!";
                    got.push_back(c);
                  });
  // table_info spells some type names in capitals; the exact declaration is checked below.
  EXPECT_EQ(got, Words(Expect<R>::columns));

  // The stored statement, exactly: quoted names, declared types, defaults, table-level key.
  std::string wantSql = "CREATE TABLE \"" + table + "\" (";
  // Rebuilds the statement from the same words. For "sort:integer=100", colon is 4 and eq is 12,
  // so type is substr(5, 7) = "integer" and the output is "\"sort\" integer DEFAULT 100,".
  for (const auto& c : Words(Expect<R>::columns)) {
    auto colon = c.find(':');
    auto eq = c.find('=');
    // For a word without '=', eq is npos, and std::min turns it into the word's length, so the
    // type runs to the end.
    std::string type = c.substr(colon + 1, std::min(eq, c.size()) - colon - 1);
    // "id:integer!" yields "integer!" before this step. The key marker is removed because the key
    // is declared at table level, not on the column.
    if (!type.empty() && type.back() == '!') type.pop_back();
    wantSql += "\"" + c.substr(0, colon) + "\" " + type;
    if (eq != std::string::npos) wantSql += " DEFAULT " + c.substr(eq + 1);
    // Every column, including the last, ends with a comma. The statement therefore ends in
    // "...DEFAULT 0,PRIMARY KEY (\"id\"))" with no space.
    wantSql += ",";
  }
  wantSql += "PRIMARY KEY (\"id\"))";
  std::string sql = this->Text("SELECT sql FROM sqlite_master WHERE name='" + table + "'");
  EXPECT_EQ(sql, wantSql);
  // These words must not appear anywhere in the stored statement, not even inside a default.
  for (const char* word : {"AUTOINCREMENT", "NOT NULL", "UNIQUE", "REFERENCES"})
    EXPECT_EQ(sql.find(word), std::string::npos) << sql;
  // The count covers the whole file, not just this table. A UNIQUE or non-integer key would add an
  // automatic index entry here.
  EXPECT_EQ(this->Text("SELECT count(*) FROM sqlite_master WHERE type='index'"), "0");
}

TYPED_TEST(RecordTest, InsertReadJsonFormRoundTrip) {
  using R = TypeParam;
  // Fixes the local zone for this test, since form text for times is local wall clock read back in
  // that zone.
  ScopedTz tz("CST-8");
  R original = Filled<R>(3);
  // A zero Id makes Insert assign one. The next lines check that the assigned id is written back
  // into the record passed in.
  original.Id = 0;
  R inserted = original;
  this->db->Insert(inserted);
  ASSERT_GT(inserted.Id, 0);

  // `template` is required because this->db depends on the test's type parameter.
  auto read = this->db->template FindById<R>(inserted.Id);
  ASSERT_TRUE(read);
  // The comparison is against inserted, not original, because only inserted carries the id that
  // Insert assigned.
  EXPECT_EQ(StoredDifference(*read, inserted), "");

  // JSON: keys in declared order, one id, and back again.
  Json j = ToJson(inserted);
  std::vector<std::string> keys;
  // Relies on Json iteration giving keys in the order they were added, so the comparison checks
  // the declared key order.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, Words(Expect<R>::json));
  R fromJson;
  // FromJson returns true only when every known key had a readable value.
  EXPECT_TRUE(FromJson(j, fromJson));
  EXPECT_EQ(ToJson(fromJson), j);
  // Also checks that converting the record straight to Json gives the same text as ToJson.
  EXPECT_EQ(DumpJson(Json(fromJson)), DumpJson(j));

  // Form: the expected keys, in field order, carry the values.
  std::map<std::string, std::string> form;
  auto formKeys = Words(Expect<R>::form);
  size_t k = 0;
  // Only scalar fields take a form key. The k-th scalar field in declared order gets the k-th word
  // of Expect<R>::form.
  ForEachField(*read, [&](std::string_view, const auto& v) {
    using M = std::decay_t<decltype(v)>;
    if constexpr (kScalar<M>) {
      // Stops this field when the record has more scalar fields than the expected list names.
      ASSERT_LT(k, formKeys.size());
      form[formKeys[k++]] = FormText(*read, v);
    }
  });
  // Every expected form key must have been used exactly once.
  EXPECT_EQ(k, formKeys.size());
  R fromForm;
  // The lookup returns nullopt for a key the form lacks. The binder then leaves that field as it
  // was.
  bool ok = BindForm(fromForm, [&](std::string_view key) -> std::optional<std::string> {
    auto it = form.find(std::string(key));
    if (it == form.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_TRUE(ok);
  // The form also carries id, so the result is compared with the record read from the store, id
  // included.
  EXPECT_EQ(StoredDifference(fromForm, *read), "");
}

TYPED_TEST(RecordTest, NullColumnsReadAsZero) {
  using R = TypeParam;
  R r = Filled<R>(5);
  // A preset non-zero id is kept by Insert, so the row can be found again as 7.
  r.Id = 7;
  this->db->Insert(r);
  std::string table(Schema<R>::table);
  std::string sets;
  // Builds "\"a\"=NULL,\"b\"=NULL,..." for every column except id, including those with defaults.
  // QuoteIdent keeps names such as COLUMN_KEY intact.
  for (auto& c : this->db->QueryTexts("SELECT name FROM pragma_table_info(?) WHERE name<>'id'",
                                      {table}))
    sets += (sets.empty() ? "" : ",") + QuoteIdent(c) + "=NULL";
  // There is no WHERE, so every row of the table is changed.
  this->Sql("UPDATE " + QuoteIdent(table) + " SET " + sets);
  auto read = this->db->template FindById<R>(7);
  ASSERT_TRUE(read);
  // A default-constructed record with only Id set. Each NULL column must read back as its field's
  // zero value: an empty string, 0, false or a zero Time.
  R zero;
  zero.Id = 7;
  EXPECT_EQ(StoredDifference(*read, zero), "");
  // A zero Time is written to JSON as this fixed UTC text, not as null or as an empty string.
  EXPECT_EQ(ToJson(*read)["createTime"], "0001-01-01T00:00:00Z");
}

TYPED_TEST(RecordTest, FieldsReachableByName) {
  using R = TypeParam;
  R r = Filled<R>(1);
  size_t n = 0;
  ForEachField(r, [&](std::string_view name, const auto& value) {
    ++n;
    // FindField takes a field name and yields a variant of const pointers. The checks below
    // require a pointer to the very member visited, not to a copy.
    auto f = FindField(r, name);
    ASSERT_TRUE(f) << name;
    using M = std::decay_t<decltype(value)>;
    // The variant alternative must be a pointer to exactly the member's type.
    const M* const* p = std::get_if<const M*>(&*f);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(*p, &value) << name;
  });
  // The visit count must equal the number of entries in the schema's field tuple, so every field
  // was reached once.
  EXPECT_EQ(n, std::tuple_size_v<std::decay_t<decltype(Schema<R>::fields)>>);
  EXPECT_FALSE(FindField(r, "NoSuchField"));
  // "id" is the JSON and form key; the field itself is named Id.
  EXPECT_FALSE(FindField(r, "id"));  // field names, not JSON keys
}

// ---- record-specific JSON and binding details ---------------------------------

TEST(RecordJson, TablesCarryParamsAlwaysAndColumnsWhenLoaded) {
  // On a default record, params is always written, with three empty strings, while columns stays
  // null until the optional holds a value. An empty list is written as [].
  SysTables t;
  Json j = ToJson(t);
  EXPECT_EQ(DumpJson(j["params"]), R"({"treeCode":"","treeParentCode":"","treeName":""})");
  EXPECT_TRUE(j["columns"].is_null());
  t.Columns.emplace();
  EXPECT_EQ(DumpJson(ToJson(t)["columns"]), "[]");
  EXPECT_EQ(DumpJson(ToJson(SysColumns{})["fkCol"]), "null");
}

TEST(RecordJson, WrongTypesKeepZeroAndUnknownKeysAreIgnored) {
  // Mixes well-formed values with values of the wrong type, a null, an unknown key and a bad time.
  // The aim is to show that one bad value neither stops nor undoes the others.
  Json j = Json::parse(R"({"id":"5","tbName":"t","sort":1.5,"tree":1,"crud":true,
      "createTime":"yesterday","updateTime":"2024-03-05T09:07:01.25+08:00","unknown":[1],
      "columns":[{"columnName":"a","sort":2},{"columnName":3}],"params":{"treeName":"n"},
      "dbId":null})");
  SysTables t;
  // The result is false because some values were unreadable. The readable ones are still applied,
  // as the checks below show.
  EXPECT_FALSE(FromJson(j, t));
  // "5" is a string, not a number, so Id stays 0. Likewise 1.5 is not whole, so Sort stays 0, and
  // the number 1 is not a flag, so Tree stays false.
  EXPECT_EQ(t.Id, 0);
  EXPECT_EQ(t.TbName, "t");
  EXPECT_EQ(t.Sort, 0);
  EXPECT_FALSE(t.Tree);
  EXPECT_TRUE(t.Crud);
  EXPECT_TRUE(t.CreateTime.IsZero());
  // The fraction and the +08:00 offset from the JSON text are both kept in store text.
  EXPECT_EQ(t.UpdateTime.ToStoreText(), "2024-03-05 09:07:01.25+08:00");
  ASSERT_TRUE(t.Columns);
  ASSERT_EQ(t.Columns->size(), 2u);
  EXPECT_EQ((*t.Columns)[0].ColumnName, "a");
  EXPECT_EQ((*t.Columns)[0].Sort, 2);
  // A list element with a bad value is still added, with that field left empty.
  EXPECT_EQ((*t.Columns)[1].ColumnName, "");
  EXPECT_EQ(t.Params.TreeName, "n");
}

TEST(RecordForm, UnreadableValuesKeepWhatWasThere) {
  ScopedTz tz("CST-8");
  SysTables t;
  // A value already present must survive an unreadable form value: "ten" leaves 42.
  t.Sort = 42;  // preset
  std::map<std::string, std::string> form = {
      {"id", "x12"},  {"dbId", "+9"},    {"sort", "ten"}, {"tbName", "users"},
      {"Tree", "yes"}, {"Crud", "T"},    {"CreateTime", "2024-03-05 09:07:01"},
      {"UpdateTime", "2024/03/05"},     {"ClassName", ""},
  };
  bool ok = BindForm(t, [&](std::string_view key) -> std::optional<std::string> {
    auto it = form.find(std::string(key));
    if (it == form.end()) return std::nullopt;
    return it->second;
  });
  // The result is false because "x12", "ten", "yes" and "2024/03/05" cannot be read. Each of those
  // fields keeps its earlier value: zero, 42, false and a zero Time.
  EXPECT_FALSE(ok);
  EXPECT_EQ(t.Id, 0);
  // A leading '+' is accepted, so "+9" binds as 9.
  EXPECT_EQ(t.DbId, 9);
  EXPECT_EQ(t.Sort, 42);
  EXPECT_EQ(t.TbName, "users");
  EXPECT_FALSE(t.Tree);
  // "T" is read as true, while "yes" above is not read as a flag.
  EXPECT_TRUE(t.Crud);
  // A time without an offset is read in the local zone set by ScopedTz, so it gains +08:00.
  EXPECT_EQ(t.CreateTime.ToRfc3339(), "2024-03-05T09:07:01+08:00");
  EXPECT_TRUE(t.UpdateTime.IsZero());
}

TEST(RecordForm, ProfileTitleComesOnlyFromName) {
  // Binds a fresh SysDb from the given map and returns it.
  auto bind = [](std::map<std::string, std::string> form) {
    SysDb d;
    BindForm(d, [&](std::string_view key) -> std::optional<std::string> {
      auto it = form.find(std::string(key));
      if (it == form.end()) return std::nullopt;
      return it->second;
    });
    return d;
  };
  // The form key for Title is "name", so a form "title" key is ignored.
  EXPECT_EQ(bind({{"title", "A"}}).Title, "");
  EXPECT_EQ(bind({{"name", "B"}}).Title, "B");
  SysDb fromJson;
  FromJson(Json::parse(R"({"title":"C","name":"D"})"), fromJson);
  // In JSON the key is "title", and "name" is an unknown key that is skipped.
  EXPECT_EQ(fromJson.Title, "C");
}

TEST(RecordForm, WholeNumbersAndFlags) {
  struct Case {
    std::string_view in;
    std::optional<int64_t> want;
  };
  // Only an optional sign followed by decimal digits is read, within int64. One past INT64_MAX, an
  // exponent, hex, surrounding spaces, an empty string and a doubled sign all give nullopt.
  const Case numbers[] = {{"0", 0},         {"-12", -12}, {"+7", 7},  {"9223372036854775807", INT64_MAX},
                          {"9223372036854775808", {}},  {"1e3", {}}, {" 1", {}}, {"1 ", {}},
                          {"", {}},         {"+-1", {}},  {"0x10", {}}};
  for (const auto& c : numbers) EXPECT_EQ(ParseWholeNumber(c.in), c.want) << c.in;
  // Capitalised and single-letter spellings are read, but mixed case such as "tRUE" is not.
  EXPECT_EQ(ParseFlag("True"), true);
  EXPECT_EQ(ParseFlag("f"), false);
  EXPECT_EQ(ParseFlag("yes"), std::nullopt);
  EXPECT_EQ(ParseFlag("tRUE"), std::nullopt);
}

}  // namespace
}  // namespace vintrel::store
