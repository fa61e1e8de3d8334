// The layout of the Word document's tables, worked out from what their cells
// hold: column widths that give names and types the room they need, and
// break opportunities in long names so that they wrap at an underscore
// instead of in the middle of a word.
//
// Word processors lay out a fixed table from the widths the document states
// and break a cell's text only at blanks, so both are decided here, from an
// estimate of each text's width. The estimate takes the widest of the fonts
// a reader is likely to see (the Latin glyphs of DejaVu Sans, which
// LibreOffice uses when the document's own font is missing, and full-width
// CJK glyphs), so a text estimated to fit does fit.
//
// Widths are in twentieths of a point ("twips", Word's dxa unit); font sizes
// in half points, as Word writes them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tmpl/tmpl.h"

namespace vintrel::docs {

inline constexpr int kBodyHalfPoints = 21;    // 10.5 pt: the cells' text
inline constexpr int kHeaderHalfPoints = 18;  // 9 pt bold: the header rows
// Width of the column table of each database table ("slightly wider than the
// text width" of the A4 page) and of the table list (the text width).
inline constexpr int kColumnTableTwips = 8800;
inline constexpr int kTableListTwips = 8306;
// The left indentation of the name and type cells: the small gap before the
// text that earlier documents made with a leading blank.
inline constexpr int kNameIndentTwips = 60;

// Estimated printed width of `text` at `halfPoints`, in twips.
int TextTwips(std::string_view text, int halfPoints = kBodyHalfPoints, bool bold = false);

// The room a cell of width `cellTwips` leaves for its text: the width less
// the cell margins and borders and `indentTwips`.
int CellRoom(int cellTwips, int indentTwips = 0);

// `text` with a zero-width space after every "_" and "," (not after a ","
// that a blank follows, where the line may break anyway; and before a "("
// that follows a letter or digit) when it is wider than `roomTwips` at
// `halfPoints`, so the word processor can wrap it there;
// unchanged when it fits. The break is invisible and only ever added to text
// that has to wrap, so short names copy out of the document unchanged.
std::string Breakable(std::string_view text, int roomTwips, int halfPoints = kBodyHalfPoints, bool bold = false);

// What decides the widths of one column table: per row the texts of the
// name, type, default and comment cells.
struct ColumnCells {
  std::string_view name, type, defaultValue, comment;
};

// Column widths of one column table (序号, 名称, 数据类型, 必填, KEY, 默认,
// 备注说明), summing to kColumnTableTwips. The narrow columns fit their
// header and marks; the default column fits the longest default up to the
// width of "current_timestamp(6)"; names, types and comments share the rest
// as makes the table shortest, with names and types never broken inside a
// piece between "_", "," and blanks while that can be helped, and the
// comment column keeping a readable width.
struct ColumnGrid {
  int index, name, type, required, key, defaultValue, comment;
};
ColumnGrid LayoutColumnTable(std::span<const ColumnCells> rows);

// Column widths of the table list (序号, 表名, 备注说明), summing to
// kTableListTwips: the index fits the largest number; names and comments
// share the rest as makes the list shortest, names never broken inside a
// piece while that can be helped.
struct ListCells {
  std::string_view name, comment;
};
struct ListGrid {
  int index, name, comment;
};
ListGrid LayoutTableList(std::span<const ListCells> rows);

// The functions the Word body template calls:
//   wordColumnGrid TABLE       the ColumnGrid of a table of the document
//                              record, with the fields Index, Name, Type,
//                              Required, Key, Default and Comment, and
//                              Width (the table's) and Indent (of the name
//                              and type cells)
//   wordListGrid TABLES        the ListGrid of the record's table list, with
//                              the fields Index, Name and Comment
//   wordCellText TEXT TWIPS    TEXT made Breakable for a cell of width TWIPS
//   wordNameText TEXT TWIPS    the same for a cell indented by
//                              kNameIndentTwips (names and types)
//   wordHeadingText TEXT       TEXT made Breakable for the line of a
//                              second-level heading
tmpl::Functions WordLayoutFunctions();

}  // namespace vintrel::docs
