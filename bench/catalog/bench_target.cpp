// Listing every table of a large schema with its columns, beside
// `mariadb-dump --no-data` of the same schema.
//
// Starts a throw-away MariaDB (tests/support/mariadb.sh), creates a schema
// of N tables (default 1,000) with 20 columns each, then measures, each the
// best of a few runs:
//   - Catalog::ListAllTables(withCols) of the MySQL kind: the tables query plus one
//     query for all columns, grouped per table;
//   - the same result read one table at a time (tables query, then
//     ListColumns per table), for comparison;
//   - mariadb-dump --no-data of the schema to /dev/null.
// and prints times, statements sent and the ratio to the dump's time.
//
// Usage: bench_target [tables] [runs]
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../common/bench_schema.h"
#include "support.h"
#include "catalog/catalog.h"
#include "catalog/mysql/mysql_catalog.h"

using namespace vintrel;
using Clock = std::chrono::steady_clock;

namespace {

using bench::Run;
using bench::SchemaSql;
using bench::Script;

template <class F>
double BestSeconds(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int tables = argc > 1 ? std::atoi(argv[1]) : 1000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  test::TempDir dir;
  int port = test::FreePort();
  std::string server = dir.str() + "/server";
  std::printf("starting MariaDB and creating %d tables x 20 columns ...\n", tables);
  std::fflush(stdout);
  if (!Run({"bash", Script(), "start", server, std::to_string(port)}, dir.str())) return 1;
  test::WriteFile(dir.path() / "schema.sql", SchemaSql(tables));
  int rc = 0;
  if (Run({"bash", Script(), "sql", server, (dir.path() / "schema.sql").string()}, dir.str())) {
    std::shared_ptr<catalog::Pool> opened =
        catalog::OpenPool(catalog::Profile{"mysql", "127.0.0.1", std::to_string(port), "bench", "bench-pw", "bench"});
    catalog::Pool& pool = *opened;
    catalog::MysqlCatalog reader(opened, "bench");

    size_t columns = 0;
    uint64_t before = pool.QueriesSent();
    double grouped = BestSeconds(runs, [&] {
      columns = 0;
      for (const auto& t : reader.ListAllTables(true)) columns += t.Columns->size();
    });
    uint64_t groupedQueries = (pool.QueriesSent() - before) / runs;

    before = pool.QueriesSent();
    double perTable = BestSeconds(runs, [&] {
      for (auto& t : reader.ListAllTables(false))
        t.Columns = reader.ListColumns(t.TableName);
    });
    uint64_t perTableQueries = (pool.QueriesSent() - before) / runs;

    std::string dumpCmd = "mariadb-dump --no-defaults --no-data -h127.0.0.1 -P" + std::to_string(port) +
                          " -ubench -pbench-pw bench > /dev/null";
    bool dumped = true;
    double dump = BestSeconds(runs, [&] { dumped = Run({"bash", "-c", dumpCmd}, dir.str()) && dumped; });

    std::printf("schema: %d tables, %zu columns\n", tables, columns);
    std::printf("ListAllTables with columns (one columns query): %8.3f s  %llu statements\n", grouped,
                static_cast<unsigned long long>(groupedQueries));
    std::printf("same, one columns query per table:              %8.3f s  %llu statements\n", perTable,
                static_cast<unsigned long long>(perTableQueries));
    std::printf("mariadb-dump --no-data:                         %8.3f s%s\n", dump, dumped ? "" : "  (FAILED)");
    std::printf("ratio to the dump: %.3f (target <= 0.5)\n", grouped / dump);
  } else {
    rc = 1;
  }
  Run({"bash", Script(), "stop", server}, dir.str());
  return rc;
}
