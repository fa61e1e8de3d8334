// Template engine benchmark: renders (a) a code-generation template over one
// table record with 200 columns and (b) a database document page over 1,000
// tables of 20 columns, both in HTML mode, and prints renders/s and bytes/s.
// When the go command is installed it also runs the same templates over the
// same data through Go's html/template (bench/tmpl/gobench), checks that both
// outputs are identical, and prints the ratio of the rates. No thresholds.
//
// Usage: bench_tmpl [seconds per measurement, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tmpl/tmpl.h"

namespace {

namespace fs = std::filesystem;
using vintrel::tmpl::Mode;
using vintrel::tmpl::Record;
using vintrel::tmpl::RecordSpan;
using vintrel::tmpl::Template;
using vintrel::tmpl::Value;

// Field lookup the way a caller adapts its records: one sorted table of
// (name, getter) per record type, searched by name.
template <class T>
class FieldTable {
 public:
  using Getter = std::function<Value(const T&)>;
  // Copies the pairs and sorts them by name once, because Get relies on binary search. The keys
  // are views: they stay valid here only because the macros below pass string literals, which live
  // for the whole program.
  FieldTable(std::initializer_list<std::pair<std::string_view, Getter>> fields) : fields_(fields) {
    std::sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Returns nullopt for a name the record does not expose, so the template engine can tell "no
  // such field" apart from an empty value. For example, with sorted keys {"Id", "TableId"}, a
  // lookup of "Sort" lands on "TableId", which does not match, so the result is nullopt.
  std::optional<Value> Get(const T& obj, std::string_view name) const {
    auto it = std::lower_bound(fields_.begin(), fields_.end(), name,
                               [](const auto& e, std::string_view n) { return e.first < n; });
    if (it == fields_.end() || it->first != name) return std::nullopt;
    return it->second(obj);
  }

 private:
  std::vector<std::pair<std::string_view, Getter>> fields_;
};

// #f turns the member name into the field name, so templates use exactly the member's spelling.
// Each lambda takes auto, so one macro serves every record type; it converts to the table's Getter
// for that type.
#define TEXT(f) {#f, [](const auto& o) { return Value::TextRef(o.f); }}
#define INT(f) {#f, [](const auto& o) { return Value::Int(o.f); }}
#define BOOL(f) {#f, [](const auto& o) { return Value::Bool(o.f); }}

struct SysColumns : Record {
  std::int64_t Id = 0, TableId = 0, Sort = 0, Deleted = 0;
  std::string ColumnName, ColumnComment, ColumnType, ColumnDefault, ColumnKey, GoType, GoField, JsonField, JavaType,
      IsIncrement, IsRequired, IsInsert, IsEdit, IsList, IsQuery, QueryType, HtmlType, DictType, Remark, FkTableName,
      FkTableNameClass, FkTableNamePackage, FkCol, FkLabelId, FkLabelName, CreateTime, UpdateTime;
  bool List = false, SuperColumn = false, UsableColumn = false, Increment = false, Insert = false, Edit = false,
       Query = false;

  // The table is a function-local static. It is built and sorted on the first lookup and shared by
  // every later one. A lookup then costs about six comparisons over the 38 entries.
  std::optional<Value> Field(std::string_view name) const override {
    static const FieldTable<SysColumns> kFields = {
        INT(Id), INT(TableId), TEXT(ColumnName), TEXT(ColumnComment), TEXT(ColumnType), TEXT(ColumnDefault),
        TEXT(ColumnKey), TEXT(GoType), TEXT(GoField), TEXT(JsonField), TEXT(JavaType), TEXT(IsIncrement),
        TEXT(IsRequired), TEXT(IsInsert), TEXT(IsEdit), TEXT(IsList), TEXT(IsQuery), TEXT(QueryType),
        TEXT(HtmlType), TEXT(DictType), INT(Sort), BOOL(List), BOOL(SuperColumn), BOOL(UsableColumn),
        BOOL(Increment), BOOL(Insert), BOOL(Edit), BOOL(Query), TEXT(Remark), TEXT(FkTableName),
        TEXT(FkTableNameClass), TEXT(FkTableNamePackage), TEXT(FkCol), TEXT(FkLabelId), TEXT(FkLabelName),
        TEXT(CreateTime), TEXT(UpdateTime), INT(Deleted)};
    return kFields.Get(*this, name);
  }
};

// Params is reached from templates only through the "Params" field of SysTables. It exposes just
// the three tree names.
struct Params : Record {
  std::string TreeCode, TreeParentCode, TreeName;
  std::optional<Value> Field(std::string_view name) const override {
    static const FieldTable<Params> kFields = {TEXT(TreeCode), TEXT(TreeParentCode), TEXT(TreeName)};
    return kFields.Get(*this, name);
  }
};

struct SysTables : Record {
  std::int64_t Id = 0, DbId = 0, Sort = 0, IsDataScope = 0, IsActions = 0, IsAuth = 0, CreateBy = 0, UpdateBy = 0,
               Deleted = 0;
  std::string DbName, TbName, TableComment, ClassName, TplCategory, PackageName, ModuleName, FuncName, FuncAuthor,
      PkColumn, PkGoField, PkJsonField, Options, TreeCode, TreeParentCode, TreeName, Remark, IsLogicalDelete,
      LogicalDeleteColumn, DataScope, CreateSql, CreateTime, UpdateTime;
  bool Tree = false, Crud = false, LogicalDelete = false;
  struct Params ParamsValue;
  std::vector<SysColumns> ColumnsValue;
  // ColumnsList does not own the columns; it points into ColumnsValue's buffer. It stays empty
  // until Seal is called. Moving a SysTables, as MakeTable's return and push_back do, keeps that
  // buffer. Appending to ColumnsValue after Seal can reallocate it, so call Seal again after any
  // such change.
  RecordSpan<SysColumns> ColumnsList{nullptr, 0};

  void Seal() { ColumnsList = RecordSpan<SysColumns>(ColumnsValue.data(), ColumnsValue.size()); }

  // "Params" and "Columns" are the only field names here that differ from the members behind them.
  // They hand out the nested record and the column span rather than text.
  std::optional<Value> Field(std::string_view name) const override {
    static const FieldTable<SysTables> kFields = {
        INT(Id), INT(DbId), TEXT(DbName), TEXT(TbName), TEXT(TableComment), TEXT(ClassName), TEXT(TplCategory),
        TEXT(PackageName), TEXT(ModuleName), TEXT(FuncName), TEXT(FuncAuthor), INT(Sort), TEXT(PkColumn),
        TEXT(PkGoField), TEXT(PkJsonField), TEXT(Options), TEXT(TreeCode), TEXT(TreeParentCode), TEXT(TreeName),
        BOOL(Tree), BOOL(Crud), TEXT(Remark), INT(IsDataScope), INT(IsActions), INT(IsAuth), TEXT(IsLogicalDelete),
        BOOL(LogicalDelete), TEXT(LogicalDeleteColumn), INT(CreateBy), INT(UpdateBy), TEXT(DataScope),
        {"Params", [](const SysTables& o) { return Value::RecordRef(o.ParamsValue); }},
        {"Columns", [](const SysTables& o) { return Value::ListRef(o.ColumnsList); }},
        TEXT(CreateSql), TEXT(CreateTime), TEXT(UpdateTime), INT(Deleted)};
    return kFields.Get(*this, name);
  }
};

struct DBTablesDTO : Record {
  std::string Title, DbName, Author, CreatedTime, UpdatedTime, Remark, Version;
  std::vector<SysTables> Tables;
  // Stays empty until the caller points it at Tables once Tables is complete, as main does.
  RecordSpan<SysTables> ListTableValue{nullptr, 0};
  std::optional<Value> Field(std::string_view name) const override {
    static const FieldTable<DBTablesDTO> kFields = {
        TEXT(Title), TEXT(DbName), TEXT(Author), TEXT(CreatedTime), TEXT(UpdatedTime), TEXT(Remark), TEXT(Version),
        {"ListTable", [](const DBTablesDTO& o) { return Value::ListRef(o.ListTableValue); }}};
    return kFields.Get(*this, name);
  }
};

// Formats one int into a 64-byte buffer; longer output is cut to 63 bytes. For example,
// Fmt("col_%03d", 7) gives "col_007".
std::string Fmt(const char* f, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The generators below are mirrored exactly by gobench/main.go.
SysColumns MakeColumn(int table, int j) {
  SysColumns c;
  c.Id = 1000 + j;
  c.TableId = table;
  c.Sort = j;
  c.ColumnName = Fmt("col_%03d", j);
  c.ColumnComment = "字段 " + std::to_string(j) + " 说明";
  // Every 7th and every 11th column gets characters that HTML mode must escape, so the output
  // comparison covers escaping. Column 0, and column 77, get both.
  if (j % 7 == 0) c.ColumnComment += " <a & b>";
  if (j % 11 == 0) c.ColumnComment += " 'q'+\"d\"";
  // kind cycles through 0, 1 and 2, picking varchar, int and datetime; column 0 is always bigint.
  // For example, j=4 gives kind 1: int(11), Go int, Java Integer.
  int kind = j % 3;
  c.ColumnType = j == 0 ? "bigint(20)" : kind == 0 ? "varchar(255)" : kind == 1 ? "int(11)" : "datetime";
  c.ColumnDefault = j % 5 == 0 ? "0" : "";
  // Column 0's key is "PRI" on even tables and "true" on odd ones, so templates see both values.
  c.ColumnKey = j == 0 ? (table % 2 == 0 ? "PRI" : "true") : "";
  c.GoType = j == 0 ? "int64" : kind == 0 ? "string" : kind == 1 ? "int" : "time.Time";
  c.GoField = Fmt("Col%03d", j);
  c.JsonField = Fmt("col%03d", j);
  c.JavaType = j == 0 ? "Long" : kind == 0 ? "String" : kind == 1 ? "Integer" : "Date";
  c.IsIncrement = j == 0 ? "1" : "0";
  c.IsRequired = j % 2 == 0 ? "1" : "0";
  c.IsInsert = c.IsEdit = c.IsList = "1";
  c.IsQuery = j % 4 == 0 ? "1" : "0";
  c.QueryType = j % 8 == 0 ? "LIKE" : "EQ";
  c.HtmlType = "input";
  c.List = c.UsableColumn = c.Insert = c.Edit = true;
  c.Increment = j == 0;
  c.Query = j % 4 == 0;
  // Fixed timestamps keep the data identical from run to run, so the bytes can be compared with
  // the Go side's.
  c.CreateTime = c.UpdateTime = "2024-03-09 12:00:00";
  return c;
}

SysTables MakeTable(int i, int columns) {
  SysTables t;
  t.Id = i;
  t.DbId = 1;
  t.DbName = "shop";
  // Tables whose number ends in 3 (3, 13, 23, ...) get a non-ASCII name. Every ninth table's
  // comment gets & and <.
  t.TbName = i % 10 == 3 ? Fmt("表_%04d", i) : Fmt("t_%04d", i);
  t.TableComment = "表 " + std::to_string(i) + " 说明";
  if (i % 9 == 0) t.TableComment += " & <x>";
  t.ClassName = "SysUser";
  t.TplCategory = "crud";
  t.PackageName = "system";
  t.ModuleName = "system";
  t.FuncName = "user";
  t.FuncAuthor = "vintrel";
  t.PkColumn = "col_000";
  t.PkGoField = "Col000";
  t.PkJsonField = "col000";
  t.Crud = true;
  t.IsActions = 1;
  t.IsAuth = 1;
  t.IsLogicalDelete = "0";
  t.CreateTime = t.UpdateTime = "2024-03-09 12:00:00";
  for (int j = 0; j < columns; ++j) t.ColumnsValue.push_back(MakeColumn(i, j));
  // Seal runs after the last push_back, since an earlier span could be left pointing at a freed
  // buffer.
  t.Seal();
  return t;
}

struct Result {
  double renders_per_s = 0;
  double bytes_per_s = 0;
  std::size_t bytes = 0;
};

// The first render happens outside the clock. Its text is kept for the output comparison, and its
// size is used to reserve the timed buffer. The byte rate assumes every render is that size. For
// example, 3,000 renders of 50,000 bytes in 3.0 s give 1,000 renders/s and 50 MB/s.
Result Measure(const Template& t, const Value& data, double seconds, std::string& first_output) {
  first_output.clear();
  t.Execute(first_output, data);
  std::string out;
  out.reserve(first_output.size());
  auto start = std::chrono::steady_clock::now();
  std::size_t renders = 0;
  double elapsed = 0;
  // The loop is a do-while, so at least one timed render happens even when seconds is 0 or
  // negative.
  do {
    out.clear();
    t.Execute(out, data);
    ++renders;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds);
  return {renders / elapsed, renders * static_cast<double>(first_output.size()) / elapsed, first_output.size()};
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks PATH's colon-separated entries in order and returns the first regular file named go. Empty
// entries are skipped. An unset PATH gives an empty result.
std::string FindGo() {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    fs::path p = fs::path(dir) / "go";
    // The error_code overload makes an unreadable directory count as "not here" instead of
    // throwing.
    std::error_code ec;
    if (!dir.empty() && fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

// Runs the Go side; returns name -> (renders/s, bytes/s), and writes its
// first outputs next to ours for comparison.
std::map<std::string, std::pair<double, double>> RunGo(const std::string& go, double seconds, const fs::path& work) {
  std::map<std::string, std::pair<double, double>> results;
  fs::path bin = work / "gobench";
  // Builds inside the gobench source directory, with the cache and GOPATH kept under the work
  // directory. GO111MODULE=off lets the lone main.go build without a module file. GOFLAGS is
  // cleared so the caller's environment flags do not change the build. Paths are single-quoted for
  // the shell.
  std::string build = "cd '" + std::string(BENCH_TMPL_SOURCE_DIR) + "/gobench' && env GOCACHE='" +
                      (work / "gocache").string() + "' GOPATH='" + (work / "gopath").string() +
                      "' GOFLAGS= GO111MODULE=off '" + go + "' build -o '" + bin.string() + "' main.go";
  // On a failed build the map is empty, so main prints "(no result)" for every benchmark.
  if (std::system(build.c_str()) != 0) {
    std::cout << "go benchmark: build failed\n";
    return results;
  }
  std::string run = "'" + bin.string() + "' -templates '" + std::string(BENCH_TMPL_SOURCE_DIR) + "/templates' -out '" +
                    work.string() + "' -seconds " + std::to_string(seconds);
  FILE* p = popen(run.c_str(), "r");
  if (!p) return results;
  char line[512];
  // Each line the Go program prints is expected as "name renders/s bytes/s". Lines that do not
  // parse as those three fields are ignored. %127s keeps the name within its buffer.
  while (std::fgets(line, sizeof line, p)) {
    char name[128];
    double rps, bps;
    if (std::sscanf(line, "%127s %lf %lf", name, &rps, &bps) == 3) results[name] = {rps, bps};
  }
  pclose(p);
  return results;
}

}  // namespace

// A non-numeric argument makes atof return 0, which still gives one timed render per benchmark.
int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  fs::path templates = fs::path(BENCH_TMPL_SOURCE_DIR) / "templates";
  fs::path work = fs::path(BENCH_TMPL_BUILD_DIR) / "bench_tmpl_work";
  fs::create_directories(work);

  SysTables table = MakeTable(1, 200);
  DBTablesDTO doc;
  doc.Title = "数据库设计文档";
  doc.DbName = "shop & co";
  doc.Remark = "演示";
  for (int i = 0; i < 1000; ++i) doc.Tables.push_back(MakeTable(i, 20));
  // The span is set only after all 1,000 tables are pushed, because filling the vector may
  // reallocate it.
  doc.ListTableValue = RecordSpan<SysTables>(doc.Tables.data(), doc.Tables.size());

  struct Bench {
    std::string name;
    std::string file;
    Value data;
  };
  // These names key ours, the Go results and the .cpp.out/.go.out files; the file is the template
  // looked up under the templates directory.
  std::vector<Bench> benches = {
      {"codegen_200_columns", "codegen.go.tpl", Value::RecordRef(table)},
      {"document_1000_tables", "database.html", Value::RecordRef(doc)},
  };

  std::map<std::string, Result> ours;
  std::printf("%-24s %14s %16s %12s\n", "benchmark", "renders/s", "MB/s", "output bytes");
  for (const Bench& b : benches) {
    std::string text = ReadFile(templates / b.file);
    auto parse_start = std::chrono::steady_clock::now();
    // Parsing is timed once on its own and is kept out of the render rates.
    Template t = Template::Parse(b.file, text, Mode::Html);
    double parse_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - parse_start).count();
    std::string first;
    Result r = Measure(t, b.data, seconds, first);
    // This first output is written as <name>.cpp.out so it can be compared with the Go program's
    // <name>.go.out.
    std::ofstream(work / (b.name + ".cpp.out"), std::ios::binary) << first;
    ours[b.name] = r;
    std::printf("%-24s %14.1f %16.1f %12zu   (parse %.2f ms)\n", b.name.c_str(), r.renders_per_s, r.bytes_per_s / 1e6,
                r.bytes, parse_ms);
  }

  std::string go = FindGo();
  if (go.empty()) {
    std::printf("\ngo is not installed: no comparison with Go's html/template\n");
    return 0;
  }
  auto theirs = RunGo(go, seconds, work);
  std::printf("\nGo html/template (same templates, same data):\n");
  std::printf("%-24s %14s %16s %10s %10s\n", "benchmark", "renders/s", "MB/s", "ratio", "same output");
  for (const Bench& b : benches) {
    auto it = theirs.find(b.name);
    if (it == theirs.end()) {
      std::printf("%-24s %14s\n", b.name.c_str(), "(no result)");
      continue;
    }
    // The comparison is byte for byte. A missing Go output reads as empty, so it shows NO unless
    // ours is empty too.
    bool same = ReadFile(work / (b.name + ".cpp.out")) == ReadFile(work / (b.name + ".go.out"));
    // A ratio above 1 means ours renders faster. For example, 1,000/s here against 500/s in Go
    // prints 2.00x.
    std::printf("%-24s %14.1f %16.1f %9.2fx %10s\n", b.name.c_str(), it->second.first, it->second.second / 1e6,
                ours[b.name].renders_per_s / it->second.first, same ? "yes" : "NO");
  }
  return 0;
}
