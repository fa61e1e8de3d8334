// Code generation from the template tree on disk.
//
// Every file below "resources/template" whose name ends in ".tpl" is one
// template. The tree is mirrored below "app_gen/codes": the placeholders
// {{.ModuleName}}, {{.ClassName}} and {{.FuncName}} in directory and file
// names are replaced by the table's names and ".tpl" is dropped. Each
// template is rendered (HTML mode) with one stored table and its columns as
// data. Preview hands the rendered texts back; generation writes the files;
// the comparison sets them beside the files on disk; the archive packs them
// without touching the output tree. Generation records what it wrote to each
// file (store::SysGenFile), so that a later one can keep files edited by
// hand. The tree is read afresh on every call; nothing is cached.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/error.h"
#include "store/records.h"

namespace vintrel::codegen {

inline constexpr std::string_view kTemplateRoot = "resources/template";
inline constexpr std::string_view kOutputRoot = "app_gen/codes";

// One template of the catalogue.
struct TplInfo {
  std::string pathSrc;   // directory holding the template, as the walk reports it
  std::string nameSrc;   // file name, ".tpl" included
  std::string pathDist;  // destination directory; empty until computed
  std::string nameDist;  // destination file name; empty until computed
};

// A template that could not be rendered or written.
struct Failure {
  std::string tpl;    // the template's path (pathSrc/nameSrc)
  std::string error;  // the engine's or the file system's message
};

// Extension of the destination name (".java", "" when none) -> destination
// name -> rendered text; both levels in ascending byte order.
using PreviewMap = std::map<std::string, std::map<std::string, std::string>>;

struct PreviewResult {
  PreviewMap files;
  std::vector<Failure> failures;  // templates whose execution failed (not in `files`)
  std::vector<std::string> warnings;  // limits of the code (see GenResult)
};

struct GenResult {
  std::vector<Failure> failures;  // templates not written
  // What the user should know about code that was written: names rewritten
  // to make them usable, and what the templates left out or handled
  // specially (they say so with the template function warn), then the files
  // kept as they were (Keep::Changed). Each once, in the order first raised.
  std::vector<std::string> warnings;
};

// What generation does with an existing file whose text differs from the
// newly rendered one.
enum class Keep {
  Nothing,  // overwrite it
  Changed,  // leave it alone unless it still holds what generation last wrote there
};

// One generated file, rendered in memory.
struct RenderedFile {
  std::string path;  // below the output root, "/" separated
  std::string text;
};

// Every file the templates make for one or more tables, in ascending byte
// order of their paths; a path made twice holds the later text.
struct RenderedTree {
  std::vector<RenderedFile> files;
  std::vector<Failure> failures;      // templates whose execution failed
  std::vector<std::string> warnings;  // as in GenResult, and paths made for two tables
};

// A generated file beside the one on disk.
struct FileDiff {
  enum class Status { New, Same, Changed };
  std::string path;  // below the output root, "/" separated
  Status status = Status::New;
  std::string diff;     // Changed: the unified diff from the file on disk to the generated text
  bool edited = false;  // Changed: the file on disk is not what generation last wrote there
};

struct DiffResult {
  std::vector<FileDiff> files;  // in the order of RenderedTree
  std::vector<Failure> failures;
  std::vector<std::string> warnings;
};

namespace CodeGenService {
// The templates below `root`, depth first, entries of each directory in
// ascending byte order of their names. Only non-directories whose path
// ends in ".tpl" count; symbolic links to directories are not followed.
// A missing root or unreadable directory gives what could be found.
std::vector<TplInfo> ListTpl(const std::string& root);

// The destination of `tpl` for `table` (pathDist and nameDist); creates
// nothing: the template root in pathSrc replaced by `outRoot`
// ("app_gen/codes" unless a caller names another directory). Returns false
// when the destination, once normalised, would not lie inside `outRoot`, or
// a symbolic link below it is on the way.
bool DestinationOf(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot = kOutputRoot);

// As DestinationOf, by the names alone: the file system is not consulted.
bool DestinationByName(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot = kOutputRoot);

// Fills pathDist and nameDist and creates the destination directory. A
// destination outside `outRoot` throws CodegenError (Destination, "invalid
// file path: " and the destination) before anything is created.
void PrepareDestination(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot = kOutputRoot);

// Renders every template of the catalogue into memory; writes no file but
// creates the destination directories. A template that cannot be read or
// parsed throws CodegenError (Template, the engine's message); one whose
// execution fails is listed in `failures`. Templates are parsed with
// the functions of code_funcs.h.
PreviewResult PreviewCode(const store::SysTables& table);

// Renders every template and writes each successfully rendered text to its
// destination (created or truncated). Read and parse failures and refused
// destinations throw as in PreviewCode / PrepareDestination; files
// written for earlier templates stay. Execution failures (nothing is
// written for that template) and write failures are logged and returned,
// and generation goes on with the next template. The tree is mirrored
// below `outRoot`. With Keep::Changed an existing file that differs from
// the new text is left alone, and named in the warnings, unless it holds
// exactly what generation last wrote there (then only the templates or the
// table changed). What was written is recorded in the store; a store
// failure throws StoreError after the files were written.
GenResult GenCode(const store::SysTables& table, std::string_view outRoot = kOutputRoot, Keep keep = Keep::Nothing);

// Renders every template of the catalogue for each of `tables` (in list
// order) into memory, under the preview's output limit; creates and writes
// nothing. Read, parse and destination failures throw as in PreviewCode.
RenderedTree RenderTree(const std::vector<store::SysTables>& tables);

// Renders as RenderTree does for one table and compares each file with the
// one below `outRoot`: missing (New), byte for byte equal (Same) or not
// (Changed, with its diff). A symbolic link on the way to a file throws
// CodegenError (Destination); a file that cannot be read is a failure.
DiffResult DiffCode(const store::SysTables& table, std::string_view outRoot = kOutputRoot);

// The files as a ZIP archive built in memory, entries named by their paths
// (see render::ZipInMemory). Throws CodegenError (Archive) when it cannot
// be built.
std::string ZipTree(std::vector<RenderedFile> files);
}  // namespace CodeGenService

// The extension used as preview key: from the last "." of the final path
// element of `name` to its end, or empty when that element has no ".".
std::string ExtensionOf(std::string_view name);

}  // namespace vintrel::codegen
