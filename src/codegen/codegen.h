// Code generation from the template tree on disk.
//
// Every file below "resources/template" whose name ends in ".tpl" is one
// template. The tree is mirrored below "app_gen/codes": the placeholders
// {{.ModuleName}}, {{.ClassName}} and {{.FuncName}} in directory and file
// names are replaced by the table's names and ".tpl" is dropped. Each
// template is rendered (HTML mode) with one stored table and its columns as
// data. Preview hands the rendered texts back; generation writes the files.
// The tree is read afresh on every call; nothing is cached.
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
  // specially (they say so with the template function warn). Each once, in
  // the order first raised.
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

// Fills pathDist and nameDist and creates the destination directory. A
// destination outside `outRoot` throws CodegenError (Destination, "invalid
// file path: " and the destination) before anything is created.
void replaceTplVar(const store::SysTables& table, TplInfo& tpl, std::string_view outRoot = kOutputRoot);

// Renders every template of the catalogue into memory; writes no file but
// creates the destination directories. A template that cannot be read or
// parsed throws CodegenError (Template, the engine's message); one whose
// execution fails is listed in `failures`. Templates are parsed with
// the functions of code_funcs.h.
PreviewResult PreviewCode(const store::SysTables& table);

// Renders every template and writes each successfully rendered text to its
// destination (created or truncated). Read and parse failures and refused
// destinations throw as in PreviewCode / replaceTplVar; files
// written for earlier templates stay. Execution failures (nothing is
// written for that template) and write failures are logged and returned,
// and generation goes on with the next template. The tree is mirrored
// below `outRoot`.
GenResult GenCode(const store::SysTables& table, std::string_view outRoot = kOutputRoot);
}  // namespace CodeGenService

// The extension used as preview key: from the last "." of the final path
// element of `name` to its end, or empty when that element has no ".".
std::string ExtensionOf(std::string_view name);

}  // namespace vintrel::codegen
