// Template catalogue, destinations, preview and generation (see codegen.h).
#include "codegen/codegen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <optional>

#include "codegen/files.h"
#include "codegen/record_view.h"
#include "core/log.h"
#include "http/answer.h"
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

// Reads and parses one template; a failure stops the request with code -1
// and the message, as a parse error does.
tmpl::Template ParseTemplate(const TplInfo& tpl) {
  std::string text;
  if (auto err = ReadWhole(SourcePath(tpl), text)) http::StopTagged(*err, -1);
  try {
    return tmpl::Template::Parse(tpl.nameSrc, text, tmpl::Mode::Html);
  } catch (const tmpl::TemplateError& e) {
    http::StopTagged(e.what(), -1);
  }
}

// Executes `t` with the table; returns the engine's message on failure.
std::optional<std::string> Render(const tmpl::Template& t, const tmpl::Value& data, std::string& out) {
  try {
    t.Execute(out, data);
    return std::nullopt;
  } catch (const tmpl::TemplateError& e) {
    return std::string(e.what());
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

bool CodeGenService::DestinationOf(const store::SysTables& table, TplInfo& tpl) {
  std::string dist = tpl.pathSrc;
  ReplaceAll(dist, kTemplateRoot, kOutputRoot);
  ReplaceAll(dist, "resources\\template", kOutputRoot);
  ReplacePlaceholders(dist, table);
  std::string name = tpl.nameSrc.substr(0, tpl.nameSrc.size() >= 4 ? tpl.nameSrc.size() - 4 : 0);
  ReplacePlaceholders(name, table);
  tpl.pathDist = std::move(dist);
  tpl.nameDist = std::move(name);
  // Both the directory that will be created and the file must stay below
  // the output root: a name such as "../../x" must not reach elsewhere.
  return Inside(tpl.pathDist, kOutputRoot, true) && Inside(DestinationPath(tpl), kOutputRoot, false);
}

void CodeGenService::replaceTplVar(const store::SysTables& table, TplInfo& tpl) {
  if (!DestinationOf(table, tpl)) http::StopWithError("invalid file path: " + DestinationPath(tpl));
  files::PathCreateIfNotExist(tpl.pathDist);
}

PreviewResult CodeGenService::PreviewCode(const store::SysTables& table) {
  PreviewResult result;
  tmpl::Value data = RecordValue(table);
  for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
    tmpl::Template t = ParseTemplate(tpl);
    replaceTplVar(table, tpl);
    std::string text;
    if (auto err = Render(t, data, text)) {
      VLOG_ERROR(log::Shared(), "preview", SourcePath(tpl), *err);
      result.failures.push_back({SourcePath(tpl), *err});
      continue;
    }
    result.files[ExtensionOf(tpl.nameDist)][tpl.nameDist] = std::move(text);
  }
  return result;
}

std::vector<Failure> CodeGenService::GenCode(const store::SysTables& table) {
  std::vector<Failure> failures;
  tmpl::Value data = RecordValue(table);
  for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
    tmpl::Template t = ParseTemplate(tpl);
    std::string text;
    std::optional<std::string> err = Render(t, data, text);
    replaceTplVar(table, tpl);
    // A half-rendered file is not written: it would replace a good file of
    // an earlier generation with broken code.
    if (!err) err = files::FileCreate(text, DestinationPath(tpl));
    if (err) {
      VLOG_ERROR(log::Shared(), "generate", SourcePath(tpl), *err);
      failures.push_back({SourcePath(tpl), *err});
    }
  }
  return failures;
}

}  // namespace vintrel::codegen
