// Shared pieces of the document tests: imported tables put straight into a
// store, the sample profile of the examples, and the independent readers
// (python-docx, LibreOffice, pdftotext) that judge a produced document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/store.h"

namespace vintrel::docs::fixture {

struct ColumnSpec {
  std::string name, type, key, required, defaultValue, comment, remark;
};

struct TableSpec {
  std::string name, comment;
  std::vector<ColumnSpec> columns;
};

// Stores a profile for database `dbName`; returns its id.
int64_t AddProfile(store::Store& db, const std::string& dbName, const std::string& remark = "");
// Stores an imported table of profile `dbId` with its columns in order.
void AddTable(store::Store& db, int64_t dbId, const TableSpec& table);

// Stores `keys` as the indexes and foreign keys of table `table` of profile
// `dbId` (replacing what it had).
void AddKeys(store::Store& db, int64_t dbId, const std::string& table, store::SysTableKeys keys);

// Two tables as the import leaves them: "orders" (a MySQL table with a
// primary key, a comment holding "&", a column comment with "<" and "+",
// column remarks) and "用户表" (a Doris table with a key column, a name that
// needs percent-encoding in a link).
std::vector<TableSpec> SampleTables();
// `count` tables "t0000".. of `columns` columns each, as the benchmark uses.
std::vector<TableSpec> ManyTables(int count, int columns);

// Exit status and standard output of a program run to its end (at most
// `timeoutSeconds`); throws when it does not end in time.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd = ".",
              int timeoutSeconds = 120);

// What python-docx and the XML parser read from a Word document (see
// docx_probe.py). Fails the current test when the reader fails.
Json ProbeDocx(const std::filesystem::path& docx);

// The PDF LibreOffice makes from the document (headless, with a private user
// profile below `scratch`), written into `scratch`; an empty path when the
// conversion failed (the current test then fails).
std::filesystem::path DocxToPdf(const std::filesystem::path& docx, const std::filesystem::path& scratch);
// The text of a PDF, read by pdftotext; empty when there is no such file.
std::string PdfText(const std::filesystem::path& pdf);
// DocxToPdf, then PdfText (the test then fails on the missing text).
std::string DocxPdfText(const std::filesystem::path& docx, const std::filesystem::path& scratch);
// The words of a PDF with their places (see pdf_words.py): per page a list
// of [text, xMin, yMin, xMax, yMax] in points.
Json PdfWords(const std::filesystem::path& pdf);
// The link annotations of a PDF that lead to a place in the same document.
size_t PdfInternalLinks(const std::filesystem::path& pdf);
// The pictures of a PDF as pdfimages lists them: per picture its page
// (from 1) and its size in pixels.
struct PdfImage {
  int page, width, height;
};
std::vector<PdfImage> PdfImages(const std::filesystem::path& pdf);

// Names of the entries of a directory, sorted; empty when it does not exist.
std::vector<std::string> ListDir(const std::filesystem::path& dir);

// The document `nameFor(day)` in `dir` for the day `before` (read before the
// export) or, when a test ran across midnight, today; the path for
// `before` when neither exists.
std::filesystem::path DatedDocument(const std::filesystem::path& dir,
                                    std::string (*nameFor)(std::string_view dbName, std::string_view day),
                                    std::string_view dbName, const std::string& before);

}  // namespace vintrel::docs::fixture
