// A real MariaDB server for a test program, started from mariadb.sh.
//
// `MariaDbEnvironment` (a gtest global environment) starts one server per
// test program on 127.0.0.1 with a free port in a temp directory, waits
// until it answers, creates the test users and stops the server when the
// program ends. Tests reach it through TestMariaDb(). Register tests that use
// it with add_test (one process for the whole program), not
// gtest_discover_tests, which would start a server per test case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "support.h"

namespace vintrel::test {

class MariaDb {
 public:
  // A user with every privilege, logging in over TCP from 127.0.0.1.
  static constexpr const char* kUser = "vintrel";
  static constexpr const char* kPassword = "vintrel-pw 密码'\"";
  // A user that may only read (SELECT) everything.
  static constexpr const char* kReader = "reader";
  static constexpr const char* kReaderPassword = "reader-pw";

  MariaDb() = default;
  ~MariaDb();

  // Starts the server and creates the users; false with error() on failure.
  bool Start();
  void Stop();
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }
  std::string dir() const { return dir_->str(); }

  // Runs SQL as root over the socket (mariadb client; DELIMITER works).
  // Returns the client's output in batch form (tab-separated, no column
  // names). Fails the current test with the client's error text on failure.
  std::string Sql(const std::string& sql) const;
  // Runs a SQL file as root; returns false with the client's error text.
  bool SqlFile(const std::string& path, std::string* errorText) const;

 private:
  std::string RunScript(const std::vector<std::string>& args, bool* ok) const;

  std::unique_ptr<TempDir> dir_;
  int port_ = 0;
  bool running_ = false;
  std::string error_;
};

// The server of this test program; started by MariaDbEnvironment.
MariaDb& TestMariaDb();

// Creates a schema with a name of its own on the test server and runs `ddl`
// inside it; returns the schema's name.
std::string NewSchema(const std::string& ddl);
// Runs `sql` inside `schema` as root; returns the client's output.
std::string SqlIn(const std::string& schema, const std::string& sql);

class MariaDbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Loads the public Sakila sample (../shared/fixtures/sakila-schema.sql) into
// the test server afresh, dropping the schema sakila first. False when the
// file is absent; a failed load fails the current test.
bool LoadSakila();

// Every key of the tables of `schema` as the server's information_schema
// describes it, one line per key part: "table index U|- type column
// subpart" for indexes ("-" for a non-unique one, subpart 0 for a whole
// column) and "table fk column refschema.reftable.refcolumn update delete"
// for foreign keys.
std::multiset<std::string> CatalogueKeyLines(const std::string& schema);

// Path of the repository's tests/support/mariadb.sh.
std::string MariaDbScript();
// Path of the shared fixture `name` (in ../shared/fixtures beside the
// repository), or empty when it is absent.
std::string SharedFixture(const std::string& name);

}  // namespace vintrel::test
