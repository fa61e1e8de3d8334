// Importing target tables into the store: selected tables by name, or every
// table and view of a profile's schema with a merge of new columns into the
// tables imported before (see sys_table_service.h).
#include <unordered_map>
#include <unordered_set>

#include "meta/mapping.h"
#include "meta/sys_column_service.h"
#include "meta/sys_table_service.h"
#include "store/store.h"
#include "catalog/catalog.h"
#include "catalog/conn.h"

namespace vintrel::meta {
namespace {

constexpr std::string_view kProfileUnreadable = "数据文件访问错误！";
constexpr std::string_view kNoSuchTable = "表不存在：";

// The catalogue row of `name`, or empty when the target has no such table.
std::optional<catalog::CatalogTable> LookUpTable(catalog::DbConn& conn, const std::string& name) {
  // No table has an empty name; asking the server would only fail.
  if (name.empty()) return std::nullopt;
  return conn.GetCatalog().GetTable(name);
}

// The stored form of the catalogue keys of `table`; none when it has none.
store::SysTableKeys KeysOf(const catalog::KeysByTable& keys, const std::string& table) {
  auto it = keys.find(table);
  return it == keys.end() ? store::SysTableKeys{} : MapKeys(it->second);
}

// The columns of a catalogue row; none when they were not read. (A
// conditional between the list and a temporary would copy the list.)
const std::vector<catalog::CatalogColumn>& ColumnsOf(const catalog::CatalogTable& table) {
  static const std::vector<catalog::CatalogColumn> kNoColumns;
  return table.Columns ? *table.Columns : kNoColumns;
}

// What the store holds for one profile, read in a few statements instead of
// some per table: the stored table of each name (the lowest id, as a lookup
// by name finds it), the column names and the keys of each stored table.
struct StoredProfile {
  std::unordered_map<std::string, int64_t> tableIdByName;
  std::unordered_map<int64_t, std::unordered_set<std::string>> columnNames;
  std::unordered_map<int64_t, store::SysTableKeys> keys;
};

StoredProfile ReadStoredProfile(int64_t dbId) {
  StoredProfile s;
  auto& db = store::Db();
  db.Query("SELECT \"id\",\"table_name\" FROM \"sys_tables\" WHERE \"db_id\"=? ORDER BY \"id\"", {dbId},
           [&](const store::Row& r) { s.tableIdByName.try_emplace(r.Text(1), r.Int(0)); });
  db.Query(
      "SELECT \"table_id\",\"column_name\" FROM \"sys_columns\" WHERE \"table_id\" IN "
      "(SELECT \"id\" FROM \"sys_tables\" WHERE \"db_id\"=?)",
      {dbId}, [&](const store::Row& r) { s.columnNames[r.Int(0)].insert(r.Text(1)); });
  store::SysTableKeys keys = store::SysTableKeys::ListByDbId(dbId);
  for (auto& index : keys.Indexes) s.keys[index.TableId].Indexes.push_back(std::move(index));
  for (auto& fk : keys.ForeignKeys) s.keys[fk.TableId].ForeignKeys.push_back(std::move(fk));
  return s;
}

// Appends to stored table `tableId` the catalogue columns it lacks, as
// SysColumnService::Append2SysTable does, from columns already read of a
// source of kind `dbType`.
void AppendMissingColumns(int64_t tableId, const std::unordered_set<std::string>& have,
                          const std::vector<catalog::CatalogColumn>& catalogue, std::string_view dbType) {
  std::vector<store::SysColumns> added;
  for (const auto& source : catalogue) {
    if (have.count(source.ColumnName)) continue;
    store::SysColumns c;
    c.TableId = tableId;
    CopyColumn(c, source, dbType);
    added.push_back(std::move(c));
  }
  store::SysColumns::InsertBatch(added);
}

}  // namespace

store::SysTables SysTableService::RecordOfCatalogTable(int64_t dbId, const catalog::CatalogTable& table,
                                                       store::Store& db) {
  store::SysDb profile;
  profile.Id = dbId;
  profile.LoadById(db);
  return MapTable(profile, table, ColumnsOf(table), Time::Now());
}

void SysTableService::InsertSysTable(int64_t dbId, const std::vector<std::string>& tableNames,
                                     const ImportProgress& progress) {
  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(dbId);
  catalog::DbConn& conn = *held;
  // The keys of all named tables at once rather than per table.
  catalog::KeysByTable keys = conn.GetCatalog().ListKeys(tableNames);
  std::size_t done = 0;
  for (const auto& name : tableNames) {
    auto table = LookUpTable(conn, name);
    // Tables stored for earlier names stay stored.
    if (!table) throw MetaError(std::string(kNoSuchTable) + name);
    // A table stored without the columns it has would look complete to the
    // user; a failed read stops the import instead.
    table->Columns = conn.GetCatalog().ListColumns(name);
    store::SysTables record = RecordOfCatalogTable(dbId, *table);
    record.DbId = dbId;
    store::SysTableKeys tableKeys = KeysOf(keys, name);
    record.Create(tableKeys);
    if (progress) progress(++done, tableNames.size());
  }
}

int64_t SysTableService::InsertAllDbTable(int64_t dbId, const ImportProgress& progress) {
  store::SysDb profile;
  profile.Id = dbId;
  try {
    profile.LoadById();
  } catch (const store::StoreError&) {
    throw MetaError(std::string(kProfileUnreadable));
  }

  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(dbId);
  catalog::DbConn& conn = *held;
  catalog::Catalog& catalog = conn.GetCatalog();
  StoredProfile stored = ReadStoredProfile(profile.Id);
  // Create statements are kept for new tables only.
  catalog::SchemaRead schema =
      catalog.ReadSchema([&](std::string_view name) { return !stored.tableIdByName.count(std::string(name)); });
  auto& tables = schema.tables;
  const catalog::KeysByTable& keys = schema.keys;

  // Every merge is done before the first creation.
  static const std::unordered_set<std::string> kNoNames;
  std::vector<catalog::CatalogTable*> fresh;
  std::size_t done = 0;
  auto handled = [&] {
    if (progress) progress(++done, tables.size());
  };
  for (auto& t : tables) {
    auto it = stored.tableIdByName.find(t.TableName);
    if (it == stored.tableIdByName.end()) {
      fresh.push_back(&t);
      continue;
    }
    auto cols = stored.columnNames.find(it->second);
    AppendMissingColumns(it->second, cols == stored.columnNames.end() ? kNoNames : cols->second,
                         ColumnsOf(t), profile.DbType);
    SysColumnService::SyncKeys(it->second, stored.keys[it->second], KeysOf(keys, t.TableName));
    handled();
  }

  // A table whose statement cannot be read is still imported, without it.
  store::SysTables::CreateMany(fresh.size(), [&](std::size_t i, store::SysTableKeys& tableKeys) {
    catalog::CatalogTable* t = fresh[i];
    store::SysTables record =
        MapTable(profile, *t, ColumnsOf(*t), Time::Now());
    record.DbId = profile.Id;
    tableKeys = KeysOf(keys, t->TableName);
    // The catalogue row is not needed any more; free its columns early.
    t->Columns.reset();
    t->CreateSql.clear();
    return record;
  }, handled);
  return static_cast<int64_t>(tables.size());
}

}  // namespace vintrel::meta
