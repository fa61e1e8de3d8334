// Code generation benchmark: renders every template of the shipped template
// tree (resources/template) for one stored table of 200 columns, handed to
// the engine through the store-record adapter, and prints trees per second
// and bytes per second:
//   render        templates parsed once, the whole tree rendered repeatedly
//   parse_render  each round reads, parses and renders every template (what
//                 one preview or generation request does)
//   preview       CodeGenService::PreviewCode itself (catalogue walk,
//                 destinations, parse, render) in a scratch working directory
// When the go command is installed, the same templates and the same data
// (bench/codegen/gobench mirrors the generator) go through Go's
// html/template in the same run; the outputs are compared byte for byte and
// the ratio of the rates is printed. No thresholds.
//
// Usage: bench_codegen [seconds per measurement, default 3]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "render/record_view.h"
#include "store/records.h"
#include "tmpl/tmpl.h"

namespace {

namespace fs = std::filesystem;
using vintrel::store::SysColumns;
using vintrel::store::SysTables;
using vintrel::Time;
using vintrel::tmpl::Mode;
using vintrel::tmpl::Template;

// Formats a single int into a 64-byte buffer, so longer results are cut off; for example,
// Fmt("col_%03d", 7) gives "col_007".
std::string Fmt(const char* f, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Mirrored exactly by gobench/main.go.
SysColumns MakeColumn(int j) {
  // Each attribute cycles with its own period (6, 6, 7 and 5 entries). Column 13, for instance,
  // gets goTypes[1] "string", queryTypes[6] "LIKE" and htmlTypes[3] "textarea", so the 200 columns
  // mix the combinations.
  static const char* goTypes[] = {"int64", "string", "int", "time.Time", "string", "int64"};
  static const char* javaTypes[] = {"Long", "String", "Integer", "Date", "String", "Long"};
  static const char* queryTypes[] = {"EQ", "NE", "GT", "GTE", "LT", "LTE", "LIKE"};
  static const char* htmlTypes[] = {"input", "select", "radio", "textarea", "datetime"};
  SysColumns c;
  c.Id = 1000 + j;
  c.TableId = 1;
  c.Sort = j + 1;
  c.ColumnName = Fmt("col_%03d", j);
  c.ColumnComment = "字段 " + std::to_string(j) + " 说明";
  // Columns whose number is a multiple of 7 or 11 get characters that HTML-mode output has to
  // escape. Column 0 gets both suffixes.
  if (j % 7 == 0) c.ColumnComment += " <a & b>";
  if (j % 11 == 0) c.ColumnComment += " 'q'+\"d\"";
  c.ColumnType = "varchar(64)";
  c.ColumnDefault = j % 5 == 0 ? "0" : "";
  // Only column 0 is a key column, which matches PkGoField "Col000" and PkJsonField "col000" set
  // in MakeTable.
  c.ColumnKey = j == 0 ? "PRI" : "";
  c.GoType = goTypes[j % 6];
  c.GoField = Fmt("Col%03d", j);
  c.JsonField = Fmt("col%03d", j);
  c.JavaType = javaTypes[j % 6];
  // The flags are strings, "1" for set and empty for unset, not booleans.
  c.IsRequired = j % 2 == 0 ? "1" : "";
  c.IsInsert = "1";
  c.IsList = j % 3 != 2 ? "1" : "";
  c.IsQuery = j % 4 == 0 ? "1" : "";
  c.QueryType = queryTypes[j % 7];
  c.HtmlType = htmlTypes[j % 5];
  c.DictType = j % 6 == 1 ? Fmt("dict_%d", j) : "";
  c.Insert = true;
  return c;
}

SysTables MakeTable(int columns) {
  SysTables t;
  t.Id = 1;
  t.DbId = 1;
  t.DbName = "shop";
  t.TbName = "sys_user";
  t.TableComment = "用户 & <x>";
  t.ClassName = "SysUser";
  t.TplCategory = "crud";
  t.PackageName = "com.acme";
  t.ModuleName = "sys";
  t.FuncName = "sysUser";
  t.FuncAuthor = "vintrel";
  t.Sort = 100;
  t.PkGoField = "Col000";
  t.PkJsonField = "col000";
  t.Crud = true;
  t.IsDataScope = t.IsActions = t.IsAuth = 1;
  t.IsLogicalDelete = "1";
  t.LogicalDelete = true;
  t.LogicalDeleteColumn = "col_005";
  // A fixed timestamp keeps the rendered output the same from run to run, so it can be compared
  // byte for byte.
  t.CreateTime = t.UpdateTime = *Time::ParseStoreText("2024-03-09 12:00:00+00:00");
  // Columns is optional; emplace makes it present and empty before the columns are appended.
  t.Columns.emplace();
  for (int j = 0; j < columns; ++j) t.Columns->push_back(MakeColumn(j));
  return t;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The paths are sorted so that a template's index is stable from run to run. That index names the
// NN.cpp.out files, which main pairs with the NN.go.out files of the same number.
std::vector<std::string> TemplateFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().string().ends_with(".tpl")) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

struct Rate {
  double trees_per_s = 0;
  double bytes_per_s = 0;
};

// Runs `round` at least once and repeats it until `seconds` have passed. The byte rate uses the
// fixed `bytes` per round, not the size of `out`. For example, 30 rounds in 3.2 s with 500,000
// bytes give 9.4 trees/s and about 4.7 MB/s. `out` is reserved once and cleared each round, so its
// capacity is reused.
Rate Measure(double seconds, std::size_t bytes, const std::function<void(std::string&)>& round) {
  std::string out;
  out.reserve(bytes);
  auto start = std::chrono::steady_clock::now();
  std::size_t rounds = 0;
  double elapsed = 0;
  do {
    out.clear();
    round(out);
    ++rounds;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds);
  return {rounds / elapsed, rounds * static_cast<double>(bytes) / elapsed};
}

// Splits PATH on ':' and returns the first directory's "go" that is executable, skipping empty
// entries. If none is found it returns an empty string.
std::string FindGo() {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    fs::path p = fs::path(dir) / "go";
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

std::map<std::string, Rate> RunGo(const std::string& go, double seconds, const fs::path& root, const fs::path& work) {
  std::map<std::string, Rate> results;
  fs::path bin = work / "gobench";
  // The cache and GOPATH point into the work directory, modules are off and GOFLAGS is emptied, so
  // the caller's Go settings do not change the build.
  std::string build = "cd '" + std::string(BENCH_CODEGEN_SOURCE_DIR) + "/gobench' && env GOCACHE='" +
                      (work / "gocache").string() + "' GOPATH='" + (work / "gopath").string() +
                      "' GOFLAGS= GO111MODULE=off '" + go + "' build -o '" + bin.string() + "' main.go";
  if (std::system(build.c_str()) != 0) {
    std::printf("go benchmark: build failed\n");
    return results;
  }
  // The Go program writes its outputs into `work` and prints lines of "name trees/s bytes/s".
  // Lines that do not parse as three fields are skipped, and names are read up to 63 characters.
  std::string run = "'" + bin.string() + "' -templates '" + root.string() + "' -out '" + work.string() +
                    "' -seconds " + std::to_string(seconds);
  FILE* p = popen(run.c_str(), "r");
  if (!p) return results;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char name[64];
    double rps, bps;
    if (std::sscanf(line, "%63s %lf %lf", name, &rps, &bps) == 3) results[name] = {rps, bps};
  }
  pclose(p);
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  fs::path root = fs::path(VINTREL_SOURCE_ROOT) / "resources/template";
  fs::path work = fs::path(BENCH_CODEGEN_BUILD_DIR) / "bench_codegen_work";
  // The scratch tree is rebuilt each run with a fresh copy of the templates under
  // resources/template, for the preview measurement that runs with scratch as its working
  // directory.
  fs::remove_all(work / "scratch");
  fs::create_directories(work / "scratch/resources");
  fs::copy(root, work / "scratch/resources/template", fs::copy_options::recursive);

  SysTables table = MakeTable(200);
  vintrel::tmpl::Value data = vintrel::render::RecordValue(table);
  std::vector<std::string> files = TemplateFiles(root);
  std::vector<Template> parsed;
  std::size_t total = 0;
  // Each template is parsed and rendered once up front. This gives the bytes per tree (`total`)
  // that every Measure call uses, and it saves each output for the comparison with Go.
  for (std::size_t i = 0; i < files.size(); ++i) {
    parsed.push_back(Template::Parse(fs::path(files[i]).filename().string(), ReadFile(files[i]), Mode::Html));
    std::string first;
    parsed.back().Execute(first, data);
    total += first.size();
    std::ofstream(work / Fmt("%02d.cpp.out", static_cast<int>(i)), std::ios::binary) << first;
  }
  std::printf("template tree: %zu templates, 200 columns, %zu bytes of output per tree\n\n", files.size(), total);

  std::map<std::string, Rate> ours;
  // All templates append into the one `out` string, so a round produces the whole tree.
  ours["render"] = Measure(seconds, total, [&](std::string& out) {
    for (const Template& t : parsed) t.Execute(out, data);
  });
  ours["parse_render"] = Measure(seconds, total, [&](std::string& out) {
    for (const std::string& f : files)
      Template::Parse(fs::path(f).filename().string(), ReadFile(f), Mode::Html).Execute(out, data);
  });
  fs::path cwd = fs::current_path();
  fs::current_path(work / "scratch");
  // The preview's own output is not kept in `out`. Any failure aborts the program, so no rate is
  // ever reported for failing previews.
  ours["preview"] = Measure(seconds, total, [&](std::string&) {
    auto r = vintrel::codegen::CodeGenService::PreviewCode(table);
    if (!r.failures.empty()) std::abort();
  });
  // Restores the starting directory for the Go build and the output comparison.
  fs::current_path(cwd);

  std::printf("%-14s %12s %12s\n", "measure", "trees/s", "MB/s");
  for (const char* name : {"render", "parse_render", "preview"})
    std::printf("%-14s %12.1f %12.1f\n", name, ours[name].trees_per_s, ours[name].bytes_per_s / 1e6);

  std::string go = FindGo();
  if (go.empty()) {
    std::printf("\ngo is not installed: no comparison with Go's html/template\n");
    return 0;
  }
  auto theirs = RunGo(go, seconds, root, work);
  std::size_t same = 0;
  // A missing .go.out file reads as empty, so it counts as a difference unless our output is empty
  // too.
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string name = Fmt("%02d", static_cast<int>(i));
    if (ReadFile(work / (name + ".cpp.out")) == ReadFile(work / (name + ".go.out"))) ++same;
    else std::printf("output differs from Go's: %s\n", files[i].c_str());
  }
  std::printf("\nGo html/template, same templates and data (%zu of %zu outputs identical):\n", same, files.size());
  std::printf("%-14s %12s %12s %10s\n", "measure", "trees/s", "MB/s", "ratio");
  // The preview has no Go counterpart, so only these two rows are compared. A ratio above 1 means
  // our trees per second exceed Go's.
  for (const char* name : {"render", "parse_render"}) {
    auto it = theirs.find(name);
    if (it == theirs.end()) {
      std::printf("%-14s %12s\n", name, "(no result)");
      continue;
    }
    std::printf("%-14s %12.1f %12.1f %9.2fx\n", name, it->second.trees_per_s, it->second.bytes_per_s / 1e6,
                ours[name].trees_per_s / it->second.trees_per_s);
  }
  return 0;
}
