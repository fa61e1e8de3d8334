// Shared test helpers: a temporary directory and a migrated store on a real
// SQLite file inside it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "scoped_tz.h"
#include "store/store.h"

namespace vintrel::store::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vintrel-store-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Store::Open((dir / "store.db").string());
    db->Migrate();
  }
  // Runs raw SQL on the test's store (fixtures only).
  void Sql(const std::string& sql) {
    auto conn = db->Acquire();
    conn->Exec(sql);
  }
  std::string Text(const std::string& sql) {
    auto v = db->QueryTexts(sql);
    return v.empty() ? std::string("<no row>") : v.front();
  }

  TempDir dir;
  std::unique_ptr<Store> db;
};

using ScopedTz = vintrel::test::ScopedTz;

}  // namespace vintrel::store::testing
