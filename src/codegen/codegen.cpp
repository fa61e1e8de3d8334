// Template catalogue, destinations, preview and generation (see codegen.h).
#include "codegen/codegen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <optional>

#include "codegen/code_funcs.h"
#include "codegen/error.h"
#include "core/log.h"
#include "meta/mapping.h"
#include "render/files.h"
#include "render/record_view.h"
#include "tmpl/tmpl.h"

namespace vintrel::codegen {

namespace fs = std::filesystem;

namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The three name placeholders, in this fixed order, as plain text.
void ReplacePlaceholders(std::string& s, const store::SysTables& table) {
  ReplaceAll(s, "{{.ModuleName}}", table.ModuleName);
  ReplaceAll(s, "{{.ClassName}}", table.ClassName);
  ReplaceAll(s, "{{.FuncName}}", table.FuncName);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Depth-first walk; the entries of each directory in byte order of their
// names. Directories are recognised without following symbolic links, so a
// link cycle cannot make the walk endless.
void Walk(const std::string& dir, std::vector<TplInfo>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st {};
    bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isDir) {
      Walk(path, out);
    } else if (EndsWith(path, ".tpl")) {
      out.push_back(TplInfo{dir, name, "", ""});
    }
  }
}

// Normalised generic form of a relative path ("a/./b/../c" -> "a/c").
std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().generic_string(); }

// True when `path` normalises to `root` itself (allowRoot) or to something below it.
bool Inside(const std::string& path, std::string_view root, bool allowRoot) {
  std::string n = Normal(path);
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  if (n == root) return allowRoot;
  return n.size() > root.size() + 1 && n.compare(0, root.size(), root) == 0 && n[root.size()] == '/';
}

std::string SourcePath(const TplInfo& tpl) { return tpl.pathSrc + "/" + tpl.nameSrc; }
std::string DestinationPath(const TplInfo& tpl) { return tpl.pathDist + "/" + tpl.nameDist; }

// The whole file, or the error text.
std::optional<std::string> ReadWhole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "open " + path + ": " + std::strerror(errno);
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::optional<std::string> err;
  if (std::ferror(f)) err = "read " + path + ": " + std::strerror(errno);
  std::fclose(f);
  return err;
}

// Reads and parses one template with the code functions, which report to
// `warnings`; a template that cannot be read fails as one that cannot be
// parsed does (CodegenError::Kind::Template).
tmpl::Template ParseTemplate(const TplInfo& tpl, Warnings& warnings) {
  std::string text;
  if (auto err = ReadWhole(SourcePath(tpl), text)) throw CodegenError(CodegenError::Kind::Template, *err);
  try {
    return tmpl::Template::Parse(tpl.nameSrc, text, tmpl::Mode::Html, CodeFunctions(warnings));
  } catch (const tmpl::TemplateError& e) {
    throw CodegenError(CodegenError::Kind::Template, e.what());
  }
}

// Executes `t` with the table; returns the engine's message on failure.
std::optional<std::string> Render(const tmpl::Template& t, const tmpl::Value& data, std::string& out,
                                  const tmpl::Limits& limits = {}) {
  try {
    t.Execute(out, data, limits);
    return std::nullopt;
  } catch (const tmpl::TemplateError& e) {
    return std::string(e.what());
  }
}

// A preview answers every file in one JSON text shown in the browser: one
// runaway template must not make it hundreds of megabytes.
tmpl::Limits PreviewLimits() {
  tmpl::Limits limits;
  limits.max_output = std::size_t{8} << 20;
  return limits;
}

// Warnings about the table's names: those import rewrote to make them
// usable in code, and columns whose names in code coincide.
void NameWarnings(const store::SysTables& table, Warnings& warnings) {
  if (meta::CodeNamesRewritten(table.TbName))
    warnings.Add("table \"" + table.TbName + "\" is named " + table.ClassName + " / " + table.FuncName + " in code");
  if (!table.Columns) return;
  std::map<std::string, std::string> byGoField, byJsonField;
  auto coincide = [&](std::map<std::string, std::string>& seen, const std::string& codeName,
                      const std::string& column) {
    if (codeName.empty()) return;
    auto [it, added] = seen.emplace(codeName, column);
    if (!added)
      warnings.Add("columns \"" + it->second + "\" and \"" + column + "\" are both named " + codeName +
                   " in code: rename one in the table editor");
  };
  for (const auto& c : *table.Columns) {
    if (meta::CodeNamesRewritten(c.ColumnName))
      warnings.Add("column \"" + c.ColumnName + "\" is named " + c.GoField + " / " + c.JsonField + " in code");
    coincide(byGoField, c.GoField, c.ColumnName);
    coincide(byJsonField, c.JsonField, c.ColumnName);
  }
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  // Only the final path element counts: a class name with "/" makes
  // directories, and their dots are no extension.
  auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return std::string(name.substr(dot));
}

std::vector<TplInfo> CodeGenService::ListTpl(const std::string& root) {
  std::vector<TplInfo> out;
  Walk(root, out);
  return out;
}

bool CodeGenService::DestinationOf(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot) {
  // "out/", "./out" and "out" name one root; the check below compares
  // normalised paths.
  std::string root = Normal(std::string(outRoot));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string dist = tpl.pathSrc;
  ReplaceAll(dist, kTemplateRoot, root);
  ReplaceAll(dist, "resources\\template", root);
  ReplacePlaceholders(dist, table);
  std::string name = tpl.nameSrc.substr(0, tpl.nameSrc.size() >= 4 ? tpl.nameSrc.size() - 4 : 0);
  ReplacePlaceholders(name, table);
  tpl.pathDist = std::move(dist);
  tpl.nameDist = std::move(name);
  // Both the directory that will be created and the file must stay below
  // the output root: a name such as "../../x" must not reach elsewhere, nor
  // a symbolic link below the root (the file is written by FileCreateBelow,
  // which follows none).
  return Inside(tpl.pathDist, root, true) && Inside(DestinationPath(tpl), root, false) &&
         render::NoLinkBelow(std::string(root), DestinationPath(tpl));
}

void CodeGenService::replaceTplVar(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot) {
  if (!DestinationOf(table, tpl, outRoot))
    throw CodegenError(CodegenError::Kind::Destination, "invalid file path: " + DestinationPath(tpl));
  render::PathCreateIfNotExist(tpl.pathDist);
}

PreviewResult CodeGenService::PreviewCode(const store::SysTables& table) {
  PreviewResult result;
  Warnings warnings;
  NameWarnings(table, warnings);
  tmpl::Value data = render::RecordValue(table);
  for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
    tmpl::Template t = ParseTemplate(tpl, warnings);
    replaceTplVar(table, tpl);
    std::string text;
    if (auto err = Render(t, data, text, PreviewLimits())) {
      VLOG_ERROR(log::Shared(), "preview", SourcePath(tpl), *err);
      result.failures.push_back({SourcePath(tpl), *err});
      continue;
    }
    result.files[ExtensionOf(tpl.nameDist)][tpl.nameDist] = std::move(text);
  }
  result.warnings = warnings.list();
  return result;
}

GenResult CodeGenService::GenCode(const store::SysTables& table, std::string_view outRoot) {
  GenResult result;
  Warnings warnings;
  NameWarnings(table, warnings);
  tmpl::Value data = render::RecordValue(table);
  for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
    tmpl::Template t = ParseTemplate(tpl, warnings);
    std::string text;
    std::optional<std::string> err = Render(t, data, text);
    replaceTplVar(table, tpl, outRoot);
    // A half-rendered file is not written: it would replace a good file of
    // an earlier generation with broken code.
    if (!err) err = render::FileCreateBelow(std::string(outRoot), text, DestinationPath(tpl));
    if (err) {
      VLOG_ERROR(log::Shared(), "generate", SourcePath(tpl), *err);
      result.failures.push_back({SourcePath(tpl), *err});
    }
  }
  result.warnings = warnings.list();
  return result;
}

}  // namespace vintrel::codegen
