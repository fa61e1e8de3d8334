// Column append and key sync (see sys_column_service.h); the column
// records come from the import's mapping (mapping.h).
#include "meta/sys_column_service.h"

#include <unordered_set>

#include "meta/mapping.h"
#include "meta/sys_table_service.h"
#include "store/store.h"
#include "catalog/catalog.h"
#include "catalog/conn.h"

namespace vintrel::meta {

void SysColumnService::Append2SysTable(int64_t dbId, std::string_view tableName) {
  store::SysTables stored;
  stored.TbName = std::string(tableName);
  stored.DbId = dbId;
  try {
    stored.LoadByTableName();
  } catch (const store::StoreError& e) {
    if (e.IsNotFound()) return;  // not imported for this profile: nothing to merge into
    throw;
  }

  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(dbId);
  catalog::DbConn& conn = *held;
  // A failed read must not answer success with nothing merged: it is thrown.
  catalog::Catalog& catalog = conn.GetCatalog();
  auto columns = catalog.ListColumns(tableName);

  std::unordered_set<std::string> have;
  for (const auto& c : *stored.Columns) have.insert(c.ColumnName);
  std::vector<store::SysColumns> added;
  for (const auto& source : columns) {
    if (have.count(source.ColumnName)) continue;
    store::SysColumns c;
    c.TableId = stored.Id;
    CopyColumn(c, source, conn.profile.kind);
    added.push_back(std::move(c));
  }
  store::SysColumns::InsertBatch(added);

  const std::vector<std::string> names{std::string(tableName)};
  auto keys = catalog.ListKeys(names);
  auto found = keys.find(tableName);
  SyncKeys(stored.Id, store::SysTableKeys::LoadByTableId(stored.Id),
           MapKeys(found == keys.end() ? catalog::DBTableKeys{} : found->second));
}

void SysColumnService::SyncKeys(int64_t tableId, const store::SysTableKeys& stored, store::SysTableKeys current) {
  if (SameKeys(stored, current)) return;
  current.Replace(tableId);
}

}  // namespace vintrel::meta
