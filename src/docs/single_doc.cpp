// The HTML page and the Markdown file of a database document, and writing a
// document file as a whole.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/uuid.h"
#include "docs/docs.h"
#include "docs/render.h"
#include "render/files.h"

namespace vintrel::docs {

namespace {

using FileNamer = std::string (*)(std::string_view dbName, std::string_view day);

// The two single-file formats differ only in template and file name.
DocResult GenSingleFile(const store::SysDb& profile, const std::string& outDir, store::Store& db,
                        std::string_view templatePath, FileNamer fileName) {
  RequirePlainFileName(profile.DocumentName());
  tmpl::Template tpl = ParseDocTemplate(templatePath, EmbeddedDocFile(templatePath));
  DBTablesDTO doc = DocGenService::GetDbInfo(profile, db);
  DocResult result{fileName(profile.DocumentName(), GetCurrentDayStr()), std::nullopt};
  std::string text;
  // A document cut off by a failed rendering is not written: the client is
  // told, and an earlier complete document of that name stays as it was.
  if ((result.error = RenderDoc(tpl, doc, text))) return result;
  render::PathCreateIfNotExist(outDir);
  result.error = WriteReplacing(text, outDir, result.fileName);
  return result;
}

}  // namespace

DocResult DocGenService::GenHtmlDoc(const store::SysDb& profile, const std::string& outDir, store::Store& db) {
  return GenSingleFile(profile, outDir, db, kHtmlTemplatePath, &HtmlFileName);
}

DocResult DocGenService::GenMD(const store::SysDb& profile, const std::string& outDir, store::Store& db) {
  return GenSingleFile(profile, outDir, db, kMarkdownTemplatePath, &MarkdownFileName);
}

DocResult DocGenService::GenDoc(std::string_view typeCode, const store::SysDb& profile, const std::string& outDir,
                                store::Store& db) {
  if (typeCode == "md") return GenMD(profile, outDir, db);
  if (typeCode == "docx") return GenFileDocx(profile, outDir, db);
  return GenHtmlDoc(profile, outDir, db);
}

std::optional<std::string> WriteReplacing(std::string_view content, const std::string& dir,
                                          const std::string& name) {
  // Hidden and unique, so concurrent writers of one name never share it, and
  // of fixed length, so a long document name cannot make it too long.
  std::string temp = dir + "/.doc-" + NewUuidV4() + ".part";
  std::string target = dir + "/" + name;
  if (auto err = render::FileCreate(content, temp)) {
    ::unlink(temp.c_str());
    return err;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::string err = "rename " + temp + " " + target + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return err;
  }
  return std::nullopt;
}

}  // namespace vintrel::docs
