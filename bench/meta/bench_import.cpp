// Importing every table of a large schema through the program's HTTP
// endpoint, beside `mariadb-dump --no-data` of the same schema.
//
// Starts a throw-away MariaDB (tests/support/mariadb.sh) with a schema of N
// tables (default 1,000) of 20 columns each, and the real program in a temp
// directory. Then, each the best of a few runs:
//   - mariadb-dump --no-data of the schema to /dev/null;
//   - POST /api/tools/importAllTables into an empty store (the store is
//     emptied with clearSysTable between runs);
//   - after adding one column to every target table, the same import again,
//     which now only appends the new columns (the appended columns are
//     removed from the store between runs).
// For each import it prints the wall time, the statements the server
// received (its "Questions" counter) and the program's peak resident memory
// during the import (VmHWM, reset before each run).
//
// Usage: bench_import [tables] [runs]
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/json.h"
#include "store/store.h"
#include "../common/bench_schema.h"
#include "support.h"

using namespace vintrel;
using Clock = std::chrono::steady_clock;

namespace {

using bench::Run;
using bench::SchemaSql;
using bench::Script;

std::string AddColumnSql(int tables) {
  std::string sql = "USE bench;\n";
  for (int t = 0; t < tables; ++t)
    sql += "ALTER TABLE t" + std::to_string(t) + " ADD COLUMN added_later varchar(32) NOT NULL DEFAULT '' COMMENT '新列';\n";
  return sql;
}

// The server's count of statements received so far (the query asking for it included).
long long Questions(const std::string& server, const std::string& cwd) {
  std::string file = cwd + "/questions.sql";
  test::WriteFile(file, "SHOW GLOBAL STATUS LIKE 'Questions';\n");
  std::string out;
  Run({"bash", Script(), "sql", server, file}, cwd, &out);
  // Batch output: a header line, then "Questions<TAB><count>".
  auto at = out.find("Questions\t");
  return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 10);
}

// Peak resident memory of `pid` in MB since the last reset.
double PeakRssMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

void ResetPeakRss(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct Figures {
  double seconds = 1e9;
  long long statements = 0;
  double peakMb = 0;
  std::string answer;
};

Figures Import(test::App& app, const std::string& dbId, const std::string& server, const std::string& cwd,
               long long questionOverhead) {
  Figures f;
  ResetPeakRss(app.process().pid());
  long long before = Questions(server, cwd);
  auto start = Clock::now();
  auto r = app.Post("/api/tools/importAllTables", "dbId=" + dbId);
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.statements = Questions(server, cwd) - before - questionOverhead;
  f.peakMb = PeakRssMb(app.process().pid());
  f.answer = Json::parse(r.body, nullptr, false).value("msg", r.body);
  return f;
}

void Print(const char* what, const Figures& f, double dump) {
  std::printf("%-34s %8.3f s  %6lld statements  peak RSS %6.1f MB  ratio to dump %.2f  (%s)\n", what, f.seconds,
              f.statements, f.peakMb, f.seconds / dump, f.answer.c_str());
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
  int rc = 0;
  test::WriteFile(dir.path() / "schema.sql", SchemaSql(tables));
  test::WriteFile(dir.path() / "add.sql", AddColumnSql(tables));
  if (Run({"bash", Script(), "sql", server, (dir.path() / "schema.sql").string()}, dir.str())) {
    std::string dumpCmd = "mariadb-dump --no-defaults --no-data -h127.0.0.1 -P" + std::to_string(port) +
                          " -ubench -pbench-pw bench > /dev/null";
    double dump = 1e9;
    for (int i = 0; i < runs; ++i) {
      auto start = Clock::now();
      Run({"bash", "-c", dumpCmd}, dir.str());
      dump = std::min(dump, std::chrono::duration<double>(Clock::now() - start).count());
    }
    long long q0 = Questions(server, dir.str());
    long long overhead = Questions(server, dir.str()) - q0;  // what asking costs by itself

    test::App app;
    std::string body = "dbType=mysql&name=bench&user=bench&pwd=bench-pw&host=127.0.0.1&port=" +
                       std::to_string(port) + "&dbName=bench";
    Json saved = Json::parse(app.Post("/api/tools/saveDB", body).body);
    std::string dbId = std::to_string(saved["data"]["id"].get<int64_t>());

    std::printf("mariadb-dump --no-data:            %8.3f s\n", dump);
    Figures bestFresh, bestAppend;
    for (int i = 0; i < runs; ++i) {
      app.Post("/api/tools/clearSysTable");
      Figures f = Import(app, dbId, server, dir.str(), overhead);
      Print(i == 0 ? "import all (first, opens the pool)" : "import all into an empty store", f, dump);
      if (f.seconds < bestFresh.seconds) bestFresh = f;
    }
    std::printf("adding one column to every table ...\n");
    std::fflush(stdout);
    Run({"bash", Script(), "sql", server, (dir.path() / "add.sql").string()}, dir.str());
    for (int i = 0; i < runs; ++i) {
      if (i > 0) {
        auto store = store::Store::Open((app.dir().path() / ".vintrel").string());
        store->Exec("DELETE FROM sys_columns WHERE column_name='added_later'");
      }
      Figures f = Import(app, dbId, server, dir.str(), overhead);
      Print("import all again (appends columns)", f, dump);
      if (f.seconds < bestAppend.seconds) bestAppend = f;
    }
    std::printf("best: import %.3f s (%.2fx dump), append %.3f s (%.2fx dump); targets <= 1.0x, peak RSS <= 100 MB\n",
                bestFresh.seconds, bestFresh.seconds / dump, bestAppend.seconds, bestAppend.seconds / dump);
  } else {
    rc = 1;
  }
  Run({"bash", Script(), "stop", server}, dir.str());
  return rc;
}
