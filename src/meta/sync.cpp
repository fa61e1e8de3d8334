// Differences between stored tables and their catalogues, and applying them
// (see sync.h).
#include "meta/sync.h"

#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "meta/error.h"
#include "meta/mapping.h"
#include "store/store.h"
#include "catalog/catalog.h"
#include "catalog/conn.h"

namespace vintrel::meta {
namespace {

constexpr std::string_view kProfileUnreadable = "数据文件访问错误！";
constexpr std::string_view kNoSuchTable = "表不存在：";

using StringField = std::string store::SysColumns::*;

// The column values the import takes from the catalogue, in the order a
// change list names them.
constexpr StringField kCatalogueFields[] = {
    &store::SysColumns::ColumnType, &store::SysColumns::ColumnComment, &store::SysColumns::ColumnDefault,
    &store::SysColumns::IsRequired, &store::SysColumns::ColumnKey,
};

// The JSON key and store column of a text field of SysColumns, from its
// field table.
struct FieldNames {
  std::string_view json;
  std::string_view column;
};
FieldNames NamesOf(StringField member) {
  FieldNames out;
  store::ForEachFieldDesc<store::SysColumns>([&](const auto& fd) {
    if constexpr (std::is_same_v<std::decay_t<decltype(fd.member)>, StringField>) {
      if (fd.member == member) out = {fd.json, fd.column};
    }
  });
  return out;
}

// Field types and form control the import derives from a column's type.
struct DerivedField {
  StringField member;
  std::string ColumnTypes::*derived;
};
constexpr DerivedField kTypeDerived[] = {
    {&store::SysColumns::JavaType, &ColumnTypes::javaType},
    {&store::SysColumns::GoType, &ColumnTypes::goType},
    {&store::SysColumns::TsType, &ColumnTypes::tsType},
    {&store::SysColumns::HtmlType, &ColumnTypes::htmlType},
};

const std::vector<catalog::CatalogColumn>& ColumnsOf(const catalog::CatalogTable& t) {
  static const std::vector<catalog::CatalogColumn> kNone;
  return t.Columns ? *t.Columns : kNone;
}

// The difference of `stored` (with its columns) from catalogue table `live`
// (with its columns; none: the target lacks the table), read from a source of
// kind `dbType` (whose type rules map the live columns).
TableDiff Compare(const store::SysTables& stored, const catalog::CatalogTable* live, std::string_view dbType) {
  TableDiff d;
  if (!live) {
    d.missing = true;
    return d;
  }
  std::unordered_set<std::string> storedNames;
  for (const auto& c : *stored.Columns) storedNames.insert(c.ColumnName);
  // Each catalogue column as the import would store it now.
  std::unordered_map<std::string, store::SysColumns> fresh;
  int64_t position = 0;
  for (const auto& source : ColumnsOf(*live)) {
    store::SysColumns mapped = MapColumn(source, ++position, dbType);
    mapped.TableId = stored.Id;
    if (!storedNames.count(source.ColumnName)) d.added.push_back(mapped);
    fresh.emplace(source.ColumnName, std::move(mapped));
  }
  for (const auto& c : *stored.Columns) {
    auto it = fresh.find(c.ColumnName);
    if (it == fresh.end()) {
      d.dropped.push_back(c);
      continue;
    }
    for (StringField field : kCatalogueFields)
      if (c.*field != it->second.*field)
        d.changed.push_back({c.Id, c.ColumnName, std::string(NamesOf(field).json), c.*field, it->second.*field});
  }
  if (stored.TableComment != live->TableComment) d.tableComment = CommentChange{stored.TableComment, live->TableComment};
  return d;
}

store::SysTables LoadStored(int64_t tableId) {
  store::SysTables stored;
  stored.Id = tableId;
  try {
    stored.LoadById();
  } catch (const store::StoreError& e) {
    if (e.IsNotFound()) throw MetaError(std::string(kNoSuchTable) + std::to_string(tableId));
    throw;
  }
  return stored;
}

// The catalogue row of `name` with its columns, or empty when the target
// has no such table.
std::optional<catalog::CatalogTable> ReadLive(catalog::Catalog& catalog, const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto live = catalog.GetTable(name);
  if (live) live->Columns = catalog.ListColumns(name);
  return live;
}

// The single-field writes that apply `diff` to the columns of `stored`: the
// changed catalogue values, and each field type or form control that still
// is what the import derived from the old type follows the new one.
std::vector<store::SysTableChanges::ColumnSet> SetsOf(const store::SysTables& stored, const TableDiff& diff,
                                                      std::string_view dbType) {
  std::unordered_map<int64_t, const store::SysColumns*> byId;
  for (const auto& c : *stored.Columns) byId.emplace(c.Id, &c);
  static const FieldNames typeNames = NamesOf(&store::SysColumns::ColumnType);
  std::vector<store::SysTableChanges::ColumnSet> sets;
  for (const auto& change : diff.changed) {
    const store::SysColumns& column = *byId.at(change.columnId);
    StringField field = nullptr;
    for (StringField f : kCatalogueFields)
      if (NamesOf(f).json == change.field) field = f;
    sets.push_back({column.Id, std::string(NamesOf(field).column), change.live});
    if (change.field != typeNames.json) continue;
    ColumnTypes before = TypesOf(dbType, change.stored), after = TypesOf(dbType, change.live);
    for (const auto& d : kTypeDerived)
      if (column.*d.member == before.*d.derived && before.*d.derived != after.*d.derived)
        sets.push_back({column.Id, std::string(NamesOf(d.member).column), after.*d.derived});
  }
  return sets;
}

Json ColumnList(const std::vector<store::SysColumns>& columns) {
  Json list = Json::array();
  for (const auto& c : columns) list.push_back(store::ToJson(c));
  return list;
}

}  // namespace

TableDiff SyncService::DiffTable(int64_t tableId) {
  store::SysTables stored = LoadStored(tableId);
  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(stored.DbId);
  auto live = ReadLive(held->GetCatalog(), stored.TbName);
  return Compare(stored, live ? &*live : nullptr, held->profile.kind);
}

DbDiff SyncService::DiffDb(int64_t dbId) {
  store::SysDb profile;
  profile.Id = dbId;
  try {
    profile.LoadById();
  } catch (const store::StoreError&) {
    throw MetaError(std::string(kProfileUnreadable));
  }
  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(dbId);
  std::vector<catalog::CatalogTable> catalogue = held->GetCatalog().ListAllTables(true);
  std::vector<store::SysTables> stored = store::SysTables::ListByDbId(dbId);

  std::unordered_map<std::string, const catalog::CatalogTable*> liveByName;
  for (const auto& t : catalogue) liveByName.emplace(t.TableName, &t);
  std::unordered_set<std::string> storedNames, dropped;
  DbDiff out;
  for (const auto& table : stored) {
    storedNames.insert(table.TbName);
    auto it = liveByName.find(table.TbName);
    if (it == liveByName.end()) {
      if (dropped.insert(table.TbName).second) out.tablesDropped.push_back(table.TbName);
      continue;
    }
    TableDiff d = Compare(table, it->second, held->profile.kind);
    if (d.empty()) continue;
    out.tablesChanged.push_back(
        {table.TbName, table.Id, d.added.size(), d.dropped.size(), d.changed.size() + (d.tableComment ? 1 : 0)});
  }
  for (const auto& t : catalogue)
    if (!storedNames.count(t.TableName)) out.tablesAdded.push_back(t.TableName);
  return out;
}

TableDiff SyncService::SyncTable(int64_t tableId) {
  store::SysTables stored = LoadStored(tableId);
  std::shared_ptr<catalog::DbConn> held = catalog::GetConnInstance(stored.DbId);
  catalog::Catalog& catalog = held->GetCatalog();
  auto live = ReadLive(catalog, stored.TbName);
  // Deleting a gone table would lose what the user set on it; that is for
  // the user to do, not a sync.
  if (!live) throw MetaError(std::string(kNoSuchTable) + stored.TbName);
  TableDiff diff = Compare(stored, &*live, held->profile.kind);

  store::SysTableChanges changes;
  changes.TableId = stored.Id;
  changes.Added = diff.added;
  for (const auto& c : diff.dropped) changes.DroppedIds.push_back(c.Id);
  changes.Sets = SetsOf(stored, diff, held->profile.kind);
  if (diff.tableComment) changes.TableComment = diff.tableComment->live;
  auto keys = catalog.ListKeys(std::vector<std::string>{stored.TbName});
  auto found = keys.find(stored.TbName);
  store::SysTableKeys current = MapKeys(found == keys.end() ? catalog::DBTableKeys{} : found->second);
  if (!SameKeys(store::SysTableKeys::LoadByTableId(stored.Id), current)) changes.Keys = std::move(current);

  changes.Apply();
  diff.added = std::move(changes.Added);
  return diff;
}

Json SyncService::ToJson(const TableDiff& diff) {
  Json changed = Json::array();
  for (const auto& c : diff.changed)
    changed.push_back({{"columnName", c.columnName}, {"field", c.field}, {"stored", c.stored}, {"live", c.live}});
  Json out = Json::object();
  out["added"] = ColumnList(diff.added);
  out["dropped"] = ColumnList(diff.dropped);
  out["changed"] = std::move(changed);
  out["tableComment"] = diff.tableComment
                            ? Json{{"stored", diff.tableComment->stored}, {"live", diff.tableComment->live}}
                            : Json(nullptr);
  out["missing"] = diff.missing;
  return out;
}

Json SyncService::ToJson(const DbDiff& diff) {
  Json changed = Json::array();
  for (const auto& t : diff.tablesChanged)
    changed.push_back(
        {{"tbName", t.tbName}, {"id", t.id}, {"added", t.added}, {"dropped", t.dropped}, {"changed", t.changed}});
  Json out = Json::object();
  out["tablesAdded"] = diff.tablesAdded;
  out["tablesDropped"] = diff.tablesDropped;
  out["tablesChanged"] = std::move(changed);
  return out;
}

}  // namespace vintrel::meta
