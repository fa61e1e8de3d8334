// The layout of the Word document's tables: break opportunities, column
// widths from the content, and, judged on the pages LibreOffice prints, a
// long table that must read cleanly: rows whole on one page, the header row
// on every page, names broken only at underscores and starting on the row's
// first line, and "current_timestamp(6)" on one line.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "core/text.h"
#include "doc_fixture.h"
#include "docs/docs.h"
#include "docs/word_layout.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kZwsp = "\xE2\x80\x8B";

std::string WithBreaks(std::string_view marked) {
  // "|" in a wanted text stands for a zero-width space.
  std::string out;
  for (char c : marked) c == '|' ? out.append(kZwsp) : out.append(1, c);
  return out;
}

TEST(WordBreakable, BreaksOnlyTextThatDoesNotFit) {
  struct Case {
    std::string_view text;
    int room;
    std::string_view want;
  };
  const Case cases[] = {
      {"user_id", 2000, "user_id"},
      {"order_line_item_tax_detail_id", 800, "order_|line_|item_|tax_|detail_|id"},
      {"decimal(18,4)", 300, "decimal|(18,|4)"},
      {"enum('a','b')", 300, "enum|('a',|'b')"},
      {"trailing_", 10, "trailing_"},             // no break after the last character
      {"(x) a (b)", 10, "(x) a (b)"},             // "(" after a blank or at the start breaks anyway
      {"fx.rates.uid, fx.rates.code", 10, "fx.rates.uid, fx.rates.code"},  // the blank after "," breaks
      {"中文_名称", 10, "中文_|名称"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Breakable(c.text, c.room), WithBreaks(c.want)) << c.text;
  // Exactly at the room it fits.
  std::string_view name = "order_line_item";
  EXPECT_EQ(Breakable(name, TextTwips(name)), name);
  EXPECT_NE(Breakable(name, TextTwips(name) - 1), name);
}

TEST(WordTextWidth, CountsCjkAsAnEmAndBreaksAsNothing) {
  EXPECT_EQ(TextTwips("中"), 210);  // 10.5 pt
  EXPECT_EQ(TextTwips("中", kHeaderHalfPoints), 180);
  EXPECT_EQ(TextTwips(std::string("a") + std::string(kZwsp) + "b"), TextTwips("ab"));
  EXPECT_GT(TextTwips("KEY", kHeaderHalfPoints, true), TextTwips("KEY", kHeaderHalfPoints));
  EXPECT_GT(TextTwips("\xff\xfe"), 0);  // broken UTF-8 still has a width
}

// Column names of `n` pieces each: "c07_alpha_bravo_..._end07".
std::string LongName(int row, int pieces) {
  static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                                      "golf", "hotel", "india", "juliet", "kilo", "lima"};
  char tag[16];
  std::snprintf(tag, sizeof tag, "c%02d", row);
  std::string name = tag;
  for (int p = 0; p < pieces; ++p) name += std::string("_") + words[(row + p) % 12];
  std::snprintf(tag, sizeof tag, "_end%02d", row);
  return name + tag;
}

int Sum(const ColumnGrid& g) {
  return g.index + g.name + g.type + g.required + g.key + g.defaultValue + g.comment;
}

TEST(WordColumnGrid, FillsTheTableAndGivesEveryColumnItsHeader) {
  const std::string longComment(40 * 3, 'x');
  const std::string noUnderscores(200, 'n');
  std::vector<std::string> names;
  for (int r = 0; r < 500; ++r) names.push_back(LongName(r, 8));
  struct Case {
    const char* name;
    std::vector<ColumnCells> rows;
  };
  std::vector<ColumnCells> many;
  for (const auto& n : names) many.push_back({n, "enum('draft','submitted','approved')", "current_timestamp(6)", "说明"});
  const Case cases[] = {
      {"no columns", {}},
      {"short", {{"id", "int", "", ""}}},
      {"one very long name without underscores", {{noUnderscores, "int", "", ""}}},
      {"long comment", {{"id", "int", "", longComment}}},
      {"long default", {{"id", "varchar(64)", "'" + std::string(80, 'd') + "'", ""}}},
      {"500 crowded rows", many},
  };
  for (const auto& c : cases) {
    ColumnGrid g = LayoutColumnTable(c.rows);
    EXPECT_EQ(Sum(g), kColumnTableTwips) << c.name;
    // Header texts never wrap: 9 pt bold plus the cell's margins.
    for (auto [w, header] : {std::pair{g.index, "序号"}, {g.name, "名称"}, {g.type, "数据类型"}, {g.required, "必填"},
                             {g.key, "KEY"}, {g.defaultValue, "默认"}, {g.comment, "备注说明"}})
      EXPECT_LE(TextTwips(header, kHeaderHalfPoints, true), CellRoom(w)) << c.name << " " << header;
  }
  EXPECT_LE(TextTwips("499"), CellRoom(LayoutColumnTable(many).index));
}

TEST(WordColumnGrid, NamesTypesAndDefaultsGetTheRoomTheyNeed) {
  // Room to spare: nothing wraps, and the comment column takes the rest.
  const std::vector<ColumnCells> plain = {{"id", "bigint(20) unsigned", "", "主键ID"},
                                          {"user_id", "int(11)", "0", "用户"},
                                          {"created_by_user_name", "varchar(255)", "N/A", "备注"}};
  ColumnGrid g = LayoutColumnTable(plain);
  EXPECT_GE(CellRoom(g.name, kNameIndentTwips), TextTwips("created_by_user_name"));
  EXPECT_GE(CellRoom(g.type, kNameIndentTwips), TextTwips("bigint(20) unsigned"));
  EXPECT_GE(CellRoom(g.defaultValue), TextTwips("N/A"));

  // A timestamp default takes its room, and short names still fit.
  ColumnGrid t = LayoutColumnTable(
      std::vector<ColumnCells>{{"id", "bigint(20)", "", ""}, {"updated_at", "datetime(6)", "current_timestamp(6)", ""}});
  EXPECT_GE(CellRoom(t.defaultValue), TextTwips("current_timestamp(6)"));
  EXPECT_GE(CellRoom(t.name, kNameIndentTwips), TextTwips("updated_at"));
  EXPECT_GE(CellRoom(t.type, kNameIndentTwips), TextTwips("datetime(6)"));

  // Short defaults keep the default column narrow.
  ColumnGrid narrow = LayoutColumnTable(std::vector<ColumnCells>{{"id", "int", "0", ""}, {"n", "int", "NULL", ""}});
  EXPECT_LT(narrow.defaultValue, 1000);

  // A crowded table: long names, long enum types and a timestamp default,
  // with long name pieces ("organization_") beside long enum pieces
  // ("'submitted',"), for which the comments give up room first. The
  // default still fits on one line, and every piece of every name and type
  // fits its line, so names break only at underscores.
  std::vector<std::string> names;
  for (int r = 0; r < 30; ++r) names.push_back(LongName(r, 4 + r % 4));
  names.push_back("message_organization_department_account_name");
  names.push_back("contract_notification_id");
  std::vector<ColumnCells> crowded;
  for (int r = 0; r < 30; ++r)
    crowded.push_back({names[r], r % 2 ? "enum('draft','submitted','approved')" : "datetime(6)",
                       r % 3 ? "0" : "current_timestamp(6)", "所属租户编号，用于多租户数据隔离，删除租户时一并清理"});
  crowded.push_back({names[30], "enum('draft','submitted','approved','rejected','cancelled')", "current_timestamp(6)",
                     "所属租户编号，用于多租户数据隔离"});
  crowded.push_back({names[31], "varchar(1024)", "", "Customer's external reference"});
  ColumnGrid c = LayoutColumnTable(crowded);
  EXPECT_EQ(Sum(c), kColumnTableTwips);
  EXPECT_GE(CellRoom(c.defaultValue), TextTwips("current_timestamp(6)"));
  for (const auto& n : names)
    for (const auto& piece : Split(n, '_'))
      EXPECT_LE(TextTwips(piece + "_"), CellRoom(c.name, kNameIndentTwips)) << piece;
  for (std::string_view piece : {"'submitted',", "'cancelled')", "varchar", "(1024)"})
    EXPECT_LE(TextTwips(piece), CellRoom(c.type, kNameIndentTwips)) << piece;
  EXPECT_GE(c.comment, 1250);  // five CJK characters a line at the least
}

TEST(WordListGrid, NamesFitWhenThereIsRoomAndTheListFillsTheWidth) {
  const std::vector<ListCells> shortNames = {{"orders", "订单"}, {"order_line_item_history", "明细"}};
  ListGrid g = LayoutTableList(shortNames);
  EXPECT_EQ(g.index + g.name + g.comment, kTableListTwips);
  EXPECT_GE(CellRoom(g.name), TextTwips("order_line_item_history"));
  EXPECT_GT(g.comment, g.name);

  std::vector<std::string> names;
  for (int r = 0; r < 1000; ++r) names.push_back(LongName(r, 9));
  std::vector<ListCells> longNames;
  for (const auto& n : names) longNames.push_back({n, "订单明细与税费拆分记录，按月归档"});
  ListGrid l = LayoutTableList(longNames);
  EXPECT_EQ(l.index + l.name + l.comment, kTableListTwips);
  EXPECT_LE(TextTwips("999"), CellRoom(l.index));
  for (const auto& piece : Split(names[0], '_')) EXPECT_LE(TextTwips(piece + "_"), CellRoom(l.name)) << piece;
}

// ---------------------------------------------------------------------------
// The printed pages.

struct Word {
  std::string text;
  double x0, y0, x1, y1;
};
using Page = std::vector<Word>;

std::vector<Page> Pages(const Json& words) {
  std::vector<Page> pages;
  for (const auto& page : words) {
    Page p;
    for (const auto& w : page)
      p.push_back({w[0].get<std::string>(), w[1].get<double>(), w[2].get<double>(), w[3].get<double>(),
                   w[4].get<double>()});
    pages.push_back(std::move(p));
  }
  return pages;
}

// Every run of whole pieces of `text` cut after each of `after` and before
// each of `before` characters: the only ways it may be split into lines.
void AddRuns(std::set<std::string>& runs, const std::string& text, std::string_view after,
             std::string_view before = "") {
  std::vector<std::size_t> cuts{0};
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (after.find(text[i]) != std::string_view::npos) cuts.push_back(i + 1);
    if (before.find(text[i + 1]) != std::string_view::npos) cuts.push_back(i + 1);
  }
  cuts.push_back(text.size());
  for (std::size_t a = 0; a < cuts.size(); ++a)
    for (std::size_t b = a + 1; b < cuts.size(); ++b) runs.insert(text.substr(cuts[a], cuts[b] - cuts[a]));
}

class WordLayoutRendered : public ::testing::Test {
 protected:
  static constexpr int kRows = 60;
  static constexpr std::string_view kEnum = "enum('draft','submitted','approved','rejected','cancelled')";

  void SetUp() override {
    db_ = store::Store::Open((dir_.path() / ".vintrel").string());
    db_->Migrate();
    fixture::TableSpec table{"wide_table_for_a_long_listing_of_columns", "很多列的表", {}};
    for (int r = 0; r < kRows; ++r) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%02d", r);
      std::string comment = r % 2 ? "编号"
                                  : std::string("说明") + tag + "所属租户编号，用于多租户数据隔离，删除租户时一并清理，"
                                                               "按月归档结束" + tag;
      const char* types[] = {"datetime(6)", kEnum.data(), "bigint(20) unsigned", "varchar(255)"};
      table.columns.push_back({LongName(r, 3 + r % 5), types[r % 4], r == 0 ? "PRI" : "", r % 2 ? "1" : "",
                               r % 3 ? (r % 3 == 1 ? "0" : "") : "current_timestamp(6)", comment, ""});
    }
    profile_.Id = fixture::AddProfile(*db_, "layout");
    profile_.LoadById(*db_);
    fixture::AddTable(*db_, profile_.Id, table);
  }

  vintrel::test::TempDir dir_;
  std::unique_ptr<store::Store> db_;
  store::SysDb profile_;
};

TEST_F(WordLayoutRendered, LongTableReadsCleanlyInLibreOffice) {
  std::string fileName = DocGenService::GenFileDocx(profile_, (dir_.path() / "out").string(), *db_);
  fs::path pdf = fixture::DocxToPdf(dir_.path() / "out" / fileName, dir_.path() / "pdf");
  ASSERT_FALSE(pdf.empty());
  std::vector<Page> pages = Pages(fixture::PdfWords(pdf));
  ASSERT_GE(pages.size(), 4u) << "the table should run over several pages";

  std::set<std::string> allowed;  // how names and the enum type may be split into lines
  for (int r = 0; r < kRows; ++r) AddRuns(allowed, LongName(r, 3 + r % 5), "_");
  AddRuns(allowed, std::string(kEnum), ",", "(");
  auto isNameOrEnumPart = [](const std::string& t) {
    for (const char* w : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                          "juliet", "kilo", "lima", "end", "draft", "submitted", "approved", "rejected", "cancelled"})
      if (t.find(w) != std::string::npos) return true;
    return t.size() >= 4 && t[0] == 'c' && std::isdigit(static_cast<unsigned char>(t[1])) && t[3] == '_';
  };

  std::map<int, std::set<std::size_t>> pagesOf;  // row -> pages its name and comment print on
  int timestamps = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    double firstRowTop = 1e9;
    double headerBottom = -1;
    std::string pageText;
    for (const Word& w : pages[p]) {
      pageText += w.text;
      if (w.text == "current_timestamp(6)") ++timestamps;
      if (w.text == "数据类型") headerBottom = w.y1;
      if (isNameOrEnumPart(w.text)) {
        EXPECT_TRUE(allowed.count(w.text)) << "page " << p + 1 << ": \"" << w.text << "\" is broken inside a word";
        firstRowTop = std::min(firstRowTop, w.y0);
      }
    }
    for (int r = 0; r < kRows; ++r) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%02d", r);
      for (std::string mark : {std::string("c") + tag + "_", std::string("end") + tag, std::string("说明") + tag,
                               std::string("结束") + tag})
        if (pageText.find(mark) != std::string::npos) pagesOf[r].insert(p);
    }
    // Every page that carries rows of the table starts with its header row.
    if (firstRowTop < 1e9) {
      EXPECT_LT(headerBottom, firstRowTop) << "no header row above the rows of page " << p + 1;
    }
  }
  EXPECT_EQ(timestamps, kRows / 3) << "current_timestamp(6) must print on one line";

  // A row's name (from its first piece to its last) and its comment print
  // on one page.
  for (int r = 0; r < kRows; ++r) EXPECT_EQ(pagesOf[r].size(), 1u) << "row " << r << " is split across pages";

  // A name starts on the first line of its row, level with the row's index.
  for (const Page& page : pages) {
    for (const Word& name : page) {
      if (!(name.text.size() >= 4 && name.text[0] == 'c' && std::isdigit(static_cast<unsigned char>(name.text[1])) &&
            name.text[3] == '_'))
        continue;
      std::string index = std::to_string(std::stoi(name.text.substr(1, 2)));
      bool level = false;
      for (const Word& w : page)
        if (w.text == index && w.x1 < name.x0 && std::abs(w.y0 - name.y0) < 1.5) level = true;
      EXPECT_TRUE(level) << name.text << " does not start on the first line of row " << index;
    }
  }
}

}  // namespace
}  // namespace vintrel::docs
