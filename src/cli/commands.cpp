// The five commands (see commands.h): profiles, import, doc, gen, lint.
#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "cli/lint.h"
#include "cli/session.h"
#include "cli/url.h"
#include "codegen/codegen.h"
#include "core/json.h"
#include "core/platform.h"
#include "docs/docs.h"
#include "meta/sys_column_service.h"
#include "meta/sys_table_service.h"
#include "store/store.h"
#include "catalog/catalog.h"
#include "catalog/conn.h"
#include "catalog/store_profiles.h"

namespace vintrel::cli {

namespace {

namespace fs = std::filesystem;

void PrintJson(const Job& job, const Json& summary) { job.console.Out(DumpJson(summary) + "\n"); }

// Notes for a person at a terminal; scripts get results and errors only.
void Note(const Job& job, const std::string& text) {
  if (job.Chatty()) job.console.Err("vintrel " + job.inv.command + ": " + Printable(text) + "\n");
}

// Never the password.
Json ProfileJson(const store::SysDb& p) {
  return Json{{"id", p.Id},     {"name", p.Title}, {"dbType", p.DbType}, {"user", p.User},
              {"host", p.Host}, {"port", p.Port},  {"dbName", p.DbName}};
}

catalog::Profile UrlOf(const Job& job) {
  try {
    return ParseConnectionUrl(job.inv.url);
  } catch (const BadUrl& e) {
    // The URL itself is not repeated: it may hold a password after all.
    throw UsageError(job.inv.command, std::string("bad --url: ") + e.what());
  }
}

// The profile the command names, with the store open and the connection
// cache reading profiles with the run's password.
store::SysDb ProfileOf(Job& job) {
  std::optional<catalog::Profile> url;
  if (!job.inv.url.empty()) url = UrlOf(job);
  // A URL run may start a store; a profile must already be in one.
  OpenStore(job.inv.storePath, !url);
  catalog::UseStoreProfiles(ReadPassword(job.inv.passwordStdin));
  store::SysDb profile = url ? ProfileForUrl(*url) : FindProfile(job.inv.profile);
  job.where = Describe(profile);
  return profile;
}

size_t StoredTableCount(const store::SysDb& p) { return meta::SysTableService::ListAllSysTableName(p.Id).size(); }

struct ImportCount {
  int64_t tables = 0;    // tables and views the import handled
  int64_t imported = 0;  // stored tables it added
  int64_t merged = 0;    // stored tables it brought up to date
};

Json ImportJson(const ImportCount& n) {
  return Json{{"tables", n.tables}, {"imported", n.imported}, {"merged", n.merged}};
}

// As the import-all endpoint: new tables and views are stored, stored ones
// get the columns they lack.
ImportCount ImportAll(const Job& job, const store::SysDb& p) {
  size_t before = StoredTableCount(p);
  ImportCount n;
  {
    Progress bar(job.console, job.Chatty(), "tables");
    n.tables = meta::SysTableService::InsertAllDbTable(p.Id, [&](size_t done, size_t total) {
      bar.Update(done, total);
    });
  }
  n.imported = static_cast<int64_t>(StoredTableCount(p) - before);
  n.merged = n.tables - n.imported;
  return n;
}

// The named tables, as the import endpoint imports them; with `append`,
// those already stored get their new columns instead, as the append
// endpoint does.
ImportCount ImportNamed(const Job& job, const store::SysDb& p) {
  const auto& names = job.inv.tables;
  ImportCount n;
  n.tables = static_cast<int64_t>(names.size());
  Progress bar(job.console, job.Chatty(), "tables");
  if (!job.inv.append) {
    meta::SysTableService::InsertSysTable(p.Id, names, [&](size_t done, size_t total) { bar.Update(done, total); });
    n.imported = n.tables;
    return n;
  }
  std::vector<std::string> storedNames = meta::SysTableService::ListAllSysTableName(p.Id);
  std::set<std::string> stored(storedNames.begin(), storedNames.end());
  size_t done = 0;
  for (const auto& name : names) {
    if (stored.count(name)) {
      meta::SysColumnService::Append2SysTable(p.Id, name);
      ++n.merged;
    } else {
      meta::SysTableService::InsertSysTable(p.Id, {name});
      ++n.imported;
    }
    bar.Update(++done, names.size());
  }
  return n;
}

// Documents and code are made from the store: a database nothing was
// imported from yet is imported first.
std::optional<ImportCount> ImportWhenNothingStored(const Job& job, const store::SysDb& p) {
  if (StoredTableCount(p) != 0) return std::nullopt;
  ImportCount n = ImportAll(job, p);
  Note(job, "nothing was imported from " + job.where + " yet: imported " + std::to_string(n.tables) +
                " tables and views first");
  return n;
}

void AddImportedFirst(Json& summary, const std::optional<ImportCount>& n) {
  summary["importedFirst"] = n ? ImportJson(*n) : Json(nullptr);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// ---- doc ------------------------------------------------------------------

// Writes the document of `format` and returns its file name. A document that
// could not be produced is named by its format, as several may be asked for;
// the other failures of the export say what they are themselves.
std::string ExportDocument(const Job& job, const std::string& format, const store::SysDb& p,
                           const std::string& outDir) {
  try {
    return docs::DocGenService::GenDoc(format, p, outDir);
  } catch (const docs::DocError& e) {
    if (e.kind() != docs::DocError::Kind::Output) throw;
    throw JobError(job.where + ": " + format + " document: " + e.what());
  }
}

// ---- gen ------------------------------------------------------------------

// The stored tables to generate, with their columns: the lowest-id table of
// each name, as a lookup by name finds it.
std::vector<store::SysTables> TablesToGenerate(const Job& job, const store::SysDb& p) {
  std::vector<store::SysTables> out;
  if (job.inv.all) {
    std::set<std::string> seen;
    for (auto& t : store::SysTables::ListByDbId(p.Id))
      if (seen.insert(t.TbName).second) out.push_back(std::move(t));
    if (out.empty()) throw JobError(job.where + ": no tables imported, nothing to generate");
    return out;
  }
  for (const auto& name : job.inv.tables) {
    store::SysTables t;
    t.TbName = name;
    t.DbId = p.Id;
    try {
      t.LoadByTableName();
    } catch (const store::StoreError& e) {
      if (!e.IsNotFound()) throw;
      throw JobError(job.where + ": table \"" + name + "\" is not imported (vintrel import --tables " + name + ")");
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The files a generation of `table` wrote below `root`, shown below
// `shownRoot` (the directory as the user named it).
std::vector<std::string> WrittenFiles(const store::SysTables& table, const codegen::GenResult& result,
                                      const std::string& root, const std::string& shownRoot) {
  std::vector<std::string> files;
  for (codegen::TplInfo tpl : codegen::CodeGenService::ListTpl(std::string(codegen::kTemplateRoot))) {
    std::string source = tpl.pathSrc + "/" + tpl.nameSrc;
    bool failed = std::any_of(result.failures.begin(), result.failures.end(),
                              [&](const codegen::Failure& f) { return f.tpl == source; });
    if (failed || !codegen::CodeGenService::DestinationOf(table, tpl, root)) continue;
    std::string path = tpl.pathDist + "/" + tpl.nameDist;
    files.push_back(shownRoot + path.substr(root.size()));
  }
  return files;
}

// ---- lint -------------------------------------------------------------------

// Foreign keys and indexes of the connection's schema, for the rule
// fk-without-index; the one place lint asks the catalogue for keys. A kind
// without foreign keys answers none, and the rule finds nothing there.
std::optional<KeyFacts> KeyFactsOf(catalog::Catalog& catalog) { return KeyFactsFrom(catalog.ListKeys()); }

Json FindingJson(const Finding& f) {
  return Json{{"table", f.table},
              {"column", f.column},
              {"rule", f.rule},
              {"level", LevelName(f.level)},
              {"message", f.message}};
}

// ---- profiles ---------------------------------------------------------------

// Columns a terminal shows a character in: two for the wide (East Asian)
// ones, one for the others.
size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
    i += len;
  }
  return width;
}

std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace

int RunProfiles(Job& job) {
  OpenStore(job.inv.storePath, true);
  job.where = "store " + job.inv.storePath;
  std::vector<store::SysDb> all = store::SysDb::ListAll();
  if (job.inv.json) {
    Json list = Json::array();
    for (const auto& p : all) list.push_back(ProfileJson(p));
    PrintJson(job, Json{{"ok", true}, {"profiles", std::move(list)}});
    return 0;
  }
  std::vector<std::vector<std::string>> rows{{"ID", "NAME", "TYPE", "HOST", "DATABASE"}};
  for (const auto& p : all)
    rows.push_back({std::to_string(p.Id), Printable(p.Title), Printable(p.DbType),
                    Printable(p.Host + (p.Port.empty() ? "" : ":" + p.Port)), Printable(p.DbName)});
  job.console.Out(Table(rows));
  return 0;
}

int RunImport(Job& job) {
  store::SysDb p = ProfileOf(job);
  ImportCount n = job.inv.tables.empty() ? ImportAll(job, p) : ImportNamed(job, p);
  if (job.inv.json) {
    Json summary{{"ok", true}, {"profile", ProfileJson(p)}};
    summary.update(ImportJson(n));
    PrintJson(job, summary);
  } else {
    job.console.Out(Printable(job.where) + ": " + std::to_string(n.tables) + " tables and views, " + std::to_string(n.imported) +
                    " imported, " + std::to_string(n.merged) + " brought up to date\n");
  }
  return 0;
}

int RunDoc(Job& job) {
  store::SysDb p = ProfileOf(job);
  std::optional<ImportCount> importedFirst = ImportWhenNothingStored(job, p);
  const std::string outDir = WithoutTrailingSlash(job.inv.outDir.empty() ? docs::kDocOutputDir : job.inv.outDir);
  Json files = Json::array();
  std::string text;
  {
    Progress bar(job.console, job.Chatty() && job.inv.formats.size() > 1, "documents");
    for (size_t i = 0; i < job.inv.formats.size(); ++i) {
      const std::string& format = job.inv.formats[i];
      std::string path = outDir + "/" + ExportDocument(job, format, p, outDir);
      files.push_back(Json{{"format", format}, {"path", path}});
      text += Printable(path) + "\n";
      bar.Update(i + 1, job.inv.formats.size());
    }
  }
  if (job.inv.json) {
    Json summary{{"ok", true}, {"profile", ProfileJson(p)}};
    AddImportedFirst(summary, importedFirst);
    summary["files"] = std::move(files);
    PrintJson(job, summary);
  } else {
    job.console.Out(text);
  }
  return 0;
}

int RunGen(Job& job) {
  store::SysDb p = ProfileOf(job);
  if (codegen::CodeGenService::ListTpl(std::string(codegen::kTemplateRoot)).empty())
    throw JobError("no templates (*.tpl) below " + std::string(codegen::kTemplateRoot) +
                   " in the working directory");
  std::optional<ImportCount> importedFirst = ImportWhenNothingStored(job, p);
  std::vector<store::SysTables> tables = TablesToGenerate(job, p);

  const std::string shownRoot =
      WithoutTrailingSlash(job.inv.outDir.empty() ? std::string(codegen::kOutputRoot) : job.inv.outDir);
  // Absolute, so that "." or "../x" are roots the destination check can hold
  // every file to.
  const std::string root =
      WithoutTrailingSlash(platform::TextOfPath(fs::absolute(platform::PathOfText(shownRoot)).lexically_normal()));

  Json tablesJson = Json::array();
  std::vector<std::string> warnings;
  std::vector<std::string> failures;
  std::string text;
  {
    Progress bar(job.console, job.Chatty(), "tables");
    for (size_t i = 0; i < tables.size(); ++i) {
      const store::SysTables& table = tables[i];
      codegen::GenResult result = codegen::CodeGenService::GenCode(table, root);
      std::vector<std::string> files = WrittenFiles(table, result, root, shownRoot);
      for (const auto& f : files) text += Printable(f) + "\n";
      for (const auto& f : result.failures) failures.push_back("table " + table.TbName + ": " + f.tpl + ": " + f.error);
      for (const auto& w : result.warnings)
        if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) warnings.push_back(w);
      tablesJson.push_back(Json{{"table", table.TbName}, {"files", files}});
      bar.Update(i + 1, tables.size());
    }
  }
  if (!failures.empty()) {
    throw JobError(job.where + ": " + std::to_string(failures.size()) + " template(s) not written; the first: " +
                   failures.front());
  }
  if (job.inv.json) {
    Json summary{{"ok", true}, {"profile", ProfileJson(p)}};
    AddImportedFirst(summary, importedFirst);
    summary["tables"] = std::move(tablesJson);
    summary["warnings"] = warnings;
    PrintJson(job, summary);
    return 0;
  }
  job.console.Out(text);
  if (!job.inv.quiet)
    for (const auto& w : warnings) job.console.Err("vintrel gen: warning: " + Printable(w) + "\n");
  return 0;
}

int RunLint(Job& job) {
  LintRules rules = LintRules::Defaults();
  if (!job.inv.rulesPath.empty()) {
    try {
      rules = LintRules::Load(job.inv.rulesPath);
    } catch (const RulesError& e) {
      throw JobError(std::string("rules ") + e.what());
    }
  }

  // A URL is linted without the store: lint reads the database only.
  std::shared_ptr<catalog::DbConn> conn;  // a cached profile's stays open while it is linted
  if (!job.inv.url.empty()) {
    catalog::Profile url = UrlOf(job);
    job.where = DisplayUrl(url);
    url.password = ReadPassword(job.inv.passwordStdin).value_or("");
    conn = std::make_shared<catalog::DbConn>(catalog::DbConn{std::move(url), nullptr});
  } else {
    OpenStore(job.inv.storePath, true);
    catalog::UseStoreProfiles(ReadPassword(job.inv.passwordStdin));
    store::SysDb p = FindProfile(job.inv.profile);
    job.where = Describe(p);
    conn = catalog::GetConnInstance(p.Id);
  }
  catalog::Catalog& catalog = conn->GetCatalog();  // a URL's: opens the connection of its kind

  LintReport report = Lint(catalog.ListAllTables(true), rules, KeyFactsOf(catalog));
  const std::string counts =
      std::to_string(report.errors) + " error(s), " + std::to_string(report.warnings) + " warning(s)";
  if (job.inv.json) {
    Json findings = Json::array();
    for (const auto& f : report.findings) findings.push_back(FindingJson(f));
    Json notChecked = Json::array();
    for (const auto& [rule, reason] : report.notChecked) notChecked.push_back(Json{{"rule", rule}, {"reason", reason}});
    PrintJson(job, Json{{"ok", report.errors == 0},
                        {"target", job.where},
                        {"errors", report.errors},
                        {"warnings", report.warnings},
                        {"findings", std::move(findings)},
                        {"notChecked", std::move(notChecked)}});
  } else {
    std::string text;
    for (const auto& f : report.findings)
      text += Printable(f.Subject()) + ": " + f.rule + ": " + std::string(LevelName(f.level)) + ": " +
              Printable(f.message) + "\n";
    job.console.Out(text);
    if (!job.inv.quiet)
      for (const auto& [rule, reason] : report.notChecked)
        job.console.Err("vintrel lint: note: " + rule + " not checked: " + Printable(reason) + "\n");
  }
  if (report.errors > 0) {
    job.console.Err("vintrel lint: " + Printable(job.where) + ": " + counts + "\n");
    return 1;
  }
  Note(job, job.where + ": " + counts);
  return 0;
}

}  // namespace vintrel::cli
