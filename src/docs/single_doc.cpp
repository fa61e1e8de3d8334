// The HTML page and the Markdown file of a database document, and writing a
// document file as a whole.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalog/kinds.h"
#include "core/platform.h"
#include "core/uuid.h"
#include "diagram/diagram.h"
#include "docs/doc_diagrams.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/render.h"
#include "render/files.h"

namespace vintrel::docs {

namespace {

using DiagramWriter = void (*)(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out);

// The two single-file formats differ only in template and pictures: the
// rendering, then its diagram marks replaced with the format's pictures.
void ExportSingleFile(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                      std::string_view templatePath, DiagramWriter writeDiagram, const ExportOptions& options,
                      bool markdown) {
  tmpl::Template tpl = ParseDocTemplate(templatePath, EmbeddedDocFile(templatePath));
  DocDiagrams diagrams(doc, options.diagrams, options.drawBudget);
  std::string rendered;
  // A document cut off by a failed rendering is not written: the client is
  // told, and an earlier complete document of that name stays as it was.
  try {
    RenderDoc(tpl, doc, rendered, &diagrams, markdown);
  } catch (const tmpl::TemplateError& e) {
    throw DocError(DocError::Kind::Output, e.what());
  }
  std::string text;
  text.reserve(rendered.size() + rendered.size() / 2);
  try {
    diagrams.Expand(
        rendered, [&](std::string_view part) { text.append(part); },
        [&](const DiagramRef& ref) { writeDiagram(diagrams, ref, text); });
  } catch (const diagram::DiagramError& e) {
    throw DocError(DocError::Kind::Output, e.what());
  }
  std::string().swap(rendered);
  MakeOutputDir(outDir);
  WriteReplacing(text, outDir, fileName);
}

}  // namespace

void ExportHtml(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                const ExportOptions& options) {
  ExportSingleFile(doc, outDir, fileName, kHtmlTemplatePath, &AppendHtmlDiagram, options, false);
}

void ExportMarkdown(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                    const ExportOptions& options) {
  ExportSingleFile(doc, outDir, fileName, kMarkdownTemplatePath, &AppendMarkdownDiagram, options, true);
}

std::string DocGenService::GenHtmlDoc(const store::SysDb& profile, const std::string& outDir, store::Store& db) {
  const std::string name = catalog::DocumentName(profile.DbType, profile.DbName);
  RequirePlainFileName(name);
  DBTablesDTO doc = GetDbInfo(profile, db);
  std::string fileName = HtmlFileName(name, GetCurrentDayStr());
  ExportHtml(doc, outDir, fileName);
  return fileName;
}

std::string DocGenService::GenMD(const store::SysDb& profile, const std::string& outDir, store::Store& db) {
  const std::string name = catalog::DocumentName(profile.DbType, profile.DbName);
  RequirePlainFileName(name);
  DBTablesDTO doc = GetDbInfo(profile, db);
  std::string fileName = MarkdownFileName(name, GetCurrentDayStr());
  ExportMarkdown(doc, outDir, fileName);
  return fileName;
}

std::string DocGenService::GenDoc(std::string_view typeCode, const store::SysDb& profile, const std::string& outDir,
                                  store::Store& db) {
  if (typeCode == "md") return GenMD(profile, outDir, db);
  if (typeCode == "docx") return GenFileDocx(profile, outDir, db);
  return GenHtmlDoc(profile, outDir, db);
}

void WriteReplacing(std::string_view content, const std::string& dir, const std::string& name) {
  // Hidden and unique, so concurrent writers of one name never share it, and
  // of fixed length, so a long document name cannot make it too long.
  std::string temp = dir + "/.doc-" + NewUuidV4() + ".part";
  std::string target = dir + "/" + name;
  try {
    render::FileCreate(content, temp);
  } catch (const render::FileError& e) {
    ::unlink(temp.c_str());
    throw DocError(DocError::Kind::Output, e.what());
  }
  if (!platform::MoveReplacing(temp, target)) {
    std::string err = "rename " + temp + " " + target + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    throw DocError(DocError::Kind::Output, err);
  }
}

void MakeOutputDir(const std::string& dir) {
  try {
    render::PathCreateIfNotExist(dir);
  } catch (const render::FileError&) {
    // Reported by the write that follows (see render.h).
  }
}

}  // namespace vintrel::docs
