// A real PostgreSQL 15 server for a test program, started from postgres.sh.
//
// `PostgresEnvironment` (a gtest global environment) starts one server per
// test program on 127.0.0.1 with a free port in a temp directory, creates
// the test users and stops the server when the program ends. Tests reach it
// through TestPostgres(). Register tests that use it with add_test (one
// process for the whole program), as for MariaDB.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support.h"

namespace vintrel::test {

class Postgres {
 public:
  // A user that owns the test databases, logging in with a password over TCP.
  static constexpr const char* kUser = "vintrel";
  static constexpr const char* kPassword = "vintrel-pw 密码'\"\\";
  // A user that may only read.
  static constexpr const char* kReader = "reader";
  static constexpr const char* kReaderPassword = "reader-pw";

  ~Postgres();

  // Starts the server and creates the users; false with error() on failure.
  bool Start();
  void Stop();
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }
  // The directory of the server's Unix socket, where the superuser logs in
  // without a password.
  std::string socketDir() const { return dir_->str() + "/server"; }

  // Runs SQL as the superuser in `database` (psql, stopping at the first
  // error). Returns the rows unaligned, tab-separated, without headers.
  // Fails the current test with psql's error text on failure.
  std::string Sql(const std::string& sql, const std::string& database = "postgres") const;
  // Runs a SQL file as the superuser; returns false with psql's error text.
  bool SqlFile(const std::string& path, std::string* errorText) const;

 private:
  std::string Run(const std::vector<std::string>& args, bool* ok) const;

  std::unique_ptr<TempDir> dir_;
  int port_ = 0;
  bool running_ = false;
  std::string error_;
};

// The server of this test program; started by PostgresEnvironment.
Postgres& TestPostgres();

class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Path of the repository's tests/support/postgres.sh.
std::string PostgresScript();

}  // namespace vintrel::test
