// Endpoints of code generation: preview the rendered templates of one stored
// table, compare them with the files below "app_gen/codes", write them there
// and show the output folder, or answer them as a ZIP archive.
#include "codegen/gen_api.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <ctime>
#include <string>
#include <vector>

#include "catalog/kinds.h"
#include "codegen/codegen.h"
#include "core/desktop.h"
#include "core/json.h"
#include "core/text.h"
#include "http/answer.h"
#include "http/context.h"
#include "store/error.h"
#include "store/schema.h"

namespace vintrel::codegen {

namespace {

constexpr std::string_view kIdRequired = "ID 不能为空！";
constexpr std::string_view kNotFound = "抱歉未找到相关信息";

// The stored table with its columns. An id that matches no stored table
// stops with "抱歉未找到相关信息" rather than rendering an empty record.
store::SysTables LoadTable(int64_t id) {
  http::Require(id != 0, kIdRequired);
  store::SysTables table;
  table.Id = id;
  try {
    table.LoadById();
  } catch (const store::StoreError& e) {
    if (e.IsNotFound()) http::StopTagged(e.what(), http::kFailedTag, kNotFound);
    http::StopWithError(e.what());
  }
  return table;
}

// Runs a generation service call; its refusal becomes the answer: a template
// that cannot be read or parsed is a tagged failed stop (kFailedTag), a
// refused destination is a plain failure (code 1), and so are a failure of
// the store and an archive that cannot be built.
template <class F>
decltype(auto) OrStop(F&& f) {
  try {
    return f();
  } catch (const CodegenError& e) {
    if (e.kind() == CodegenError::Kind::Template) http::StopTagged(e.what(), http::kFailedTag, {}, e.where());
    http::StopWithError(e.what(), e.where());
  } catch (const store::StoreError& e) {
    http::StopWithError(e.what());
  }
}

// "<template>: <error>" for every failure, one per line.
std::string DescribeFailures(const std::vector<Failure>& failures) {
  std::string text;
  for (const auto& f : failures) {
    if (!text.empty()) text += "\n";
    text += f.tpl + ": " + f.error;
  }
  return text;
}

// The warnings go into the answer's data under "warnings", a key no
// extension can be (extensions are empty or begin with "."); without
// warnings the data is exactly as before.
constexpr const char* kWarningsKey = "warnings";

Json PreviewJson(const PreviewResult& result) {
  // std::map iterates in byte order; the ordered JSON keeps that order.
  Json data = Json::object();
  for (const auto& [ext, byName] : result.files) {
    Json inner = Json::object();
    for (const auto& [name, text] : byName) inner[name] = text;
    data[ext] = std::move(inner);
  }
  if (!result.warnings.empty()) data[kWarningsKey] = result.warnings;
  return data;
}

// The data of a generation: the empty text, or {"warnings": [...]}.
Json GenJson(const codegen::GenResult& result) {
  if (result.warnings.empty()) return "";
  return Json{{kWarningsKey, result.warnings}};
}

// Stops with the failures of template execution, as the preview answers them.
void StopOnFailures(const std::vector<Failure>& failures) {
  if (!failures.empty()) http::StopWithError("Template execution failed:\n" + DescribeFailures(failures));
}

constexpr const char* StatusName(FileDiff::Status status) {
  switch (status) {
    case FileDiff::Status::New: return "new";
    case FileDiff::Status::Same: return "same";
    case FileDiff::Status::Changed: return "changed";
  }
  return "";
}

// {"files":[{"path","status"[,"diff","edited"]}...][,"warnings":[...]]}.
Json DiffJson(const DiffResult& result) {
  Json files = Json::array();
  for (const FileDiff& f : result.files) {
    Json file{{"path", f.path}, {"status", StatusName(f.status)}};
    if (f.status == FileDiff::Status::Changed) {
      file["diff"] = f.diff;
      file["edited"] = f.edited;
    }
    files.push_back(std::move(file));
  }
  Json data{{"files", std::move(files)}};
  if (!result.warnings.empty()) data[kWarningsKey] = result.warnings;
  return data;
}

// The `keep` parameter of genCode: absent or empty overwrites every file,
// "changed" keeps those edited by hand.
Keep KeepOf(http::Context& c) {
  std::string keep = c.ValueOr("keep");
  if (keep.empty()) return Keep::Nothing;
  http::Require(keep == "changed", "keep: only \"changed\" is known, not \"" + keep + "\"");
  return Keep::Changed;
}

// The table ids of "1,2,3", each once, in the order given. None at all stops
// with "ID 不能为空！", a piece that is no positive whole number with a
// message naming it. More distinct ids than there are stored tables cannot
// all name one, so such a list stops before any table is read.
std::vector<int64_t> IdsOf(std::string_view text) {
  std::vector<int64_t> ids;
  std::unordered_set<int64_t> seen;
  std::optional<int64_t> stored;  // the number of stored tables, read once needed
  for (const std::string& piece : Split(text, ',')) {
    std::string_view id = TrimBlanks(piece);
    if (id.empty()) continue;
    auto n = store::ParseWholeNumber(id);
    http::Require(n && *n > 0, "ids: not a table id: \"" + std::string(id) + "\"");
    if (!seen.insert(*n).second) continue;
    ids.push_back(*n);
    if (ids.size() > 64 && !stored) stored = http::OrStopWithError([] { return store::SysTables::CountAll(); });
    http::Require(!stored || static_cast<int64_t>(ids.size()) <= *stored,
                  "ids: more tables named than are stored (" + std::to_string(stored.value_or(0)) + ")");
  }
  http::Require(!ids.empty(), kIdRequired);
  return ids;
}

// The profile's name as the archive is named after it: its title, else its
// database (a file-based kind: the file name without its folder), else the
// database named by the table.
std::string ProfileName(const store::SysTables& table) {
  store::SysDb profile;
  profile.Id = table.DbId;
  try {
    profile.LoadById();
  } catch (const store::StoreError&) {
    return table.DbName.empty() ? "vintrel" : table.DbName;
  }
  if (!profile.Title.empty()) return profile.Title;
  return profile.DbName.empty() ? "vintrel" : catalog::DocumentName(profile.DbType, profile.DbName);
}

// Content-Disposition of a download named `name` (UTF-8): a plain
// `filename` any client reads, with every byte that is not printable ASCII
// or would end the quoted text replaced by "_", and `filename*` with the
// whole name percent-encoded (RFC 6266, RFC 8187). Separators and control
// characters never reach either form.
std::string AttachmentHeader(std::string_view name) {
  std::string safe, plain;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\') ch = '_';
    safe += static_cast<char>(ch);
    plain += ch < 0x7f && ch != '"' && ch != '%' ? static_cast<char>(ch) : '_';
  }
  // attr-char of RFC 8187: letters, digits and "!#$&+-.^_`|~" stay as they are.
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + PercentEncode(safe, "!#$&+^`|");
}

// "<profile>_code_<YYYY-MM-DD>.zip", the date of this machine's day.
std::string ArchiveName(const store::SysTables& first) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return ProfileName(first) + "_code_" + day + ".zip";
}

}  // namespace

void GenApi::PreviewCode(http::Context& c) {
  int64_t id = WholeNumberOrZero(c.ValueOr("id"));
  store::SysTables table = LoadTable(id);
  PreviewResult result = OrStop([&] { return CodeGenService::PreviewCode(table); });
  if (!result.failures.empty()) {
    http::StopWithError("Template execution failed:\n" + DescribeFailures(result.failures));
  }
  if (result.files.empty()) {
    http::Fail(c, "template not found!");
    return;
  }
  http::OK(c, PreviewJson(result), "");
}

void GenApi::DiffCode(http::Context& c) {
  int64_t id = WholeNumberOrZero(c.ValueOr("id"));
  store::SysTables table = LoadTable(id);
  DiffResult result = OrStop([&] { return CodeGenService::DiffCode(table); });
  StopOnFailures(result.failures);
  if (result.files.empty()) {
    http::Fail(c, "template not found!");
    return;
  }
  http::OK(c, DiffJson(result), "");
}

void GenApi::GenCodeZip(http::Context& c) {
  std::vector<store::SysTables> tables;
  for (int64_t id : IdsOf(c.ValueOr("ids"))) tables.push_back(LoadTable(id));
  RenderedTree tree = OrStop([&] { return CodeGenService::RenderTree(tables); });
  StopOnFailures(tree.failures);
  if (tree.files.empty()) {
    http::Fail(c, "template not found!");
    return;
  }
  std::string archive = OrStop([&] { return CodeGenService::ZipTree(std::move(tree.files)); });
  c.SetHeader("Content-Disposition", AttachmentHeader(ArchiveName(tables.front())));
  c.Write(200, "application/zip", std::move(archive));
  c.Abort();
}

void GenApi::GenCode(http::Context& c) {
  store::SysTables req;
  store::BindForm(req, c.Form());
  store::SysTables table = LoadTable(req.Id);
  Keep keep = KeepOf(c);
  GenResult result = OrStop([&] { return CodeGenService::GenCode(table, kOutputRoot, keep); });
  OpenForLocalRequest(c.ClientIp(), {"app_gen"});
  if (!result.failures.empty()) {
    // The templates that rendered were written; name the ones that were not.
    http::StopWithError("Code generation failed for " + std::to_string(result.failures.size()) + " template(s):\n" +
                        DescribeFailures(result.failures));
  }
  http::OK(c, GenJson(result), "Code generated successfully！");
}

}  // namespace vintrel::codegen
