// Template catalogue, destinations, preview and generation (see codegen.h).
#include "codegen/codegen.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <set>

#include "codegen/code_funcs.h"
#include "codegen/diff.h"
#include "codegen/error.h"
#include "core/log.h"
#include "core/platform.h"
#include "naming/naming.h"
#include "render/files.h"
#include "render/record_view.h"
#include "store/records.h"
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
  fs::directory_iterator it(platform::PathOfText(dir), ec);
  if (ec) return;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(platform::TextOfPath(it->path().filename()));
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
std::string Normal(const std::string& path) {
  return platform::GenericTextOfPath(platform::PathOfText(path).lexically_normal());
}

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

// Writes `text` as the file `path` below `outRoot` (render::FileCreateBelow);
// returns the file operation's text on failure, as a failed template's.
std::optional<std::string> WriteBelow(std::string_view outRoot, std::string_view text, const std::string& path) {
  try {
    render::FileCreateBelow(std::string(outRoot), text, path);
    return std::nullopt;
  } catch (const render::FileError& e) {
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
  if (naming::CodeNamesRewritten(table.TbName))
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
    if (naming::CodeNamesRewritten(c.ColumnName))
      warnings.Add("column \"" + c.ColumnName + "\" is named " + c.GoField + " / " + c.JsonField + " in code");
    coincide(byGoField, c.GoField, c.ColumnName);
    coincide(byJsonField, c.JsonField, c.ColumnName);
  }
}

// The output root as the destinations are compared with it: "out/",
// "./out" and "out" name one root.
std::string NormalRoot(std::string_view outRoot) {
  std::string root = Normal(std::string(outRoot));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// `path` (below `root`, both normalised) without the root and its "/".
std::string BelowRoot(const std::string& path, const std::string& root) {
  std::string n = Normal(path);
  return n.size() > root.size() && n.compare(0, root.size(), root) == 0 ? n.substr(root.size() + 1) : n;
}

// SHA-256 of `bytes` in lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) (hex += kHex[digest[i] >> 4]) += kHex[digest[i] & 15];
  return hex;
}

// True when a regular file (links not followed) is at `path`.
bool RegularFileAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why generation with Keep::Changed leaves the file at `path` alone instead
// of writing `text`, or nothing when it may be written: it is missing, holds
// `text` already, or holds what generation last wrote under `key`.
std::optional<std::string> ReasonToKeep(const std::string& key, const std::string& path, const std::string& text) {
  if (!RegularFileAt(path)) return std::nullopt;
  std::string disk;
  if (auto err = ReadWhole(path, disk)) return *err;
  if (disk == text) return std::nullopt;
  auto written = store::SysGenFile::FindByPath(key);
  if (!written) return "it differs from the generated text and no generation here wrote it";
  if (written->ContentHash == Sha256Hex(disk)) return std::nullopt;
  return "edited since it was generated";
}

// Renders the catalogue for one table into `tree` by path; the templates
// are parsed, their destinations found by name, nothing is created.
void RenderInto(const store::SysTables& table, const std::vector<TplInfo>& catalogue,
                std::map<std::string, std::pair<std::string, std::string>>& byPath, RenderedTree& tree,
                Warnings& warnings) {
  const std::string root = NormalRoot(kOutputRoot);
  NameWarnings(table, warnings);
  tmpl::Value data = render::RecordValue(table);
  std::set<std::string> madeHere;  // paths this table made already
  for (TplInfo tpl : catalogue) {
    tmpl::Template t = ParseTemplate(tpl, warnings);
    if (!CodeGenService::DestinationByName(table, tpl))
      throw CodegenError(CodegenError::Kind::Destination, "invalid file path: " + DestinationPath(tpl));
    std::string text;
    if (auto err = Render(t, data, text, PreviewLimits())) {
      VLOG_ERROR(log::Shared(), "render", SourcePath(tpl), *err);
      tree.failures.push_back({SourcePath(tpl), *err});
      continue;
    }
    std::string path = BelowRoot(DestinationPath(tpl), root);
    auto& [owner, kept] = byPath[path];
    // Within one table the later template wins silently, as generation
    // overwrites; across tables the user should know which one the tree holds.
    if (!owner.empty() && madeHere.insert(path).second)
      warnings.Add(path + " is generated for both " + owner + " and " + table.TbName + ": it holds the one of " +
                   table.TbName);
    madeHere.insert(path);
    owner = table.TbName;
    kept = std::move(text);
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

bool CodeGenService::DestinationByName(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot) {
  const std::string root = NormalRoot(outRoot);
  std::string dist = tpl.pathSrc;
  ReplaceAll(dist, kTemplateRoot, root);
  ReplaceAll(dist, "resources\\template", root);
  ReplacePlaceholders(dist, table);
  std::string name = tpl.nameSrc.substr(0, tpl.nameSrc.size() >= 4 ? tpl.nameSrc.size() - 4 : 0);
  ReplacePlaceholders(name, table);
  tpl.pathDist = std::move(dist);
  tpl.nameDist = std::move(name);
  // Both the directory that will be created and the file must stay below
  // the output root: a name such as "../../x" must not reach elsewhere.
  return Inside(tpl.pathDist, root, true) && Inside(DestinationPath(tpl), root, false);
}

bool CodeGenService::DestinationOf(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot) {
  // Nor may a symbolic link below the root send it elsewhere (the file is
  // written by FileCreateBelow, which follows none).
  return DestinationByName(table, tpl, outRoot) && render::NoLinkBelow(NormalRoot(outRoot), DestinationPath(tpl));
}

void CodeGenService::PrepareDestination(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot) {
  if (!DestinationOf(table, tpl, outRoot))
    throw CodegenError(CodegenError::Kind::Destination, "invalid file path: " + DestinationPath(tpl));
  try {
    render::PathCreateIfNotExist(tpl.pathDist);
  } catch (const render::FileError&) {
    // Not a failure of its own: generation's write of the file (WriteBelow,
    // which makes the directories on its way) reports it, naming the file;
    // a preview writes nothing there.
  }
}

PreviewResult CodeGenService::PreviewCode(const store::SysTables& table) {
  PreviewResult result;
  Warnings warnings;
  NameWarnings(table, warnings);
  tmpl::Value data = render::RecordValue(table);
  for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
    tmpl::Template t = ParseTemplate(tpl, warnings);
    PrepareDestination(table, tpl);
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

GenResult CodeGenService::GenCode(const store::SysTables& table, std::string_view outRoot, Keep keep) {
  GenResult result;
  Warnings warnings;
  NameWarnings(table, warnings);
  tmpl::Value data = render::RecordValue(table);
  std::vector<std::string> keptFiles;
  std::vector<store::SysGenFile> written;
  try {
    for (TplInfo& tpl : ListTpl(std::string(kTemplateRoot))) {
      tmpl::Template t = ParseTemplate(tpl, warnings);
      std::string text;
      std::optional<std::string> err = Render(t, data, text);
      PrepareDestination(table, tpl, outRoot);
      const std::string path = DestinationPath(tpl);
      const std::string key = Normal(path);
      if (!err && keep == Keep::Changed) {
        if (auto why = ReasonToKeep(key, path, text)) {
          keptFiles.push_back("kept " + key + ": " + *why);
          continue;
        }
      }
      // A half-rendered file is not written: it would replace a good file of
      // an earlier generation with broken code.
      if (!err) err = WriteBelow(outRoot, text, path);
      if (err) {
        VLOG_ERROR(log::Shared(), "generate", SourcePath(tpl), *err);
        result.failures.push_back({SourcePath(tpl), *err});
        continue;
      }
      written.push_back({{}, key, Sha256Hex(text)});
    }
  } catch (...) {
    // The files written before a refusal stay; so must the record of them,
    // or a later generation would take them for files edited by hand.
    try {
      store::SysGenFile::RecordAll(written);
    } catch (const store::StoreError& e) {
      VLOG_ERROR(log::Shared(), "generate", "record of written files", e.what());
    }
    throw;
  }
  for (auto& k : keptFiles) warnings.Add(std::move(k));
  result.warnings = warnings.list();
  store::SysGenFile::RecordAll(written);
  return result;
}

RenderedTree CodeGenService::RenderTree(const std::vector<store::SysTables>& tables) {
  RenderedTree tree;
  Warnings warnings;
  const std::vector<TplInfo> catalogue = ListTpl(std::string(kTemplateRoot));
  // Path -> (table that made it, text); a std::map keeps the paths in order.
  std::map<std::string, std::pair<std::string, std::string>> byPath;
  for (const store::SysTables& table : tables) RenderInto(table, catalogue, byPath, tree, warnings);
  for (auto& [path, made] : byPath) tree.files.push_back({path, std::move(made.second)});
  tree.warnings = warnings.list();
  return tree;
}

DiffResult CodeGenService::DiffCode(const store::SysTables& table, std::string_view outRoot) {
  RenderedTree tree = RenderTree({table});
  DiffResult result{{}, std::move(tree.failures), std::move(tree.warnings)};
  const std::string root = NormalRoot(outRoot);
  for (RenderedFile& file : tree.files) {
    const std::string path = root + "/" + file.path;
    if (!render::NoLinkBelow(root, path))
      throw CodegenError(CodegenError::Kind::Destination, "invalid file path: " + path);
    FileDiff& d = result.files.emplace_back();
    d.path = file.path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) continue;  // New
    std::string disk;
    if (auto err = ReadWhole(path, disk)) {
      result.failures.push_back({path, *err});
      result.files.pop_back();
      continue;
    }
    if (disk == file.text) {
      d.status = FileDiff::Status::Same;
      continue;
    }
    d.status = FileDiff::Status::Changed;
    d.diff = UnifiedDiff(disk, file.text, "a/" + file.path, "b/" + file.path);
    auto written = store::SysGenFile::FindByPath(Normal(path));
    d.edited = !written || written->ContentHash != Sha256Hex(disk);
  }
  return result;
}

std::string CodeGenService::ZipTree(std::vector<RenderedFile> files) {
  std::vector<render::ArchiveEntry> entries;
  entries.reserve(files.size());
  for (RenderedFile& f : files) entries.push_back({std::move(f.path), std::move(f.text)});
  try {
    return render::ZipInMemory(entries);
  } catch (const render::FileError& e) {
    throw CodegenError(CodegenError::Kind::Archive, e.what());
  }
}

}  // namespace vintrel::codegen
