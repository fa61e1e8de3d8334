// The type and record rules of the import, on plain catalogue rows (the
// code-name rules they apply are tested in tests/naming).
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "meta/mapping.h"

namespace vintrel::meta {
namespace {

// An input string and the value expected for it, used by the module-name and required-flag tables.
struct Case {
  std::string_view in;
  std::string_view want;
};

// Substrings are matched case-sensitively, and the first rule that matches wins. bigint(20)
// unsigned gives Long, not Integer, because bigint is tried before int. Upper-case BIGINT matches
// nothing and falls to String. Plain time gives String, while timestamp and datetime(3) give Date.
TEST(TypeRule, CaseSensitiveSubstringsFirstMatchWins) {
  struct TypeCase {
    std::string_view type, java, go, html;
  };
  // The TypeScript type follows the Go type: numbers for the integers.
  const TypeCase cases[] = {
      {"bigint(20)", "Long", "int64", "input"},
      {"bigint(20) unsigned", "Long", "int64", "input"},
      {"int(11)", "Integer", "int", "input"},
      {"tinyint(1)", "Integer", "int", "input"},
      {"mediumint(9)", "Integer", "int", "input"},
      {"point", "Integer", "int", "input"},  // contains the letters "int"
      {"BIGINT", "String", "string", "input"},
      {"INT(11)", "String", "string", "input"},
      {"timestamp", "Date", "time.Time", "datetime"},
      {"datetime(3)", "Date", "time.Time", "datetime"},
      {"date", "String", "string", "input"},
      {"time", "String", "string", "input"},
      {"decimal(10,2)", "String", "string", "input"},
      {"varchar(64)", "String", "string", "input"},
      {"json", "String", "string", "input"},
      {"", "String", "string", "input"},
  };
  // The profile kind does not change the rule: mysql, doris, an empty kind and an unknown kind
  // give the same types.
  for (std::string_view kind : {"mysql", "doris", "", "oracle"}) {
    for (const auto& c : cases) {
      ColumnTypes t = TypesOf(kind, c.type);
      EXPECT_EQ(t.javaType, c.java) << kind << " " << c.type;
      EXPECT_EQ(t.goType, c.go) << kind << " " << c.type;
      // Only the Go types int and int64 give the TypeScript type number.
      EXPECT_EQ(t.tsType, c.go.starts_with("int") ? "number" : "string") << kind << " " << c.type;
      EXPECT_EQ(t.htmlType, c.html) << kind << " " << c.type;
    }
  }
}

// A catalogue column with the four fields these tests set; every other field keeps its default.
catalog::CatalogColumn Col(std::string name, std::string type, std::string nullable, std::string key = "") {
  catalog::CatalogColumn c;
  c.ColumnName = std::move(name);
  c.ColumnType = std::move(type);
  c.IsNullable = std::move(nullable);
  c.ColumnKey = std::move(key);
  return c;
}

// A profile whose id is 7 and whose DbName is shop, so it shows which of the two MapTable copies.
store::SysDb Profile() {
  store::SysDb p;
  p.Id = 7;
  p.DbName = "shop";
  p.PackageName = "com.example.shop";
  return p;
}

catalog::CatalogTable Table(std::string name, std::string comment = "") {
  catalog::CatalogTable t;
  t.TableName = std::move(name);
  t.TableComment = std::move(comment);
  return t;
}

TEST(MapTable, SysUserFieldByField) {
  std::vector<catalog::CatalogColumn> cols{Col("id", "bigint(20)", "NO", "PRI"), Col("user_name", "varchar(30)", "YES"),
                                     Col("create_time", "datetime", "YES"), Col("status", "char(1)", "NO")};
  cols[0].ColumnComment = "主键";
  cols[3].ColumnDefault = "0";
  auto tbl = Table("sys_user", "用户表");
  tbl.CreateSql = "CREATE TABLE sys_user (...)";
  Time now = Time::Now();
  store::SysTables t = MapTable(Profile(), tbl, cols, now);

  EXPECT_EQ(t.Id, 0);
  // MapTable leaves DbId at 0 even though the profile's id is 7; only DbName is taken from the
  // profile.
  EXPECT_EQ(t.DbId, 0);
  EXPECT_EQ(t.DbName, "shop");
  EXPECT_EQ(t.TbName, "sys_user");
  EXPECT_EQ(t.TableComment, "用户表");
  EXPECT_EQ(t.ClassName, "SysUser");
  EXPECT_EQ(t.TplCategory, "crud");
  EXPECT_EQ(t.PackageName, "com.example.shop");
  EXPECT_EQ(t.ModuleName, "sys");
  EXPECT_EQ(t.FuncName, "sysUser");
  EXPECT_EQ(t.FuncAuthor, "vintrel");
  EXPECT_EQ(t.Sort, 0);
  EXPECT_EQ(t.PkColumn, "");
  EXPECT_EQ(t.PkGoField, "Id");
  EXPECT_EQ(t.PkJsonField, "id");
  // The concatenation is empty only if every one of these strings is empty.
  EXPECT_EQ(t.Options + t.TreeCode + t.TreeParentCode + t.TreeName + t.Remark + t.CreateBy + t.UpdateBy + t.DataScope,
            "");
  EXPECT_FALSE(t.Tree);
  EXPECT_TRUE(t.Crud);
  EXPECT_EQ(t.IsDataScope, 1);
  EXPECT_EQ(t.IsActions, 1);
  EXPECT_EQ(t.IsAuth, 1);
  EXPECT_EQ(t.IsLogicalDelete, "1");
  EXPECT_TRUE(t.LogicalDelete);
  EXPECT_EQ(t.LogicalDeleteColumn, "del_flag");
  // The create statement is copied from the catalogue table as given.
  EXPECT_EQ(t.CreateSql, "CREATE TABLE sys_user (...)");
  EXPECT_EQ(t.CreateTime, now);
  // Both times are the `now` passed in.
  EXPECT_EQ(t.UpdateTime, now);
  EXPECT_EQ(t.Deleted, 0);

  struct Want {
    std::string_view goField, jsonField, java, go, html, required;
    int64_t sort;
  };
  const Want want[] = {{"Id", "id", "Long", "int64", "input", "1", 1},
                       {"UserName", "userName", "String", "string", "input", "", 2},
                       {"CreateTime", "createTime", "Date", "time.Time", "datetime", "", 3},
                       {"Status", "status", "String", "string", "input", "1", 4}};
  ASSERT_TRUE(t.Columns);
  ASSERT_EQ(t.Columns->size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const store::SysColumns& c = (*t.Columns)[i];
    SCOPED_TRACE(c.ColumnName);
    EXPECT_EQ(c.ColumnName, cols[i].ColumnName);
    EXPECT_EQ(c.ColumnType, cols[i].ColumnType);
    EXPECT_EQ(c.ColumnComment, cols[i].ColumnComment);
    // The default is copied unchanged; no quotes are added.
    EXPECT_EQ(c.ColumnDefault, cols[i].ColumnDefault);
    EXPECT_EQ(c.ColumnKey, cols[i].ColumnKey);
    EXPECT_EQ(c.GoField, want[i].goField);
    EXPECT_EQ(c.JsonField, want[i].jsonField);
    EXPECT_EQ(c.JavaType, want[i].java);
    EXPECT_EQ(c.GoType, want[i].go);
    EXPECT_EQ(c.HtmlType, want[i].html);
    EXPECT_EQ(c.IsRequired, want[i].required);
    EXPECT_EQ(c.Sort, want[i].sort);
    EXPECT_EQ(c.IsInsert, "1");
    EXPECT_EQ(c.IsList, "1");
    EXPECT_EQ(c.QueryType, "EQ");
    EXPECT_TRUE(c.Insert);
    EXPECT_EQ(c.IsIncrement + c.IsEdit + c.IsQuery + c.DictType + c.List + c.Remark, "");
    EXPECT_FALSE(c.SuperColumn || c.UsableColumn || c.Increment || c.Edit || c.Query);
    EXPECT_EQ(c.FkTableName + c.FkTableNameClass + c.FkTableNamePackage + c.FkLabelId + c.FkLabelName, "");
    // Column times stay zero, and ids stay 0 until the store assigns them.
    EXPECT_TRUE(c.CreateTime.IsZero());
    EXPECT_TRUE(c.UpdateTime.IsZero());
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(c.TableId, 0);
  }
}

TEST(MapTable, NamesThatAreNoIdentifiers) {
  // Names with a space and with a leading digit.
  std::vector<catalog::CatalogColumn> cols{Col("zip code", "varchar(10)", "YES", "PRI"), Col("1st", "int", "YES")};
  store::SysTables t = MapTable(Profile(), Table("my table"), cols, store::Time::Now());
  EXPECT_EQ(t.ClassName, "MyTable");
  EXPECT_EQ(t.FuncName, "myTable");
  EXPECT_EQ(t.ModuleName, "myt");
  EXPECT_EQ(t.PkGoField, "ZipCode");
  EXPECT_EQ(t.PkJsonField, "zipCode");
  EXPECT_EQ((*t.Columns)[0].ColumnName, "zip code");
  EXPECT_EQ((*t.Columns)[1].GoField, "X1st");
  // A leading digit gets an X in front, so 1st becomes X1st and x1st.
  EXPECT_EQ((*t.Columns)[1].JsonField, "x1st");
  // The $ and - do not reach the function name, so its first three characters give xps.
  EXPECT_EQ(MapTable(Profile(), Table("x$ps-digest"), {}, store::Time::Now()).ModuleName, "xps");
}

// Only a column whose key is exactly "PRI" names the key, and the last such column wins. UNI, MUL,
// Doris's "true", lower-case "pri" and an empty column list all leave both fields empty.
TEST(MapTable, KeyFieldsFromLastExactPriColumn) {
  struct KeyCase {
    std::string name;
    std::vector<catalog::CatalogColumn> cols;
    std::string_view goField, jsonField;
  };
  const KeyCase cases[] = {
      {"composite", {Col("order_id", "int", "NO", "PRI"), Col("line_no", "int", "NO", "PRI"), Col("qty", "int", "NO")},
       "LineNo", "lineNo"},
      {"none", {Col("a", "int", "YES", "UNI"), Col("b", "int", "YES", "MUL")}, "", ""},
      // Doris reports key columns as "true"; only "PRI" names the key.
      {"doris", {Col("k", "bigint", "NO", "true"), Col("v", "int", "YES", "false")}, "", ""},
      {"lower-case key kind", {Col("a", "int", "NO", "pri")}, "", ""},
      {"no columns", {}, "", ""},
  };
  for (const auto& c : cases) {
    store::SysTables t = MapTable(Profile(), Table("t"), c.cols, Time::Now());
    EXPECT_EQ(t.PkGoField, c.goField) << c.name;
    EXPECT_EQ(t.PkJsonField, c.jsonField) << c.name;
    ASSERT_EQ(t.Columns->size(), c.cols.size());
    // Whatever the key value, it is copied to the column record unchanged.
    for (size_t i = 0; i < c.cols.size(); ++i) EXPECT_EQ((*t.Columns)[i].ColumnKey, c.cols[i].ColumnKey) << c.name;
  }
}

TEST(MapTable, ModuleNameIsFirstThreeCharactersOfFuncNameLowerCased) {
  // Characters, not bytes, are counted: Ä is two bytes in UTF-8 but one character, and it is
  // lower-cased too. An empty name gives x, so the folder or package always has a name.
  const Case cases[] = {
      {"t1", "t1"}, {"sys_user", "sys"}, {"SYS_USER", "sys"}, {"ab", "ab"},
      {"", "x"},  // an empty function name would name no folder or package
      {"Äbc_def", "äbc"},  // characters, not bytes
      {"Ωμέγα", "ωμέ"}, {"表名称", "表名称"},
  };
  for (const auto& c : cases) {
    store::SysTables t = MapTable(Profile(), Table(std::string(c.in)), {}, Time::Now());
    EXPECT_EQ(t.ModuleName, c.want) << c.in;
  }
  store::SysTables t1 = MapTable(Profile(), Table("t1"), {}, Time::Now());
  EXPECT_EQ(t1.FuncName, "t1");
}

TEST(CopyColumn, RequiredOnlyForExactNoAndKeepsOtherFields) {
  const Case cases[] = {{"NO", "1"}, {"No", "1"}, {"no", ""}, {"YES", ""}, {"", ""}, {"NULL", ""}};
  for (const auto& c : cases) EXPECT_EQ(RequiredFlag(c.in), c.want) << c.in;

  // The target already holds a stored id, a table id, a sort position and user choices. CopyColumn
  // must overwrite only what it derives from the catalogue column.
  store::SysColumns target;
  target.Id = 5;
  target.TableId = 9;
  target.Sort = 3;
  target.DictType = "sys_yes_no";
  target.IsQuery = "1";
  CopyColumn(target, Col("email_addr", "varchar(64)", "NO"), "mysql");
  EXPECT_EQ(target.Id, 5);
  EXPECT_EQ(target.TableId, 9);
  EXPECT_EQ(target.Sort, 3);
  EXPECT_EQ(target.DictType, "sys_yes_no");
  EXPECT_EQ(target.IsQuery, "1");
  EXPECT_EQ(target.GoField, "EmailAddr");
  EXPECT_EQ(target.JsonField, "emailAddr");
  // The column is NOT NULL, so it is required.
  EXPECT_EQ(target.IsRequired, "1");
  EXPECT_EQ(target.QueryType, "EQ");
}

TEST(MapKeys, StoredFormComparesByContentNotIds) {
  catalog::DBTableKeys catalogue;
  // Index fields: table, name, unique, type, then key parts as (column, prefix length).
  // Foreign-key fields: table, name, referenced schema, referenced table, update rule, delete
  // rule, then (column, referenced column) pairs.
  catalogue.Indexes = {{"t", "PRIMARY", true, "BTREE", {{"id", 0}}}, {"t", "idx", false, "BTREE", {{"a", 10}, {"b", 0}}}};
  catalogue.ForeignKeys = {{"t", "fk", "shop", "p", "CASCADE", "SET NULL", {{"a", "pa"}}}};
  store::SysTableKeys mapped = MapKeys(catalogue);
  ASSERT_EQ(mapped.Indexes.size(), 2u);
  EXPECT_EQ((*mapped.Indexes[1].Columns)[0].SubPart, 10);
  // The sixth field is the delete rule, so update is CASCADE and delete is SET NULL.
  EXPECT_EQ(mapped.ForeignKeys[0].DeleteRule, "SET NULL");
  EXPECT_EQ((*mapped.ForeignKeys[0].Columns)[0].RefColumnName, "pa");

  // Ids and table ids, as the store gives them, make no difference.
  store::SysTableKeys stored = mapped;
  stored.Indexes[0].Id = 7;
  stored.Indexes[0].TableId = 3;
  (*stored.ForeignKeys[0].Columns)[0].Id = 9;
  // SameKeys ignores the ids and table ids the store fills in, so a stored copy equals a freshly
  // mapped one.
  EXPECT_TRUE(SameKeys(stored, mapped));

  // Each change alters one thing. Swapping indexes or key parts counts as a difference, so the
  // comparison goes by position.
  struct Change {
    const char* what;
    void (*apply)(store::SysTableKeys&);
  } changes[] = {
      {"prefix length", [](store::SysTableKeys& k) { (*k.Indexes[1].Columns)[0].SubPart = 0; }},
      {"key part order", [](store::SysTableKeys& k) { std::swap((*k.Indexes[1].Columns)[0], (*k.Indexes[1].Columns)[1]); }},
      {"index order", [](store::SysTableKeys& k) { std::swap(k.Indexes[0], k.Indexes[1]); }},
      {"uniqueness", [](store::SysTableKeys& k) { k.Indexes[1].Unique = true; }},
      {"kind", [](store::SysTableKeys& k) { k.Indexes[1].IndexType = "HASH"; }},
      {"rule", [](store::SysTableKeys& k) { k.ForeignKeys[0].UpdateRule = "RESTRICT"; }},
      {"referenced column", [](store::SysTableKeys& k) { (*k.ForeignKeys[0].Columns)[0].RefColumnName = "x"; }},
      {"a key less", [](store::SysTableKeys& k) { k.ForeignKeys.clear(); }},
  };
  for (const auto& c : changes) {
    // Each change starts from an unchanged copy, so one change cannot hide another.
    store::SysTableKeys changed = mapped;
    c.apply(changed);
    EXPECT_FALSE(SameKeys(changed, mapped)) << c.what;
  }
}

}  // namespace
}  // namespace vintrel::meta
