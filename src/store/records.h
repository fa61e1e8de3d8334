// The records kept in the local store and the operations they carry.
//
// Ten records map onto the ten store tables: SysDb (a connection profile),
// SysTables (an imported table with its code-generation attributes and its
// columns), SysColumns (an imported column), BizMember (a member of the member
// login), Report (a generated file), and the keys of imported tables as the
// target's catalogue describes them: SysIndexes with their SysIndexColumns,
// SysForeignKeys with their SysForeignKeyColumns, and SysGenFile (what code
// generation last wrote to a file). Each embeds the common base Model.
// How fields become columns, JSON keys and form keys is described once per
// record in store/schema.h; this header only holds the plain data and the
// operations.
//
// Operations take the store handle as their last parameter, the process-wide
// one (store::Db()) by default. They throw StoreError with SQLite's code and
// text when the store fails, StoreError "record not found" when a lookup by
// key finds no row. Checking that the client sent a key at all is the
// handler's job. Every operation takes at most one pooled connection at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/error.h"
#include "core/time.h"

namespace vintrel::store {

class Store;
// Records carry times of the shared value type (core/time.h); the alias
// keeps `store::Time` meaning it for code written against the store.
using Time = vintrel::Time;
// The process-wide store handle opened by Setup (store/store.h).
Store& Db();

// Fields every record embeds. SysTables and SysColumns list `Id` first and
// the other three last; SysDb and Report list all four last; BizMember first.
struct Model {
  int64_t Id = 0;
  Time CreateTime;
  Time UpdateTime;
  int64_t Deleted = 0;
};

// Tree settings a client may send along with a table; carried in JSON only.
struct Params {
  std::string TreeCode;
  std::string TreeParentCode;
  std::string TreeName;
};

// A connection profile of a target database.
struct SysDb : Model {
  std::string DbType;  // the kind of database, by its dbType in the kind list (catalog/kinds.h)
  std::string Title;
  std::string User;
  std::string Pwd;
  std::string Host;
  std::string Port;
  std::string DbName;  // a kind whose database is a file: the file's path
  std::string Remark;
  std::string PackageName;  // store default when inserted empty
  std::string SchemaName;   // the schema read inside DbName by kinds with schemas; store default "public"

  static constexpr std::string_view TableName() { return "sys_db"; }

  // Fills this record from the row with `Id`. Throws "record not found".
  SysDb& LoadById(Store& db = Db());
  // Every profile, in ascending id.
  static std::vector<SysDb> ListAll(Store& db = Db());
  // Inserts a new row (Id 0; the default package name applies) or replaces
  // every column of the row with `Id`, inserting it with that id when no row
  // has it. The record receives the assigned id and applied defaults.
  SysDb& Save(Store& db = Db());
  // Inserts this record as a new row (the default package name applies);
  // Id 0 lets the store assign the id, which the record receives.
  SysDb& Insert(Store& db = Db());
  // Deletes the row with `id`; a missing row is no error.
  static void DeleteById(int64_t id, Store& db = Db());
  // What KeepStoredPassword did with this record's password.
  enum class StoredPassword {
    NotNeeded,  // a password was given, or no stored profile is named
    Kept,       // the stored one was taken
    Withheld,   // the profile has one, but the record names another server
  };
  // A client editing a profile never sees its password, so an empty password
  // on a stored profile (non-zero `Id`) means "unchanged": takes the password
  // of the row with `Id`, but only while type, host, port and user are those
  // of the row (compared as texts). A record that points elsewhere keeps its
  // empty password: the stored one is never sent to a server it was not
  // saved for. Without such a row the password stays empty.
  StoredPassword KeepStoredPassword(Store& db = Db());
};

// One column of an imported table.
struct SysColumns : Model {
  int64_t TableId = 0;
  std::string ColumnName;
  std::string ColumnComment;
  std::string ColumnType;
  std::string ColumnDefault;
  std::string ColumnKey;
  std::string GoType;
  std::string GoField;
  std::string JsonField;
  std::string JavaType;
  std::string IsIncrement;
  std::string IsRequired;
  std::string IsInsert;
  std::string IsEdit;
  std::string IsList;
  std::string IsQuery;
  std::string QueryType;
  std::string HtmlType;
  std::string TsType;  // the TypeScript type; empty for columns imported before it was kept
  std::string DictType;
  int64_t Sort = 0;
  std::string List;
  bool SuperColumn = false;
  bool UsableColumn = false;
  bool Increment = false;
  bool Insert = false;
  bool Edit = false;
  bool Query = false;
  std::string Remark;
  std::string FkTableName;
  std::string FkTableNameClass;
  std::string FkTableNamePackage;
  std::optional<std::vector<SysColumns>> FkCol;  // JSON only; null when not set
  std::string FkLabelId;
  std::string FkLabelName;

  static constexpr std::string_view TableName() { return "sys_columns"; }

  // The columns of table `tableId` in ascending id (insertion order); empty
  // when there are none.
  static std::vector<SysColumns> ListColByTableId(int64_t tableId, Store& db = Db());
  // Non-zero update of the row with `Id` (see UpdateNonZero in store/store.h);
  // returns the row as stored afterwards. Throws "record not found" when no
  // row has `Id`, changing nothing.
  SysColumns Update(Store& db = Db()) const;
  // Sets column `column` (any column of sys_columns, ASCII case ignored) of
  // row `id` to the text `value`, bound as a parameter. Throws StoreError
  // "no such column: <column>" for other names. A missing row is no error.
  static void UpdateColById(int64_t id, std::string_view column, std::string_view value,
                            Store& db = Db());
  // Inserts all `columns` in list order in one transaction (ids ascend in
  // list order) and writes their new ids back. On failure nothing is stored
  // and the ids stay as they were.
  static void InsertBatch(std::vector<SysColumns>& columns, Store& db = Db());
};

// One key part of a stored index, in key order.
struct SysIndexColumns : Model {
  int64_t IndexId = 0;  // id of the owning sys_indexes row
  std::string ColumnName;
  int64_t SubPart = 0;  // indexed length of a prefix key part; 0: the whole column

  static constexpr std::string_view TableName() { return "sys_index_columns"; }
};

// One index of an imported table.
struct SysIndexes : Model {
  int64_t TableId = 0;
  std::string IndexName;  // "PRIMARY" for the primary key
  bool Unique = false;
  // The catalogue's kind: BTREE, HASH, FULLTEXT, SPATIAL; Doris: INVERTED,
  // BITMAP, NGRAM_BF.
  std::string IndexType;
  std::optional<std::vector<SysIndexColumns>> Columns;  // JSON only; key order; null until loaded

  static constexpr std::string_view TableName() { return "sys_indexes"; }
};

// One column pair of a stored foreign key: the referencing column and the
// column it refers to, in key order.
struct SysForeignKeyColumns : Model {
  int64_t ForeignKeyId = 0;  // id of the owning sys_foreign_keys row
  std::string ColumnName;
  std::string RefColumnName;

  static constexpr std::string_view TableName() { return "sys_foreign_key_columns"; }
};

// One foreign key of an imported table.
struct SysForeignKeys : Model {
  int64_t TableId = 0;
  std::string FkName;        // the constraint's name
  std::string RefSchema;     // schema of the referenced table
  std::string RefTableName;  // the referenced table
  std::string UpdateRule;    // ON UPDATE: CASCADE, RESTRICT, SET NULL, NO ACTION, SET DEFAULT
  std::string DeleteRule;    // ON DELETE, the same words
  std::optional<std::vector<SysForeignKeyColumns>> Columns;  // JSON only; key order; null until loaded

  static constexpr std::string_view TableName() { return "sys_foreign_keys"; }
};

// Indexes and foreign keys of stored tables (each names its table by
// TableId), each with its columns; read and written together.
struct SysTableKeys {
  std::vector<SysIndexes> Indexes;
  std::vector<SysForeignKeys> ForeignKeys;

  bool empty() const { return Indexes.empty() && ForeignKeys.empty(); }

  // The keys of stored table `tableId` in ascending id (the order they were
  // stored in), each with its columns; empty lists when there are none.
  static SysTableKeys LoadByTableId(int64_t tableId, Store& db = Db());
  // The keys of every stored table of profile `dbId`, as LoadByTableId.
  static SysTableKeys ListByDbId(int64_t dbId, Store& db = Db());
  // Replaces the stored keys of table `tableId` by these, in one
  // transaction: every key and key column receives its new id, and every
  // key `tableId`. On failure nothing changes and the StoreError is thrown.
  void Replace(int64_t tableId, Store& db = Db());
};

// Changes that bring one stored table to what its target's catalogue says,
// written together: a failure leaves the table, its columns and its keys as
// they were.
struct SysTableChanges {
  // One stored column field of one column row: `column` is a store column
  // of sys_columns (as FindColumn names it), `value` its new text.
  struct ColumnSet {
    int64_t ColumnId = 0;
    std::string Column;
    std::string Value;
  };

  int64_t TableId = 0;
  std::vector<SysColumns> Added;        // inserted in list order; receive their ids and TableId
  std::vector<int64_t> DroppedIds;      // column rows deleted
  std::vector<ColumnSet> Sets;          // single fields written, nothing else of the row
  std::optional<std::string> TableComment;  // the table's comment, when it changes
  std::optional<SysTableKeys> Keys;     // replaces the table's keys, when given

  bool empty() const {
    return Added.empty() && DroppedIds.empty() && Sets.empty() && !TableComment && !Keys;
  }
  // Writes everything above in one transaction. On failure nothing changes,
  // the records keep their ids and the StoreError is thrown (also
  // "no such column: <column>" for a set naming no column of sys_columns).
  void Apply(Store& db = Db());
};

// One imported table with its code-generation attributes.
struct SysTables : Model {
  int64_t DbId = 0;
  std::string DbName;
  std::string TbName;
  std::string TableComment;
  std::string ClassName;
  std::string TplCategory;
  std::string PackageName;
  std::string ModuleName;
  std::string FuncName;
  std::string FuncAuthor;
  int64_t Sort = 0;  // store default 100 when inserted as 0
  std::string PkColumn;
  std::string PkGoField;
  std::string PkJsonField;
  std::string Options;
  std::string TreeCode;
  std::string TreeParentCode;
  std::string TreeName;
  bool Tree = false;
  bool Crud = false;
  std::string Remark;
  int64_t IsDataScope = 0;
  int64_t IsActions = 0;
  int64_t IsAuth = 0;
  std::string IsLogicalDelete;
  bool LogicalDelete = false;
  std::string LogicalDeleteColumn;
  std::string CreateBy;
  std::string UpdateBy;
  std::string DataScope;                           // JSON only
  store::Params Params;                                 // JSON only, always written
  std::optional<std::vector<SysColumns>> Columns;  // JSON only; null until loaded
  std::string CreateSql;

  static constexpr std::string_view TableName() { return "sys_tables"; }

  // Fills this record from the row with `Id` and its columns. Throws
  // "record not found" (record unchanged) when there is no such row.
  SysTables& LoadById(Store& db = Db());
  // Fills this record from the lowest-id row named `TbName` (within profile
  // `DbId` when that is not 0) and its columns. Throws "record not found"
  // when there is none or `TbName` is empty.
  SysTables& LoadByTableName(Store& db = Db());
  // Every stored table in ascending id, each with its columns in ascending
  // id (an empty list for a table without columns). Tables and columns are
  // read from one state of the store.
  static std::vector<SysTables> GetTree(Store& db = Db());
  // The number of stored tables.
  static int64_t CountAll(Store& db = Db());
  // As GetTree for the tables of profile `dbId` (one read of the columns
  // for all of them).
  static std::vector<SysTables> ListByDbId(int64_t dbId, Store& db = Db());
  // As ListByDbId, and the keys of those tables into `keys` (each with its
  // columns, in ascending id), all read from one state of the store.
  static std::vector<SysTables> ListByDbId(int64_t dbId, SysTableKeys& keys, Store& db = Db());
  // Inserts this table and its `Columns` (list order) in one transaction:
  // `Sort` 0 becomes 100, the new id is written into `Id` and every column's
  // `TableId`, and each column receives its id. On failure nothing is stored,
  // the record keeps its ids, and the StoreError is thrown.
  SysTables& Create(Store& db = Db());
  // As Create, storing `keys` with the table in the same transaction; each
  // key receives the new table id and its own id.
  SysTables& Create(SysTableKeys& keys, Store& db = Db());
  // Stores `count` tables as Create does, each with its keys, the i-th as
  // `make(i, keys)` returns it (called just before it is stored, so only one
  // table is held at a time), on one connection without copying the
  // records. Each table is committed on its own, so a listing meanwhile sees
  // the tables arrive one by one, and a failure keeps the tables stored
  // before it and throws. `stored` is called after each commit.
  using TableMaker = std::function<SysTables(std::size_t i, SysTableKeys& keys)>;
  static void CreateMany(std::size_t count, const TableMaker& make, const std::function<void()>& stored,
                         Store& db = Db());
  // Non-zero update of the table row `Id`; then fills FkTableNameClass and
  // FkTableNamePackage of every column that names a foreign table (from the
  // stored table of that name, highest id winning, else derived from the
  // name, see DeriveFkNames) and gives each column a non-zero update by its
  // own id (columns with no stored row are skipped; their failures are not
  // reported). Throws when the table update or the foreign-table read fails.
  // Returns the empty record.
  SysTables Update(Store& db = Db());
  // Deletes the table row `Id`, its columns and its keys in one transaction.
  // A missing id deletes nothing and is no error.
  void Delete(Store& db = Db()) const;
  // As SysColumns::UpdateColById for sys_tables, inside a transaction that
  // is rolled back on failure.
  static void UpdateColById(int64_t id, std::string_view column, std::string_view value,
                            Store& db = Db());
};

// A member of the member login.
struct BizMember : Model {
  std::string Phone;
  std::string Idcard;
  std::string Realname;

  static constexpr std::string_view TableName() { return "biz_member"; }

  // The first row whose phone equals `phone` exactly; throws "record not found".
  static BizMember GetByPhone(std::string_view phone, Store& db = Db());
  // As GetByPhone, with an empty result instead of "record not found".
  static std::optional<BizMember> FindByPhone(std::string_view phone, Store& db = Db());
};

// A generated file. Kept in the schema; nothing reads or writes it.
struct Report : Model {
  std::string File_name;
  std::string File_path;

  static constexpr std::string_view TableName() { return "biz_report"; }
};

// What code generation last wrote to one output file: the path as the
// generation named it and the SHA-256 of the text written. A later
// generation compares the file on disk with it to tell a file edited by hand
// from one whose templates changed.
struct SysGenFile : Model {
  std::string FilePath;     // normalised, relative to the working directory unless given absolute
  std::string ContentHash;  // SHA-256 of the written bytes, lower-case hexadecimal

  static constexpr std::string_view TableName() { return "sys_gen_files"; }

  // The record of `path`, or empty when nothing was recorded for it.
  static std::optional<SysGenFile> FindByPath(std::string_view path, Store& db = Db());
  // Records every file of `files` in one transaction: the row of a path
  // already recorded gets the new hash, other paths get a new row. On
  // failure nothing changes and the StoreError is thrown.
  static void RecordAll(const std::vector<SysGenFile>& files, Store& db = Db());
};

// Class and package name built from a table name that is not stored: split
// at "_", skip empty parts, class name = each part with its first byte in
// upper case, package name = each part in lower case (ASCII case mapping).
// "_sys__user_" gives {"SysUser", "sysuser"}.
std::pair<std::string, std::string> DeriveFkNames(std::string_view fkTableName);

}  // namespace vintrel::store
