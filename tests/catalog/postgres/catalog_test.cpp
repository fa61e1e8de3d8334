// The PostgreSQL catalogue against a real PostgreSQL 15 with the fixture of
// this folder: tables and columns as the server describes them, keys, the
// create statement (run again in a fresh schema, it must give the same
// catalogue), the comment change, connecting, a server that stops
// answering, and the connection cache. The paging and filter rules every
// kind shares are held in tests/catalog/contract_test.cpp.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <future>
#include <set>
#include <thread>

#include "pg_env.h"
#include "catalog/catalog.h"
#include "catalog/postgres/pg_session.h"
#include "catalog/postgres/postgres_catalog.h"

using namespace vintrel;
using vintrel::test::PgConn;
using vintrel::test::Postgres;
using vintrel::test::TestPostgres;

namespace {

const catalog::CatalogColumn* Find(const std::vector<catalog::CatalogColumn>& cols, const std::string& name) {
  for (const auto& c : cols)
    if (c.ColumnName == name) return &c;
  return nullptr;
}

// Every field of a column on one line, for readable failures.
std::string Line(const catalog::CatalogColumn& c) {
  return c.TableSchema + "|" + c.TableName + "|" + c.ColumnName + "|" + c.ColumnDefault + "|" + c.IsNullable + "|" +
         c.DataType + "|" + c.CharacterMaximumLength + "|" + c.CharacterSetName + "|" + c.ColumnType + "|" +
         c.ColumnKey + "|" + c.Extra + "|" + c.ColumnComment;
}

std::vector<std::string> Names(const std::vector<catalog::CatalogTable>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(t.TableName);
  return out;
}

class PgCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_POSTGRES();
    conn_ = PgConn();
  }
  catalog::Catalog& catalog() { return conn_.GetCatalog(); }

  catalog::DbConn conn_;
};

// Each column as PostgreSQL writes its type, with default, nullability, key
// flag, auto-increment mark and comment.
TEST_F(PgCatalog, ColumnsAsTheServerDescribesThem) {
  struct Want {
    std::string table, column, dataType, columnType, dflt, nullable, key, extra, comment, maxLength;
  };
  const Want wants[] = {
      {"customer", "id", "bigint", "bigint", "nextval('customer_id_seq'::regclass)", "NO", "PRI", "auto_increment", "", ""},
      {"customer", "email", "email_address", "email_address", "", "NO", "UNI", "", "", ""},
      // Only an expression index reads it: no key flag.
      {"customer", "name", "character varying", "character varying(30)", "''::character varying", "NO", "", "",
       "姓名", "30"},
      {"customer", "mood", "mood", "mood", "", "YES", "", "", "", ""},
      {"customer", "tags", "text[]", "text[]", "", "YES", "", "", "", ""},
      {"customer", "scores", "integer[]", "integer[]", "", "YES", "", "", "", ""},
      {"customer", "profile", "jsonb", "jsonb", "'{}'::jsonb", "YES", "", "", "", ""},
      {"customer", "external_id", "uuid", "uuid", "gen_random_uuid()", "NO", "", "", "", ""},
      {"customer", "avatar", "bytea", "bytea", "", "YES", "", "", "", ""},
      {"customer", "balance", "numeric", "numeric(12,2)", "0", "NO", "", "", "Balance in 元 \\ with a backslash", ""},
      {"customer", "created_at", "timestamp with time zone", "timestamp with time zone", "now()", "NO", "", "", "", ""},
      {"customer", "code", "character", "character(4)", "", "YES", "", "", "", "4"},
      {"orders", "order_id", "integer", "integer", "", "NO", "PRI", "auto_increment", "", ""},
      {"orders", "customer_id", "bigint", "bigint", "", "NO", "MUL", "", "", ""},
      {"order_line", "line_no", "smallint", "smallint", "", "NO", "PRI", "", "", ""},
      {"order_line", "sku", "character", "character(8)", "", "YES", "", "", "", "8"},
      {"Order Archive", "Id", "integer", "integer", "", "NO", "PRI", "auto_increment", "", ""},
      {"Order Archive", "select", "text", "text", "", "YES", "", "", "a reserved word", ""},
      {"Order Archive", "amount", "numeric", "numeric", "", "YES", "", "STORED GENERATED", "", ""},
      {"event_log", "id", "bigint", "bigint", "", "NO", "PRI", "auto_increment", "", ""},
      {"event_log", "happened_at", "timestamp with time zone", "timestamp with time zone", "", "NO", "PRI", "", "", ""},
      {"customer_orders", "name", "character varying", "character varying(30)", "", "YES", "", "", "", "30"},
      {"order_totals", "total", "numeric", "numeric", "", "YES", "", "", "", ""},
  };
  for (const auto& w : wants) {
    auto cols = catalog().ListColumns(w.table);
    const catalog::CatalogColumn* c = Find(cols, w.column);
    ASSERT_NE(c, nullptr) << w.table << "." << w.column;
    SCOPED_TRACE(w.table + "." + w.column);
    EXPECT_EQ(c->TableSchema, "shop");
    EXPECT_EQ(c->DataType, w.dataType);
    EXPECT_EQ(c->ColumnType, w.columnType);
    EXPECT_EQ(c->ColumnDefault, w.dflt);
    EXPECT_EQ(c->IsNullable, w.nullable);
    EXPECT_EQ(c->ColumnKey, w.key);
    EXPECT_EQ(c->Extra, w.extra);
    EXPECT_EQ(c->ColumnComment, w.comment);
    EXPECT_EQ(c->CharacterMaximumLength, w.maxLength);
  }
  // Column order is the table's.
  auto cols = catalog().ListColumns("order_line");
  std::vector<std::string> names;
  for (const auto& c : cols) names.push_back(c.ColumnName);
  EXPECT_EQ(names, (std::vector<std::string>{"order_id", "line_no", "sku", "qty"}));
  EXPECT_TRUE(catalog().ListColumns("no_such_table").empty());
  EXPECT_TRUE(catalog().ListColumns("event_log_2024").empty()) << "a partition is no table of its own here";
}

// The schema's relations, partitions left out, tables of other schemas
// never; the columns of the whole schema read at once match those read
// table by table.
TEST_F(PgCatalog, ListsTheSchemasRelationsOnce) {
  auto tables = catalog().ListAllTables(true);
  EXPECT_EQ(Names(tables), (std::vector<std::string>{"Order Archive", "audit_link", "customer", "customer_orders",
                                                     "event_log", "order_line", "order_totals", "orders"}));
  struct Want {
    std::string table, engine, comment;
  };
  const Want wants[] = {
      {"customer", "table", "客户 \"VIP\" 资料, it's ours"},
      {"Order Archive", "table", "Archive of 'old' orders"},
      {"event_log", "partitioned table", "events, partitioned by year"},
      {"customer_orders", "", "每位客户的订单数"},
      {"order_totals", "materialized view", ""},
  };
  for (const auto& w : wants) {
    auto t = catalog().GetTable(w.table);
    ASSERT_TRUE(t) << w.table;
    EXPECT_EQ(t->Engine, w.engine) << w.table;
    EXPECT_EQ(t->TableComment, w.comment) << w.table;
    EXPECT_FALSE(t->Columns) << "GetTable reads no columns";
  }
  for (const auto& t : tables) {
    ASSERT_TRUE(t.Columns) << t.TableName;
    EXPECT_EQ(*t.Columns, catalog().ListColumns(t.TableName)) << t.TableName;
  }
  EXPECT_FALSE(catalog().GetTable("event_log_2025"));
  EXPECT_FALSE(catalog().GetTable("Customer")) << "names are matched exactly";
  EXPECT_THROW(catalog().GetTable(""), catalog::CatalogError);

  auto audit = PgConn("audit");
  auto other = audit.GetCatalog().ListAllTables(true);
  ASSERT_EQ(Names(other), std::vector<std::string>{"customer"});
  EXPECT_EQ(other[0].Columns->size(), 3u) << "audit.customer, not shop.customer";
}

TEST_F(PgCatalog, KeysWithTheirColumnsAndRules) {
  auto keys = catalog().ListKeys();
  auto indexLine = [](const catalog::DBIndex& i) {
    std::string s = i.IndexName + (i.Unique ? " U " : " - ") + i.IndexType + " (";
    for (const auto& c : i.Columns) s += c.ColumnName + ",";
    return s + ")";
  };
  auto indexesOf = [&](const std::string& table) {
    std::vector<std::string> out;
    for (const auto& i : keys[table].Indexes) out.push_back(indexLine(i));
    return out;
  };
  EXPECT_EQ(indexesOf("customer"),
            (std::vector<std::string>{"PRIMARY U BTREE (id,)", "customer_email_key U BTREE (email,)",
                                      "customer_lower_name - BTREE (lower(name::text),)"}));
  EXPECT_EQ(indexesOf("order_line"), (std::vector<std::string>{"PRIMARY U BTREE (order_id,line_no,)",
                                                               "order_line_sku_key U BTREE (order_id,sku,)"}));
  EXPECT_EQ(indexesOf("event_log"), (std::vector<std::string>{"PRIMARY U BTREE (id,happened_at,)"}));
  EXPECT_FALSE(keys.count("event_log_2024")) << "partitions are left out";

  auto fkLine = [](const catalog::DBForeignKey& f) {
    std::string s = f.FkName + " -> " + f.RefSchema + "." + f.RefTableName + " " + f.UpdateRule + "/" + f.DeleteRule + " (";
    for (const auto& c : f.Columns) s += c.ColumnName + "=" + c.RefColumnName + ",";
    return s + ")";
  };
  auto fksOf = [&](const std::string& table) {
    std::vector<std::string> out;
    for (const auto& f : keys[table].ForeignKeys) out.push_back(fkLine(f));
    return out;
  };
  EXPECT_EQ(fksOf("orders"),
            (std::vector<std::string>{"orders_customer_id_fkey -> shop.customer RESTRICT/CASCADE (customer_id=id,)"}));
  EXPECT_EQ(fksOf("audit_link"),
            (std::vector<std::string>{"audit_link_audit_id_fkey -> audit.customer NO ACTION/SET NULL (audit_id=id,)",
                                      "audit_link_customer_id_fkey -> shop.customer NO ACTION/NO ACTION (customer_id=id,)"}));

  auto some = catalog().ListKeys({"orders", "Order Archive", "no_such"});
  EXPECT_EQ(some.size(), 2u);
  EXPECT_EQ(some["orders"].Indexes, keys["orders"].Indexes);
  EXPECT_EQ(some["Order Archive"].Indexes, keys["Order Archive"].Indexes);
  EXPECT_TRUE(catalog().ListKeys(std::vector<std::string>{}).empty());
}

TEST_F(PgCatalog, CreateStatementOfATable) {
  EXPECT_EQ(catalog().CreateSql("orders"),
            "CREATE TABLE orders (\n"
            "    order_id integer GENERATED ALWAYS AS IDENTITY NOT NULL,\n"
            "    customer_id bigint NOT NULL,\n"
            "    total numeric(12,2),\n"
            "    note text,\n"
            "    CONSTRAINT orders_pkey PRIMARY KEY (order_id),\n"
            "    CONSTRAINT orders_customer_id_fkey FOREIGN KEY (customer_id) REFERENCES customer(id) "
            "ON UPDATE RESTRICT ON DELETE CASCADE,\n"
            "    CONSTRAINT orders_total_check CHECK (total >= 0::numeric)\n"
            ");\n"
            "CREATE INDEX orders_customer_idx ON orders USING btree (customer_id);\n"
            "COMMENT ON TABLE orders IS '订单';");
  EXPECT_EQ(catalog().CreateSql("customer_orders"), "") << "a view has none";
  EXPECT_EQ(catalog().CreateSql("order_totals"), "");
  EXPECT_THROW(catalog().CreateSql("no_such"), catalog::CatalogError);
  auto many = catalog().CreateSqls({"orders", "customer_orders", "no_such"});
  EXPECT_EQ(many.size(), 2u);
  EXPECT_EQ(many["orders"], catalog().CreateSql("orders"));
}

// The create statements, run in a fresh schema, give back the same columns,
// keys and comments: what they carry is faithful.
TEST_F(PgCatalog, CreateStatementsRebuildTheSameTables) {
  const std::vector<std::string> order{"customer", "orders", "order_line", "Order Archive", "event_log", "audit_link"};
  auto statements = catalog().CreateSqls(order);
  std::string script = "SET ROLE vintrel;\nDROP SCHEMA IF EXISTS rebuilt CASCADE;\nCREATE SCHEMA rebuilt;\n"
                       "SET search_path = rebuilt, shop;\n";
  for (const auto& name : order) script += statements.at(name) + "\n";
  TestPostgres().Sql(script, test::kPgDatabase);

  auto copy = PgConn("rebuilt");
  auto rebuilt = copy.GetCatalog().ListAllTables(true);
  auto original = catalog().ListAllTables(true);
  auto copyKeys = copy.GetCatalog().ListKeys();
  auto keys = catalog().ListKeys();
  for (const auto& name : order) {
    SCOPED_TRACE(name);
    auto byName = [&](const std::vector<catalog::CatalogTable>& list) {
      return *std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.TableName == name; });
    };
    catalog::CatalogTable a = byName(original), b = byName(rebuilt);
    EXPECT_EQ(b.TableComment, a.TableComment);
    EXPECT_EQ(b.Engine, a.Engine);
    ASSERT_EQ(b.Columns->size(), a.Columns->size());
    for (size_t i = 0; i < a.Columns->size(); ++i) {
      auto x = (*a.Columns)[i], y = (*b.Columns)[i];
      x.TableSchema = y.TableSchema = "";
      // A serial's default names the sequence, which stays the original's.
      if (x.ColumnDefault.starts_with("nextval(")) x.ColumnDefault = y.ColumnDefault = "";
      // Types of shop (enum, domain) are named with their schema from outside it.
      for (std::string* type : {&y.DataType, &y.ColumnType})
        if (type->starts_with("shop.")) type->erase(0, 5);
      EXPECT_EQ(Line(y), Line(x));
    }
    auto indexNames = [](const std::vector<catalog::DBIndex>& list) {
      std::vector<std::string> out;
      for (const auto& i : list) out.push_back(i.IndexName);
      return out;
    };
    EXPECT_EQ(indexNames(copyKeys[name].Indexes), indexNames(keys[name].Indexes));
    EXPECT_EQ(copyKeys[name].ForeignKeys.size(), keys[name].ForeignKeys.size());
  }
}

// What an import reads at once (two connections, create statements built
// from the column rows) is what the single reads give: the same tables with
// the same columns, the same keys, and the create statements of the tables
// asked for, the others left empty. `reader` reads it as a user the server
// grants one connection only.
void ExpectSchemaReadAsSingleReads(catalog::Catalog& reader, catalog::Catalog& single) {
  auto all = single.ListAllTables(true);
  const std::vector<std::string> names = Names(all);
  auto statements = single.CreateSqls(names);
  auto keys = single.ListKeys();
  catalog::SchemaRead read = reader.ReadSchema([](std::string_view name) { return name != "orders"; });
  ASSERT_EQ(Names(read.tables), names);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].TableName);
    catalog::CatalogTable want = all[i];
    if (want.TableName != "orders") want.CreateSql = statements.at(want.TableName);
    EXPECT_EQ(catalog::ToJson(read.tables[i]).dump(), catalog::ToJson(want).dump());
  }
  EXPECT_FALSE(read.tables[0].CreateSql.empty()) << "customer has one";
  ASSERT_EQ(read.keys.size(), keys.size());
  for (const auto& [name, k] : keys) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read.keys[name].Indexes, k.Indexes);
    EXPECT_EQ(read.keys[name].ForeignKeys, k.ForeignKeys);
  }
}

TEST_F(PgCatalog, SchemaReadAsTheImportReadsIt) {
  ExpectSchemaReadAsSingleReads(catalog(), catalog());
  TestPostgres().Sql(
      "DO $$ BEGIN CREATE ROLE vintrel_single LOGIN PASSWORD 'single-pw' CONNECTION LIMIT 1;"
      " EXCEPTION WHEN duplicate_object THEN NULL; END $$;\n"
      // Without it the schema drops out of the search path and names read qualified.
      "GRANT USAGE ON SCHEMA shop TO vintrel_single;",
      test::kPgDatabase);
  catalog::DbConn single = PgConn();
  single.profile.user = "vintrel_single";
  single.profile.password = "single-pw";
  ExpectSchemaReadAsSingleReads(single.GetCatalog(), catalog());
}

// The comment reaches the server as it was typed, whatever it holds.
TEST_F(PgCatalog, CommentChangeKeepsHostileTextAsItIs) {
  const std::string comments[] = {
      "x'; DROP TABLE shop.orders; --",
      "back\\slash \\' and \"quotes\" 中文 $$ $a$ E'\\n'",
      "",
  };
  for (const std::string table : {"Order Archive", "customer_orders", "order_totals"}) {
    for (const auto& comment : comments) {
      catalog().AlterTableComment(table, comment);
      EXPECT_EQ(catalog().GetTable(table)->TableComment, comment) << table;
    }
  }
  EXPECT_TRUE(catalog().GetTable("orders")) << "nothing else ran";
  catalog().AlterTableComment("Order Archive", "Archive of 'old' orders");

  try {
    catalog().AlterTableComment("no such\"table", "x");
    ADD_FAILURE() << "a missing table took a comment";
  } catch (const catalog::CatalogError& e) {
    EXPECT_STREQ(e.what(), "relation \"no such\"table\" does not exist");
  }
  catalog::DbConn reader = PgConn();
  reader.profile.user = Postgres::kReader;
  reader.profile.password = Postgres::kReaderPassword;
  try {
    reader.GetCatalog().AlterTableComment("orders", "x");
    ADD_FAILURE() << "a reader changed a comment";
  } catch (const catalog::CatalogError& e) {
    EXPECT_NE(std::string(e.what()).find("must be owner"), std::string::npos) << e.what();
  }
  EXPECT_EQ(catalog().GetTable("orders")->TableComment, "订单");
}

// Connecting: failures say why without the password; the database name is
// a name, never read as connection settings; an empty port is 5432.
TEST(PgConnect, FailuresSayWhyAndNeverShowThePassword) {
  REQUIRE_POSTGRES();
  struct Case {
    std::string what;
    std::function<void(catalog::DbConn&)> change;
    std::string says;
  };
  const Case cases[] = {
      {"wrong password", [](auto& c) { c.profile.password = "wrong-secret"; }, "password authentication failed"},
      {"settings in the name",
       [](auto& c) { c.profile.database = "vintrel_pg password=wrong-secret user=postgres"; },
       "database \"vintrel_pg password=wrong-secret user=postgres\" does not exist"},
      {"no such schema is still a connection", [](auto& c) { c.profile.schema = "no_schema"; }, ""},
      {"closed port", [](auto& c) { c.profile.port = std::to_string(test::FreePort()); }, "Connection refused"},
  };
  for (const auto& c : cases) {
    catalog::DbConn conn = PgConn();
    c.change(conn);
    if (c.says.empty()) {
      EXPECT_TRUE(conn.GetCatalog().ListAllTables(false).empty()) << c.what;
      continue;
    }
    try {
      conn.GetCatalog();
      ADD_FAILURE() << c.what << " connected";
    } catch (const catalog::CatalogError& e) {
      std::string text = e.what();
      EXPECT_TRUE(text.starts_with(catalog::kConnectFailed)) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      EXPECT_EQ(text.find(conn.profile.password), std::string::npos) << text;
    }
  }
  // TestConnInstance answers as the cache would open it.
  catalog::Profile profile = PgConn().profile;
  EXPECT_NO_THROW(catalog::TestConnInstance(profile));
  profile.password = "bad";
  EXPECT_THROW(catalog::TestConnInstance(profile), catalog::CatalogError);
}

// A host is a host name or an IP address: never the server's socket
// directory (where the superuser logs in without a password), an abstract
// socket or a list that ends in one. The user name is the profile's, never
// the program's operating-system user.
TEST(PgConnect, HostIsANameOrAnAddressAndTheUserIsGiven) {
  REQUIRE_POSTGRES();
  const std::string socketDir = TestPostgres().socketDir();
  auto notAHost = [](const std::string& host) {
    return std::string(catalog::kConnectFailed) + "a PostgreSQL host is a host name or an IP address, not \"" + host +
           "\"";
  };
  struct Case {
    std::string host, user, says;
  } cases[] = {
      {socketDir, "postgres", notAHost(socketDir)},
      {"@" + socketDir, "postgres", notAHost("@" + socketDir)},
      {TestPostgres().host() + "," + socketDir, "postgres", notAHost(TestPostgres().host() + "," + socketDir)},
      {"localhost\n", Postgres::kUser, notAHost("localhost\n")},
      {TestPostgres().host(), "", std::string(catalog::kConnectFailed) + "a PostgreSQL profile needs a user name"},
  };
  for (const auto& c : cases) {
    catalog::DbConn conn = PgConn();
    conn.profile.host = c.host;
    conn.profile.user = c.user;
    conn.profile.password = "";
    try {
      conn.GetCatalog();
      ADD_FAILURE() << c.host << " as " << c.user << " connected";
    } catch (const catalog::CatalogError& e) {
      EXPECT_EQ(e.what(), c.says);
    }
  }
  // An empty host is this machine over TCP, where every login needs a password.
  catalog::DbConn local = PgConn();
  local.profile.host = "";
  EXPECT_EQ(local.GetCatalog().ListAllTables(false).size(), 8u);
}

TEST(PgConnect, StatementsGiveUpAfterTheTimeOut) {
  REQUIRE_POSTGRES();
  catalog::PgSession session(PgConn().profile, 1);
  try {
    session.Query("SELECT pg_sleep(5)");
    ADD_FAILURE() << "the statement outlived its time-out";
  } catch (const catalog::CatalogError& e) {
    EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
  }
  EXPECT_EQ(session.Query("SELECT $1::text", {std::string("still there")}).rows[0][0], "still there");
}

// A server that took a statement and then stops answering (its process
// stopped: TCP is still acknowledged, its own time-out cannot fire) fails
// the statement at this side's deadline; a statement that waited for the
// session meanwhile fails with it rather than waiting a deadline more (on
// a new connection it would succeed), and the next statement opens a new
// connection. The stopped server process is let go again a while after
// the deadline, so that a session without one ends the wait instead of
// hanging the test.
TEST(PgConnect, AServerThatStopsAnsweringIsGivenUpAtTheDeadline) {
  REQUIRE_POSTGRES();
  catalog::PgSession session(PgConn().profile, 1);
  const pid_t backend = std::stoi(*session.Query("SELECT pg_backend_pid()").rows[0][0]);
  ASSERT_EQ(::kill(backend, SIGSTOP), 0) << std::strerror(errno);
  std::promise<void> answered;
  std::thread release([&backend, done = answered.get_future()] {
    done.wait_for(std::chrono::seconds(60));
    ::kill(backend, SIGCONT);
  });
  auto ask = [&] {
    try {
      return *session.Query("SELECT 'answered'").rows[0][0];
    } catch (const catalog::CatalogError& e) {
      return std::string(e.what());
    }
  };
  auto first = std::async(std::launch::async, ask), second = std::async(std::launch::async, ask);
  const std::string gaveUp =
      "the PostgreSQL server did not answer within " + std::to_string(1 + catalog::kAnswerMarginSeconds) + " seconds";
  EXPECT_EQ(first.get(), gaveUp);
  EXPECT_EQ(second.get(), gaveUp);
  answered.set_value();
  release.join();
  EXPECT_EQ(session.Query("SELECT $1::text", {std::string("a new connection")}).rows[0][0], "a new connection");
}

// One libpq connection serves requests from many threads, one at a time,
// and comes back after the server dropped it.
TEST(PgConnect, OneConnectionServesManyThreadsAndReconnects) {
  REQUIRE_POSTGRES();
  catalog::DbConn conn = PgConn();
  catalog::Catalog& catalog = conn.GetCatalog();
  auto expected = catalog.ListAllTables(true);
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 6; ++t)
    runs.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < 5; ++i)
        if (catalog.ListAllTables(true) != expected) return false;
      return true;
    }));
  for (auto& r : runs) EXPECT_TRUE(r.get());

  TestPostgres().Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'vintrel'");
  EXPECT_ANY_THROW(catalog.ListAllTables(false)) << "the dropped connection fails once";
  EXPECT_EQ(catalog.ListAllTables(true), expected) << "and is opened again";
}

// A profile of kind "postgres" in the connection cache: its schema is one
// of the fields that, once changed, replace the entry.
TEST(PgConnCache, ChangedSchemaReplacesTheEntry) {
  REQUIRE_POSTGRES();
  catalog::Profile profile = PgConn("shop").profile;
  catalog::ConnCache cache([&](int64_t) { return profile; });
  auto first = cache.Get(1);
  EXPECT_EQ(cache.Get(1).get(), first.get());
  profile.schema = "audit";
  auto second = cache.Get(1);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(Names(second->GetCatalog().ListAllTables(false)), std::vector<std::string>{"customer"});
  EXPECT_EQ(first->GetCatalog().ListAllTables(false).size(), 8u) << "a holder of the old entry still reads shop";
  EXPECT_EQ(cache.Size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::PgFixtureEnvironment);
  return RUN_ALL_TESTS();
}
