// Re-syncing stored tables with their targets: what changed in the target's
// catalogue since a table was imported, for one table or a whole profile,
// and bringing one table up to date.
//
// Only what the import takes from the catalogue is compared and changed:
// the columns themselves (by exact name) and, of each column, its type,
// comment, default, nullability (`isRequired`) and key; of the table, its
// comment. Everything the user edits (code names, types and form control
// chosen by hand, flags, query type, dictionary, sort) stays. The field
// types and form control a column got from its type follow a new type only
// while they still are what the import derived from the old one.
//
// Refusals throw MetaError; failures of the store and the target pass
// through as StoreError / CatalogError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/records.h"

namespace vintrel::meta {

// One catalogue value of a column that differs: `field` is the stored
// column's JSON key ("columnType", "columnComment", "columnDefault",
// "isRequired", "columnKey").
struct ColumnChange {
  int64_t columnId = 0;  // the stored column's id (not answered: the name says which)
  std::string columnName;
  std::string field;
  std::string stored;
  std::string live;
};

struct CommentChange {
  std::string stored;
  std::string live;
};

// The difference between a stored table and its target's catalogue.
struct TableDiff {
  std::vector<store::SysColumns> added;    // as the import would store them, catalogue order
  std::vector<store::SysColumns> dropped;  // the stored columns the target lacks
  std::vector<ColumnChange> changed;       // column order of the store
  std::optional<CommentChange> tableComment;
  bool missing = false;                    // the target has no such table

  bool empty() const { return added.empty() && dropped.empty() && changed.empty() && !tableComment && !missing; }
};

// One stored table whose catalogue changed: the counts of its TableDiff
// (`changed` counts changed column values and a changed table comment).
struct TableChangeCount {
  std::string tbName;
  int64_t id = 0;
  std::size_t added = 0;
  std::size_t dropped = 0;
  std::size_t changed = 0;
};

// The difference between a profile's stored tables and its catalogue.
struct DbDiff {
  std::vector<std::string> tablesAdded;    // in the catalogue, not stored; catalogue order
  std::vector<std::string> tablesDropped;  // stored, not in the catalogue; each name once
  std::vector<TableChangeCount> tablesChanged;  // stored order
};

namespace SyncService {
// The difference of stored table `tableId` from its profile's catalogue.
// Throws MetaError "表不存在：<id>" when no such table is stored, CatalogError
// when the catalogue cannot be read, StoreError when the store fails.
TableDiff DiffTable(int64_t tableId);

// The difference of every stored table of profile `dbId` from the catalogue,
// read with one catalogue query for all tables and their columns. Throws
// MetaError "数据文件访问错误！" when the profile cannot be read, CatalogError
// and StoreError as above.
DbDiff DiffDb(int64_t dbId);

// Applies the difference of table `tableId` (DiffTable) in one store
// transaction: adds the new columns as the import maps them, deletes the
// dropped ones, writes the changed catalogue values, the table comment, and
// the table's keys when they differ. Returns what it applied (added columns
// with their new ids). Throws as DiffTable, MetaError "表不存在：<name>"
// when the target no longer has the table; on any failure nothing changes.
TableDiff SyncTable(int64_t tableId);

// {"added":[column...],"dropped":[column...],"changed":[...],"tableComment":{..}|null,"missing":bool}
Json ToJson(const TableDiff& diff);
// {"tablesAdded":[..],"tablesDropped":[..],"tablesChanged":[{"tbName","id","added","dropped","changed"}]}
Json ToJson(const DbDiff& diff);
}  // namespace SyncService

}  // namespace vintrel::meta
