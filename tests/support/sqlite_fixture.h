// SQLite database files made by the tests: the fixture schema of
// sqlite-fixture.sql, or any SQL, written into a new file.
#pragma once

#include <filesystem>
#include <string>

namespace vintrel::test {

// Runs `sql` on a new SQLite file at `path` (replacing any file there).
// Throws std::runtime_error with SQLite's message when a statement fails.
void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql);

// The fixture schema (tests/support/sqlite-fixture.sql) as the file
// `dir`/`name`; returns its path.
std::string MakeSqliteFixture(const std::filesystem::path& dir, const std::string& name = "fixture.db");

}  // namespace vintrel::test
