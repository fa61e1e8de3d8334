// Document export benchmark: the HTML, Markdown and Word exports of one
// profile with many imported tables, each in a process of its own so that
// its peak memory is its own, and beside them pandoc converting our Markdown
// document to .docx, a peer that writes Word files.
//
//   bench_docs [tables=1000] [columns=20]
//
// The row "record" is what every format pays before rendering (the record
// read from the store and its template views; its size column is the
// store's). BENCH_DOCS_KEEP=1 keeps the store for profiling one export by
// hand; BENCH_DOCS_NO_PANDOC=1 leaves pandoc out.
// Prints, per format, the export's own time, the process's wall time, its
// peak resident memory and the file size, for each format without diagrams
// ("html-", "md-", "docx-") and with them as the endpoint exports it (a
// diagram for every table with a foreign key; the schema is too large for a
// whole-schema diagram). Targets: every export without diagrams under 1 s,
// with them under 3 s; the Word export's peak memory under 100 MB with
// diagrams and under 90 MB without, and without them at least 15 times
// faster than pandoc.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docs/docs.h"
#include "docs/error.h"
#include "docs/render.h"
#include "store/store.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vintrel;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The keys of table `t` of `tables`: a primary key, two or three indexes
// (one over two columns, one on a prefix) and one or two foreign keys to
// other tables, as the import benchmark's schema has them.
store::SysTableKeys KeysOf(int t, int tables) {
  auto index = [](std::string name, bool unique, std::vector<std::pair<std::string, int64_t>> parts) {
    store::SysIndexes i;
    i.IndexName = std::move(name);
    i.Unique = unique;
    i.IndexType = "BTREE";
    i.Columns.emplace();
    for (auto& [column, subPart] : parts) {
      i.Columns->emplace_back().ColumnName = column;
      i.Columns->back().SubPart = subPart;
    }
    return i;
  };
  auto foreignKey = [&](std::string name, std::string column, int target) {
    char ref[32];
    std::snprintf(ref, sizeof ref, "biz_table_%04d", (target + tables) % tables);
    store::SysForeignKeys f;
    f.FkName = std::move(name);
    f.RefSchema = "bench";
    f.RefTableName = ref;
    f.UpdateRule = "RESTRICT";
    f.DeleteRule = "CASCADE";
    f.Columns.emplace(1);
    (*f.Columns)[0].ColumnName = std::move(column);
    (*f.Columns)[0].RefColumnName = "id";
    return f;
  };
  store::SysTableKeys keys;
  keys.Indexes = {index("PRIMARY", true, {{"id", 0}}), index("idx_column_8", false, {{"column_name_8", 0}}),
                  index("idx_column_1_2", false, {{"column_name_1", 0}, {"column_name_2", 0}})};
  if (t % 2 == 0) keys.Indexes.push_back(index("idx_column_6", false, {{"column_name_6", 20}}));
  keys.ForeignKeys = {foreignKey("fk_" + std::to_string(t) + "_next", "column_name_8", t + 1)};
  if (t % 2 == 1) keys.ForeignKeys.push_back(foreignKey("fk_" + std::to_string(t) + "_back", "column_name_16", t - 7));
  return keys;
}

// A profile "bench" with `tables` tables of `columns` columns each, with
// names, types, keys, indexes, foreign keys and Chinese comments of
// everyday length.
int64_t FillStore(store::Store& db, int tables, int columns) {
  store::SysDb profile;
  profile.DbName = "bench";
  profile.Title = "bench";
  profile.Remark = "基准测试库";
  profile.Insert(db);
  char name[32];
  for (int t = 0; t < tables; ++t) {
    std::snprintf(name, sizeof name, "biz_table_%04d", t);
    store::SysTables table;
    table.DbId = profile.Id;
    table.TbName = name;
    table.TableComment = std::string("业务表 ") + name + " 的说明";
    table.Columns.emplace();
    for (int c = 0; c < columns; ++c) {
      store::SysColumns col;
      col.ColumnName = c == 0 ? "id" : "column_name_" + std::to_string(c);
      col.ColumnType = c == 0 ? "bigint(20) unsigned" : (c % 3 ? "varchar(255)" : "int(11)");
      col.ColumnKey = c == 0 ? "PRI" : "";
      col.IsRequired = c < 4 ? "1" : "";
      col.ColumnDefault = c % 3 == 0 && c ? "0" : "";
      col.ColumnComment = "字段 " + std::to_string(c) + " 的中文说明 & 备注";
      col.GoField = "ColumnName" + std::to_string(c);
      col.JsonField = "columnName" + std::to_string(c);
      col.GoType = "string";
      col.JavaType = "String";
      col.HtmlType = "input";
      col.QueryType = "EQ";
      table.Columns->push_back(std::move(col));
    }
    store::SysTableKeys keys = KeysOf(t, tables);
    table.Create(keys, db);
  }
  return profile.Id;
}

// Child: one export, writing its own time and the file into `resultFile`
// (standard output carries the archive operations' progress lines). The
// formats "html", "md" and "docx" are exported as the endpoint does, with
// their diagrams; "html-", "md-" and "docx-" without diagrams.
int ExportOnce(const std::string& format, const std::string& dir, const std::string& resultFile) {
  store::Setup(dir + "/.vintrel");
  store::SysDb profile;
  profile.Id = 1;
  profile.LoadById();
  std::string out = dir + "/app_gen";
  auto start = Clock::now();
  std::string fileName;
  try {
    if (format == "html") fileName = docs::DocGenService::GenHtmlDoc(profile, out);
    if (format == "md") fileName = docs::DocGenService::GenMD(profile, out);
    if (format == "docx") fileName = docs::DocGenService::GenFileDocx(profile, out);
    docs::ExportOptions plain{.diagrams = false};
    if (format == "html-") {
      fileName = "plain.html";
      docs::ExportHtml(docs::DocGenService::GetDbInfo(profile), out, fileName, plain);
    }
    if (format == "md-") {
      fileName = "plain.md";
      docs::ExportMarkdown(docs::DocGenService::GetDbInfo(profile), out, fileName, plain);
    }
    if (format == "docx-") {
      fileName = "plain.docx";
      docs::ExportDocx(docs::DocGenService::GetDbInfo(profile), out, fileName,
                       {docs::EmbeddedDocFile(docs::kWordPackagePath), docs::EmbeddedDocFile(docs::kWordBodyTemplatePath)},
                       plain);
    }
    if (format == "record") {
      // What every format pays before rendering: the record from the store
      // and its template views (an empty template renders nothing).
      docs::DBTablesDTO doc = docs::DocGenService::GetDbInfo(profile);
      std::string none;
      docs::RenderDoc(docs::ParseDocTemplate("empty", ""), doc, none);
      fileName = ".vintrel";
      out = dir;
    }
  } catch (const docs::DocError& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  double secs = Seconds(Clock::now() - start);
  std::FILE* f = std::fopen(resultFile.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f, "%.6f %s\n", secs, (out + "/" + fileName).c_str());
  std::fclose(f);
  return 0;
}

struct ChildResult {
  int status = -1;
  double wall = 0;
  long maxRssKb = 0;
  double cpu = 0;  // user + system seconds
  std::string out;
};

// Runs `argv` with standard output discarded; wall time and peak memory
// from wait4; `resultFile`'s content afterwards.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& resultFile) {
  std::fflush(stdout);  // or the child would print our buffered lines again
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* f = std::freopen("/dev/null", "w", stdout);
    (void)f;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ChildResult r;
  r.wall = Seconds(Clock::now() - start);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxRssKb = usage.ru_maxrss;
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (std::FILE* f = std::fopen(resultFile.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    std::fclose(f);
  }
  return r;
}

std::string LoadAverage() {
  std::string text = "unknown\n";
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char buf[128];
    if (std::fgets(buf, sizeof buf, f)) text = buf;
    std::fclose(f);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--export") return ExportOnce(argv[2], argv[3], argv[4]);
  int tables = argc > 1 ? std::atoi(argv[1]) : 1000;
  int columns = argc > 2 ? std::atoi(argv[2]) : 20;

  fs::path dir = fs::temp_directory_path() / ("bench-docs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    auto db = store::Store::Open((dir / ".vintrel").string());
    db->Migrate();
    auto start = Clock::now();
    FillStore(*db, tables, columns);
    db->Checkpoint();
    std::printf("store: %d tables x %d columns stored in %.2f s\n\n", tables, columns, Seconds(Clock::now() - start));
  }
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::printf("%-8s %10s %10s %10s %10s %12s\n", "format", "export s", "process s", "cpu s", "peak MB", "file MB");
  double docxSeconds = 0, docxWall = 0, docxCpu = 0;
  long plainDocxRss = 0, docxRss = 0;
  std::string markdown;
  bool plainUnderSecond = true, plainCpuUnderSecond = true, underThree = true, cpuUnderThree = true;
  for (const char* format : {"record", "html-", "md-", "docx-", "html", "md", "docx"}) {
    std::string result = (dir / "result.txt").string();
    ChildResult r = RunChild({self, "--export", format, dir.string(), result}, result);
    if (r.status != 0) {
      std::printf("%-8s failed (status %d)\n", format, r.status);
      return 1;
    }
    double secs = std::atof(r.out.c_str());
    std::string file = r.out.substr(r.out.find(' ') + 1);
    while (!file.empty() && file.back() == '\n') file.pop_back();
    double mb = static_cast<double>(fs::file_size(file)) / 1e6;
    std::printf("%-8s %10.3f %10.3f %10.3f %10.1f %12.2f\n", format, secs, r.wall, r.cpu, r.maxRssKb / 1024.0, mb);
    std::string name = format;
    if (name == "record") continue;
    if (name.ends_with("-")) {
      plainUnderSecond = plainUnderSecond && secs < 1.0;
      plainCpuUnderSecond = plainCpuUnderSecond && r.cpu < 1.0;
    } else {
      underThree = underThree && secs < 3.0;
      cpuUnderThree = cpuUnderThree && r.cpu < 3.0;
    }
    if (name == "docx-") {
      docxSeconds = secs;
      docxWall = r.wall;
      docxCpu = r.cpu;
      plainDocxRss = r.maxRssKb;
    }
    if (name == "docx") docxRss = r.maxRssKb;
    if (name == "md-") markdown = file;
  }

  ChildResult pandoc;
  if (!std::getenv("BENCH_DOCS_NO_PANDOC"))
    pandoc = RunChild({"pandoc", "-f", "markdown", "-t", "docx", "-o", (dir / "pandoc.docx").string(), markdown},
                      (dir / "pandoc.out").string());
  if (std::getenv("BENCH_DOCS_NO_PANDOC")) {
    std::printf("pandoc   not run (BENCH_DOCS_NO_PANDOC)\n");
  } else if (pandoc.status != 0) {
    std::printf("pandoc   failed (status %d); is Debian's pandoc installed?\n", pandoc.status);
  } else {
    std::printf("%-8s %10s %10.3f %10.3f %10.1f %12.2f   (our Markdown document to .docx)\n", "pandoc", "-",
                pandoc.wall, pandoc.cpu, pandoc.maxRssKb / 1024.0, static_cast<double>(fs::file_size(dir / "pandoc.docx")) / 1e6);
    std::printf("\nWord export (without diagrams) vs pandoc: %.1fx faster (%.1fx counting our whole process, %.1fx in CPU time)\n",
                pandoc.wall / docxSeconds, pandoc.wall / docxWall, pandoc.cpu / docxCpu);
  }
  // On a busy machine wall times stretch with the load; CPU times do not.
  std::printf("load average at the end: %s", LoadAverage().c_str());
  std::printf("targets: without diagrams every export < 1 s: %s by wall time, %s by CPU time; with diagrams "
              "< 3 s: %s by wall time, %s by CPU time;\n         Word >= 15x pandoc: %s; Word peak < 90 MB "
              "without diagrams: %s, < 100 MB with: %s\n",
              plainUnderSecond ? "met" : "MISSED", plainCpuUnderSecond ? "met" : "MISSED", underThree ? "met" : "MISSED",
              cpuUnderThree ? "met" : "MISSED", pandoc.status == 0 && pandoc.wall / docxSeconds >= 15 ? "met" : "MISSED",
              plainDocxRss / 1024.0 < 90 ? "met" : "MISSED", docxRss / 1024.0 < 100 ? "met" : "MISSED");
  if (std::getenv("BENCH_DOCS_KEEP")) {
    std::printf("kept %s (profile one export: bench_docs --export html|md|docx|html-|md-|docx- <dir> <result file>)\n", dir.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
