// Widths of the Word document's table columns and break opportunities in
// long names, from an estimate of how wide each text prints.
//
// The widths are chosen to make each table as short as it can be: every
// text is cut into the pieces a word processor may not break (a run of
// Latin letters up to a blank, "_" or ",", a single CJK character), the
// lines each cell needs at a given width are counted by filling lines
// greedily, and of the candidate widths (in steps of kStep) the one with the
// fewest lines over all rows wins, ties going to the widest comment column.
#include "docs/word_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/utf8.h"

namespace vintrel::docs {

namespace {

// Advance widths of the printable ASCII characters (" " to "~") in DejaVu
// Sans, in thousandths of an em: the widest Latin face a reader is likely to
// get (LibreOffice falls back to it when the document's font is missing), so
// estimates err towards more room.
constexpr std::array<std::uint16_t, 95> kLatinMilliEm = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635, 611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352, 635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838};

// The same for DejaVu Sans Bold; CJK glyphs keep their em in bold.
constexpr std::array<std::uint16_t, 95> kLatinBoldMilliEm = {
    348, 456, 521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365, 696, 696, 696,
    696, 696, 696, 696, 696, 696, 696, 400, 400, 838, 838, 838, 580, 1000, 774, 762, 734, 830, 683,
    683, 821, 837, 372, 372, 775, 637, 995, 837, 850, 733, 850, 770, 720, 682, 812, 774, 1103, 771,
    724, 725, 457, 365, 457, 838, 500, 500, 675, 716, 593, 716, 678, 435, 716, 712, 343, 343, 665,
    343, 1042, 712, 687, 716, 716, 493, 595, 478, 712, 652, 924, 645, 652, 582, 712, 365, 712, 838};

// Cell margins of the table style (85 left and right) and the borders.
constexpr int kCellPadding = 2 * 85 + 20;
constexpr int kStep = 100;
// A break inside a word weighs as much as this many extra lines, so widths
// that avoid one win unless nothing else can.
constexpr int kMidWordPenalty = 3;
// A name or type that cannot be broken gets at most this much room of its
// own before it has to be broken inside (a very long name without "_").
constexpr int kMostWholePiece = 3500;

// Least widths of the flexible columns: below these a column reads badly
// whatever it holds. Comments keep kMinComment (seven CJK characters a
// line) unless names and types need the room to stay whole; then they go
// down to kLeastComment (five).
constexpr int kMinName = 1000;
constexpr int kMinType = 1000;
constexpr int kMinComment = 1500;
constexpr int kLeastComment = 1250;

// A heading's first line: the text width less the number ("2.1000" and the
// tab after it).
constexpr int kHeadingRoomTwips = kTableListTwips - 1700;
constexpr int kHeadingHalfPoints = 28;  // heading 2: 14 pt bold

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

struct Char {
  std::uint32_t cp;
  std::size_t len;
};

// The character at s[i]; a byte that starts no valid UTF-8 character counts
// as one character of its own (the body is sanitised later).
Char CharAt(std::string_view s, std::size_t i) {
  Utf8Char c = DecodeUtf8At(s, i);
  return c.length ? Char{c.code, c.length} : Char{0xFFFD, 1};
}

bool IsZeroWidth(std::uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || cp == 0x2060 || cp == 0xFEFF;
}

// Characters set a full em wide and breakable on both sides: CJK scripts,
// full-width forms and, as CJK fonts print them, general punctuation.
bool IsWide(std::uint32_t cp) { return (cp >= 0x1100 && cp <= 0x11FF) || cp >= 0x2000; }

int CharMilliEm(std::uint32_t cp, bool bold) {
  if (cp >= 0x20 && cp < 0x7F) return (bold ? kLatinBoldMilliEm : kLatinMilliEm)[cp - 0x20];
  if (IsZeroWidth(cp)) return 0;
  if (IsWide(cp)) return 1000;
  return cp < 0x20 ? 0 : 700;  // other alphabets: about an average Latin letter
}

int MilliEmToTwips(long long milliEm, int halfPoints) {
  // One half point is ten twips, so an em at `halfPoints` is halfPoints*10.
  return static_cast<int>((milliEm * halfPoints * 10 + 999) / 1000);
}

// Where a line may break between two characters: after a blank, "-", "_"
// or ",", and before "(" that follows a letter or digit ("varchar" "(255)").
// Word processors break on their own after blanks and "-"; the others are
// made breakable by Breakable.
bool BreaksAfter(std::uint32_t cp) { return cp == ' ' || cp == '_' || cp == ',' || cp == '-'; }
bool BreaksBefore(std::uint32_t prev, std::uint32_t cp) {
  bool letter = (prev >= 'a' && prev <= 'z') || (prev >= 'A' && prev <= 'Z');
  bool digit = prev >= '0' && prev <= '9';
  return cp == '(' && (letter || digit);
}

// Widths (twips) of the pieces of `text` that cannot be broken, in order.
std::vector<int> Pieces(std::string_view text, int halfPoints) {
  std::vector<int> pieces;
  long long run = 0;
  bool open = false;
  auto close = [&] {
    if (open) pieces.push_back(MilliEmToTwips(run, halfPoints));
    run = 0;
    open = false;
  };
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    Char c = CharAt(text, i);
    i += c.len;
    if (IsWide(c.cp) && !IsZeroWidth(c.cp)) {
      close();
      pieces.push_back(MilliEmToTwips(1000, halfPoints));
    } else {
      if (BreaksBefore(prev, c.cp)) close();
      run += CharMilliEm(c.cp, false);
      open = true;
      if (BreaksAfter(c.cp)) close();
    }
    prev = c.cp;
  }
  close();
  return pieces;
}

// What a cell costs at a width whose lines are `room` wide: the lines its
// pieces need when lines are filled greedily, plus kMidWordPenalty for every
// piece that is wider than a line and so must be broken inside a word.
int CellCost(const std::vector<int>& pieces, int room) {
  room = std::max(room, 1);
  int lines = 1;
  int used = 0;
  int midWord = 0;
  for (int w : pieces) {
    if (used + w <= room) {
      used += w;
      continue;
    }
    if (used > 0) {
      ++lines;
      used = 0;
    }
    int extra = (w - 1) / room;
    lines += extra;
    midWord += extra;
    used = w - extra * room;
  }
  return lines + kMidWordPenalty * midWord;
}

// A column whose width is chosen: per row the pieces of its cell, the least
// width it can do with (`floor`), the least width it reads well at
// (`least`: for names and types the width that keeps their pieces whole),
// the most width worth giving it, its text's indentation, and whether it
// holds prose (comments), which gives up room first because it wraps
// gracefully anywhere.
struct FlexColumn {
  std::vector<std::vector<int>> rows;
  int floor = 0;
  int least = 0;
  int most = 0;
  int indent = 0;
  bool prose = false;
};

int NeedOf(const std::vector<std::vector<int>>& rows, int indent) {
  int widest = 0;
  for (const auto& pieces : rows) {
    int w = 0;
    for (int p : pieces) w += p;
    widest = std::max(widest, w);
  }
  return widest + kCellPadding + indent;
}

// A column of names or types: its least width holds the widest piece (up to
// kMostWholePiece), so that names break only at "_", "," and blanks.
FlexColumn NameColumn(std::vector<std::vector<int>> rows, int floor, int indent) {
  FlexColumn c;
  int widest = 0;
  for (const auto& pieces : rows)
    for (int p : pieces) widest = std::max(widest, p);
  c.floor = floor;
  c.least = std::max(floor, std::min(kMostWholePiece, widest + kCellPadding + indent));
  c.most = std::max(c.least, NeedOf(rows, indent));
  c.indent = indent;
  c.rows = std::move(rows);
  return c;
}

// A column of prose: readable from `least`, usable down to `floor`.
FlexColumn ProseColumn(std::vector<std::vector<int>> rows, int floor, int least) {
  FlexColumn c;
  c.floor = floor;
  c.least = std::max(floor, least);
  c.most = std::max(c.least, NeedOf(rows, 0));
  c.prose = true;
  c.rows = std::move(rows);
  return c;
}

// The widths worth trying for `col` up to `most`: its least, then steps of
// kStep, and the width at which nothing of it breaks any more.
std::vector<int> CandidateWidths(const FlexColumn& col, int most) {
  std::vector<int> widths;
  int top = std::min(col.most, most);
  for (int w = col.least; w < top; w += kStep) widths.push_back(w);
  widths.push_back(std::max(top, col.least));
  return widths;
}

// The cost per row of `col` at width `w`.
std::vector<int> RowCosts(const FlexColumn& col, int w) {
  std::vector<int> costs;
  costs.reserve(col.rows.size());
  for (const auto& pieces : col.rows) costs.push_back(CellCost(pieces, CellRoom(w, col.indent)));
  return costs;
}

// Lowers the least widths of `cols`, never below their floors (which fit
// `total`), until they sum to at most `total`: first the prose columns, then
// the others widest first, so that pieces that cannot all stay whole break
// in the columns with the longest ones.
void RelaxLeast(std::vector<FlexColumn>& cols, int total) {
  int excess = -total;
  for (const auto& c : cols) excess += c.least;
  for (auto& c : cols) {
    if (excess <= 0) return;
    if (!c.prose) continue;
    int give = std::min(excess, c.least - c.floor);
    c.least -= give;
    excess -= give;
  }
  if (excess <= 0) return;
  auto sumAt = [&](int level) {
    int sum = 0;
    for (const auto& c : cols) sum += std::max(c.floor, std::min(c.least, level));
    return sum;
  };
  int level = 0;
  for (const auto& c : cols) level = std::max(level, c.least);
  int low = 0;  // sumAt(low) is the floors' sum, which fits
  while (low + 1 < level) {
    int mid = low + (level - low) / 2;
    (sumAt(mid) <= total ? low : level) = mid;
  }
  for (auto& c : cols) c.least = std::max(c.floor, std::min(c.least, low));
}

// Widths of `cols` summing to `total`, the last column taking what the
// others leave, chosen to make the table shortest. `fixedLines` holds the
// lines each row needs in the columns of fixed width. At most two columns
// before the last are searched (the tables here have one or two).
std::vector<int> ShortestLayout(std::vector<FlexColumn> cols, const std::vector<int>& fixedLines, int total) {
  const std::size_t k = cols.size() - 1;
  if (k > 2) throw std::logic_error("ShortestLayout: at most three flexible columns");
  int floorSum = 0;
  for (const auto& c : cols) floorSum += c.floor;
  if (floorSum >= total) {
    // No room to choose: every column gets its floor, scaled to fit.
    std::vector<int> widths;
    int given = 0;
    for (const auto& c : cols) {
      widths.push_back(c.floor * total / floorSum);
      given += widths.back();
    }
    widths.back() += total - given;
    return widths;
  }
  RelaxLeast(cols, total);
  int leastSum = 0;
  for (const auto& c : cols) leastSum += c.least;
  const FlexColumn& last = cols[k];
  int spare = total - leastSum;
  // Candidate widths of each searched column, with the costs at each.
  std::array<std::vector<int>, 2> widths{std::vector<int>{0}, std::vector<int>{0}};
  std::array<std::vector<std::vector<int>>, 2> costs;
  for (std::size_t c = 0; c < k; ++c) {
    widths[c] = CandidateWidths(cols[c], cols[c].least + spare);
    for (int w : widths[c]) costs[c].push_back(RowCosts(cols[c], w));
  }
  // The last column takes what is left; its costs are kept per width.
  std::map<int, std::vector<int>> lastCosts;

  // The shortest table wins; of equally short ones, the one whose cells
  // have the fewest lines together (no text broken where that gains
  // nothing), and then the one with the widest last column.
  struct Score {
    long long height, cells;
    int given;
    bool operator<(const Score& o) const {
      return std::tie(height, cells, given) < std::tie(o.height, o.cells, o.given);
    }
  };
  std::optional<Score> bestScore;
  std::array<std::size_t, 2> best{0, 0};
  const std::size_t rows = fixedLines.size();
  for (std::size_t a = 0; a < widths[0].size(); ++a) {
    for (std::size_t b = 0; b < widths[1].size(); ++b) {
      int given = widths[0][a] + widths[1][b];
      int lastWidth = total - given;
      if (lastWidth < last.least) continue;
      auto [at, fresh] = lastCosts.try_emplace(lastWidth);
      if (fresh) at->second = RowCosts(last, lastWidth);
      const std::vector<int>& l = at->second;
      Score score{0, 0, given};
      for (std::size_t r = 0; r < rows; ++r) {
        int h = fixedLines[r];
        int cells = 0;
        if (k > 0) h = std::max(h, costs[0][a][r]), cells += costs[0][a][r];
        if (k > 1) h = std::max(h, costs[1][b][r]), cells += costs[1][b][r];
        if (!l.empty()) h = std::max(h, l[r]), cells += l[r];
        score.height += h;
        score.cells += cells;
      }
      if (!bestScore || score < *bestScore) {
        bestScore = score;
        best = {a, b};
      }
    }
  }
  std::vector<int> chosen;
  for (std::size_t c = 0; c < k; ++c) chosen.push_back(widths[c][best[c]]);
  chosen.push_back(total - widths[0][best[0]] - widths[1][best[1]]);
  return chosen;
}

int HeaderNeed(std::string_view header) { return TextTwips(header, kHeaderHalfPoints, true) + kCellPadding; }
int BodyNeed(std::string_view text, int indent = 0) { return TextTwips(text) + kCellPadding + indent; }

// A record of fixed widths for the template, so that a misspelt field fails
// the rendering instead of printing an empty width.
class GridRecord : public tmpl::Record {
 public:
  explicit GridRecord(std::vector<std::pair<std::string_view, int>> fields) : fields_(std::move(fields)) {}
  std::optional<tmpl::Value> Field(std::string_view name) const override {
    for (const auto& [n, w] : fields_)
      if (n == name) return tmpl::Value::Int(w);
    return std::nullopt;
  }
  std::vector<std::string_view> FieldNames() const override {
    std::vector<std::string_view> names;
    for (const auto& f : fields_) names.push_back(f.first);
    return names;
  }
  std::string_view TypeName() const override { return "WordGrid"; }

 private:
  std::vector<std::pair<std::string_view, int>> fields_;
};

std::string_view TextField(const tmpl::Value& record, std::string_view name) {
  if (record.kind() != tmpl::Value::Kind::Record) return {};
  std::optional<tmpl::Value> v = record.AsRecord().Field(name);
  return v && v->kind() == tmpl::Value::Kind::Text ? v->AsText() : std::string_view();
}

std::size_t ListSize(const tmpl::Value& list) {
  return list.kind() == tmpl::Value::Kind::List ? list.AsList().Size() : 0;
}

const tmpl::Value& Arg(std::span<const tmpl::Value> args, std::size_t i, std::string_view function) {
  if (i >= args.size()) throw std::invalid_argument(std::string(function) + ": too few arguments");
  return args[i];
}

std::string_view TextArg(std::span<const tmpl::Value> args, std::size_t i, std::string_view function) {
  const tmpl::Value& v = Arg(args, i, function);
  if (v.IsNil()) return {};
  if (v.kind() != tmpl::Value::Kind::Text) throw std::invalid_argument(std::string(function) + ": text expected");
  return v.AsText();
}

int IntArg(std::span<const tmpl::Value> args, std::size_t i, std::string_view function) {
  const tmpl::Value& v = Arg(args, i, function);
  if (v.kind() != tmpl::Value::Kind::Int) throw std::invalid_argument(std::string(function) + ": width expected");
  return static_cast<int>(v.AsInt());
}

}  // namespace

int TextTwips(std::string_view text, int halfPoints, bool bold) {
  long long milliEm = 0;
  for (std::size_t i = 0; i < text.size();) {
    Char c = CharAt(text, i);
    i += c.len;
    milliEm += CharMilliEm(c.cp, bold);
  }
  return MilliEmToTwips(milliEm, halfPoints);
}

int CellRoom(int cellTwips, int indentTwips) { return cellTwips - kCellPadding - indentTwips; }

std::string Breakable(std::string_view text, int roomTwips, int halfPoints, bool bold) {
  if (TextTwips(text, halfPoints, bold) <= roomTwips) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    Char c = CharAt(text, i);
    if (BreaksBefore(prev, c.cp)) out += kZeroWidthSpace;
    out.append(text, i, c.len);
    i += c.len;
    // Not after the last character, where a break would serve nothing, nor
    // after a "," that a blank follows, which breaks there already.
    bool blankNext = i < text.size() && text[i] == ' ';
    if ((c.cp == '_' || (c.cp == ',' && !blankNext)) && i < text.size()) out += kZeroWidthSpace;
    prev = c.cp;
  }
  return out;
}

ColumnGrid LayoutColumnTable(std::span<const ColumnCells> rows) {
  ColumnGrid g{};
  std::string lastIndex = std::to_string(rows.empty() ? 0 : rows.size() - 1);
  g.index = std::max(HeaderNeed("序号"), BodyNeed(lastIndex));
  g.required = std::max(HeaderNeed("必填"), BodyNeed("是"));
  g.key = std::max(HeaderNeed("KEY"), BodyNeed("主键"));
  // Defaults up to "current_timestamp(6)" stay on one line; longer ones wrap.
  int widestDefault = 0;
  for (const auto& r : rows) widestDefault = std::max(widestDefault, BodyNeed(r.defaultValue));
  g.defaultValue = std::max(HeaderNeed("默认"), std::min(widestDefault, BodyNeed("current_timestamp(6)")));

  std::vector<std::vector<int>> names, types, comments;
  std::vector<int> fixedLines;
  for (const auto& r : rows) {
    names.push_back(Pieces(r.name, kBodyHalfPoints));
    types.push_back(Pieces(r.type, kBodyHalfPoints));
    comments.push_back(Pieces(r.comment, kBodyHalfPoints));
    fixedLines.push_back(CellCost(Pieces(r.defaultValue, kBodyHalfPoints), CellRoom(g.defaultValue)));
  }
  std::vector<FlexColumn> flex;
  flex.push_back(NameColumn(std::move(names), std::max(kMinName, HeaderNeed("名称")), kNameIndentTwips));
  flex.push_back(NameColumn(std::move(types), std::max(kMinType, HeaderNeed("数据类型")), kNameIndentTwips));
  flex.push_back(ProseColumn(std::move(comments), std::max(kLeastComment, HeaderNeed("备注说明")), kMinComment));
  int fixed = g.index + g.required + g.key + g.defaultValue;
  std::vector<int> w = ShortestLayout(std::move(flex), fixedLines, kColumnTableTwips - fixed);
  g.name = w[0];
  g.type = w[1];
  g.comment = w[2];
  return g;
}

ListGrid LayoutTableList(std::span<const ListCells> rows) {
  ListGrid g{};
  std::string lastIndex = std::to_string(rows.empty() ? 0 : rows.size() - 1);
  g.index = std::max(HeaderNeed("序号"), BodyNeed(lastIndex));
  std::vector<std::vector<int>> names, comments;
  for (const auto& r : rows) {
    names.push_back(Pieces(r.name, kBodyHalfPoints));
    comments.push_back(Pieces(r.comment, kBodyHalfPoints));
  }
  std::vector<FlexColumn> flex;
  flex.push_back(NameColumn(std::move(names), std::max(kMinName, HeaderNeed("表名")), 0));
  flex.push_back(ProseColumn(std::move(comments), std::max(kLeastComment, HeaderNeed("备注说明")), kMinComment));
  std::vector<int> w = ShortestLayout(std::move(flex), std::vector<int>(rows.size(), 1), kTableListTwips - g.index);
  g.name = w[0];
  g.comment = w[1];
  return g;
}

tmpl::Functions WordLayoutFunctions() {
  tmpl::Functions f;
  f["wordColumnGrid"] = [](std::span<const tmpl::Value> args) {
    tmpl::Value columns;
    const tmpl::Value& table = Arg(args, 0, "wordColumnGrid");
    if (table.kind() == tmpl::Value::Kind::Record)
      columns = table.AsRecord().Field("Columns").value_or(tmpl::Value());
    std::vector<ColumnCells> rows(ListSize(columns));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      tmpl::Value c = columns.AsList().At(i);
      rows[i] = {TextField(c, "ColumnName"), TextField(c, "ColumnType"), TextField(c, "ColumnDefault"),
                 TextField(c, "ColumnComment")};
    }
    ColumnGrid g = LayoutColumnTable(rows);
    return tmpl::Value::RecordOf(std::make_shared<GridRecord>(std::vector<std::pair<std::string_view, int>>{
        {"Index", g.index}, {"Name", g.name}, {"Type", g.type}, {"Required", g.required}, {"Key", g.key},
        {"Default", g.defaultValue}, {"Comment", g.comment}, {"Width", kColumnTableTwips},
        {"Indent", kNameIndentTwips}}));
  };
  f["wordListGrid"] = [](std::span<const tmpl::Value> args) {
    const tmpl::Value& tables = Arg(args, 0, "wordListGrid");
    std::vector<ListCells> rows(ListSize(tables));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      tmpl::Value t = tables.AsList().At(i);
      rows[i] = {TextField(t, "TbName"), TextField(t, "TableComment")};
    }
    ListGrid g = LayoutTableList(rows);
    return tmpl::Value::RecordOf(std::make_shared<GridRecord>(
        std::vector<std::pair<std::string_view, int>>{{"Index", g.index}, {"Name", g.name}, {"Comment", g.comment}}));
  };
  f["wordCellText"] = [](std::span<const tmpl::Value> args) {
    return tmpl::Value::Text(
        Breakable(TextArg(args, 0, "wordCellText"), CellRoom(IntArg(args, 1, "wordCellText"))));
  };
  f["wordNameText"] = [](std::span<const tmpl::Value> args) {
    return tmpl::Value::Text(Breakable(TextArg(args, 0, "wordNameText"),
                                       CellRoom(IntArg(args, 1, "wordNameText"), kNameIndentTwips)));
  };
  f["wordHeadingText"] = [](std::span<const tmpl::Value> args) {
    return tmpl::Value::Text(Breakable(TextArg(args, 0, "wordHeadingText"), kHeadingRoomTwips, kHeadingHalfPoints, true));
  };
  return f;
}

}  // namespace vintrel::docs
