// Shared set-up of the endpoint tests (see meta_env.h).
#include "meta_env.h"

#include <unistd.h>


namespace vintrel::test {

// Joins the compile-time VINTREL_SOURCE_ROOT and `relative` with a single "/", so
// "tests/meta/x.sql" becomes that root followed by "/tests/meta/x.sql".
std::string SourcePath(const std::string& relative) { return std::string(VINTREL_SOURCE_ROOT) + "/" + relative; }

// Collects names in list order and keeps duplicates, so callers can compare both the order and the
// count of columns with one vector.
std::vector<std::string> ColumnNames(const Json& cols) {
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c["columnName"]);
  return out;
}

// Each key and value is URL-encoded on its own, and pairs are joined with "&". For example,
// {{"dbId","3"},{"pageSize","1000"}} gives "dbId=3&pageSize=1000". An empty list gives an empty
// body.
std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += UrlEncode(k) + "=" + UrlEncode(v);
  }
  return out;
}

// Bypasses `app_->Post` and sends straight to the program's port with only a Content-Type header.
// Tests get the status and body as they came, even when the body is not JSON.
HttpResponse Program::Raw(const std::string& method, const std::string& target, const std::string& body,
                          const std::string& contentType) {
  return HttpRequest(app_->port(), method, target, {{"Content-Type", contentType}}, body);
}

Json Program::Post(const std::string& target, const std::string& form) {
  auto r = app_->Post(target, form);
  // Parses with exceptions off, so a body that is not JSON becomes a discarded value. That case is
  // recorded as a non-fatal failure naming the target, status and body, and the test goes on.
  Json j = Json::parse(r.body, nullptr, false);
  if (j.is_discarded()) ADD_FAILURE() << target << " answered " << r.status << ": " << r.body;
  return j;
}

Json Program::PostJson(const std::string& target, const Json& body) {
  // Same as Post, except that the body is the serialized JSON sent as application/json.
  auto r = app_->Post(target, body.dump(), "application/json");
  Json j = Json::parse(r.body, nullptr, false);
  if (j.is_discarded()) ADD_FAILURE() << target << " answered " << r.status << ": " << r.body;
  return j;
}

std::string Program::AddProfile(const std::string& schema, const std::string& dbType, const std::string& port,
                                const std::string& user, const std::string& pwd) {
  Json j = Post("/api/tools/saveDB", Form({{"dbType", dbType},
                                           {"name", "profile " + schema},
                                           {"user", user.empty() ? MariaDb::kUser : user},
                                           {"pwd", pwd.empty() ? MariaDb::kPassword : pwd},
                                           {"host", "127.0.0.1"},
                                           {"port", port.empty() ? TestMariaDb().portText() : port},
                                           {"dbName", schema},
                                           {"packageName", "com.example.shop"}}));
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
  // that return void.
  EXPECT_EQ(j["code"], 200) << j.dump();
  // The id arrives as a JSON number and is returned as text, because the form fields and query
  // strings that take it are text.
  return std::to_string(j["data"]["id"].get<int64_t>());
}

Json Program::Tables(const std::string& dbId) {
  // Only one page of 1,000 is requested, so a profile with more stored tables is cut off at 1,000.
  Json j = Post("/api/tools/listSysTable", Form({{"dbId", dbId}, {"pageSize", "1000"}}));
  EXPECT_EQ(j["code"], 200) << j.dump();
  return j["data"]["list"];
}

Json Program::Info(int64_t id) {
  // The id goes in the query string, and no body is sent.
  Json j = Post("/api/tools/getSysTableInfo?id=" + std::to_string(id));
  EXPECT_EQ(j["code"], 200) << j.dump();
  return j["data"];
}

int64_t Program::TableId(const std::string& dbId, const std::string& name) {
  int64_t found = 0;
  for (const auto& t : Tables(dbId))
    if (t["tbName"] == name && (found == 0 || t["id"].get<int64_t>() < found)) found = t["id"];
  return found;
}

}  // namespace vintrel::test

// gtest takes ownership of the environment and runs its set-up before the first test and its
// tear-down after the last. Every test in this binary therefore shares one MariaDB.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::MariaDbEnvironment);
  return RUN_ALL_TESTS();
}
