// Listing, paging and deleting stored tables (the store-only part of
// SysTableService; the imports live in import.cpp).
#include "meta/sys_table_service.h"

#include <optional>

#include "core/page.h"
#include "core/text.h"
#include "meta/error.h"
#include "store/store.h"

namespace vintrel::meta {

SysTablePage SysTableService::GetPage(const PageReq& page, const store::SysTables& filter,
                                      store::Store& db) {
  std::string where;
  std::vector<store::SqlValue> args;
  auto add = [&](std::string_view cond, store::SqlValue v) {
    where += where.empty() ? "WHERE " : " AND ";
    where += cond;
    args.push_back(std::move(v));
  };
  if (!filter.TbName.empty()) add("\"table_name\" LIKE ? ESCAPE '!'", LikeContaining(filter.TbName));
  if (!filter.TableComment.empty())
    add("\"table_comment\" LIKE ? ESCAPE '!'", LikeContaining(filter.TableComment));
  if (!filter.DbName.empty()) add("\"db_name\"=?", filter.DbName);
  if (filter.DbId != 0) add("\"db_id\"=?", filter.DbId);

  // A negative LIMIT is no limit to SQLite.
  std::vector<store::SqlValue> pageArgs = args;
  pageArgs.emplace_back(page.pageSize);
  pageArgs.emplace_back(PageOffset(page.pageIndex, page.pageSize));

  SysTablePage out;
  auto conn = db.Acquire();
  store::ReadSnapshot snapshot(*conn);
  // Equal sorts keep the store's (insertion) order.
  out.list = store::SelectRows<store::SysTables>(
      *conn, where + " ORDER BY \"sort\" DESC, \"id\" LIMIT ? OFFSET ?", pageArgs);
  auto st = conn->Prepare("SELECT count(*) FROM \"sys_tables\" " + where);
  st.BindAll(args);
  out.count = st.Step() ? st.Int(0) : 0;
  return out;
}

void SysTableService::DeleteSysTable(const std::vector<int64_t>& ids, store::Store& db) {
  std::optional<store::StoreError> firstFailure;
  for (int64_t id : ids) {
    store::SysTables table;
    table.Id = id;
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
  // All in one transaction: a failure must neither be reported as success
  // nor leave columns or keys behind whose tables are gone.
  store::Transaction tx(*conn);
  for (std::string_view table : {store::SysTables::TableName(), store::SysColumns::TableName(),
                                 store::SysIndexes::TableName(), store::SysIndexColumns::TableName(),
                                 store::SysForeignKeys::TableName(), store::SysForeignKeyColumns::TableName()})
    conn->Exec("DELETE FROM " + store::QuoteIdent(table));
  tx.Commit();
}

}  // namespace vintrel::meta
