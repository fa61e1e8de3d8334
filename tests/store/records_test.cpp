// Operations of the store records: inserting tables with their columns,
// non-zero updates, foreign-key names, deletes, updates of one named column,
// loads by key, profile saves and member lookups.
#include <gtest/gtest.h>

#include "fixture.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

using testing::StoreTest;

// Builds an unsaved table record with `columns` columns named col0, col1, … whose Sort runs from 1
// and whose IsList is "1". ClassName and ModuleName are prefixed copies of the name. For example,
// MakeTable("orders", 1, 2) gives col0 with sort 1 and col1 with sort 2.
SysTables MakeTable(std::string name, int64_t dbId, int columns) {
  SysTables t;
  t.TbName = std::move(name);
  t.DbId = dbId;
  t.ClassName = "C_" + t.TbName;
  t.ModuleName = "m_" + t.TbName;
  // Columns is an optional list. Engaging it here means a zero-column table still carries an empty
  // list rather than none, unlike a record whose Columns is never set.
  t.Columns.emplace();
  for (int i = 0; i < columns; ++i) {
    SysColumns c;
    c.ColumnName = "col" + std::to_string(i);
    c.Sort = i + 1;
    c.IsList = "1";
    t.Columns->push_back(c);
  }
  return t;
}

// Reduces columns to their names in list order, so one vector comparison checks both the contents
// and the order of a read-back.
std::vector<std::string> Names(const std::vector<SysColumns>& cols) {
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c.ColumnName);
  return out;
}

// True when `f` throws the store's "record not found".
template <class F>
bool StoreErrorIsNotFound(F&& f) {
  // Only StoreError is caught. Any other exception escapes to the test. A StoreError of another
  // kind and a normal return both give false.
  try {
    f();
  } catch (const StoreError& e) {
    return e.IsNotFound();
  }
  return false;
}

// Returns the StoreError message unchanged. A normal return gives "<no error>", so a test
// expecting a message fails with a readable difference instead of passing silently.
template <class F>
std::string StoreErrorText(F&& f) {
  try {
    f();
  } catch (const StoreError& e) {
    return e.what();
  }
  return "<no error>";
}

// ---- Create -------------------------------------------------------------------

class TableCreate : public StoreTest {};

// Reversing puts col2 (sort 3) first. The read-back col2, col1, col0 therefore shows that
// ListColByTableId follows insertion order, not the Sort values.
TEST_F(TableCreate, StoresTableAndColumnsInListOrder) {
  SysTables t = MakeTable("orders", 1, 3);
  std::reverse(t.Columns->begin(), t.Columns->end());
  t.Create(*db);
  ASSERT_GT(t.Id, 0);
  // The unset sort (0) became 100 on both the caller's record and the stored row.
  EXPECT_EQ(t.Sort, 100);
  EXPECT_EQ(db->QueryInt("SELECT sort FROM sys_tables WHERE id=?", {t.Id}), 100);
  int64_t lastId = 0;
  // Each column received the new table id, and the ids grow along the list, so columns are
  // inserted one by one in list order.
  for (const auto& c : *t.Columns) {
    EXPECT_EQ(c.TableId, t.Id);
    EXPECT_GT(c.Id, lastId);
    lastId = c.Id;
  }
  EXPECT_EQ(Names(SysColumns::ListColByTableId(t.Id, *db)),
            (std::vector<std::string>{"col2", "col1", "col0"}));
}

// Two cases store only the table row: an engaged but empty column list, and a record whose Columns
// was never engaged.
TEST_F(TableCreate, WithoutColumnsStoresTheTableAlone) {
  SysTables empty = MakeTable("empty", 1, 0);
  empty.Create(*db);
  SysTables unloaded;
  unloaded.TbName = "unloaded";
  unloaded.Create(*db);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), 2);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 0);
}

// The trigger refuses the third column, so the table row, col0 and col1 are already inserted when
// the failure hits. All of them must be rolled back.
TEST_F(TableCreate, FailedColumnLeavesNothingStored) {
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_columns WHEN NEW.column_name='col2' "
      "BEGIN SELECT RAISE(ABORT, 'column refused'); END");
  SysTables t = MakeTable("orders", 1, 4);
  // The trigger's RAISE message comes through StoreError::what word for word.
  EXPECT_EQ(StoreErrorText([&] { t.Create(*db); }), "column refused");
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), 0);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 0);
  EXPECT_EQ(t.Id, 0);  // the record is as it was
  EXPECT_EQ(t.Sort, 0);
  // Columns inserted before the failing one also lose the table id and the row id that the failed
  // create had given them.
  EXPECT_EQ((*t.Columns)[0].TableId, 0);
  EXPECT_EQ((*t.Columns)[0].Id, 0);

  // The store stays usable: the next table goes in whole.
  SysTables ok = MakeTable("fine", 1, 2);
  // A create after the rolled-back one succeeds, so the failure leaves no transaction open on the
  // store.
  ok.Create(*db);
  EXPECT_EQ(SysColumns::ListColByTableId(ok.Id, *db).size(), 2u);
}

// Here the table row itself is refused, before any column insert is reached.
TEST_F(TableCreate, FailedTableInsertStoresNoColumns) {
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_tables BEGIN SELECT RAISE(ABORT, 'no'); END");
  SysTables t = MakeTable("orders", 1, 2);
  EXPECT_THROW(t.Create(*db), StoreError);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 0);
}

// Many tables, each with its columns and keys, each committed on its own: a
// failure keeps the tables before it whole and stores nothing of its own.
TEST_F(TableCreate, ManyTablesEachWholeUpToAFailure) {
  // The trigger refuses col1 only when its table is t2. Tables t0 and t1 commit whole, while t2
  // fails after its table row and col0 have been written.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_columns WHEN NEW.column_name='col1' AND "
      "(SELECT table_name FROM sys_tables WHERE id=NEW.table_id)='t2' BEGIN SELECT RAISE(ABORT, 'column refused'); END");
  int stored = 0;
  // CreateMany calls this once per index i. It adds one PRIMARY index over col0 to `keys` and
  // returns a three-column table named t<i>.
  auto make = [](std::size_t i, SysTableKeys& keys) {
    SysIndexes& index = keys.Indexes.emplace_back();
    index.IndexName = "PRIMARY";
    index.Columns.emplace().emplace_back().ColumnName = "col0";
    return MakeTable("t" + std::to_string(i), 1, 3);
  };
  // A count of 4 asks for t0 to t3, but CreateMany stops at t2, so t3 is never tried. The callback
  // runs once per committed table, which makes `stored` equal 2.
  EXPECT_EQ(StoreErrorText([&] { SysTables::CreateMany(4, make, [&] { ++stored; }, *db); }), "column refused");
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(db->QueryTexts("SELECT table_name FROM sys_tables ORDER BY id"), (std::vector<std::string>{"t0", "t1"}));
  // This is 2 committed tables × 3 columns. Nothing of t2 survives.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 6);
  // Each committed table keeps its one PRIMARY index column, giving 2 rows.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_index_columns JOIN sys_indexes i ON i.id=index_id "
                         "JOIN sys_tables t ON t.id=i.table_id WHERE column_name='col0'"),
            2);
}

// The create time is stored as text that keeps its fractional seconds and its offset. The unset
// update time is stored as the zero time at +00:00, and JSON renders that time with a Z suffix.
TEST_F(TableCreate, TimesStoredAsLocalTextWithOffset) {
  SysTables t = MakeTable("timed", 1, 0);
  t.CreateTime = *Time::ParseRfc3339("2024-03-05T09:07:01.25+08:00");
  t.Create(*db);
  EXPECT_EQ(Text("SELECT create_time FROM sys_tables"), "2024-03-05 09:07:01.25+08:00");
  EXPECT_EQ(Text("SELECT update_time FROM sys_tables"), "0001-01-01 00:00:00+00:00");
  SysTables back;
  back.Id = t.Id;
  back.LoadById(*db);
  EXPECT_EQ(ToJson(back)["createTime"], "2024-03-05T09:07:01.25+08:00");
  EXPECT_EQ(ToJson(back)["updateTime"], "0001-01-01T00:00:00Z");
}

// InsertBatch appends columns to an existing table, giving ids in batch order, so they read back
// after col0.
TEST_F(TableCreate, BatchOfColumnsIsAllOrNothing) {
  SysTables t = MakeTable("orders", 1, 1);
  t.Create(*db);
  std::vector<SysColumns> more(3);
  for (int i = 0; i < 3; ++i) {
    more[i].TableId = t.Id;
    more[i].ColumnName = "extra" + std::to_string(i);
  }
  SysColumns::InsertBatch(more, *db);
  EXPECT_GT(more[2].Id, more[0].Id);
  EXPECT_EQ(Names(SysColumns::ListColByTableId(t.Id, *db)),
            (std::vector<std::string>{"col0", "extra0", "extra1", "extra2"}));

  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_columns WHEN NEW.column_name='bad' "
      "BEGIN SELECT RAISE(ABORT, 'bad'); END");
  // The first column of this batch is valid and the second is refused. Both must be rolled back,
  // and the valid one must lose the id it was given, so the count stays at 4.
  std::vector<SysColumns> failing(2);
  failing[0].TableId = failing[1].TableId = t.Id;
  failing[0].ColumnName = "good";
  failing[1].ColumnName = "bad";
  EXPECT_THROW(SysColumns::InsertBatch(failing, *db), StoreError);
  EXPECT_EQ(failing[0].Id, 0);
  EXPECT_EQ(SysColumns::ListColByTableId(t.Id, *db).size(), 4u);
}

// ---- Update ---------------------------------------------------------------------

class TableUpdate : public StoreTest {};

// Update writes a field only when it is non-zero. An empty string, 0 or false in the change record
// leaves the stored value as it is, so this path cannot clear a field.
TEST_F(TableUpdate, WritesOnlyNonZeroFields) {
  SysTables stored = MakeTable("orders", 1, 2);
  stored.Sort = 5;
  stored.Tree = true;
  stored.TableComment = "old";
  stored.Create(*db);

  SysTables change;
  change.Id = stored.Id;
  change.ClassName = "Order2";
  change.IsAuth = 1;
  change.Columns.emplace();
  // The copy is used only for its id. The patch carries nothing but that id and one new comment.
  SysColumns col = (*stored.Columns)[0];
  SysColumns patch;
  patch.Id = col.Id;
  patch.ColumnComment = "the id";
  change.Columns->push_back(patch);
  SysColumns ghost;  // id 0: no stored row, skipped
  ghost.ColumnComment = "ghost";
  change.Columns->push_back(ghost);
  // An id with no stored row is not an error here, and it creates no row either: the count below
  // stays at 2.
  ghost.Id = 999;
  change.Columns->push_back(ghost);

  // Update returns a default record, not the stored row. Its JSON matches that of SysTables{}.
  SysTables result = change.Update(*db);
  EXPECT_EQ(ToJson(result), ToJson(SysTables{}));

  SysTables back;
  back.Id = stored.Id;
  back.LoadById(*db);
  EXPECT_EQ(back.TbName, "orders");  // "" not written
  EXPECT_EQ(back.Sort, 5);           // 0 not written
  EXPECT_TRUE(back.Tree);            // false not written
  EXPECT_EQ(back.TableComment, "old");
  EXPECT_EQ(back.ClassName, "Order2");
  EXPECT_EQ(back.IsAuth, 1);
  ASSERT_EQ(back.Columns->size(), 2u);
  EXPECT_EQ((*back.Columns)[0].ColumnComment, "the id");
  EXPECT_EQ((*back.Columns)[0].IsList, "1");  // untouched
  EXPECT_EQ((*back.Columns)[0].ColumnName, "col0");
  // The second stored column had no patch and keeps its empty comment.
  EXPECT_EQ((*back.Columns)[1].ColumnComment, "");
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 2);
}

// A record with only its id set passes no fields to write. The update neither throws nor changes
// the row, which is captured as quoted values before and after.
TEST_F(TableUpdate, AllZeroRecordChangesNothing) {
  SysTables stored = MakeTable("orders", 1, 0);
  stored.Create(*db);
  std::string before = Text("SELECT group_concat(quote(table_name) || quote(sort)) FROM sys_tables");
  SysTables zero;
  zero.Id = stored.Id;
  EXPECT_NO_THROW(zero.Update(*db));
  EXPECT_EQ(Text("SELECT group_concat(quote(table_name) || quote(sort)) FROM sys_tables"), before);
}

// DeriveFkNames splits on underscores and drops empty parts. The class name upper-cases each
// part's first character and keeps the rest, and the package is the parts joined in lower case.
// For example, "a_b_c" gives ABC and abc, "___" gives two empty names, and non-Latin parts pass
// through unchanged.
TEST(ForeignKeyNames, DerivedFromTheName) {
  struct Case {
    std::string_view in, cls, pkg;
  };
  const Case cases[] = {
      {"sys_user", "SysUser", "sysuser"},   {"order_ITEM", "OrderITEM", "orderitem"},
      {"_sys__user_", "SysUser", "sysuser"}, {"Dept", "Dept", "dept"},
      {"___", "", ""},                       {"a_b_c", "ABC", "abc"},
      {"用户_表", "用户表", "用户表"},
  };
  for (const auto& c : cases) {
    auto [cls, pkg] = DeriveFkNames(c.in);
    EXPECT_EQ(cls, c.cls) << c.in;
    EXPECT_EQ(pkg, c.pkg) << c.in;
  }
}

// During Update, each column's FkTableName is filled with a class and a package name. When a
// stored table has that name, the names come from the matching row with the highest id, whatever
// its profile. Otherwise they are derived from the name, and an empty name gives empty names.
TEST_F(TableUpdate, ForeignKeyNamesFromStoredTablesOrTheName) {
  SysTables older = MakeTable("dept", 1, 0);
  older.ClassName = "DeptOld";
  older.ModuleName = "old";
  older.Create(*db);
  SysTables newer = MakeTable("dept", 2, 0);  // other profile, higher id: wins
  newer.ClassName = "Dept";
  newer.ModuleName = "dep";
  newer.Create(*db);
  SysTables owner = MakeTable("emp", 1, 5);
  owner.Create(*db);

  SysTables change;
  change.Id = owner.Id;
  // Copying the owner's columns brings their stored ids along, so the update targets the existing
  // column rows.
  change.Columns = owner.Columns;
  const char* fks[] = {"dept", "_sys__user_", "", "dept", "order_ITEM"};
  for (int i = 0; i < 5; ++i) (*change.Columns)[i].FkTableName = fks[i];
  change.Update(*db);

  struct Want {
    std::string_view fk, cls, pkg;
  };
  const Want want[] = {{"dept", "Dept", "dep"},
                       {"_sys__user_", "SysUser", "sysuser"},
                       {"", "", ""},
                       {"dept", "Dept", "dep"},
                       {"order_ITEM", "OrderITEM", "orderitem"}};
  auto stored = SysColumns::ListColByTableId(owner.Id, *db);
  ASSERT_EQ(stored.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(stored[i].FkTableName, want[i].fk) << i;
    EXPECT_EQ(stored[i].FkTableNameClass, want[i].cls) << i;
    EXPECT_EQ(stored[i].FkTableNamePackage, want[i].pkg) << i;
    // The caller's record carries the derived names too.
    EXPECT_EQ((*change.Columns)[i].FkTableNameClass, want[i].cls) << i;
  }
}

// Unlike the columns inside SysTables::Update, a SysColumns::Update of a missing id throws
// not-found with the message "record not found" and writes nothing.
TEST_F(TableUpdate, ColumnUpdateOfMissingRowIsNotFound) {
  SysTables t = MakeTable("orders", 1, 1);
  t.Create(*db);
  SysColumns missing;
  missing.Id = 12345;
  missing.ColumnComment = "x";
  try {
    missing.Update(*db);
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.IsNotFound());
    EXPECT_EQ(std::string(e.what()), "record not found");
  }
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE column_comment='x'"), 0);

  // A patch with only Edit set still returns the whole stored row, untouched fields included. This
  // differs from SysTables::Update, which returns an empty record.
  SysColumns patch;
  patch.Id = (*t.Columns)[0].Id;
  patch.Edit = true;
  SysColumns after = patch.Update(*db);
  EXPECT_TRUE(after.Edit);
  EXPECT_EQ(after.ColumnName, "col0");
  EXPECT_EQ(after.IsList, "1");
}

// ---- Delete -------------------------------------------------------------------------

TEST_F(StoreTest, DeleteRemovesTableWithItsColumnsOnly) {
  // Table a has 2 columns and b has 3. After a is deleted, exactly b's 3 columns must remain.
  SysTables a = MakeTable("a", 1, 2), b = MakeTable("b", 1, 3);
  a.Create(*db);
  b.Create(*db);
  a.Delete(*db);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), 1);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 3);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE table_id=?", {b.Id}), 3);

  SysTables missing;
  missing.Id = 4242;
  // Deleting an id with no row is not an error and removes nothing.
  EXPECT_NO_THROW(missing.Delete(*db));
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), 1);
}

// ---- Keys -----------------------------------------------------------------------------

// Two indexes (a primary key and a prefix index over two columns) and one
// foreign key of two column pairs, names marked with `tag`.
SysTableKeys MakeKeys(const std::string& tag) {
  SysTableKeys k;
  SysIndexes primary;
  primary.IndexName = "PRIMARY";
  primary.Unique = true;
  primary.IndexType = "BTREE";
  // emplace(1) engages the list with one default column, which the next line names.
  primary.Columns.emplace(1);
  (*primary.Columns)[0].ColumnName = "id_" + tag;
  SysIndexes prefix;
  prefix.IndexName = "idx_" + tag;
  prefix.IndexType = "BTREE";
  prefix.Columns.emplace(2);
  (*prefix.Columns)[0].ColumnName = "title";
  (*prefix.Columns)[0].SubPart = 10;
  (*prefix.Columns)[1].ColumnName = "code";
  // The primary index comes first and the prefix index second. Tests below rely on this order, for
  // example by dropping the prefix index with pop_back.
  k.Indexes = {primary, prefix};
  SysForeignKeys fk;
  fk.FkName = "fk_" + tag;
  fk.RefSchema = "shop";
  fk.RefTableName = "parent_" + tag;
  fk.UpdateRule = "CASCADE";
  fk.DeleteRule = "SET NULL";
  fk.Columns.emplace(2);
  (*fk.Columns)[0].ColumnName = "a";
  (*fk.Columns)[0].RefColumnName = "pa";
  (*fk.Columns)[1].ColumnName = "b";
  (*fk.Columns)[1].RefColumnName = "pb";
  k.ForeignKeys = {fk};
  return k;
}

// Keys as comparable text: "name:unique:type:col(len),col" and
// "name:schema.table:update/delete:col>ref,col>ref", with the table id.
std::vector<std::string> KeyTexts(const SysTableKeys& k) {
  std::vector<std::string> out;
  for (const auto& i : k.Indexes) {
    // The unique flag becomes U or -, and a trailing comma follows each column. For example, the
    // primary index of tag o reads "<tableId> PRIMARY:U:BTREE:id_o,".
    std::string s = std::to_string(i.TableId) + " " + i.IndexName + ":" + (i.Unique ? "U" : "-") + ":" + i.IndexType + ":";
    for (const auto& c : *i.Columns) {
      // A prefix length appears in parentheses only when it is non-zero, as in title(10).
      s += c.ColumnName + (c.SubPart ? "(" + std::to_string(c.SubPart) + ")" : "") + ",";
      // Besides building text, this checks that each column points back to its own index record.
      EXPECT_EQ(c.IndexId, i.Id);
    }
    out.push_back(s);
  }
  for (const auto& f : k.ForeignKeys) {
    std::string s = std::to_string(f.TableId) + " " + f.FkName + ":" + f.RefSchema + "." + f.RefTableName + ":" +
                    f.UpdateRule + "/" + f.DeleteRule + ":";
    for (const auto& c : *f.Columns) {
      s += c.ColumnName + ">" + c.RefColumnName + ",";
      EXPECT_EQ(c.ForeignKeyId, f.Id);
    }
    out.push_back(s);
  }
  return out;
}

// Gives the text expected for MakeKeys(tag) once stored under tableId, without reading the store.
// The record ids are still 0 here, so the back-link checks in KeyTexts hold trivially, and the
// text carries only the table id, which is why it equals the text of a loaded set.
std::vector<std::string> KeyTextsOf(int64_t tableId, const std::string& tag) {
  SysTableKeys k = MakeKeys(tag);
  for (auto& i : k.Indexes) i.TableId = tableId;
  for (auto& f : k.ForeignKeys) f.TableId = tableId;
  for (auto& i : k.Indexes)
    for (auto& c : *i.Columns) c.IndexId = i.Id;
  for (auto& f : k.ForeignKeys)
    for (auto& c : *f.Columns) c.ForeignKeyId = f.Id;
  return KeyTexts(k);
}

class TableKeys : public StoreTest {
 protected:
  // Sums the rows of all four key tables, so one number shows whether any key row is left. One
  // MakeKeys set stores 2 indexes, 3 index columns, 1 foreign key and 2 foreign-key columns, which
  // is 8 rows.
  int64_t CountKeyRows() {
    return db->QueryInt("SELECT (SELECT count(*) FROM sys_indexes) + (SELECT count(*) FROM sys_index_columns) + "
                        "(SELECT count(*) FROM sys_foreign_keys) + (SELECT count(*) FROM sys_foreign_key_columns)");
  }
};

TEST_F(TableKeys, StoredWithTheTableAndReadBackInKeyOrder) {
  SysTables t = MakeTable("orders", 1, 2);
  SysTableKeys keys = MakeKeys("o");
  // This Create overload stores the table, its columns and the keys together, and writes the new
  // ids back into `keys`.
  t.Create(keys, *db);
  ASSERT_GT(t.Id, 0);
  // The records received the table id and ids of their own.
  EXPECT_EQ(keys.Indexes[1].TableId, t.Id);
  EXPECT_GT((*keys.Indexes[1].Columns)[1].Id, (*keys.Indexes[1].Columns)[0].Id);
  EXPECT_EQ((*keys.ForeignKeys[0].Columns)[0].ForeignKeyId, keys.ForeignKeys[0].Id);

  // The load returns the indexes first and then the foreign keys, each in the order they were
  // stored, so it matches the text of the written records.
  SysTableKeys back = SysTableKeys::LoadByTableId(t.Id, *db);
  EXPECT_EQ(KeyTexts(back), KeyTexts(keys));
  EXPECT_EQ(KeyTexts(back), (std::vector<std::string>{
                                std::to_string(t.Id) + " PRIMARY:U:BTREE:id_o,",
                                std::to_string(t.Id) + " idx_o:-:BTREE:title(10),code,",
                                std::to_string(t.Id) + " fk_o:shop.parent_o:CASCADE/SET NULL:a>pa,b>pb,"}));
  Json j = ToJson(back.ForeignKeys[0]);
  EXPECT_EQ(j["columns"][1]["refColumnName"], "pb");
  EXPECT_EQ(ToJson(back.Indexes[1])["columns"][0]["subPart"], 10);

  // A table without keys reads as empty lists.
  SysTables bare = MakeTable("bare", 1, 1);
  bare.Create(*db);
  SysTableKeys none = SysTableKeys::LoadByTableId(bare.Id, *db);
  // A table without keys reads as an empty set, not as an error.
  EXPECT_TRUE(none.empty());
}

TEST_F(TableKeys, FailedKeyColumnLeavesNothingStored) {
  // Column 'b' of the foreign key is the very last row the create would write. Refusing it must
  // still roll back the table, its columns and every key row.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_foreign_key_columns WHEN NEW.column_name='b' "
      "BEGIN SELECT RAISE(ABORT, 'key column refused'); END");
  SysTables t = MakeTable("orders", 1, 2);
  SysTableKeys keys = MakeKeys("o");
  EXPECT_EQ(StoreErrorText([&] { t.Create(keys, *db); }), "key column refused");
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), 0);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), 0);
  EXPECT_EQ(CountKeyRows(), 0);
  EXPECT_EQ(t.Id, 0);
  EXPECT_EQ(keys.Indexes[0].Id, 0);
  EXPECT_EQ(keys.Indexes[0].TableId, 0);
}

TEST_F(TableKeys, ReplaceSwapsOneTablesKeysOnly) {
  SysTables a = MakeTable("a", 1, 1), b = MakeTable("b", 1, 1);
  SysTableKeys ka = MakeKeys("a"), kb = MakeKeys("b");
  a.Create(ka, *db);
  b.Create(kb, *db);

  SysTableKeys fresh = MakeKeys("new");
  // Dropping the prefix index means a's new set has only a primary index and a foreign key.
  fresh.Indexes.pop_back();
  fresh.Replace(a.Id, *db);
  EXPECT_EQ(KeyTexts(SysTableKeys::LoadByTableId(a.Id, *db)),
            (std::vector<std::string>{std::to_string(a.Id) + " PRIMARY:U:BTREE:id_new,",
                                      std::to_string(a.Id) + " fk_new:shop.parent_new:CASCADE/SET NULL:a>pa,b>pb,"}));
  EXPECT_EQ(KeyTexts(SysTableKeys::LoadByTableId(b.Id, *db)), KeyTextsOf(b.Id, "b"));

  // Replacing with nothing leaves the table without keys; no orphaned column rows remain.
  SysTableKeys{}.Replace(a.Id, *db);
  EXPECT_TRUE(SysTableKeys::LoadByTableId(a.Id, *db).empty());
  // This is b's eight rows only. An empty replacement deleted a's index columns and foreign-key
  // columns along with their parents.
  EXPECT_EQ(CountKeyRows(), 2 + 3 + 1 + 2);

  // A failed replacement keeps the keys that were there.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_indexes BEGIN SELECT RAISE(ABORT, 'no'); END");
  SysTableKeys other = MakeKeys("x");
  // The old keys are deleted before the new ones are inserted, and both steps roll back together,
  // so b keeps its original set.
  EXPECT_THROW(other.Replace(b.Id, *db), StoreError);
  EXPECT_EQ(KeyTexts(SysTableKeys::LoadByTableId(b.Id, *db)), KeyTextsOf(b.Id, "b"));
}

TEST_F(TableKeys, DeletingATableDeletesItsKeysOnly) {
  SysTables a = MakeTable("a", 1, 1), b = MakeTable("b", 1, 1);
  SysTableKeys ka = MakeKeys("a"), kb = MakeKeys("b");
  a.Create(ka, *db);
  b.Create(kb, *db);
  a.Delete(*db);
  EXPECT_TRUE(SysTableKeys::LoadByTableId(a.Id, *db).empty());
  EXPECT_EQ(KeyTexts(SysTableKeys::LoadByTableId(b.Id, *db)), KeyTextsOf(b.Id, "b"));
  // Only b's eight key rows are left after a's table delete.
  EXPECT_EQ(CountKeyRows(), 2 + 3 + 1 + 2);
}

TEST_F(TableKeys, ProfileListingCarriesTheKeysOfItsTablesOnly) {
  SysTables a = MakeTable("a", 1, 1), other = MakeTable("other", 2, 1), c = MakeTable("c", 1, 1);
  SysTableKeys ka = MakeKeys("a"), ko = MakeKeys("other"), kc = MakeKeys("c");
  a.Create(ka, *db);
  other.Create(ko, *db);
  c.Create(kc, *db);
  SysTableKeys keys;
  // This overload lists the profile's tables and also fills `keys` with their keys. Table `other`,
  // in profile 2, contributes nothing.
  auto tables = SysTables::ListByDbId(1, keys, *db);
  ASSERT_EQ(tables.size(), 2u);
  std::vector<std::string> want = KeyTextsOf(a.Id, "a");
  auto wantC = KeyTextsOf(c.Id, "c");
  // Indexes of both tables first, then foreign keys, each kind in id order.
  want.insert(want.begin() + 2, wantC.begin(), wantC.begin() + 2);
  want.push_back(wantC.back());
  EXPECT_EQ(KeyTexts(keys), want);

  SysTableKeys none;
  EXPECT_TRUE(SysTables::ListByDbId(7, none, *db).empty());
  EXPECT_TRUE(none.empty());
}

// ---- Update of one named column -------------------------------------------------------

class NamedColumn : public StoreTest {
 protected:
  // Each test starts from one stored table with one column and the comment "before". Row()
  // snapshots three of its columns as quoted text to detect any change.
  void SetUp() override {
    StoreTest::SetUp();
    table = MakeTable("orders", 1, 1);
    table.TableComment = "before";
    table.Create(*db);
  }
  std::string Row() {
    return Text("SELECT group_concat(quote(table_comment) || quote(sort) || quote(remark)) FROM sys_tables");
  }
  SysTables table;
};

// The name is matched without regard to case against snake_case stored column names. The value is
// bound rather than spliced, so SQL-looking text is stored verbatim. The stored type follows the
// column: "200" in sort reads back as an integer, while "abc" stays text.
TEST_F(NamedColumn, TableColumnsByName) {
  struct Case {
    std::string_view name, value, column, typeWanted, valueWanted;
  };
  const Case cases[] = {
      {"table_comment", "新注释", "table_comment", "text", "新注释"},
      {"TABLE_COMMENT", "upper", "table_comment", "text", "upper"},
      {"sort", "200", "sort", "integer", "200"},
      {"sort", "abc", "sort", "text", "abc"},
      {"remark", "'; DROP TABLE sys_tables; --", "remark", "text", "'; DROP TABLE sys_tables; --"},
      {"tree", "1", "tree", "integer", "1"},
  };
  for (const auto& c : cases) {
    SysTables::UpdateColById(table.Id, c.name, c.value, *db);
    std::string col = QuoteIdent(c.column);
    EXPECT_EQ(Text("SELECT typeof(" + col + ") FROM sys_tables"), c.typeWanted) << c.name;
    EXPECT_EQ(Text("SELECT " + col + " FROM sys_tables"), c.valueWanted) << c.name;
  }
}

// Names that are not stored columns are rejected with "no such column: <name>". These include a
// quoted splice, an empty name and the record field name tbName. Both record kinds reject them
// before any write.
TEST_F(NamedColumn, UnknownNameFailsAndChangesNothing) {
  std::string before = Row();
  const std::string_view names[] = {"nope", "table_comment\"='x',\"remark", "", "params",
                                    "tbName"};
  for (auto name : names) {
    EXPECT_EQ(StoreErrorText([&] { SysTables::UpdateColById(table.Id, name, "x", *db); }),
              "no such column: " + std::string(name));
    EXPECT_EQ(StoreErrorText([&] { SysColumns::UpdateColById((*table.Columns)[0].Id, name, "x", *db); }),
              "no such column: " + std::string(name));
  }
  EXPECT_EQ(Row(), before);
}

// Updating one column of a missing row is silently a no-op, unlike SysColumns::Update.
TEST_F(NamedColumn, MissingRowIsNoError) {
  std::string before = Row();
  EXPECT_NO_THROW(SysTables::UpdateColById(777, "table_comment", "x", *db));
  EXPECT_NO_THROW(SysColumns::UpdateColById(777, "column_comment", "x", *db));
  EXPECT_EQ(Row(), before);
}

TEST_F(NamedColumn, ColumnAttributesByName) {
  int64_t id = (*table.Columns)[0].Id;
  // is_list holds text, so "0" stays text, while sort turns "3" into an integer. The name "insert"
  // is accepted even though it is also an SQL keyword.
  SysColumns::UpdateColById(id, "is_list", "0", *db);
  SysColumns::UpdateColById(id, "sort", "3", *db);
  SysColumns::UpdateColById(id, "column_key", "PRI", *db);
  SysColumns::UpdateColById(id, "insert", "1", *db);
  EXPECT_EQ(Text("SELECT typeof(is_list) || is_list FROM sys_columns"), "text0");
  EXPECT_EQ(Text("SELECT typeof(sort) || sort FROM sys_columns"), "integer3");
  auto cols = SysColumns::ListColByTableId(table.Id, *db);
  EXPECT_EQ(cols[0].ColumnKey, "PRI");
  EXPECT_TRUE(cols[0].Insert);
  EXPECT_EQ(cols[0].IsList, "0");
}

// ---- Loads ------------------------------------------------------------------------

class TableLoad : public StoreTest {};

TEST_F(TableLoad, ByIdReportsMissingRows) {
  SysTables t;
  // A default record has id 0, which no stored row uses, so the load reports not-found.
  EXPECT_TRUE(StoreErrorIsNotFound([&] { t.LoadById(*db); }));  // no row has id 0
  t.Id = 99;
  t.TbName = "kept";
  try {
    t.LoadById(*db);
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.IsNotFound());
  }
  // A failed load leaves the caller's fields as they were.
  EXPECT_EQ(t.TbName, "kept");

  SysTables stored = MakeTable("orders", 1, 2);
  stored.Create(*db);
  SysTables loaded;
  loaded.Id = stored.Id;
  loaded.LoadById(*db);
  EXPECT_EQ(loaded.TbName, "orders");
  ASSERT_TRUE(loaded.Columns);
  EXPECT_EQ(Names(*loaded.Columns), (std::vector<std::string>{"col0", "col1"}));
}

// With DbId 0, a name matches in any profile. With a DbId, only that profile's rows match. In both
// cases the earlier-created match is returned: a for 0 and 1, and b rather than c for 2.
TEST_F(TableLoad, ByTableNameWithAndWithoutProfile) {
  SysTables a = MakeTable("users", 1, 1), b = MakeTable("users", 2, 2), c = MakeTable("users", 2, 3);
  a.Create(*db);
  b.Create(*db);
  c.Create(*db);
  struct Case {
    int64_t dbId;
    int64_t wantId;  // 0: not found
  };
  const Case cases[] = {{0, a.Id}, {1, a.Id}, {2, b.Id}, {3, 0}};
  for (const auto& cs : cases) {
    SysTables q;
    q.TbName = "users";
    q.DbId = cs.dbId;
    if (cs.wantId == 0) {
      EXPECT_THROW(q.LoadByTableName(*db), StoreError) << cs.dbId;
      continue;
    }
    q.LoadByTableName(*db);
    EXPECT_EQ(q.Id, cs.wantId) << cs.dbId;
    EXPECT_EQ(q.Columns->size(), cs.wantId == a.Id ? 1u : 2u);
  }
  // An empty name finds nothing, not even a row whose name was cleared.
  SysTables::UpdateColById(a.Id, "table_name", "", *db);
  SysTables unnamed;
  unnamed.DbId = 1;
  // An empty TbName is not matched even against that cleared row.
  EXPECT_TRUE(StoreErrorIsNotFound([&] { unnamed.LoadByTableName(*db); }));
  SysTables other;
  // Names match exactly, so upper case finds nothing.
  other.TbName = "USERS";  // exact name match
  EXPECT_THROW(other.LoadByTableName(*db), StoreError);
}

TEST_F(TableLoad, TreeGivesEveryTableWithItsOwnColumns) {
  SysTables a = MakeTable("a", 1, 2), b = MakeTable("b", 2, 0), c = MakeTable("c", 1, 1);
  a.Create(*db);
  b.Create(*db);
  c.Create(*db);
  std::vector<SysColumns> late(1);
  late[0].TableId = a.Id;
  late[0].ColumnName = "late";
  SysColumns::InsertBatch(late, *db);
  // This column points at a table id that has no row. No listed table may pick it up.
  Sql("INSERT INTO sys_columns (table_id, column_name) VALUES (999, 'orphan')");

  // Every table is returned with its own columns, including ones added later by InsertBatch.
  auto tree = SysTables::GetTree(*db);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].TbName, "a");
  EXPECT_EQ(Names(*tree[0].Columns), (std::vector<std::string>{"col0", "col1", "late"}));
  ASSERT_TRUE(tree[1].Columns);
  // A table without columns carries an engaged empty list, which serializes as [] rather than
  // null.
  EXPECT_TRUE(tree[1].Columns->empty());
  EXPECT_EQ(DumpJson(ToJson(tree[1])["columns"]), "[]");
  EXPECT_EQ(Names(*tree[2].Columns), (std::vector<std::string>{"col0"}));

  // The overload without a keys argument gives the same shape for one profile's tables.
  auto profile1 = SysTables::ListByDbId(1, *db);
  ASSERT_EQ(profile1.size(), 2u);
  EXPECT_EQ(Names(*profile1[0].Columns), (std::vector<std::string>{"col0", "col1", "late"}));
  EXPECT_EQ(profile1[1].TbName, "c");
  EXPECT_EQ(Names(*profile1[1].Columns), (std::vector<std::string>{"col0"}));
  EXPECT_TRUE(SysTables::ListByDbId(7, *db).empty());
}

// ---- Profiles -----------------------------------------------------------------------

class Profiles : public StoreTest {};

// Saving a new profile with no package name fills in the default one, which the caller's record
// also receives. An Insert with a package name keeps that name.
TEST_F(Profiles, InsertAppliesDefaultPackageName) {
  SysDb blank;
  blank.DbName = "shop";
  blank.Save(*db);
  EXPECT_EQ(blank.PackageName, "com.vintrel.app");
  SysDb own;
  own.DbName = "shop";
  own.PackageName = "org.example";
  own.Insert(*db);
  SysDb back;
  back.Id = own.Id;
  back.LoadById(*db);
  EXPECT_EQ(back.PackageName, "org.example");
  EXPECT_EQ(Text("SELECT package_name FROM sys_db WHERE id=" + std::to_string(blank.Id)),
            "com.vintrel.app");
}

TEST_F(Profiles, SaveReplacesWholeRowOrInsertsWithTheGivenId) {
  SysDb p;
  p.DbName = "shop";
  p.Host = "h";
  p.Remark = "r";
  p.Save(*db);
  ASSERT_GT(p.Id, 0);

  // Saving with an existing id replaces the whole row. Fields left empty are stored empty, and the
  // default package name is applied only when a row is inserted.
  SysDb replace;
  replace.Id = p.Id;
  replace.DbName = "shop2";  // everything else empty: stored empty
  replace.Save(*db);
  SysDb back;
  back.Id = p.Id;
  back.LoadById(*db);
  EXPECT_EQ(back.DbName, "shop2");
  EXPECT_EQ(back.Host, "");
  EXPECT_EQ(back.Remark, "");
  EXPECT_EQ(back.PackageName, "");  // an update writes what it is given

  SysDb fresh;
  // Saving with an id that has no row inserts a row under that id instead of generating one.
  fresh.Id = 50;
  fresh.DbName = "x";
  fresh.Save(*db);
  EXPECT_EQ(fresh.Id, 50);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_db WHERE id=50"), 1);

  // ListAll returns the profiles in ascending id order.
  auto all = SysDb::ListAll(*db);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_LT(all[0].Id, all[1].Id);

  SysDb::DeleteById(50, *db);
  SysDb::DeleteById(51, *db);  // missing: no error
  EXPECT_EQ(SysDb::ListAll(*db).size(), 1u);

  SysDb gone;
  gone.Id = 50;
  EXPECT_THROW(gone.LoadById(*db), StoreError);
}

TEST_F(Profiles, EmptyPasswordOfAStoredProfileMeansTheStoredOneForTheSameServerOnly) {
  // KeepStoredPassword acts only when Pwd is empty and the record's id names a stored row that has
  // a password. If type, host, port and user all match exactly as text, it copies the stored
  // password and returns Kept. If any of them differ, it returns Withheld and leaves Pwd empty. In
  // every other case it returns NotNeeded without touching Pwd.
  SysDb stored;
  stored.DbType = "mysql";
  stored.Host = "db.example";
  stored.Port = "3306";
  stored.User = "app";
  stored.DbName = "shop";
  stored.Pwd = "secret";
  stored.Save(*db);
  SysDb bare;  // a stored profile without a password
  bare.DbName = "x";
  bare.Save(*db);

  using Kept = SysDb::StoredPassword;
  // `same` returns a copy of the saved profile, id included. `with` returns such a copy after one
  // change.
  auto same = [&] { return stored; };
  auto with = [&](auto change) {
    SysDb p = stored;
    change(p);
    return p;
  };
  struct Case {
    std::string name;
    SysDb record;
    std::string pwd, want;
    Kept result;
  } cases[] = {
      {"unchanged server", same(), "", "secret", Kept::Kept},
      {"other database and title", with([](SysDb& p) { p.DbName = "other"; p.Title = "t"; }), "", "secret", Kept::Kept},
      {"a new password is kept", same(), "new", "new", Kept::NotNeeded},
      {"other host", with([](SysDb& p) { p.Host = "evil.example"; }), "", "", Kept::Withheld},
      {"host spelt otherwise", with([](SysDb& p) { p.Host = "DB.example"; }), "", "", Kept::Withheld},
      {"other port", with([](SysDb& p) { p.Port = "3307"; }), "", "", Kept::Withheld},
      {"port spelt otherwise", with([](SysDb& p) { p.Port = "03306"; }), "", "", Kept::Withheld},
      {"other user", with([](SysDb& p) { p.User = "root"; }), "", "", Kept::Withheld},
      {"other type", with([](SysDb& p) { p.DbType = "doris"; }), "", "", Kept::Withheld},
      {"other server, new password", with([](SysDb& p) { p.Host = "h2"; }), "pw2", "pw2", Kept::NotNeeded},
      {"not saved yet", with([](SysDb& p) { p.Id = 0; }), "", "", Kept::NotNeeded},
      {"no such row", with([&](SysDb& p) { p.Id = bare.Id + 1; }), "", "", Kept::NotNeeded},
      {"stored without a password", with([&](SysDb& p) { p.Id = bare.Id; }), "", "", Kept::NotNeeded},
  };
  for (auto& c : cases) {
    // Every case starts from a copy that carries the saved password, so the case's own password is
    // set before the call.
    c.record.Pwd = c.pwd;
    EXPECT_EQ(c.record.KeepStoredPassword(*db), c.result) << c.name;
    EXPECT_EQ(c.record.Pwd, c.want) << c.name;
  }
}

// ---- Members and query helpers ------------------------------------------------------

TEST_F(StoreTest, MemberByPhone) {
  // A member is found by exact phone number. A number one digit shorter finds nothing, and an
  // empty phone makes GetByPhone throw not-found rather than return an empty member.
  BizMember m;
  m.Phone = "13800000000";
  m.Realname = "张三";
  m.Idcard = "110101199001011234";
  db->Insert(m);
  EXPECT_EQ(BizMember::GetByPhone("13800000000", *db).Realname, "张三");
  EXPECT_FALSE(BizMember::FindByPhone("1380000000", *db));
  try {
    BizMember::GetByPhone("", *db);
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.IsNotFound());
  }
}

TEST_F(StoreTest, QueryHelpersBindValues) {
  for (auto [name, dbId] : {std::pair{"a", 1}, {"b", 2}, {"c", 1}}) {
    SysTables t = MakeTable(name, dbId, 0);
    t.Create(*db);
  }
  // Values are bound in order to the ? placeholders.
  EXPECT_EQ(db->QueryTexts("SELECT table_name from sys_tables where db_id=?", {1}),
            (std::vector<std::string>{"a", "c"}));
  // Select<SysTables> runs its query text as a clause after its own selection.
  auto page = db->Select<SysTables>(
      "WHERE \"table_name\" LIKE ? ORDER BY \"sort\" DESC LIMIT ? OFFSET ?", {"%", 1, 1});
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].TbName, "b");
  // Listed records come with Columns disengaged, not with an empty list.
  EXPECT_FALSE(page[0].Columns);  // lists carry no columns
  // Exec returns the number of rows affected: tables a and c.
  EXPECT_EQ(db->Exec("DELETE FROM sys_tables WHERE db_id=?", {1}), 2);
  // The quoted text is bound as a plain value, so it matches no name.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables WHERE table_name=?", {"x' OR '1'='1"}), 0);
}

// One row per path: a second generation of a path replaces its hash, and a
// failing batch records none of its files.
TEST_F(StoreTest, GeneratedFilesKeepOneRowPerPath) {
  // RecordAll keys rows by file path. Recording a.go again replaces its hash instead of adding a
  // row, so 2 rows remain.
  SysGenFile::RecordAll({{{}, "app_gen/codes/a.go", "h1"}, {{}, "app_gen/codes/b.go", "h2"}}, *db);
  SysGenFile::RecordAll({{{}, "app_gen/codes/a.go", "h3"}}, *db);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_gen_files"), 2);
  EXPECT_EQ(SysGenFile::FindByPath("app_gen/codes/a.go", *db)->ContentHash, "h3");
  EXPECT_EQ(SysGenFile::FindByPath("app_gen/codes/b.go", *db)->ContentHash, "h2");
  EXPECT_FALSE(SysGenFile::FindByPath("app_gen/codes/c.go", *db));

  Sql("CREATE TRIGGER refuse BEFORE INSERT ON sys_gen_files WHEN NEW.file_path='bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The batch fails at "bad", and the update of b.go to h4 made earlier in the same batch is
  // rolled back with it.
  EXPECT_THROW(SysGenFile::RecordAll({{{}, "app_gen/codes/b.go", "h4"}, {{}, "bad", "h5"}}, *db), StoreError);
  EXPECT_EQ(SysGenFile::FindByPath("app_gen/codes/b.go", *db)->ContentHash, "h2");
}

}  // namespace
}  // namespace vintrel::store
