// The metadata-editing endpoints of the program: paging, opening, saving,
// single-attribute updates, deletion and clearing.
#include <gtest/gtest.h>

#include "meta_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

// Builds `tables` statements for t01, t02 and so on, each with two columns, id and v<n>; the
// padding to two digits makes the names sort in number order up to 99, e.g. i=3 gives "t03 (id int
// PRIMARY KEY, v3 varchar(8))".
std::string Ddl(int tables) {
  std::string ddl;
  for (int i = 1; i <= tables; ++i) {
    std::string n = std::to_string(i);
    ddl += "CREATE TABLE t" + std::string(i < 10 ? "0" : "") + n + " (id int PRIMARY KEY, v" + n + " varchar(8));\n";
  }
  return ddl;
}

// One program with one profile whose `n` tables are imported; store ids 1..n.
struct Imported {
  // All n tables go through one importTable call with their names joined by commas, padded as Ddl
  // pads them; tables in extraDdl are created in the schema but not imported here.
  explicit Imported(int n, const std::string& extraDdl = "") {
    schema = NewSchema(Ddl(n) + extraDdl);
    dbId = p.AddProfile(schema);
    std::string names;
    for (int i = 1; i <= n; ++i) names += std::string(names.empty() ? "" : ",") + (i < 10 ? "t0" : "t") + std::to_string(i);
    EXPECT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", names}}))["code"], 200);
  }
  Program p;
  std::string schema, dbId;
};

std::vector<int64_t> Ids(const Json& list) {
  std::vector<int64_t> out;
  for (const auto& t : list) out.push_back(t["id"]);
  return out;
}

TEST(Edit, ListPagesSortsAndCounts) {
  REQUIRE_MARIADB();
  Imported im(12);
  Program& p = im.p;
  // The form body always starts with dbId, so `extra` adds fields as "&name=value".
  auto list = [&](const std::string& extra) {
    return p.Post("/api/tools/listSysTable", "dbId=" + im.dbId + extra);
  };
  Json r = list("");
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["msg"], "Success!");
  EXPECT_EQ(r["data"]["count"], 12);
  EXPECT_EQ(r["data"]["pageIndex"], 0);
  EXPECT_EQ(r["data"]["pageSize"], 10);
  // Every table has the same sort after import, so the order falls back to the store ids, 1
  // upwards.
  EXPECT_EQ(Ids(r["data"]["list"]), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(r["data"]["list"][0]["columns"].is_null());

  Json empty = list("&pageSize=0");
  EXPECT_EQ(empty["data"]["list"], Json::array());
  EXPECT_EQ(empty["data"]["count"], 12);
  EXPECT_EQ(empty["data"]["pageSize"], 0);
  // pageIndex counts from 1 with 0 taken as the first page: page 2 of size 10 over 12 tables holds
  // only ids 11 and 12.
  EXPECT_EQ(Ids(list("&pageIndex=2")["data"]["list"]), (std::vector<int64_t>{11, 12}));
  EXPECT_EQ(list("&pageIndex=1&pageSize=3")["data"]["list"], list("&pageIndex=0&pageSize=3")["data"]["list"]);
  // Of the twelve names only t10, t11 and t12 contain "t1"; t01 does not.
  EXPECT_EQ(Ids(list("&tbName=t1")["data"]["list"]), (std::vector<int64_t>{10, 11, 12}));
  // Filters are names as typed: "_" and "%" are no wildcards.
  EXPECT_EQ(Ids(list("&tbName=t_1")["data"]["list"]), std::vector<int64_t>{});
  // %25 is the URL encoding of a bare "%".
  EXPECT_EQ(Ids(list("&tbName=%25")["data"]["list"]), std::vector<int64_t>{});
  // A value that is no number keeps the preset.
  EXPECT_EQ(list("&pageSize=abc")["data"]["pageSize"], 10);

  // Paging and filter may also come in the URL query or a multipart body.
  Json q = p.Post("/api/tools/listSysTable?dbId=" + im.dbId + "&pageSize=2");
  EXPECT_EQ(Ids(q["data"]["list"]), (std::vector<int64_t>{1, 2}));
  std::string multipart =
      "--XX\r\nContent-Disposition: form-data; name=\"dbId\"\r\n\r\n" + im.dbId +
      "\r\n--XX\r\nContent-Disposition: form-data; name=\"pageSize\"\r\n\r\n1\r\n--XX--\r\n";
  // The boundary XX in the content type must match the "--XX" lines of the body.
  auto m = p.Raw("POST", "/api/tools/listSysTable", multipart, "multipart/form-data; boundary=XX");
  EXPECT_EQ(Ids(Json::parse(m.body)["data"]["list"]), (std::vector<int64_t>{1}));

  // Highest sort first: after setting table 7's sort to 200 it leads.
  EXPECT_EQ(p.Post("/api/tools/updateTbCol?id=7&name=sort&value=200")["code"], 200);
  Json sorted = list("&pageSize=3")["data"]["list"];
  // Table 7 with sort 200 leads; the rest share the imported sort and follow in id order, 1 then
  // 2.
  EXPECT_EQ(Ids(sorted), (std::vector<int64_t>{7, 1, 2}));
  EXPECT_EQ(sorted[0]["sort"], 200);  // stored as a number

  // A missing dbId, a zero and one that is no number all get the same answer.
  for (const std::string& body : {std::string(""), std::string("dbId=0"), std::string("dbId=x&pageSize=1")})
    EXPECT_EQ(p.Post("/api/tools/listSysTable", body)["msg"], "数据为ID不能为空") << body;
  // A JSON body gives the paging only; the filter stays empty.
  EXPECT_EQ(p.PostJson("/api/tools/listSysTable", Json{{"dbId", std::stoll(im.dbId)}, {"pageSize", 2}})["msg"],
            "数据为ID不能为空");
}

TEST(Edit, OpenOneTableAndTheTree) {
  REQUIRE_MARIADB();
  Imported im(2);
  Program& p = im.p;
  Json data = p.Info(2);
  EXPECT_EQ(data["info"]["tbName"], "t02");
  EXPECT_EQ(data["list"].size(), 2u);
  EXPECT_EQ(data["info"]["columns"], data["list"]);
  EXPECT_EQ(data["list"][0]["columnName"], "id");

  struct Case {
    std::string target, msg;
  };
  // A missing id and one that is no number both read as empty; an id that is a number but not
  // stored gives the CustomError answer.
  const Case cases[] = {
      {"/api/tools/getSysTableInfo?id=99", "CustomError#-1#抱歉未找到相关信息"},
      {"/api/tools/getSysTableInfo", "ID 不能为空！"},
      {"/api/tools/getSysTableInfo?id=x", "ID 不能为空！"},
  };
  for (const auto& c : cases) {
    Json r = p.Post(c.target);
    EXPECT_EQ(r["code"], 1) << c.target;
    EXPECT_EQ(r["msg"], c.msg) << c.target;
  }
  // `id` is read from the URL query only.
  EXPECT_EQ(p.Post("/api/tools/getSysTableInfo", "id=2")["msg"], "ID 不能为空！");

  Json tree = p.Post("/api/tools/tabletree");
  ASSERT_EQ(tree["code"], 200);
  ASSERT_EQ(tree["data"].size(), 2u);
  // The tree holds each stored table with its columns; entry 1 is table 2, so its columns must
  // equal those of Info(2).
  EXPECT_EQ(tree["data"][1]["columns"], data["list"]);

  EXPECT_EQ(Json::parse(p.Raw("GET", "/api/dict/type-option-select").body),
            Json::parse(R"({"code":200,"data":null,"msg":"Success!","requestId":""})"));
  // The dictionary option route answers GET only.
  EXPECT_EQ(p.Raw("POST", "/api/dict/type-option-select").status, 404);
}

TEST(Edit, SingleAttributeUpdatesOnBothTables) {
  REQUIRE_MARIADB();
  Imported im(1);
  Program& p = im.p;
  // The id of column v1, the table's second column.
  int64_t col = p.Info(1)["list"][1]["id"];
  std::string c = std::to_string(col);
  struct Case {
    std::string target;
    std::string msg;  // empty: success "修改成功"
  };
  // The name with quotes and a comma is rejected as one unknown column name, so the test expects
  // no other column to be written through it.
  const Case cases[] = {
      {"/api/tools/updateTbCol?id=1&name=table_comment&value=" + UrlEncode("客户'表\"<x>"), ""},
      {"/api/tools/updateTbCol?id=1&name=class_name&value=Customer", ""},
      {"/api/tools/updateTbCol?id=1&name=SORT&value=3", ""},  // column names ignore ASCII case
      {"/api/tools/updateTbCol?id=1&name=remark&value=", ""},  // the way to clear a value
      {"/api/tools/updateTbColCol?id=" + c + "&name=is_list&value=0", ""},
      {"/api/tools/updateTbColCol?id=" + c + "&name=is_query&value=1", ""},
      {"/api/tools/updateTbColCol?id=" + c + "&name=sort&value=3", ""},
      {"/api/tools/updateTbColCol?id=" + c + "&name=dict_type&value=sys_yes_no", ""},
      {"/api/tools/updateTbColCol?id=999&name=dict_type&value=x", ""},  // no such row: nothing changes
      {"/api/tools/updateTbCol?id=1&name=nope&value=1", "CustomError#-1#no such column: nope"},
      {"/api/tools/updateTbColCol?id=" + c + "&name=nope&value=1", "CustomError#-1#no such column: nope"},
      {"/api/tools/updateTbColCol?id=" + c + "&name=" + UrlEncode("sort\"=1,\"dict_type") + "&value=1",
       "CustomError#-1#no such column: sort\"=1,\"dict_type"},
      {"/api/tools/updateTbCol?name=sort&value=1", "数据解析失败"},
      {"/api/tools/updateTbColCol?name=sort&value=1", "数据解析失败"},
      // A row's id is what its columns point at; it is not changed.
      {"/api/tools/updateTbCol?id=1&name=id&value=50", "CustomError#-1#id 不能修改"},
      {"/api/tools/updateTbColCol?id=" + c + "&name=ID&value=50", "CustomError#-1#id 不能修改"},
  };
  for (const auto& k : cases) {
    Json r = p.Post(k.target);
    if (k.msg.empty()) {
      EXPECT_EQ(r, Json::parse(R"({"code":200,"data":null,"msg":"修改成功","requestId":""})")) << k.target;
    } else {
      EXPECT_EQ(r["code"], 1) << k.target;
      EXPECT_EQ(r["msg"], k.msg) << k.target;
    }
  }
  Json data = p.Info(1);
  EXPECT_EQ(data["info"]["tableComment"], "客户'表\"<x>");
  EXPECT_EQ(data["info"]["className"], "Customer");
  // Written through the upper-case name SORT, and read back as a number rather than the string
  // sent.
  EXPECT_EQ(data["info"]["sort"], 3);
  EXPECT_EQ(data["info"]["remark"], "");
  const Json& column = data["list"][1];
  EXPECT_EQ(column["id"], col);
  EXPECT_EQ(column["isList"], "0");
  EXPECT_EQ(column["isQuery"], "1");
  EXPECT_EQ(column["sort"], 3);
  EXPECT_EQ(column["dictType"], "sys_yes_no");
  // Values in a form body do not count: id, name and value come from the URL query.
  EXPECT_EQ(p.Post("/api/tools/updateTbCol", "id=1&name=sort&value=9")["msg"], "数据解析失败");
}

TEST(Edit, DeleteSkipsPiecesThatAreNoIds) {
  REQUIRE_MARIADB();
  Imported im(5);
  Program& p = im.p;
  std::vector<int64_t> colsOf3 = Ids(p.Info(3)["list"]);
  Json r = p.Post("/api/tools/delTable", "ids=3,x,4");
  EXPECT_EQ(r, Json::parse(R"({"code":200,"data":null,"msg":"删除成功","requestId":""})"));
  EXPECT_EQ(Ids(p.Tables(im.dbId)), (std::vector<int64_t>{1, 2, 5}));
  EXPECT_EQ(p.Post("/api/tools/getSysTableInfo?id=3")["msg"], "CustomError#-1#抱歉未找到相关信息");
  // The deleted tables' columns are gone from the tree too.
  size_t columns = 0;
  Json tree = p.Post("/api/tools/tabletree");
  for (const auto& t : tree["data"]) columns += t["columns"].size();
  // Three tables remain, 1, 2 and 5, with two columns each, 6 in all.
  EXPECT_EQ(columns, 6u);
  EXPECT_EQ(colsOf3.size(), 2u);

  // The ids may also come from the URL query.
  EXPECT_EQ(p.Post("/api/tools/delTable?ids=5")["code"], 200);  // from the URL query
  EXPECT_EQ(p.Post("/api/tools/delTable")["msg"], "数据为ID不能为空");
  EXPECT_EQ(Ids(p.Tables(im.dbId)), (std::vector<int64_t>{1, 2}));
}

TEST(Edit, DeleteThatFailsForOneTableIsReportedAndTheOthersGo) {
  REQUIRE_MARIADB();
  Imported im(3);
  Program& p = im.p;
  {
    // The block closes this store handle before the request is sent.
    auto db = store::Store::Open(p.StorePath());
    db->Exec("CREATE TRIGGER keep_two BEFORE DELETE ON sys_tables WHEN old.id=2 BEGIN SELECT RAISE(ABORT, 'kept'); END");
  }
  Json r = p.Post("/api/tools/delTable", "ids=1,2,3");
  EXPECT_EQ(r["code"], 1);
  EXPECT_EQ(r["msg"], "CustomError#-1#kept");
  // The trigger aborts only the delete of table 2: tables 1 and 3 are still deleted, and the error
  // of table 2 is what the answer reports.
  EXPECT_EQ(Ids(p.Tables(im.dbId)), (std::vector<int64_t>{2}));
  EXPECT_EQ(p.Info(2)["list"].size(), 2u);  // rolled back with its table
}

TEST(Edit, ClearKeepsProfiles) {
  REQUIRE_MARIADB();
  Imported im(2);
  Program& p = im.p;
  // A second profile over the same schema, whose import of all tables adds two more stored tables,
  // four in the tree.
  std::string second = p.AddProfile(im.schema);
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", second}}))["code"], 200);
  ASSERT_EQ(p.Post("/api/tools/tabletree")["data"].size(), 4u);

  EXPECT_EQ(p.Post("/api/tools/clearSysTable"),
            Json::parse(R"({"code":200,"data":null,"msg":"修改成功","requestId":""})"));
  EXPECT_EQ(p.Post("/api/tools/tabletree")["data"], Json::array());
  // Clearing removes every table and column but leaves both profiles.
  EXPECT_EQ(p.Post("/api/tools/listDB")["data"].size(), 2u);
  // Imports start afresh.
  EXPECT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", second}, {"tables", "t01"}}))["code"], 200);
  // After a clear, t01 can be imported again for the second profile and gets its two columns.
  EXPECT_EQ(p.Info(p.TableId(second, "t01"))["list"].size(), 2u);
}

TEST(Edit, ClearThatFailsIsReportedAndDeletesNothing) {
  REQUIRE_MARIADB();
  Imported im(2);
  Program& p = im.p;
  {
    auto db = store::Store::Open(p.StorePath());
    // Every column delete aborts, so the whole clear fails; the checks below find both tables and
    // their columns still stored.
    db->Exec("CREATE TRIGGER keep_columns BEFORE DELETE ON sys_columns BEGIN SELECT RAISE(ABORT, 'locked'); END");
  }
  Json r = p.Post("/api/tools/clearSysTable");
  EXPECT_EQ(r["code"], 1);
  EXPECT_EQ(r["msg"], "CustomError#-1#locked");
  EXPECT_EQ(p.Tables(im.dbId).size(), 2u);
  EXPECT_EQ(p.Info(1)["list"].size(), 2u);
}

TEST(Edit, SaveTableWithForeignKeyNamesResolved) {
  REQUIRE_MARIADB();
  // Only t01 is imported here; sys_dept and emp exist in the schema until the importTable call
  // below stores them.
  Imported im(1,
              "CREATE TABLE sys_dept (id int PRIMARY KEY, name varchar(8));\n"
              "CREATE TABLE emp (id int PRIMARY KEY, dept_id int, boss_id int, note varchar(9));\n");
  Program& p = im.p;
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", im.dbId}, {"tables", "sys_dept,emp"}}))["code"], 200);
  int64_t dept = p.TableId(im.dbId, "sys_dept"), emp = p.TableId(im.dbId, "emp");
  // The module name of sys_dept becomes the foreign-key package of any column pointing at it.
  ASSERT_EQ(p.Post("/api/tools/updateTbCol?id=" + std::to_string(dept) + "&name=module_name&value=org")["code"], 200);

  Json info = p.Info(emp)["info"];
  info["tableComment"] = "员工";
  // The empty name, zero sort and false crud are zero values, so the stored "emp", 100 and true
  // stay, as checked below.
  info["tbName"] = "";  // zero values change nothing
  info["sort"] = 0;
  info["crud"] = false;
  info["columns"][1]["fkTableName"] = "sys_dept";
  info["columns"][1]["fkLabelName"] = "name";
  // A name that is no stored table still gets a class and package made from the name itself:
  // "_no__such_table_" becomes "NoSuchTable" and "nosuchtable", while sys_dept takes its stored
  // "SysDept" and module "org".
  info["columns"][2]["fkTableName"] = "_no__such_table_";
  info["columns"][3]["columnComment"] = "备注";
  Json r = p.PostJson("/api/tools/updateSysTable", info);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["msg"], "修改成功");
  // The answer carries an empty record, id 0 and null columns, not the saved table.
  EXPECT_EQ(r["data"]["id"], 0);  // the empty record
  EXPECT_EQ(r["data"]["tbName"], "");
  EXPECT_TRUE(r["data"]["columns"].is_null());

  Json saved = p.Info(emp);
  EXPECT_EQ(saved["info"]["tableComment"], "员工");
  EXPECT_EQ(saved["info"]["tbName"], "emp");
  EXPECT_EQ(saved["info"]["sort"], 100);
  EXPECT_EQ(saved["info"]["crud"], true);
  const Json& cols = saved["list"];
  EXPECT_EQ(cols[1]["fkTableName"], "sys_dept");
  EXPECT_EQ(cols[1]["fkTableNameClass"], "SysDept");
  EXPECT_EQ(cols[1]["fkTableNamePackage"], "org");
  EXPECT_EQ(cols[1]["fkLabelName"], "name");
  EXPECT_EQ(cols[2]["fkTableNameClass"], "NoSuchTable");
  EXPECT_EQ(cols[2]["fkTableNamePackage"], "nosuchtable");
  EXPECT_EQ(cols[3]["columnComment"], "备注");

  // A body that cannot be read: HTTP status 400 and the stop with code 500.
  for (const std::string& body : {std::string("{not json"), std::string(R"({"sort":"high"})"), std::string("[1]")}) {
    // Malformed text, a string where sort needs a number, and an array instead of an object each
    // fail to parse.
    auto raw = p.Raw("POST", "/api/tools/updateSysTable", body, "application/json");
    EXPECT_EQ(raw.status, 400) << body;
    Json j = Json::parse(raw.body);
    EXPECT_EQ(j["code"], 1) << body;
    EXPECT_EQ(j["msg"], "CustomError#500#数据解析失败") << body;
  }
  // None of the failed saves changed the comment stored by the successful one.
  EXPECT_EQ(p.Info(emp)["info"]["tableComment"], "员工");
}

}  // namespace
}  // namespace vintrel::test
