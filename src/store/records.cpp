// The operations the store records carry: profiles, imported tables and
// their columns, members.
//
// Each operation takes one pooled connection and does all of its work on it,
// so that no caller ever waits for a second connection while holding one.
#include <sqlite3.h>

#include <unordered_map>

#include "core/text.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

// Sets one column, named by the caller, of row `id` of R's table. The name
// must be one of R's stored columns; it is written as a quoted identifier
// and the value is always bound.
template <class R>
void UpdateNamedColumn(Connection& conn, int64_t id, std::string_view column,
                       std::string_view value) {
  auto known = FindColumn<R>(column);
  // Same text as SQLite gives for an unknown column, so callers see one error either way.
  if (!known) throw StoreError(SQLITE_ERROR, "no such column: " + std::string(column));
  auto st = conn.Prepare("UPDATE " + QuoteIdent(Schema<R>::table) + " SET " +
                         QuoteIdent(*known) + "=? WHERE \"id\"=?");
  st.BindText(1, value).BindInt(2, id).Run();
}

void InsertColumns(Connection& conn, std::vector<SysColumns>& columns) {
  for (auto& c : columns) InsertRow(conn, c);
}

std::vector<SysColumns> ColumnsOf(Connection& conn, int64_t tableId) {
  return SelectRows<SysColumns>(conn, "WHERE \"table_id\"=? ORDER BY \"id\"", {tableId});
}

// Replaces `target` with the stored table and its columns.
void FillTable(Connection& conn, SysTables& target, SysTables&& row) {
  row.Columns = ColumnsOf(conn, row.Id);
  target = std::move(row);
}

// The tables selected by `where` (ascending id), each with its columns. The
// caller reads inside a ReadSnapshot so that an import committing meanwhile
// cannot split a table from its columns. One pass over the columns instead
// of one scan per table: sys_columns has no index on table_id, so per-table
// reads would cost tables x columns.
std::vector<SysTables> TablesWithColumns(Connection& conn, const std::string& where,
                                         const std::vector<SqlValue>& args) {
  auto tables = SelectRows<SysTables>(conn, where + " ORDER BY \"id\"", args);
  std::unordered_map<int64_t, size_t> byId;
  byId.reserve(tables.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    tables[i].Columns.emplace();
    byId.emplace(tables[i].Id, i);
  }
  std::string sql = "SELECT " + ColumnList<SysColumns>() + " FROM \"sys_columns\"";
  if (!where.empty()) sql += " WHERE \"table_id\" IN (SELECT \"id\" FROM \"sys_tables\" " + where + ")";
  sql += " ORDER BY \"id\"";
  auto st = conn.Cached(sql);
  st.BindAll(args);
  while (st.Step()) {
    SysColumns c;
    ReadRow(st, c);
    auto it = byId.find(c.TableId);
    if (it != byId.end()) tables[it->second].Columns->push_back(std::move(c));
  }
  return tables;
}

// How each kind of key reaches its columns: the column record, its field
// naming the owning key, and that field's store column.
template <class Key>
struct KeyParts;
template <>
struct KeyParts<SysIndexes> {
  using Part = SysIndexColumns;
  static constexpr int64_t SysIndexColumns::*owner = &SysIndexColumns::IndexId;
  static constexpr std::string_view ownerColumn = "index_id";
};
template <>
struct KeyParts<SysForeignKeys> {
  using Part = SysForeignKeyColumns;
  static constexpr int64_t SysForeignKeyColumns::*owner = &SysForeignKeyColumns::ForeignKeyId;
  static constexpr std::string_view ownerColumn = "foreign_key_id";
};

// The keys of kind Key of the tables that `tableWhere` selects from
// sys_tables (the condition of TablesWithColumns), each with its columns, in
// ascending id. Two statements whatever the number of tables, as above.
template <class Key>
std::vector<Key> KeysWithParts(Connection& conn, const std::string& tableWhere,
                               const std::vector<SqlValue>& args) {
  using Parts = KeyParts<Key>;
  const std::string ofTables = R"("table_id" IN (SELECT "id" FROM "sys_tables" )" + tableWhere + ")";
  auto keys = SelectRows<Key>(conn, "WHERE " + ofTables + R"( ORDER BY "id")", args);
  std::unordered_map<int64_t, size_t> byId;
  byId.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i].Columns.emplace();
    byId.emplace(keys[i].Id, i);
  }
  auto parts = SelectRows<typename Parts::Part>(
      conn,
      "WHERE " + QuoteIdent(Parts::ownerColumn) + " IN (SELECT \"id\" FROM " +
          QuoteIdent(Schema<Key>::table) + " WHERE " + ofTables + ") ORDER BY \"id\"",
      args);
  for (auto& part : parts) {
    auto it = byId.find(part.*Parts::owner);
    if (it != byId.end()) keys[it->second].Columns->push_back(std::move(part));
  }
  return keys;
}

SysTableKeys KeysOfTables(Connection& conn, const std::string& tableWhere,
                          const std::vector<SqlValue>& args) {
  return {KeysWithParts<SysIndexes>(conn, tableWhere, args),
          KeysWithParts<SysForeignKeys>(conn, tableWhere, args)};
}

// Inserts `keys` with their columns as keys of table `tableId`; the store
// assigns every id, which the records receive.
template <class Key>
void InsertKeys(Connection& conn, std::vector<Key>& keys, int64_t tableId) {
  using Parts = KeyParts<Key>;
  for (auto& key : keys) {
    key.Id = 0;
    key.TableId = tableId;
    InsertRow(conn, key);
    if (!key.Columns) continue;
    for (auto& part : *key.Columns) {
      part.Id = 0;
      part.*Parts::owner = key.Id;
      InsertRow(conn, part);
    }
  }
}

void InsertTableKeys(Connection& conn, SysTableKeys& keys, int64_t tableId) {
  InsertKeys(conn, keys.Indexes, tableId);
  InsertKeys(conn, keys.ForeignKeys, tableId);
}

template <class Key>
void DeleteKeys(Connection& conn, int64_t tableId) {
  using Parts = KeyParts<Key>;
  const std::string keyTable = QuoteIdent(Schema<Key>::table);
  conn.Cached("DELETE FROM " + QuoteIdent(Schema<typename Parts::Part>::table) + " WHERE " +
              QuoteIdent(Parts::ownerColumn) + " IN (SELECT \"id\" FROM " + keyTable +
              " WHERE \"table_id\"=?)")
      .BindInt(1, tableId)
      .Run();
  conn.Cached("DELETE FROM " + keyTable + " WHERE \"table_id\"=?").BindInt(1, tableId).Run();
}

void DeleteTableKeys(Connection& conn, int64_t tableId) {
  DeleteKeys<SysIndexes>(conn, tableId);
  DeleteKeys<SysForeignKeys>(conn, tableId);
}

}  // namespace

// ---- SysDb ------------------------------------------------------------------

SysDb& SysDb::LoadById(Store& db) {
  auto conn = db.Acquire();
  auto row = LoadRow<SysDb>(*conn, Id);
  if (!row) throw StoreError::NotFound();
  *this = std::move(*row);
  return *this;
}

std::vector<SysDb> SysDb::ListAll(Store& db) {
  auto conn = db.Acquire();
  return SelectRows<SysDb>(*conn, "ORDER BY \"id\"", {});
}

SysDb& SysDb::Save(Store& db) {
  auto conn = db.Acquire();
  SysDb saved = *this;
  // Replace-or-insert as one unit, so two saves of one id cannot both insert.
  Transaction tx(*conn);
  if (saved.Id == 0 || UpdateAll(*conn, saved) == 0) InsertRow(*conn, saved);
  tx.Commit();
  *this = std::move(saved);
  return *this;
}

SysDb& SysDb::Insert(Store& db) {
  auto conn = db.Acquire();
  SysDb saved = *this;
  Transaction tx(*conn);
  InsertRow(*conn, saved);
  tx.Commit();
  *this = std::move(saved);
  return *this;
}

void SysDb::DeleteById(int64_t id, Store& db) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  conn->Cached("DELETE FROM \"sys_db\" WHERE \"id\"=?").BindInt(1, id).Run();
  tx.Commit();
}

SysDb::StoredPassword SysDb::KeepStoredPassword(Store& db) {
  if (Id == 0 || !Pwd.empty()) return StoredPassword::NotNeeded;
  std::optional<SysDb> stored;
  {
    auto conn = db.Acquire();
    stored = LoadRow<SysDb>(*conn, Id);
  }
  if (!stored || stored->Pwd.empty()) return StoredPassword::NotNeeded;
  bool sameServer = DbType == stored->DbType && Host == stored->Host && Port == stored->Port &&
                    User == stored->User;
  if (!sameServer) return StoredPassword::Withheld;
  Pwd = std::move(stored->Pwd);
  return StoredPassword::Kept;
}

// ---- SysColumns ---------------------------------------------------------------

std::vector<SysColumns> SysColumns::ListColByTableId(int64_t tableId, Store& db) {
  auto conn = db.Acquire();
  return ColumnsOf(*conn, tableId);
}

SysColumns SysColumns::Update(Store& db) const {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  if (!LoadRow<SysColumns>(*conn, Id)) throw StoreError::NotFound();
  UpdateNonZero(*conn, *this);
  auto updated = LoadRow<SysColumns>(*conn, Id);
  tx.Commit();
  return std::move(*updated);
}

void SysColumns::UpdateColById(int64_t id, std::string_view column, std::string_view value,
                               Store& db) {
  auto conn = db.Acquire();
  Transaction tx(*conn);  // one statement; the transaction only takes the writer gate
  UpdateNamedColumn<SysColumns>(*conn, id, column, value);
  tx.Commit();
}

void SysColumns::InsertBatch(std::vector<SysColumns>& columns, Store& db) {
  if (columns.empty()) return;
  std::vector<SysColumns> batch = columns;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  InsertColumns(*conn, batch);
  tx.Commit();
  columns = std::move(batch);
}

// ---- SysTables ----------------------------------------------------------------

SysTables& SysTables::LoadById(Store& db) {
  auto conn = db.Acquire();
  auto row = LoadRow<SysTables>(*conn, Id);
  if (!row) throw StoreError::NotFound();
  FillTable(*conn, *this, std::move(*row));
  return *this;
}

SysTables& SysTables::LoadByTableName(Store& db) {
  // An empty name names no table, even if some row had its name cleared.
  if (TbName.empty()) throw StoreError::NotFound();
  auto conn = db.Acquire();
  auto rows = DbId != 0 ? SelectRows<SysTables>(
                              *conn, "WHERE \"table_name\"=? AND \"db_id\"=? ORDER BY \"id\" LIMIT 1",
                              {TbName, DbId})
                        : SelectRows<SysTables>(
                              *conn, "WHERE \"table_name\"=? ORDER BY \"id\" LIMIT 1", {TbName});
  if (rows.empty()) throw StoreError::NotFound();
  FillTable(*conn, *this, std::move(rows.front()));
  return *this;
}

int64_t SysTables::CountAll(Store& db) {
  return db.QueryInt("SELECT COUNT(*) FROM " + std::string(TableName()));
}

std::vector<SysTables> SysTables::GetTree(Store& db) {
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  return TablesWithColumns(*conn, "", {});
}

std::vector<SysTables> SysTables::ListByDbId(int64_t dbId, Store& db) {
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  return TablesWithColumns(*conn, "WHERE \"db_id\"=?", {dbId});
}

std::vector<SysTables> SysTables::ListByDbId(int64_t dbId, SysTableKeys& keys, Store& db) {
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  auto tables = TablesWithColumns(*conn, "WHERE \"db_id\"=?", {dbId});
  keys = KeysOfTables(*conn, "WHERE \"db_id\"=?", {dbId});
  return tables;
}

SysTables& SysTables::Create(Store& db) {
  SysTableKeys none;
  return Create(none, db);
}

namespace {

// Table, columns and keys in one transaction: a table must never be left
// stored without the columns and keys it was created with. The records
// receive their ids.
void InsertTable(Connection& conn, SysTables& table, SysTableKeys& keys) {
  Transaction tx(conn);
  InsertRow(conn, table);
  if (table.Columns) {
    for (auto& c : *table.Columns) c.TableId = table.Id;
    InsertColumns(conn, *table.Columns);
  }
  InsertTableKeys(conn, keys, table.Id);
  tx.Commit();
}

}  // namespace

SysTables& SysTables::Create(SysTableKeys& keys, Store& db) {
  // Work on copies: the records change only once everything is committed.
  SysTables table = *this;
  SysTableKeys storedKeys = keys;
  auto conn = db.Acquire();
  InsertTable(*conn, table, storedKeys);
  *this = std::move(table);
  keys = std::move(storedKeys);
  return *this;
}

void SysTables::CreateMany(std::size_t count, const TableMaker& make, const std::function<void()>& stored,
                           Store& db) {
  auto conn = db.Acquire();
  for (std::size_t i = 0; i < count; ++i) {
    SysTableKeys keys;
    SysTables table = make(i, keys);
    InsertTable(*conn, table, keys);
    if (stored) stored();
  }
}

SysTables SysTables::Update(Store& db) {
  auto conn = db.Acquire();
  // One transaction keeps the table and its columns consistent and makes the
  // whole save cost one commit.
  Transaction tx(*conn);
  UpdateNonZero(*conn, *this);
  if (Columns) {
    std::vector<SqlValue> names;
    std::string marks;
    for (const auto& c : *Columns) {
      if (c.FkTableName.empty()) continue;
      names.emplace_back(c.FkTableName);
      marks += marks.empty() ? "?" : ",?";
    }
    if (!names.empty()) {
      // Rows come in ascending id, so the highest id of a name wins.
      std::unordered_map<std::string, std::pair<std::string, std::string>> stored;
      auto st = conn->Prepare("SELECT \"table_name\",\"class_name\",\"module_name\" FROM "
                              "\"sys_tables\" WHERE \"table_name\" IN (" + marks +
                              ") ORDER BY \"id\"");
      st.BindAll(names);
      while (st.Step())
        stored[std::string(st.Text(0))] = {std::string(st.Text(1)), std::string(st.Text(2))};
      for (auto& c : *Columns) {
        if (c.FkTableName.empty()) continue;
        auto it = stored.find(c.FkTableName);
        auto [cls, pkg] = it != stored.end() ? it->second : DeriveFkNames(c.FkTableName);
        c.FkTableNameClass = cls;
        c.FkTableNamePackage = pkg;
      }
    }
    for (const auto& c : *Columns) {
      // A column that fails is skipped; the others are still written. Inside
      // the transaction a failed statement undoes only itself.
      try {
        UpdateNonZero(*conn, c);
      } catch (const StoreError&) {
      }
    }
  }
  tx.Commit();
  return SysTables{};
}

void SysTables::Delete(Store& db) const {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  conn->Cached("DELETE FROM \"sys_tables\" WHERE \"id\"=?").BindInt(1, Id).Run();
  conn->Cached("DELETE FROM \"sys_columns\" WHERE \"table_id\"=?").BindInt(1, Id).Run();
  DeleteTableKeys(*conn, Id);
  tx.Commit();
}

void SysTables::UpdateColById(int64_t id, std::string_view column, std::string_view value,
                              Store& db) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  UpdateNamedColumn<SysTables>(*conn, id, column, value);
  tx.Commit();
}

// ---- SysTableKeys ---------------------------------------------------------------

SysTableKeys SysTableKeys::LoadByTableId(int64_t tableId, Store& db) {
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  return KeysOfTables(*conn, "WHERE \"id\"=?", {tableId});
}

SysTableKeys SysTableKeys::ListByDbId(int64_t dbId, Store& db) {
  auto conn = db.Acquire();
  ReadSnapshot snapshot(*conn);
  return KeysOfTables(*conn, "WHERE \"db_id\"=?", {dbId});
}

void SysTableKeys::Replace(int64_t tableId, Store& db) {
  SysTableKeys stored = *this;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  DeleteTableKeys(*conn, tableId);
  InsertTableKeys(*conn, stored, tableId);
  tx.Commit();
  *this = std::move(stored);
}

// ---- SysTableChanges ------------------------------------------------------------

void SysTableChanges::Apply(Store& db) {
  if (empty()) return;
  std::vector<SysColumns> added = Added;
  std::optional<SysTableKeys> keys = Keys;
  auto conn = db.Acquire();
  Transaction tx(*conn);
  for (auto& c : added) c.TableId = TableId;
  InsertColumns(*conn, added);
  for (int64_t id : DroppedIds)
    conn->Cached("DELETE FROM \"sys_columns\" WHERE \"id\"=? AND \"table_id\"=?").BindInt(1, id).BindInt(2, TableId).Run();
  for (const auto& set : Sets) UpdateNamedColumn<SysColumns>(*conn, set.ColumnId, set.Column, set.Value);
  if (TableComment) UpdateNamedColumn<SysTables>(*conn, TableId, "table_comment", *TableComment);
  if (keys) {
    DeleteTableKeys(*conn, TableId);
    InsertTableKeys(*conn, *keys, TableId);
  }
  tx.Commit();
  Added = std::move(added);
  Keys = std::move(keys);
}

// ---- BizMember ----------------------------------------------------------------

std::optional<BizMember> BizMember::FindByPhone(std::string_view phone, Store& db) {
  auto conn = db.Acquire();
  auto rows = SelectRows<BizMember>(*conn, "WHERE \"phone\"=? LIMIT 1", {std::string(phone)});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

BizMember BizMember::GetByPhone(std::string_view phone, Store& db) {
  auto m = FindByPhone(phone, db);
  if (!m) throw StoreError::NotFound();
  return std::move(*m);
}

// ---- generated files --------------------------------------------------------

std::optional<SysGenFile> SysGenFile::FindByPath(std::string_view path, Store& db) {
  auto conn = db.Acquire();
  auto rows = SelectRows<SysGenFile>(*conn, "WHERE \"file_path\"=? ORDER BY \"id\" LIMIT 1", {std::string(path)});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void SysGenFile::RecordAll(const std::vector<SysGenFile>& files, Store& db) {
  auto conn = db.Acquire();
  Transaction tx(*conn);
  for (const SysGenFile& f : files) {
    auto known = SelectRows<SysGenFile>(*conn, "WHERE \"file_path\"=? ORDER BY \"id\" LIMIT 1", {f.FilePath});
    SysGenFile row = known.empty() ? SysGenFile{} : std::move(known.front());
    row.FilePath = f.FilePath;
    row.ContentHash = f.ContentHash;
    row.UpdateTime = Time::Now();
    if (row.Id == 0) {
      row.CreateTime = row.UpdateTime;
      InsertRow(*conn, row);
    } else {
      UpdateAll(*conn, row);
    }
  }
  tx.Commit();
}

// ---- names ------------------------------------------------------------------

std::pair<std::string, std::string> DeriveFkNames(std::string_view fkTableName) {
  std::string cls, pkg;
  for (const std::string& part : Split(fkTableName, '_')) {
    if (part.empty()) continue;
    cls += AsciiUpper(part[0]);
    cls.append(part, 1);
    pkg += AsciiLower(part);
  }
  return {cls, pkg};
}

}  // namespace vintrel::store
