// The profile and target-table endpoints of the real program over HTTP,
// with the test MariaDB and the Doris-like server as targets.
#include <regex>
#include <sstream>
#include <thread>

#include "core/json.h"
#include "store/records.h"
#include "store/store.h"
#include "catalog_env.h"

namespace vintrel::test {
namespace {

// Builds a form body by joining the pairs with "&" in the order given and URL-encoding only the
// values. For example {{"id","1"},{"pwd",""}} becomes "id=1&pwd=", an empty vector gives an empty
// body, and duplicate keys are all sent.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + UrlEncode(v);
  return body;
}

// Each test gets its own App after REQUIRE_MARIADB has run, so profile ids and the store start
// afresh per test.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_MARIADB();
    // ProfilesAreKeptWithoutShowingPasswords depends on this fresh App: its first listDB must be
    // empty and its first save must get id 1.
    app_ = std::make_unique<App>();
  }

  HttpResponse Post(const std::string& target, const std::string& body = "",
                    const std::string& type = "application/x-www-form-urlencoded") {
    return app_->Post(target, body, type);
  }
  Json PostJson(const std::string& target, const std::string& body = "",
                const std::string& type = "application/x-www-form-urlencoded") {
    // Application errors travel in the JSON "code" field, so even answers with code 1 or 500 are
    // expected to arrive with HTTP status 200.
    auto r = Post(target, body, type);
    EXPECT_EQ(r.status, 200) << target;
    return Json::parse(r.body);
  }
  // Form fields of a profile of the test MariaDB.
  std::vector<std::pair<std::string, std::string>> Profile(const std::string& db = "vintrel_fixture") {
    // Tests edit these fields by position: [1] name, [2] user, [3] pwd, [5] port, [6] dbName, [7]
    // remark. Reordering this list silently changes what those tests modify.
    return {{"dbType", "mysql"},           {"name", "本地"},
            {"user", MariaDb::kUser},      {"pwd", MariaDb::kPassword},
            {"host", "127.0.0.1"},         {"port", TestMariaDb().portText()},
            {"dbName", db},                {"remark", "r"}};
  }
  int64_t SaveProfile(std::vector<std::pair<std::string, std::string>> fields) {
    // The form body is sent through Form. A non-200 code is reported, but the id is still read, so
    // a failed save shows up as a JSON access failure.
    Json j = PostJson("/api/tools/saveDB", Form(fields));
    EXPECT_EQ(j["code"], 200) << j.dump();
    return j["data"]["id"].get<int64_t>();
  }
  // The password the store holds for profile `id`.
  std::string StoredPassword(int64_t id) {
    auto db = store::Store::Open((app_->dir().path() / ".vintrel").string());
    auto p = db->FindById<store::SysDb>(id);
    return p ? p->Pwd : "<none>";
  }

  std::unique_ptr<App> app_;
};

TEST_F(ApiTest, ProfilesAreKeptWithoutShowingPasswords) {
  // Compared byte for byte, so key order and the empty requestId are part of the contract.
  EXPECT_EQ(Post("/api/tools/listDB").body, R"({"code":200,"data":[],"msg":"Success!","requestId":""})");

  std::string port = TestMariaDb().portText();
  auto saved = Post("/api/tools/saveDB", Form(Profile()));
  // The echo blanks pwd, reports the form's "name" as "title", and fills packageName and
  // schemaName defaults. The timestamps are the zero time.
  EXPECT_EQ(saved.body,
            R"({"code":200,"data":{"dbType":"mysql","title":"本地","user":"vintrel","pwd":"","host":"127.0.0.1","port":")" +
                port +
                R"(","dbName":"vintrel_fixture","remark":"r","packageName":"com.vintrel.app","schemaName":"public","id":1,"createTime":"0001-01-01T00:00:00Z","updateTime":"0001-01-01T00:00:00Z","deleted":0},"msg":"Success!","requestId":""})");
  // Although the answer showed "", the store holds the real password.
  EXPECT_EQ(StoredPassword(1), MariaDb::kPassword);

  Json list = PostJson("/api/tools/listDB");
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["pwd"], "");
  EXPECT_EQ(list["data"][0]["title"], "本地");

  // A JSON save of the same id replaces every field; an empty password keeps the stored one.
  Json replaced = PostJson("/api/tools/saveDB",
                           R"({"id":1,"dbType":"mysql","title":"json title","user":"vintrel","pwd":"","host":"127.0.0.1","port":")" +
                               port + R"(","dbName":"vintrel_fixture"})",
                           "application/json");
  // The JSON body sent no remark or packageName, and the reply echoes them as empty.
  EXPECT_EQ(replaced["code"], 200);
  EXPECT_EQ(replaced["data"]["title"], "json title");
  EXPECT_EQ(replaced["data"]["remark"], "");
  // Defaults such as packageName are applied only on create; an update stores exactly the fields
  // it receives.
  EXPECT_EQ(replaced["data"]["packageName"], "") << "an update writes what it is given";
  EXPECT_EQ(StoredPassword(1), MariaDb::kPassword);

  // A form's "title" is not the title; only "name" is.
  auto fields = Profile();
  // Replaces the "name" pair at index 1 with "title", so the form carries no name at all.
  fields[1] = {"title", "ignored"};
  fields.push_back({"id", "1"});
  EXPECT_EQ(PostJson("/api/tools/saveDB", Form(fields))["data"]["title"], "");

  // An id that does not exist yet creates that row; a new password replaces the stored one.
  auto withId = Profile();
  withId.push_back({"id", "77"});
  withId[3].second = "other-pw";
  // Saving with id 77 creates row 77 with the new password "other-pw".
  EXPECT_EQ(SaveProfile(withId), 77);
  EXPECT_EQ(StoredPassword(77), "other-pw");

  // A copy takes the stored password of the profile it names.
  auto copy = Profile();
  copy.push_back({"id", "1"});
  // The copy names profile 1 with an empty password and a different remark.
  copy[3].second = "";
  copy[7].second = "r-copy";
  Json copied = PostJson("/api/tools/copyConn", Form(copy));
  EXPECT_EQ(copied["code"], 200);
  int64_t copyId = copied["data"]["id"].get<int64_t>();
  // The copy gets 78, one past the highest existing id 77, not the next free number 2.
  EXPECT_EQ(copyId, 78);
  EXPECT_EQ(copied["data"]["pwd"], "");
  EXPECT_EQ(copied["data"]["remark"], "r-copy");
  EXPECT_EQ(StoredPassword(copyId), MariaDb::kPassword);
  // The source profile's stored password is untouched by the copy.
  EXPECT_EQ(StoredPassword(1), MariaDb::kPassword);

  // Validation failures answer with code 1, null data and a fixed message.
  struct Bad {
    std::string route, body, want;
  } bad[] = {
      {"/api/tools/saveDB", "name=x", R"({"code":1,"data":null,"msg":"dbName 不能为空！","requestId":""})"},
      {"/api/tools/copyConn", "id=1", R"({"code":1,"data":null,"msg":"dbName 不能为空！","requestId":""})"},
      {"/api/tools/testConn", "dbName=", R"({"code":1,"data":null,"msg":"dbName 不能为空！","requestId":""})"},
      {"/api/tools/delConn", "id=abc", R"({"code":1,"data":null,"msg":"ID 不能为空！","requestId":""})"},
      {"/api/tools/delConn", "", R"({"code":1,"data":null,"msg":"ID 不能为空！","requestId":""})"},
  };
  // "id=abc" fails the same way as no id at all.
  for (const auto& b : bad) EXPECT_EQ(Post(b.route, b.body).body, b.want) << b.route << " " << b.body;

  // Deleting an id that has no row still succeeds and echoes the submitted fields with pwd
  // blanked.
  Json gone = PostJson("/api/tools/delConn", "id=999&pwd=secret&dbName=d");
  EXPECT_EQ(gone["code"], 200);
  EXPECT_EQ(gone["data"]["id"], 999);
  EXPECT_EQ(gone["data"]["pwd"], "");
  EXPECT_EQ(PostJson("/api/tools/delConn", "id=77")["code"], 200);
  Json after = PostJson("/api/tools/listDB");
  std::vector<int64_t> ids;
  for (const auto& p : after["data"]) ids.push_back(p["id"].get<int64_t>());
  // Profile 77 is gone. The remaining ids come back in ascending order.
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 78}));
}

TEST_F(ApiTest, ConnectionTests) {
  // An unsaved profile can be tested directly; success carries null data.
  EXPECT_EQ(Post("/api/tools/testConn", Form(Profile())).body,
            R"({"code":200,"data":null,"msg":"Test Success！","requestId":""})");
  int64_t id = SaveProfile(Profile());
  // An existing profile tested with an empty password uses its stored one.
  auto stored = Profile();
  // Empty password plus an existing id makes the test use the stored password.
  stored[3].second = "";
  stored.push_back({"id", std::to_string(id)});
  EXPECT_EQ(PostJson("/api/tools/testConn", Form(stored))["code"], 200);

  auto wrong = Profile();
  wrong[3].second = "wrong-secret";
  auto unknownDb = Profile("nope");
  auto closed = Profile();
  // FreePort gives a port nothing listens on, so the connect is refused.
  closed[5].second = std::to_string(FreePort());
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string msg;
  } cases[] = {
      {wrong, "连接数据库失败Access denied for user 'vintrel'@'127.0.0.1' (using password: YES)"},
      {unknownDb, "连接数据库失败Unknown database 'nope'"},
      // The client library appends the system error number of the refused connect.
      {closed, "连接数据库失败Can't connect to server on '127.0.0.1' (NNN)"},
  };
  for (const auto& c : cases) {
    Json j = PostJson("/api/tools/testConn", Form(c.fields));
    EXPECT_EQ(j["code"], 1);
    // The trailing "(digits)" is the OS error number of the refused connect, which varies by
    // system, so it is normalised to "(NNN)" before comparing. For example "… (111)" becomes "…
    // (NNN)".
    EXPECT_EQ(std::regex_replace(j["msg"].get<std::string>(), std::regex("\\([0-9]+\\)$"), "(NNN)"), c.msg);
  }
  // Neither the real password nor a wrong one typed into the form may appear in anything the
  // program printed.
  std::string output = app_->process().Stdout() + app_->process().Stderr();
  EXPECT_EQ(output.find(MariaDb::kPassword), std::string::npos);
  EXPECT_EQ(output.find("wrong-secret"), std::string::npos);
}

// A catalogue file for the fake MySQL-protocol server: user root with
// password `password`, plus any `extra` JSON members.
std::string FakeCatalog(const TempDir& dir, const std::string& name, const std::string& password,
                        const std::string& extra = "") {
  auto path = dir.path() / name;
  // The password and extra are spliced in as raw text, so they must already be valid JSON string
  // content or members.
  WriteFile(path, R"({"user": "root", "password": ")" + password + R"(", "schemas": {"demo": []})" +
                      (extra.empty() ? "" : ", " + extra) + "}");
  return path.string();
}

// The last line of the fake server's log that starts with `prefix`.
std::string LastLine(const DorisFake& fake, const std::string& prefix) {
  // Returns the empty string when no line starts with prefix; rfind(prefix, 0) == 0 is a
  // starts-with test.
  std::istringstream in(fake.Log());
  std::string line, last;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) last = line;
  return last;
}

TEST_F(ApiTest, StoredPasswordGoesOnlyToTheServerItWasSavedFor) {
  TempDir dir;
  DorisFake fake(FakeCatalog(dir, "a.json", "stored-pw"));
  // Both fakes accept the same password, so a stored password wrongly sent to "other" would log in
  // there. Only the "password:NO" login line exposes that.
  DorisFake other(FakeCatalog(dir, "b.json", "stored-pw"));
  ASSERT_TRUE(fake.ready() && other.ready()) << fake.Log() << other.Log();
  std::vector<std::pair<std::string, std::string>> saved = {
      {"dbType", "mysql"}, {"user", "root"}, {"pwd", "stored-pw"}, {"host", "127.0.0.1"},
      {"port", std::to_string(fake.port())}, {"dbName", "demo"}};
  std::string id = std::to_string(SaveProfile(saved));
  // The form as the page sends it for that profile: the password left empty.
  auto edited = [&](std::string key, std::string value, std::string pwd = "") {
    auto fields = saved;
    fields.push_back({"id", id});
    for (auto& [k, v] : fields) {
      if (k == "pwd") v = pwd;
      if (k == key) v = value;
    }
    return fields;
  };
  // The suffix the program appends to a login failure when it withheld the stored password because
  // the server identity changed.
  const std::string withheld = "（类型、主机、端口或用户已改变，已保存的密码不会发给改变后的服务器，请输入密码）";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;
    const DorisFake* server;
    std::string login;  // what the server received
    std::string msg;
  } cases[] = {
      {"unchanged", edited("", ""), &fake, "LOGIN root password:YES", "Test Success！"},
      {"other database only", edited("dbName", "demo"), &fake, "LOGIN root password:YES", "Test Success！"},
      {"other host", edited("host", "localhost"), &fake, "LOGIN root password:NO",
       "连接数据库失败Access denied for user 'root'@'127.0.0.1' (using password: NO)" + withheld},
      {"other port", edited("port", std::to_string(other.port())), &other, "LOGIN root password:NO",
       "连接数据库失败Access denied for user 'root'@'127.0.0.1' (using password: NO)" + withheld},
      {"other user", edited("user", "admin"), &fake, "LOGIN admin password:NO",
       "连接数据库失败Access denied for user 'admin'@'127.0.0.1' (using password: NO)" + withheld},
      {"other type", edited("dbType", "doris"), &fake, "LOGIN root password:NO",
       "连接数据库失败Access denied for user 'root'@'127.0.0.1' (using password: NO)" + withheld},
      {"other host with a password typed", edited("host", "localhost", "stored-pw"), &fake,
       "LOGIN root password:YES", "Test Success！"},
  };
  // Every case must produce exactly one new LOGIN on the server it targets. The last LOGIN line
  // shows which user logged in and whether a password was sent.
  for (const auto& c : cases) {
    int before = c.server->Count("LOGIN");
    Json j = PostJson("/api/tools/testConn", Form(c.fields));
    EXPECT_EQ(j["msg"], c.msg) << c.name;
    EXPECT_EQ(c.server->Count("LOGIN"), before + 1) << c.name;
    EXPECT_EQ(LastLine(*c.server, "LOGIN"), c.login) << c.name;
  }

  // Saving or copying towards another server keeps the empty password empty.
  Json copied = PostJson("/api/tools/copyConn", Form(edited("port", std::to_string(other.port()))));
  ASSERT_EQ(copied["code"], 200) << copied.dump();
  EXPECT_EQ(StoredPassword(copied["data"]["id"].get<int64_t>()), "");
  // A copy with unchanged server fields inherits "stored-pw".
  Json same = PostJson("/api/tools/copyConn", Form(edited("", "")));
  EXPECT_EQ(StoredPassword(same["data"]["id"].get<int64_t>()), "stored-pw");
  // Saving profile id with a changed host and an empty password replaces its stored password with
  // "".
  EXPECT_EQ(PostJson("/api/tools/saveDB", Form(edited("host", "localhost")))["code"], 200);
  EXPECT_EQ(StoredPassword(std::stoll(id)), "");
}

TEST_F(ApiTest, ServerAskingForTheClearTextPasswordIsRefused) {
  TempDir dir;
  // The extra member configures the fake to request the clear-text authentication plugin.
  DorisFake fake(FakeCatalog(dir, "clear.json", "stored-pw", R"("auth": "mysql_clear_password")"));
  ASSERT_TRUE(fake.ready()) << fake.Log();
  std::vector<std::pair<std::string, std::string>> fields = {
      {"dbType", "mysql"}, {"user", "root"}, {"pwd", "stored-pw"}, {"host", "127.0.0.1"},
      {"port", std::to_string(fake.port())}, {"dbName", "demo"}};
  std::string id = std::to_string(SaveProfile(fields));
  // The client must refuse the plugin, so the failure message starts with "Authentication plugin
  // not allowed".
  Json tested = PostJson("/api/tools/testConn", Form(fields));
  EXPECT_EQ(tested["code"], 1);
  EXPECT_EQ(tested["msg"].get<std::string>().rfind("连接数据库失败Authentication plugin not allowed", 0), 0u)
      << tested.dump();
  // Listing tables through the saved profile fails with the same message as the direct test.
  Json listed = PostJson("/api/tools/listDBTable?dbId=" + id);
  EXPECT_EQ(listed["msg"], tested["msg"]);
  // Each of the two requests reached the fake's SWITCH step, and neither reached its PASSWORD
  // step.
  EXPECT_EQ(fake.Count("SWITCH"), 2) << fake.Log();
  EXPECT_EQ(fake.Count("PASSWORD"), 0) << fake.Log();
}

TEST_F(ApiTest, StalledServerDoesNotHoldOtherProfiles) {
  TempDir dir;
  // The "stall" member makes this fake stop answering at the point it logs STALL.
  DorisFake stalled(FakeCatalog(dir, "stall.json", "pw", R"("stall": true)"));
  ASSERT_TRUE(stalled.ready()) << stalled.Log();
  std::string stalledId = std::to_string(SaveProfile({{"dbType", "mysql"}, {"user", "root"}, {"pwd", "pw"},
                                                      {"host", "127.0.0.1"},
                                                      {"port", std::to_string(stalled.port())},
                                                      {"dbName", "demo"}}));
  std::string healthyId = std::to_string(SaveProfile(Profile()));

  // Two concurrent listings of the stalled profile. Each thread writes only its own answers slot,
  // captured by index.
  std::vector<std::thread> waiting;
  std::vector<std::string> answers(2);
  for (int i = 0; i < 2; ++i)
    waiting.emplace_back([&, i] { answers[i] = Post("/api/tools/listDBTable?dbId=" + stalledId).body; });
  // Polls every 20 ms, at most 100 times (about 2 s), until the first request reaches the stall.
  for (int i = 0; i < 100 && stalled.Count("STALL") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Exactly one STALL means the second request has not reached the server.
  ASSERT_EQ(stalled.Count("STALL"), 1) << stalled.Log();

  // While the stalled profile is blocked, these requests for another profile and the plain profile
  // list must each answer within a second.
  for (const std::string& route : {"/api/tools/listDBTable?dbId=" + healthyId, std::string("/api/tools/listDB"),
                                   "/api/tools/showTableCreate4Mysql?dbId=" + healthyId + "&tableName=sys_user"}) {
    auto start = std::chrono::steady_clock::now();
    Json j = PostJson(route);
    EXPECT_EQ(j["code"], 200) << route << " " << j.dump();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << route;
  }
  // A single LOGIN shows the second stalled request queues behind the first instead of opening its
  // own connection.
  EXPECT_EQ(stalled.Count("LOGIN"), 1) << "the second request waits for the first: " << stalled.Log();

  stalled.Stop();  // the stalled requests end now instead of at the read limit
  // The threads are joined before their answers are read, so the vector is not read while being
  // written.
  for (auto& t : waiting) t.join();
  // Both stalled requests end as connection failures once the fake stops.
  for (const auto& a : answers) EXPECT_NE(a.find("连接数据库失败"), std::string::npos) << a;
}

TEST_F(ApiTest, EverySpellingOfAnIdSharesOnePoolUntilTheProfileChanges) {
  auto reader = Profile();
  // A separate account lets the processlist query below count only this profile's sessions.
  reader[2].second = MariaDb::kReader;
  reader[3].second = MariaDb::kReaderPassword;
  std::string id = std::to_string(SaveProfile(reader));
  // Polls up to 40 times, 50 ms apart, until the reader's session count equals want. It returns
  // the last count, so a mismatch shows the real number.
  auto sessions = [](int want) {
    int open = -1;
    for (int i = 0; i < 40 && open != want; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      open = std::stoi(TestMariaDb().Sql("SELECT count(*) FROM information_schema.processlist WHERE user = 'reader'"));
    }
    return open;
  };
  ASSERT_EQ(sessions(0), 0);
  // With id "3", the spellings are "03", "003", "+3" and "0000003". All parse to profile 3 and
  // must share its pool.
  for (std::string spelling : {id, "0" + id, "00" + id, "+" + id, "000000" + id}) {
    Json j = PostJson("/api/tools/listDBTable?dbId=" + UrlEncode(spelling));
    EXPECT_EQ(j["code"], 200) << spelling << " " << j.dump();
    // dbId is echoed as sent, not in normalised form.
    EXPECT_EQ(j["data"]["dbId"], spelling) << "answered as asked";
  }
  // Five requests leave one idle connection, so every spelling reused one pool.
  EXPECT_EQ(sessions(1), 1) << "one pool, one idle connection";

  // Saving the profile closes its pool; the next request opens one with the new fields.
  auto renamed = reader;
  renamed.push_back({"id", id});
  // Index 6 is dbName; the rename is what forces a new pool.
  renamed[6].second = "vintrel_paging";
  SaveProfile(renamed);
  EXPECT_EQ(sessions(0), 0);
  // A padded spelling after the save still reaches the renamed profile through a new pool.
  EXPECT_EQ(PostJson("/api/tools/listDBTable?dbId=0" + id)["data"]["dbName"], "vintrel_paging");
  EXPECT_EQ(sessions(1), 1);

  EXPECT_EQ(PostJson("/api/tools/delConn", "id=" + id)["code"], 200);
  // After delConn the id answers "record not found".
  EXPECT_EQ(sessions(0), 0) << "deleting the profile closed its pool";
  EXPECT_EQ(Post("/api/tools/listDBTable?dbId=" + id).body,
            R"({"code":1,"data":null,"msg":"record not found","requestId":""})");
}

TEST_F(ApiTest, TableListingPagesAndFilters) {
  // A missing dbId and an unknown dbId have different messages.
  EXPECT_EQ(Post("/api/tools/listDBTable").body, R"({"code":1,"data":null,"msg":"数据库id不能为空！","requestId":""})");
  EXPECT_EQ(Post("/api/tools/listDBTable?dbId=999").body, R"({"code":1,"data":null,"msg":"record not found","requestId":""})");

  int64_t fixture = SaveProfile(Profile());
  int64_t paging = SaveProfile(Profile("vintrel_paging"));
  Json j = PostJson("/api/tools/listDBTable?dbId=" + std::to_string(fixture) + "&tableName=user");
  ASSERT_EQ(j["code"], 200) << j.dump();
  EXPECT_EQ(j["msg"], "Success!");
  std::vector<std::string> keys;
  // Key order of the listing object is checked, not just its contents.
  for (auto it = j["data"].begin(); it != j["data"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"list", "count", "dbName", "dbId", "pageIndex", "pageSize"}));
  // The filter "user" matches three tables in the fixture schema.
  EXPECT_EQ(j["data"]["count"], 3);
  EXPECT_EQ(j["data"]["dbName"], "vintrel_fixture");
  EXPECT_EQ(j["data"]["dbId"], std::to_string(fixture));
  EXPECT_EQ(j["data"]["pageIndex"], 0);
  EXPECT_EQ(j["data"]["pageSize"], 10);
  // MySQL listings carry no columns (null) and an empty createSql per table.
  for (const auto& t : j["data"]["list"]) {
    EXPECT_TRUE(t["columns"].is_null());
    EXPECT_EQ(t["createSql"], "");
  }

  // 24 tables in pages of 10 leave 4 on page 3, rows 21 to 24, so pages count from 1. Omitted
  // pageIndex is echoed as 0 and gives the first page.
  Json page3 = PostJson("/api/tools/listDBTable?dbId=" + std::to_string(paging), "pageIndex=3&pageSize=10");
  EXPECT_EQ(page3["data"]["list"].size(), 4u);
  EXPECT_EQ(page3["data"]["count"], 24);
  EXPECT_EQ(page3["data"]["pageIndex"], 3);
  // Filters are names as typed: "_" and "%" are no wildcards.
  struct Filter {
    std::string text;
    // Each text is matched literally. "_" and "%" each find one table, where as wildcards they
    // would match far more.
    int count;
  } filters[] = {{"_", 1}, {"%", 1}, {"t_1", 0}, {"t1", 10}, {"%_t", 1}};
  for (const auto& f : filters) {
    Json got = PostJson("/api/tools/listDBTable?dbId=" + std::to_string(paging) + "&tableName=" + UrlEncode(f.text));
    EXPECT_EQ(got["data"]["count"], f.count) << f.text;
  }
  // pageSize 0 falls back to 10, both in the rows returned and in the echoed pageSize.
  Json sized0 = PostJson("/api/tools/listDBTable?dbId=" + std::to_string(paging) + "&pageSize=0");
  EXPECT_EQ(sized0["data"]["list"].size(), 10u);
  EXPECT_EQ(sized0["data"]["pageSize"], 10);

  auto closed = Profile();
  closed[5].second = std::to_string(FreePort());
  int64_t unreachable = SaveProfile(closed);
  // A saved profile whose port is closed fails with the connect message and its OS error number.
  Json down = PostJson("/api/tools/listDBTable?dbId=" + std::to_string(unreachable));
  EXPECT_TRUE(std::regex_match(down["msg"].get<std::string>(),
                               std::regex("连接数据库失败Can't connect to server on '127\\.0\\.0\\.1' \\([0-9]+\\)")))
      << down.dump();
}

TEST_F(ApiTest, CreateStatementsAndComments) {
  std::string id = std::to_string(SaveProfile(Profile()));
  // A view yields code 200 with an empty statement.
  EXPECT_EQ(Post("/api/tools/showTableCreate4Mysql?dbId=" + id + "&tableName=v_active_user").body,
            R"({"code":200,"data":"","msg":"Success!","requestId":""})");
  Json create = PostJson("/api/tools/showTableCreate4Mysql?dbId=" + id + "&tableName=" + UrlEncode("odd`name table"));
  // A backtick in a table name is doubled inside the quoted identifier, so the space and backtick
  // stay part of one name.
  EXPECT_EQ(create["data"].get<std::string>().rfind("CREATE TABLE `odd``name table`", 0), 0u);
  Json missing = PostJson("/api/tools/showTableCreate4Mysql?dbId=" + id + "&tableName=nope");
  // Server errors give code 500, the server's message and a 36-character request id of hex digits
  // and hyphens.
  EXPECT_EQ(missing["code"], 500);
  EXPECT_EQ(missing["msg"], "Table 'vintrel_fixture.nope' doesn't exist");
  EXPECT_TRUE(std::regex_match(missing["requestId"].get<std::string>(), std::regex("[0-9a-f-]{36}")))
      << missing.dump();
  EXPECT_EQ(Post("/api/tools/showTableCreate4Mysql").body,
            R"({"code":1,"data":null,"msg":"数据库id不能为空！","requestId":""})");

  // The comment contains a quote, a backslash, non-ASCII text and markup. All must round-trip.
  EXPECT_EQ(Post("/api/tools/db/alterTableComment?dbId=" + id,
                 Form({{"tableName", "user_role"}, {"comment", "it's 角色 \\ <b>"}}))
                .body,
            R"({"code":200,"data":null,"msg":"Success!","requestId":""})");
  Json after = PostJson("/api/tools/showTableCreate4Mysql?dbId=" + id + "&tableName=user_role");
  // In the SHOW CREATE output the quote appears doubled and the backslash as two backslashes.
  EXPECT_NE(after["data"].get<std::string>().find("COMMENT='it''s 角色 \\\\ <b>'"), std::string::npos) << after.dump();
  // Restores the fixture's original comment for later tests that share the database.
  PostJson("/api/tools/db/alterTableComment?dbId=" + id, Form({{"tableName", "user_role"}, {"comment", "用户和角色关联表"}}));

  auto reader = Profile();
  reader[2].second = MariaDb::kReader;
  reader[3].second = MariaDb::kReaderPassword;
  std::string readerId = std::to_string(SaveProfile(reader));
  // The reader account lacks ALTER rights; the server's refusal comes back as code 500 with its
  // message.
  Json denied = PostJson("/api/tools/db/alterTableComment?dbId=" + readerId, "tableName=user_role&comment=x");
  EXPECT_EQ(denied["code"], 500);
  EXPECT_EQ(denied["msg"], "ALTER command denied to user 'reader'@'127.0.0.1' for table `vintrel_fixture`.`user_role`");
}

TEST_F(ApiTest, DorisProfilesListWholeSchemaWithColumns) {
  // This catalogue file defines the demo schema the fake serves as a Doris-like server.
  DorisFake fake(SourcePath("tests/catalog/doris_catalog.json"));
  ASSERT_TRUE(fake.ready()) << fake.Log();
  std::string id = std::to_string(SaveProfile({{"dbType", "doris"},
                                                {"user", "root"},
                                                {"pwd", "doris-pw"},
                                                {"host", "127.0.0.1"},
                                                {"port", std::to_string(fake.port())},
                                                {"dbName", "demo"}}));
  // The filter "zzz" and the paging values are sent, yet all three tables come back: this listing
  // ignores both and only echoes pageIndex and pageSize.
  Json j = PostJson("/api/tools/listDBTable?dbId=" + id + "&tableName=zzz&pageIndex=2&pageSize=1");
  ASSERT_EQ(j["code"], 200) << j.dump();
  EXPECT_EQ(j["data"]["count"], 3);
  ASSERT_EQ(j["data"]["list"].size(), 3u);
  EXPECT_EQ(j["data"]["pageIndex"], 2);
  EXPECT_EQ(j["data"]["pageSize"], 1);
  // The third column of the first table. Its fields are all strings, with SQL NULL shown as "NULL"
  // and columnKey as "false".
  const Json& amount = j["data"]["list"][0]["columns"][2];
  EXPECT_EQ(amount.dump(),
            R"J({"tableSchema":"demo","tableName":"sales","columnName":"amount","columnDefault":"NULL","isNullable":"YES","dataType":"decimal","characterMaximumLength":"NULL","characterSetName":"NULL","columnType":"decimal(18,2)","columnKey":"false","extra":"SUM","columnComment":"SUM - total"})J");
}

}  // namespace
}  // namespace vintrel::test
