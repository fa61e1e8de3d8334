// Shared pieces of the document tests (see doc_fixture.h).
#include "doc_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "docs/docs.h"
#include "support.h"

namespace vintrel::docs::fixture {

namespace fs = std::filesystem;

// Fills a profile with fixed MySQL connection values and inserts it; the id returned is whatever
// p.Id holds after Insert.
int64_t AddProfile(store::Store& db, const std::string& dbName, const std::string& remark) {
  store::SysDb p;
  p.DbType = "mysql";
  p.Title = "profile of " + dbName;
  p.Host = "127.0.0.1";
  p.Port = "3306";
  p.User = "root";
  p.DbName = dbName;
  p.Remark = remark;
  p.Insert(db);
  return p.Id;
}

void AddTable(store::Store& db, int64_t dbId, const TableSpec& spec) {
  store::SysTables t;
  t.DbId = dbId;
  t.TbName = spec.name;
  t.TableComment = spec.comment;
  // Engages the optional column list before the loop, because push_back through -> needs a value;
  // a spec with no columns leaves it an empty list rather than absent.
  t.Columns.emplace();
  for (const auto& c : spec.columns) {
    store::SysColumns col;
    col.ColumnName = c.name;
    col.ColumnType = c.type;
    col.ColumnKey = c.key;
    col.IsRequired = c.required;
    col.ColumnDefault = c.defaultValue;
    col.ColumnComment = c.comment;
    col.Remark = c.remark;
    t.Columns->push_back(std::move(col));
  }
  t.Create(db);
}

void AddKeys(store::Store& db, int64_t dbId, const std::string& table, store::SysTableKeys keys) {
  store::SysTables t;
  t.TbName = table;
  t.DbId = dbId;
  // Looks the table up by name within profile dbId to learn the Id that Replace needs, so the
  // table must already have been stored, for example by AddTable.
  t.LoadByTableName(db);
  keys.Replace(t.Id, db);
}

std::vector<TableSpec> SampleTables() {
  return {
      {"orders",
       "订单 & 明细",
       {
           {"id", "bigint(20) unsigned", "PRI", "1", "", "主键ID", "编号备注"},
           {"user_id", "int(11)", "", "1", "0", "用户<ID>", ""},
           {"note", "varchar(255)", "", "", "N/A", "备注 + 说明", ""},
       }},
      {"用户表",
       "Doris 用户",
       {
           {"k1", "int", "true", "1", "", "键列", ""},
           {"v", "varchar(64)", "", "", "", "值", ""},
       }},
  };
}

// Names are zero-padded to four digits, so t0000 to t9999 sort in creation order. Column 0 is the
// bigint primary key "id". Columns 0 to 2 are required, and every column with c % 4 == 1 has
// default "0". For example, col_5 is an optional varchar(64) with default "0".
std::vector<TableSpec> ManyTables(int count, int columns) {
  std::vector<TableSpec> tables;
  tables.reserve(count);
  char name[32];
  for (int t = 0; t < count; ++t) {
    std::snprintf(name, sizeof name, "t%04d", t);
    TableSpec spec{name, std::string("表 ") + name + " 的说明", {}};
    for (int c = 0; c < columns; ++c) {
      spec.columns.push_back({c == 0 ? "id" : "col_" + std::to_string(c), c == 0 ? "bigint(20)" : "varchar(64)",
                              c == 0 ? "PRI" : "", c < 3 ? "1" : "", c % 4 == 1 ? "0" : "",
                              "第 " + std::to_string(c) + " 列的说明", ""});
    }
    tables.push_back(std::move(spec));
  }
  return tables;
}

// Wait returns no status when the timeout passes, and that case throws. A child ended by a signal
// rather than an exit reports status -1.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd, int timeoutSeconds) {
  vintrel::test::Process p(argv, cwd);
  auto status = p.Wait(std::chrono::seconds(timeoutSeconds));
  if (!status) throw std::runtime_error("did not finish in time: " + argv.front());
  RunResult r;
  r.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  r.out = p.Stdout();
  r.err = p.Stderr();
  return r;
}

Json ProbeDocx(const fs::path& docx) {
  // On a failed probe this returns an empty object rather than parsing the output, so callers'
  // contains() checks fail instead of Json::parse throwing on error text.
  RunResult r = Run({"/usr/bin/python3", DOCS_TEST_DIR "/docx_probe.py", docx.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  if (r.status != 0) return Json::object();
  return Json::parse(r.out);
}

fs::path DocxToPdf(const fs::path& docx, const fs::path& scratch) {
  fs::create_directories(scratch / "home");
  // The LibreOffice user profile and HOME both live under scratch, so the conversion uses neither
  // the caller's profile nor their home directory.
  std::string profile = "-env:UserInstallation=file://" + (scratch / "lo-profile").string();
  RunResult conv = Run({"/usr/bin/env", "HOME=" + (scratch / "home").string(), "soffice", profile, "--headless",
                        "--convert-to", "pdf", "--outdir", scratch.string(), docx.string()},
                       scratch.string(), 300);
  // soffice names its output after the input's stem, so scratch/x/doc.docx becomes
  // scratch/doc.pdf.
  fs::path pdf = scratch / (docx.stem().string() + ".pdf");
  EXPECT_EQ(conv.status, 0) << conv.out << conv.err;
  EXPECT_TRUE(fs::exists(pdf)) << conv.out << conv.err;
  return fs::exists(pdf) ? pdf : fs::path();
}

std::string PdfText(const fs::path& pdf) {
  if (pdf.empty() || !fs::exists(pdf)) return "";
  RunResult text = Run({"pdftotext", pdf.string(), "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  return text.out;
}

Json PdfWords(const fs::path& pdf) {
  RunResult r = Run({"/usr/bin/python3", DOCS_TEST_DIR "/pdf_words.py", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  if (r.status != 0) return Json::array();
  return Json::parse(r.out);
}

std::string DocxPdfText(const fs::path& docx, const fs::path& scratch) { return PdfText(DocxToPdf(docx, scratch)); }

std::vector<PdfImage> PdfImages(const fs::path& pdf) {
  RunResult r = Run({"pdfimages", "-list", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<PdfImage> images;
  std::istringstream lines(r.out);
  std::string line;
  // Two header lines, then "page num type width height ...".
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PdfImage image{};
    int num = 0;
    std::string type;
    // Keeps only rows that parse into page, num, type, width and height with type "image"; rows of
    // any other type, and lines that fail to parse, are dropped.
    if (fields >> image.page >> num >> type >> image.width >> image.height && type == "image") images.push_back(image);
  }
  return images;
}

size_t PdfInternalLinks(const fs::path& pdf) {
  std::string bytes = test::ReadFile(pdf);
  std::regex link(R"(/Subtype\s*/Link)");
  size_t count = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), link); it != std::sregex_iterator(); ++it) {
    // The rest of the annotation's dictionary: a destination inside the
    // document, not an address.
    size_t start = static_cast<size_t>(it->position());
    // The annotation is taken up to the next ">>". With none left, find gives npos, and npos -
    // start makes substr run to the end of the file.
    std::string annotation = bytes.substr(start, bytes.find(">>", start) - start);
    // A link counts only when it has no /URI and names a /Dest or a /GoTo action.
    if (annotation.find("/URI") == std::string::npos &&
        (annotation.find("/Dest") != std::string::npos || annotation.find("/GoTo") != std::string::npos))
      ++count;
  }
  return count;
}

std::vector<std::string> ListDir(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // Through the error_code, a missing or unreadable directory yields an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path DatedDocument(const fs::path& dir, std::string (*nameFor)(std::string_view, std::string_view),
                       std::string_view dbName, const std::string& before) {
  fs::path first = dir / nameFor(dbName, before);
  fs::path later = dir / nameFor(dbName, GetCurrentDayStr());
  // Takes first when it exists, else later when it exists, else first. So if the export ran across
  // midnight, only today's file exists and later is returned.
  return fs::exists(first) || !fs::exists(later) ? first : later;
}

}  // namespace vintrel::docs::fixture
