// Listing, paging and deleting stored tables (the store-only part of
// SysTableService; the imports live in import.cpp).
#include "meta/sys_table_service.h"

#include <charconv>
#include <climits>
#include <optional>
#include <unordered_map>

#include "store/store.h"

namespace vintrel::meta {
namespace {

// A read transaction on one pooled connection, so that several SELECTs see
// one state of the store even while an import commits table after table.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(store::Connection& conn) : conn_(conn) { conn_.Exec("BEGIN"); }
  ~ReadSnapshot() {
    try {
      conn_.Exec("COMMIT");
    } catch (...) {
      // A read-only transaction has nothing to lose; make sure it is closed.
      try {
        conn_.Exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  store::Connection& conn_;
};

// The columns of every table in `tables`, in one pass over sys_columns: the
// column table has no index on table_id, so a read per table would scan it
// once per table.
void AttachColumns(store::Connection& conn, int64_t dbId, std::vector<store::SysTables>& tables) {
  std::unordered_map<int64_t, size_t> byId;
  byId.reserve(tables.size());
  for (size_t i = 0; i < tables.size(); ++i) byId.emplace(tables[i].Id, i);
  auto columns = store::SelectRows<store::SysColumns>(
      conn,
      "WHERE \"table_id\" IN (SELECT \"id\" FROM \"sys_tables\" WHERE \"db_id\"=?) "
      "ORDER BY \"id\"",
      {dbId});
  for (auto& t : tables) t.Columns.emplace();
  for (auto& c : columns) {
    auto it = byId.find(c.TableId);
    if (it != byId.end()) tables[it->second].Columns->push_back(std::move(c));
  }
}

}  // namespace

std::vector<std::string> SplitKeepEmpty(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

int64_t WholeNumberOrZero(std::string_view text) {
  return store::ParseWholeNumber(text).value_or(0);
}

std::vector<store::SysTables> SysTableService::ListAllTables(const store::SysDb& profile,
                                                             store::Store& db) {
  if (profile.Id == 0) throw MetaError("Id不能为空！");
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  auto tables = store::SelectRows<store::SysTables>(*conn, "WHERE \"db_id\"=? ORDER BY \"id\"",
                                                    {profile.Id});
  try {
    AttachColumns(*conn, profile.Id, tables);
  } catch (const store::StoreError&) {
    // Tables whose columns cannot be read are still listed, without columns.
    for (auto& t : tables) t.Columns.reset();
  }
  return tables;
}

SysTablePage SysTableService::GetPage(const PageReq& page, const store::SysTables& filter,
                                      store::Store& db) {
  std::string where;
  std::vector<store::SqlValue> args;
  auto add = [&](std::string_view cond, store::SqlValue v) {
    where += where.empty() ? "WHERE " : " AND ";
    where += cond;
    args.push_back(std::move(v));
  };
  if (!filter.TbName.empty()) add("\"table_name\" LIKE ?", "%" + filter.TbName + "%");
  if (!filter.TableComment.empty()) add("\"table_comment\" LIKE ?", "%" + filter.TableComment + "%");
  if (!filter.DbName.empty()) add("\"db_name\"=?", filter.DbName);
  if (filter.DbId != 0) add("\"db_id\"=?", filter.DbId);

  // Page indexes come from clients: a product that does not fit skips everything.
  int64_t skip = 0;
  if (__builtin_mul_overflow(page.pageIndex - 1, page.pageSize, &skip))
    skip = (page.pageIndex > 0) == (page.pageSize > 0) ? INT64_MAX : 0;
  std::vector<store::SqlValue> pageArgs = args;
  pageArgs.emplace_back(page.pageSize);
  pageArgs.emplace_back(skip > 0 ? skip : int64_t{0});

  SysTablePage out;
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  // Equal sorts keep the store's (insertion) order.
  out.list = store::SelectRows<store::SysTables>(
      *conn, where + " ORDER BY \"sort\" DESC, \"id\" LIMIT ? OFFSET ?", pageArgs);
  auto st = conn->Prepare("SELECT count(*) FROM \"sys_tables\" " + where);
  st.BindAll(args);
  out.count = st.Step() ? st.Int(0) : 0;
  return out;
}

void SysTableService::DeleteSysTable(const std::vector<std::string>& ids, store::Store& db) {
  std::optional<store::StoreError> firstFailure;
  for (const auto& text : ids) {
    store::SysTables table;
    table.Id = WholeNumberOrZero(text);
    if (table.Id == 0) continue;  // no row has id 0
    try {
      table.Delete(db);
    } catch (const store::StoreError& e) {
      // One table that cannot be deleted does not keep the others from
      // going, but the caller learns that it is still there.
      if (!firstFailure) firstFailure = e;
    }
  }
  if (firstFailure) throw *firstFailure;
}

std::vector<std::string> SysTableService::ListAllSysTableName(int64_t dbId, store::Store& db) {
  if (dbId == 0) throw MetaError("dbId不能为空！");
  return db.QueryTexts("SELECT table_name from sys_tables where db_id=?", {dbId});
}

void SysTableService::ClearSysTable(store::Store& db) {
  auto conn = db.Acquire();
  // Both tables in one transaction: a failure must neither be reported as
  // success nor leave columns behind whose tables are gone.
  store::Transaction tx(*conn);
  conn->Exec("DELETE FROM \"sys_tables\"");
  conn->Exec("DELETE FROM \"sys_columns\"");
  tx.Commit();
}

}  // namespace vintrel::meta
