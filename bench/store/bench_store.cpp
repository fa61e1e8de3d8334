// Store benchmark: a 1,000-table, 20,000-column import stored through
// SysTables::Create (one call per table, as an import does), read back with
// SysTables::GetTree, under each journal and sync setting. Each setting runs
// in a child process of its own so its peak memory is its own. Also times
// opening a fresh pooled connection, the cost the idle set avoids.
//
// Usage: bench_store [dir]   (default: a new directory under /tmp; the store
// file lives on that directory's file system, so point it at the disk the
// program will really use)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "store/store.h"

using namespace vintrel::store;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTables = 1000;
constexpr int kColumnsPerTable = 20;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds (user + system) of this process so far: steadier than wall
// time when the machine is shared.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A table as the import maps it: every attribute filled, as in real use.
SysTables ImportedTable(int n) {
  SysTables t;
  t.DbId = 1;
  t.DbName = "shop";
  t.TbName = "table_" + std::to_string(n);
  t.TableComment = "table number " + std::to_string(n);
  t.ClassName = "Table" + std::to_string(n);
  t.TplCategory = "crud";
  t.PackageName = "com.vintrel.app";
  t.ModuleName = "tab";
  t.FuncName = "table" + std::to_string(n);
  t.FuncAuthor = "vintrel";
  t.PkGoField = "Id";
  t.PkJsonField = "id";
  t.Crud = true;
  t.IsDataScope = t.IsActions = t.IsAuth = 1;
  t.IsLogicalDelete = "1";
  t.LogicalDelete = true;
  t.LogicalDeleteColumn = "del_flag";
  t.CreateTime = t.UpdateTime = Time::Now();
  t.Columns.emplace();
  for (int c = 0; c < kColumnsPerTable; ++c) {
    SysColumns col;
    col.ColumnName = "column_" + std::to_string(c);
    col.ColumnComment = "column comment " + std::to_string(c);
    col.ColumnType = c == 0 ? "bigint(20) unsigned" : "varchar(64)";
    col.ColumnKey = c == 0 ? "PRI" : "";
    col.GoType = c == 0 ? "int64" : "string";
    col.GoField = "Column" + std::to_string(c);
    col.JsonField = "column" + std::to_string(c);
    col.JavaType = c == 0 ? "Long" : "String";
    col.IsRequired = "1";
    col.IsInsert = col.IsList = "1";
    col.QueryType = "EQ";
    col.HtmlType = "input";
    col.Sort = c + 1;
    col.Insert = true;
    t.Columns->push_back(std::move(col));
  }
  return t;
}

void RunOne(const std::string& dir, const char* label, StoreOptions options) {
  std::string file = label;
  for (char& c : file)
    if (c == '/') c = '-';
  const std::string path = dir + "/" + file + ".db";
  std::filesystem::remove(path);
  auto db = Store::Open(path, options);
  db->Migrate();

  long before = PeakKiB();
  double cpu = CpuSeconds();
  auto start = Clock::now();
  for (int i = 0; i < kTables; ++i) {
    SysTables t = ImportedTable(i);
    t.Create(*db);
  }
  double insert = Seconds(start);
  double insertCpu = CpuSeconds() - cpu;
  long afterInsert = PeakKiB();

  cpu = CpuSeconds();
  start = Clock::now();
  auto tree = SysTables::GetTree(*db);
  double read = Seconds(start);
  double readCpu = CpuSeconds() - cpu;
  size_t columns = 0;
  for (const auto& t : tree) columns += t.Columns->size();
  long afterRead = PeakKiB();

  std::printf("%-14s Create x%zu (%d columns): %.3f s wall, %.3f s CPU, peak RSS %ld KiB\n",
              label, tree.size(), kTables * kColumnsPerTable, insert, insertCpu, afterInsert);
  std::printf("%-14s GetTree %zu tables/%zu columns: %.3f s wall, %.3f s CPU, peak RSS %ld KiB "
              "(+%ld KiB)\n",
              label, tree.size(), columns, read, readCpu, afterRead, afterRead - before);

  // A connection opened fresh (what the idle set saves) against one reused.
  constexpr int kOpens = 200;
  start = Clock::now();
  for (int i = 0; i < kOpens; ++i) {
    Connection c(path);
    c.Exec("PRAGMA busy_timeout=5000; PRAGMA synchronous=FULL");
    auto st = c.Prepare("SELECT \"id\" FROM \"sys_tables\" WHERE \"id\"=?");
    st.BindInt(1, 1);
    st.Step();
  }
  double fresh = Seconds(start) / kOpens;
  start = Clock::now();
  for (int i = 0; i < kOpens; ++i) {
    auto lease = db->Acquire();
    auto st = lease->Cached("SELECT \"id\" FROM \"sys_tables\" WHERE \"id\"=?");
    st.BindInt(1, 1);
    st.Step();
  }
  double pooled = Seconds(start) / kOpens;
  std::printf("%-14s one lookup on a fresh connection %.1f us, on a pooled one %.1f us\n", label,
              fresh * 1e6, pooled * 1e6);
  db.reset();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/vintrel-bench-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  struct Setting {
    const char* label;
    JournalMode journal;
    SyncMode sync;
  };
  const Setting settings[] = {
      {"rollback/full", JournalMode::kRollback, SyncMode::kFull},
      {"wal/full", JournalMode::kWal, SyncMode::kFull},
      {"wal/normal", JournalMode::kWal, SyncMode::kNormal},
  };
  std::printf("store benchmark in %s (targets: insert <= 1 s, GetTree <= 0.3 s)\n\n", dir.c_str());
  std::fflush(stdout);
  for (const auto& s : settings) {
    pid_t pid = fork();
    if (pid == 0) {
      StoreOptions options;
      options.journal = s.journal;
      options.sync = s.sync;
      RunOne(dir, s.label, options);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (argc <= 1) std::filesystem::remove_all(dir);
  return 0;
}
