// The Word document: the embedded package unpacked into a working directory
// of the export's own, its body part replaced by the rendered body template
// with its diagrams (word_pictures.cpp), packed again and moved into place
// under the document's name.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "catalog/kinds.h"
#include "core/platform.h"
#include "core/uuid.h"
#include "diagram/diagram.h"
#include "docs/doc_diagrams.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/render.h"
#include "docs/word_layout.h"
#include "render/files.h"

namespace vintrel::docs {

namespace {

// A working directory private to one export, removed with everything in it
// when the export ends, whether it succeeded or failed.
class WorkDir {
 public:
  explicit WorkDir(const std::string& parent) : path_(parent + "/tmp-" + NewUuidV4()) {}
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(platform::PathOfText(path_), ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string RenderBody(const DBTablesDTO& doc, std::string_view bodyTemplate, const DocDiagrams& diagrams) {
  tmpl::Template tpl = ParseDocTemplate(kWordBodyTemplatePath, bodyTemplate, WordLayoutFunctions());
  std::string body;
  try {
    RenderDoc(tpl, doc, body, &diagrams);
  } catch (const tmpl::TemplateError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
  // Values are escaped as element content, but characters XML forbids
  // outright (control characters, broken UTF-8) would still make the
  // document unreadable for every word processor.
  SanitizeXmlText(body);
  return body;
}

// Unpacks a copy of the package `package` into `parts`, below the working
// directory `work`, which it makes.
void UnpackPackage(std::string_view package, const std::string& work, const std::string& parts) {
  std::string packageCopy = work + "/package.tmp";
  try {
    render::PathCreateIfNotExist(work);
    render::FileCreate(package, packageCopy);
    // A package that cannot be opened at all fails the export with its
    // text, as a failed entry does.
    render::Unzip(packageCopy, parts);
  } catch (const render::FileError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
  std::remove(packageCopy.c_str());
}

// Writes the body part: the rendered body with each diagram mark replaced by
// its picture, written out as it goes so that the pictures are never all
// held at once.
void WriteBody(std::string_view body, const DocDiagrams& diagrams, const std::string& parts) {
  std::string path = parts + "/word/document.xml";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw DocError(DocError::Kind::Failed, "open " + path + ": " + std::strerror(errno));
  bool written = true;
  auto write = [&](std::string_view part) {
    written = written && std::fwrite(part.data(), 1, part.size(), file.get()) == part.size();
  };
  WordPictures pictures(parts);
  std::string paragraph;
  try {
    diagrams.Expand(body, write, [&](const DiagramRef& ref) {
      paragraph.clear();
      pictures.Append(diagrams, ref, paragraph);
      write(paragraph);
    });
  } catch (const diagram::DiagramError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
  if (!written || std::fclose(file.release()) != 0)
    throw DocError(DocError::Kind::Failed, "write " + path + ": " + std::strerror(errno));
  pictures.WriteRelationships();
}

}  // namespace

void ExportDocx(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                const WordSources& sources, const ExportOptions& options) {
  // Word shows the diagrams as PNG pictures. A build that draws no PNG (the
  // Windows build: diagram::DrawsPng) leaves them out of the Word document,
  // and the document holds everything else as it does with them.
  DocDiagrams diagrams(doc, options.diagrams && diagram::DrawsPng(), options.drawBudget);
  std::string body = RenderBody(doc, sources.bodyTemplate, diagrams);

  MakeOutputDir(outDir);
  WorkDir work(outDir);
  std::string parts = work.path() + "/package";
  UnpackPackage(sources.package, work.path(), parts);

  WriteBody(body, diagrams, parts);
  std::string().swap(body);  // the packing below reads the file; free the copy first

  std::string packed = work.path() + "/result.docx";
  try {
    render::Zip(parts, packed);
  } catch (const render::FileError& e) {
    throw DocError(DocError::Kind::Output, e.what());
  }
  // The document appears under its name only complete; a concurrent export
  // of the same name replaces it as a whole.
  std::string target = outDir + "/" + fileName;
  if (!platform::MoveReplacing(packed, target))
    throw DocError(DocError::Kind::Output, "rename " + packed + " " + target + ": " + std::strerror(errno));
}

std::string DocGenService::GenFileDocx(const store::SysDb& profile, const std::string& outDir, store::Store& db) {
  const std::string name = catalog::DocumentName(profile.DbType, profile.DbName);
  RequirePlainFileName(name);
  DBTablesDTO doc = GetDbInfo(profile, db);
  std::string fileName = DocxFileName(name, GetCurrentDayStr());
  ExportDocx(doc, outDir, fileName, {EmbeddedDocFile(kWordPackagePath), EmbeddedDocFile(kWordBodyTemplatePath)});
  return fileName;
}

}  // namespace vintrel::docs
