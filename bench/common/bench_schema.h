// Shared by the benchmarks that need a large schema on a throw-away MariaDB:
// the test launcher script, a child-process runner, and the 1,000-table
// schema of 20 columns per table with its indexes and foreign keys.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace vintrel::bench {

inline std::string Script() { return std::string(VINTREL_SOURCE_ROOT) + "/tests/support/mariadb.sh"; }

inline bool Run(const std::vector<std::string>& argv, const std::string& cwd, std::string* out = nullptr) {
  test::Process p(argv, cwd);
  auto status = p.Wait(std::chrono::minutes(30));
  bool ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (out) *out = p.Stdout();
  if (!ok) std::fprintf(stderr, "%s failed:\n%s\n", argv[1].c_str(), p.Stderr().c_str());
  return ok;
}

// Every table has, besides its primary key, an index on c8, a composite
// index on (c1, c2) and, on even tables, a prefix index on the text column
// c6; c8 refers to the next table's id and, on odd tables, c16 to the id of
// the table seven before (the server adds the index for that key itself).
inline std::string SchemaSql(int tables) {
  static const char* kTypes[] = {"bigint(20) unsigned NOT NULL", "varchar(64) DEFAULT NULL", "int(11) NOT NULL DEFAULT 0",
                                 "decimal(12,2) DEFAULT NULL",   "datetime DEFAULT NULL",    "tinyint(1) NOT NULL DEFAULT 1",
                                 "text",                         "json DEFAULT NULL"};
  // Keys may refer to tables created later.
  std::string sql = "CREATE DATABASE bench CHARACTER SET utf8mb4;\nUSE bench;\nSET FOREIGN_KEY_CHECKS=0;\n";
  auto table = [&](int t) { return "t" + std::to_string((t + tables) % tables); };
  for (int t = 0; t < tables; ++t) {
    sql += "CREATE TABLE " + table(t) + " (\n  id bigint(20) unsigned NOT NULL AUTO_INCREMENT COMMENT '主键',\n";
    for (int c = 1; c < 20; ++c)
      sql += "  c" + std::to_string(c) + " " + kTypes[c % 8] + " COMMENT 'column " + std::to_string(c) + " 说明',\n";
    sql += "  PRIMARY KEY (id),\n  KEY idx_c8 (c8),\n  KEY idx_c1_c2 (c1, c2),\n";
    if (t % 2 == 0) sql += "  KEY idx_c6 (c6(20)),\n";
    sql += "  CONSTRAINT fk_" + table(t) + "_next FOREIGN KEY (c8) REFERENCES " + table(t + 1) + " (id) ON DELETE CASCADE";
    if (t % 2 == 1) sql += ",\n  CONSTRAINT fk_" + table(t) + "_back FOREIGN KEY (c16) REFERENCES " + table(t - 7) + " (id)";
    sql += "\n) ENGINE=InnoDB COMMENT='table " + std::to_string(t) + "';\n";
  }
  sql += "CREATE USER 'bench'@'127.0.0.1' IDENTIFIED BY 'bench-pw';\nGRANT ALL PRIVILEGES ON *.* TO 'bench'@'127.0.0.1';\n";
  return sql;
}

}  // namespace vintrel::bench
