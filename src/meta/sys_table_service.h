// Imported tables: importing them from a target database, listing, paging
// and deleting them.
//
// Import turns catalogue rows (catalog/catalog.h) into stored SysTables and
// SysColumns records with their code-generation attributes (see mapping.h).
// Each imported table is stored on its own as soon as it is mapped, so a
// client that lists the stored tables during a long import sees them arrive
// one by one, and an import that stops half-way keeps what it stored.
//
// Refusals of the service itself throw MetaError (meta/error.h); failures of
// the store and the target pass through as StoreError / CatalogError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page.h"
#include "meta/error.h"
#include "store/records.h"

namespace vintrel::catalog {
struct CatalogTable;
}

namespace vintrel::meta {

// One page of stored tables and the number of all tables matching the filter.
struct SysTablePage {
  std::vector<store::SysTables> list;  // without columns
  int64_t count = 0;
};

// Told after each table an import has handled: the number handled so far
// and the number the import handles in all. Lets a caller show progress.
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

namespace SysTableService {
// Imports the tables named in `tableNames` (in that order) from the target
// of profile `dbId`, each with its columns, indexes and foreign keys (the
// keys of all named tables read at once). A name already imported is
// imported again (a second record). Throws MetaError at the first name the
// target does not have ("表不存在：" + name), keeping the tables stored for
// earlier names; throws CatalogError when the profile is unknown or
// unreachable or the catalogue cannot be read, StoreError when a store write
// fails. `progress` counts the names.
void InsertSysTable(int64_t dbId, const std::vector<std::string>& tableNames,
                    const ImportProgress& progress = {});

// Imports every table and view of the profile's schema that is not stored
// yet for the profile (with its create statement and keys) and appends to
// the stored ones the columns they lack, bringing their keys up to date (as
// SysColumnService::Append2SysTable does, from one read of the whole
// schema). Returns the number of tables and views the catalogue listed. Throws
// MetaError "数据文件访问错误！" when the profile cannot be read, the
// reader's CatalogError or the store's StoreError otherwise. `progress`
// counts the catalogue's tables and views, merged or created.
int64_t InsertAllDbTable(int64_t dbId, const ImportProgress& progress = {});

// The SysTables record for catalogue table `table` and its columns
// (`table.Columns`, none when absent) of profile `dbId`; DbId stays 0
// for the caller to set. Throws StoreError when the profile cannot be read.
store::SysTables RecordOfCatalogTable(int64_t dbId, const catalog::CatalogTable& table, store::Store& db = store::Db());

// One page of stored tables matching `filter` (TbName and TableComment
// contained as typed, "%" and "_" plain characters, ASCII case ignored;
// DbName equal, DbId equal; each only when set), highest sort first, and
// the count of all matches. Paging follows PageOffset (core/page.h): page
// indexes 0 and 1 give the first page; page size 0 gives an empty page, a
// negative one every match. Throws StoreError.
SysTablePage GetPage(const PageReq& page, const store::SysTables& filter, store::Store& db = store::Db());

// Deletes each table (with its columns) whose id is in `ids`; id 0 (which
// no table has) deletes nothing. A table that cannot be deleted does not
// keep the later ones from being deleted; the first such StoreError is
// thrown at the end.
void DeleteSysTable(const std::vector<int64_t>& ids, store::Store& db = store::Db());

// The names of the stored tables of profile `dbId`, one per stored table.
// Throws MetaError "dbId不能为空！" when `dbId` is 0, StoreError when the
// store fails.
std::vector<std::string> ListAllSysTableName(int64_t dbId, store::Store& db = store::Db());

// Deletes every stored table with every stored column and key in one
// transaction, so that a failure leaves them all as they were. Throws
// StoreError.
void ClearSysTable(store::Store& db = store::Db());
}  // namespace SysTableService

}  // namespace vintrel::meta
