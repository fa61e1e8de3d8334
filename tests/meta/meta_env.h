// Shared set-up of the endpoint tests: the test MariaDB, schemas made for
// one test each, and the real program with helpers that call its API.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "doris.h"
#include "mariadb.h"
#include "support.h"

namespace vintrel::test {

#define REQUIRE_MARIADB()                                                     \
  ASSERT_TRUE(::vintrel::test::TestMariaDb().running()) << ::vintrel::test::TestMariaDb().error()

// A URL-encoded form body from key/value pairs.
std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields);


// The real program in a temp directory, with its own store.
class Program {
 public:
  Program() : app_(std::make_unique<App>()) {}

  // POST with a form body (or none); the answer's JSON.
  Json Post(const std::string& target, const std::string& form = "");
  // POST with a JSON body; the answer's JSON.
  Json PostJson(const std::string& target, const Json& body);
  HttpResponse Raw(const std::string& method, const std::string& target, const std::string& body = "",
                   const std::string& contentType = "application/x-www-form-urlencoded");

  // Saves a profile for `schema` on the test server (or on host:port for
  // other servers) and returns its id as text.
  std::string AddProfile(const std::string& schema, const std::string& dbType = "mysql",
                         const std::string& port = "", const std::string& user = "", const std::string& pwd = "");

  // Stored tables of a profile (listSysTable, one page of up to 1,000).
  Json Tables(const std::string& dbId);
  // getSysTableInfo of a table id: {"info":..., "list":[...]}.
  Json Info(int64_t id);
  // The id of the first stored table named `name` in profile `dbId`; 0 if none.
  int64_t TableId(const std::string& dbId, const std::string& name);
  // The store file of the program.
  std::string StorePath() const { return (app_->dir().path() / ".vintrel").string(); }
  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
};

std::string SourcePath(const std::string& relative);

// The "columnName" of each column of a column list, in list order.
std::vector<std::string> ColumnNames(const Json& cols);

}  // namespace vintrel::test
