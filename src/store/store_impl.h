// Template definitions for store/store.h: SQL text, row reading and the
// generic insert/update/select built from each record's field table.
// Included by store/store.h only.
#pragma once

#include "core/text.h"

namespace vintrel::store {
namespace detail {

template <class F>
using FieldType = typename std::decay_t<F>::Type;

template <class M>
constexpr bool kScalar = std::is_same_v<M, std::string> || std::is_same_v<M, int64_t> ||
                         std::is_same_v<M, bool> || std::is_same_v<M, Time>;

// Calls f(field) for every stored field of R.
template <class R, class F>
void ForEachStored(F&& f) {
  ForEachFieldDesc<R>([&](const auto& fd) {
    if constexpr (kScalar<FieldType<decltype(fd)>>) {
      if (fd.Stored()) f(fd);
    }
  });
}

// Zero time as it is written into a row (inserts and full saves). Rows
// written together mostly carry one time (an import stamps every table and
// column with the same one), so each thread keeps the text of the last time
// it wrote instead of formatting it again for every field of every row.
inline const std::string& StoreTimeText(const Time& t) {
  thread_local Time last;
  thread_local std::string text = last.ToStoreText();
  if (!(t == last)) {
    text = t.ToStoreText();
    last = t;
  }
  return text;
}

// Record fields are bound where they are: every caller runs the statement
// while the record is alive and unchanged. (Times are formatted into a shared
// text, so they are copied.)
inline void BindValue(Statement& st, int index, const std::string& v) { st.BindTextInPlace(index, v); }
inline void BindValue(Statement& st, int index, int64_t v) { st.BindInt(index, v); }
inline void BindValue(Statement& st, int index, bool v) { st.BindInt(index, v ? 1 : 0); }
inline void BindValue(Statement& st, int index, const Time& v) { st.BindText(index, StoreTimeText(v)); }

inline void ReadValue(const Statement& st, int col, std::string& out) {
  out = st.IsNull(col) ? std::string() : std::string(st.Text(col));
}
inline void ReadValue(const Statement& st, int col, int64_t& out) {
  out = st.IsNull(col) ? 0 : st.Int(col);
}
inline void ReadValue(const Statement& st, int col, bool& out) {
  out = st.IsNull(col) ? false : st.Int(col) != 0;
}
inline void ReadValue(const Statement& st, int col, Time& out) {
  out = Time{};
  if (st.IsNull(col)) return;
  if (auto t = Time::ParseStoreText(st.Text(col))) out = *t;
}

inline bool IsZero(const std::string& v) { return v.empty(); }
inline bool IsZero(int64_t v) { return v == 0; }
inline bool IsZero(bool v) { return !v; }
inline bool IsZero(const Time& v) { return v.IsZero(); }

// Applies a field's column default to a zero value in the record.
template <class M>
void ApplyDefault(M& value, std::string_view dflt) {
  if (dflt.empty() || !IsZero(value)) return;
  if constexpr (std::is_same_v<M, std::string>) {
    value = std::string(dflt);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    if (auto n = ParseWholeNumber(dflt)) value = *n;
  }
}

template <class R>
std::string InsertSql(bool withId) {
  std::string cols, marks;
  ForEachStored<R>([&](const auto& fd) {
    if (fd.IsId() && !withId) return;
    if (!cols.empty()) {
      cols += ',';
      marks += ',';
    }
    cols += QuoteIdent(fd.column);
    marks += '?';
  });
  return "INSERT INTO " + QuoteIdent(Schema<R>::table) + " (" + cols + ") VALUES (" + marks + ")";
}

}  // namespace detail

template <class F>
std::string ColumnDeclaration(const F& fd) {
  using M = detail::FieldType<F>;
  std::string decl = QuoteIdent(fd.column) + " " + std::string(DeclaredType<M>());
  if (!fd.dflt.empty()) {
    decl += " DEFAULT ";
    decl += std::is_same_v<M, std::string> ? QuoteText(fd.dflt) : std::string(fd.dflt);
  }
  return decl;
}

template <StoredRecord R>
std::string CreateTableSql() {
  std::string sql = "CREATE TABLE " + QuoteIdent(Schema<R>::table) + " (";
  detail::ForEachStored<R>([&](const auto& fd) { sql += ColumnDeclaration(fd) + ","; });
  sql += "PRIMARY KEY (" + QuoteIdent("id") + "))";
  return sql;
}

template <StoredRecord R>
const std::string& ColumnList() {
  static const std::string list = [] {
    std::string s;
    detail::ForEachStored<R>([&](const auto& fd) {
      if (!s.empty()) s += ',';
      s += QuoteIdent(fd.column);
    });
    return s;
  }();
  return list;
}

template <StoredRecord R>
std::optional<std::string_view> FindColumn(std::string_view name) {
  std::optional<std::string_view> found;
  detail::ForEachStored<R>([&](const auto& fd) {
    if (!found && EqualFoldAscii(fd.column, name)) found = fd.column;
  });
  return found;
}

template <StoredRecord R>
void ReadRow(const Statement& st, R& r) {
  int col = 0;
  detail::ForEachStored<R>([&](const auto& fd) { detail::ReadValue(st, col++, r.*fd.member); });
}

template <StoredRecord R>
void InsertRow(Connection& conn, R& r) {
  detail::ForEachStored<R>([&](const auto& fd) { detail::ApplyDefault(r.*fd.member, fd.dflt); });
  static const std::string withId = detail::InsertSql<R>(true);
  static const std::string withoutId = detail::InsertSql<R>(false);
  const bool hasId = r.Id != 0;
  auto st = conn.Cached(hasId ? withId : withoutId);
  int index = 1;
  detail::ForEachStored<R>([&](const auto& fd) {
    if (fd.IsId() && !hasId) return;
    detail::BindValue(st, index++, r.*fd.member);
  });
  st.Run();
  r.Id = conn.LastInsertId();
}

namespace detail {

template <class R>
int64_t UpdateFields(Connection& conn, const R& r, bool nonZeroOnly) {
  std::string sets;
  ForEachStored<R>([&](const auto& fd) {
    if (fd.IsId() || (nonZeroOnly && IsZero(r.*fd.member))) return;
    if (!sets.empty()) sets += ',';
    sets += QuoteIdent(fd.column) + "=?";
  });
  if (sets.empty()) return 0;
  const std::string sql =
      "UPDATE " + QuoteIdent(Schema<R>::table) + " SET " + sets + " WHERE " + QuoteIdent("id") + "=?";
  // A full save has one fixed text and runs often enough to keep prepared.
  auto st = nonZeroOnly ? conn.Prepare(sql) : conn.Cached(sql);
  int index = 1;
  ForEachStored<R>([&](const auto& fd) {
    if (fd.IsId() || (nonZeroOnly && IsZero(r.*fd.member))) return;
    BindValue(st, index++, r.*fd.member);
  });
  st.BindInt(index, r.Id);
  st.Run();
  return conn.Changes();
}

}  // namespace detail

template <StoredRecord R>
int64_t UpdateNonZero(Connection& conn, const R& r) {
  return detail::UpdateFields(conn, r, true);
}

template <StoredRecord R>
int64_t UpdateAll(Connection& conn, const R& r) {
  return detail::UpdateFields(conn, r, false);
}

template <StoredRecord R>
std::vector<R> SelectRows(Connection& conn, std::string_view tail,
                          const std::vector<SqlValue>& args) {
  std::string sql = "SELECT " + ColumnList<R>() + " FROM " + QuoteIdent(Schema<R>::table);
  if (!tail.empty()) {
    sql += ' ';
    sql += tail;
  }
  auto st = conn.Cached(sql);
  st.BindAll(args);
  std::vector<R> out;
  while (st.Step()) {
    out.emplace_back();
    ReadRow(st, out.back());
  }
  return out;
}

template <StoredRecord R>
std::optional<R> LoadRow(Connection& conn, int64_t id) {
  auto rows = SelectRows<R>(conn, "WHERE \"id\"=? LIMIT 1", {id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

template <StoredRecord R>
std::vector<R> Store::Select(std::string_view tail, const std::vector<SqlValue>& args) {
  auto conn = Acquire();
  return SelectRows<R>(*conn, tail, args);
}

template <StoredRecord R>
std::optional<R> Store::FindById(int64_t id) {
  auto conn = Acquire();
  return LoadRow<R>(*conn, id);
}

template <StoredRecord R>
void Store::Insert(R& r) {
  auto conn = Acquire();
  Transaction tx(*conn);
  InsertRow(*conn, r);
  tx.Commit();
}

}  // namespace vintrel::store
