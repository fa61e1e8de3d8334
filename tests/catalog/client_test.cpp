// Connections, pools, value literals and raw queries against the test MariaDB.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "catalog/mysql/client.h"
#include "catalog/mysql/raw_query.h"
#include "catalog_env.h"

namespace vintrel::test {
namespace {

using catalog::Client;
using catalog::Pool;
using catalog::SqlValue;
using catalog::CatalogError;

// Each case is wrapped in back quotes with every inner back quote doubled: the two ticks of "``"
// become four, plus the two around them, six in all, and an empty name still gets its pair.
TEST(QuoteIdentifier, DoublesBackQuotes) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"sys_user", "`sys_user`"},
      {"odd`name table", "`odd``name table`"},
      {"``", "``````"},
      {"", "``"},
      {"a`; DROP TABLE t; --", "`a``; DROP TABLE t; --`"},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog::QuoteIdentifier(c.in), c.want) << c.in;
}

// Trailing zeros of the fraction are dropped, ".000000" entirely; a bare date gets midnight; the
// all-zero date becomes year one in UTC ("Z"); text that does not parse, including month 13, comes
// back unchanged.
TEST(LocalDateTime, ServerTextBecomesRfc3339InLocalZone) {
  // The test process runs at UTC+8 (see TargetEnvironment).
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"2024-03-05 09:07:01", "2024-03-05T09:07:01+08:00"},
      {"2024-03-05 09:07:01.250000", "2024-03-05T09:07:01.25+08:00"},
      {"2024-03-05 09:07:01.000000", "2024-03-05T09:07:01+08:00"},
      {"2024-03-05", "2024-03-05T00:00:00+08:00"},
      {"0000-00-00 00:00:00", "0001-01-01T00:00:00Z"},
      {"0000-00-00", "0001-01-01T00:00:00Z"},
      {"not a date", "not a date"},
      {"2024-13-05 00:00:00", "2024-13-05 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog::LocalDateTimeToRfc3339(c.in), c.want) << c.in;
}

class ClientTest : public ::testing::Test {
 protected:
  // An assertion failing in SetUp skips the test body, so each test below starts only with a
  // running server.
  void SetUp() override { REQUIRE_MARIADB(); }
};

TEST_F(ClientTest, ValuesRoundTripAsLiteralsInEverySqlMode) {
  auto client = Client::Connect(FixtureProfile());
  const std::string tricky[] = {
      "plain", "it's", "\"double\"", "back\\slash", "\\'", "'; DROP TABLE sys_user; -- ", "nul\0byte",
      "😀 4-byte", "中文", "?", "`tick`", "",
  };
  // The second mode changes how the server reads backslashes and double quotes, so literals built
  // from bound values must survive both settings.
  for (const char* mode : {"SET sql_mode=''", "SET sql_mode='NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"}) {
    client->Query(mode);
    for (std::string s : tricky) {
      // Built from a C literal, "nul\0byte" stopped at the NUL and holds only "nul"; the explicit
      // length of 8 restores the embedded NUL and the rest.
      if (s == "nul") s = std::string("nul\0byte", 8);
      // The second column checks that a ? inside a quoted literal is left as text while the bare
      // one is bound.
      auto rs = client->Query("SELECT ? AS v, '?' AS q", {s});
      ASSERT_EQ(rs.rows.size(), 1u);
      EXPECT_EQ(*rs.rows[0][0], s) << mode << " " << s;
      EXPECT_EQ(*rs.rows[0][1], "?") << "a ? inside quotes is not a placeholder";
    }
  }
  // Typed values: null comes back as a row cell without a value, the integer and the double as
  // their decimal text.
  auto rs = client->Query("SELECT ?, ?, ?, ?", {SqlValue(nullptr), SqlValue(int64_t{-42}), SqlValue(1.5),
                                                SqlValue(std::string("x"))});
  EXPECT_FALSE(rs.rows[0][0].has_value());
  EXPECT_EQ(*rs.rows[0][1], "-42");
  EXPECT_EQ(*rs.rows[0][2], "1.5");
  // A count of bound values that differs from the count of placeholders, too few or too many, is
  // rejected with a CatalogError.
  EXPECT_THROW(client->Query("SELECT ?, ?", {SqlValue(int64_t{1})}), CatalogError);
  EXPECT_THROW(client->Query("SELECT ?", {SqlValue(int64_t{1}), SqlValue(int64_t{2})}), CatalogError);
}

TEST_F(ClientTest, ConnectionCarriesFourByteCharacters) {
  Pool pool(FixtureProfile());
  auto rs = pool.Query("SELECT @@character_set_client, @@character_set_connection, @@character_set_results");
  EXPECT_EQ(*rs.rows[0][0], "utf8mb4");
  EXPECT_EQ(*rs.rows[0][1], "utf8mb4");
  EXPECT_EQ(*rs.rows[0][2], "utf8mb4");
  // The bound "guest" selects the fixture row whose nick name holds a four-byte character, which
  // only a utf8mb4 connection carries unchanged.
  auto rows = catalog::RawRows(pool, "SELECT nick_name FROM sys_user WHERE user_name = ?", {"guest"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(catalog::ValueOf(rows[0], "nick_name"), "😀 smile");
}

TEST_F(ClientTest, RawQueriesRenderNullTheirOwnWay) {
  Pool pool(FixtureProfile());
  auto rows = catalog::RawRows(
      pool, "SELECT user_name, nick_name, status AS s, status AS s FROM sys_user ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(catalog::ValueOf(rows[2], "user_name"), "nobody");
  // ValueOf renders a NULL cell as the text "NULL" and gives an empty string for a column the row
  // does not have.
  EXPECT_EQ(catalog::ValueOf(rows[2], "nick_name"), "NULL");
  EXPECT_EQ(catalog::ValueOf(rows[2], "missing"), "");
  EXPECT_EQ(rows[0].size(), 3u) << "a repeated column name keeps one entry";

  // RawValues flattens row by row, user_name then nick_name, and here the NULL nick name of
  // "nobody" comes out as an empty string, not "NULL".
  auto flat = catalog::RawValues(pool, "SELECT user_name, nick_name FROM sys_user ORDER BY id");
  EXPECT_EQ(flat, (std::vector<std::string>{"admin", "管理员", "guest", "😀 smile", "nobody", ""}));

  // Date-times come back as local RFC 3339 text; NULL dates as "NULL".
  auto dates = catalog::RawRows(
      pool, "SELECT CAST('2024-03-05 09:07:01.5' AS DATETIME(3)) AS d, CAST(NULL AS DATE) AS n, DATE('2024-01-02') AS x");
  // The DATETIME(3) value is ".500" from the server; trailing zeros are trimmed to ".5" and the
  // +08:00 zone added.
  EXPECT_EQ(catalog::ValueOf(dates[0], "d"), "2024-03-05T09:07:01.5+08:00");
  EXPECT_EQ(catalog::ValueOf(dates[0], "n"), "NULL");
  EXPECT_EQ(catalog::ValueOf(dates[0], "x"), "2024-01-02T00:00:00+08:00");

  try {
    catalog::RawRows(pool, "SELECT * FROM no_such_table");
    ADD_FAILURE() << "expected an error";
  } catch (const CatalogError& e) {
    // The server's error number and text are passed through unchanged, with the schema-qualified
    // table name.
    EXPECT_EQ(e.code(), 1146u);
    EXPECT_STREQ(e.what(), "Table 'vintrel_fixture.no_such_table' doesn't exist");
  }
  // A query matching no rows gives an empty vector, not an error.
  EXPECT_TRUE(catalog::RawRows(pool, "SELECT 1 FROM sys_user WHERE 1=0").empty());
}

TEST_F(ClientTest, LocalInfileIsRefused) {
  auto client = Client::Connect(FixtureProfile());
  client->Query("CREATE TEMPORARY TABLE read_lines (l text)");
  // The client must not hand a local file to the server, so the statement fails with a
  // CatalogError instead of reading the file.
  EXPECT_THROW(client->Query("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE read_lines"), CatalogError);
}

// A catalogue file for the fake server with `extra` JSON members added.
std::string FakeCatalog(const TempDir& dir, const std::string& extra) {
  auto path = dir.path() / "catalog.json";
  // extra must be one complete JSON member without a trailing comma, since the text goes between
  // the fixed members and the closing brace.
  WriteFile(path, R"({"user": "root", "password": "fake-pw", "schemas": {"demo": []}, )" + extra + "}");
  return path.string();
}

TEST_F(ClientTest, ServerAskingForTheClearTextPasswordGetsNothing) {
  TempDir dir;
  // The fake server asks for the clear-text plug-in during login, which the client has to refuse.
  DorisFake fake(FakeCatalog(dir, R"("auth": "mysql_clear_password")"));
  ASSERT_TRUE(fake.ready()) << fake.Log();
  try {
    Client::Connect({"mysql", "127.0.0.1", std::to_string(fake.port()), "root", "fake-pw", "demo"});
    ADD_FAILURE() << "connected";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.code(), 5010u) << e.what();  // plug-in not allowed
    EXPECT_EQ(std::string(e.what()),
              "Authentication plugin not allowed: the server asked for one outside mysql_native_password,"
              "caching_sha2_password,sha256_password,client_ed25519 (a password is never sent as clear text)");
  }
  // Waits at most 50 × 20 ms, one second, for the fake to log the refusal, because its log can
  // trail the client's exception.
  for (int i = 0; i < 50 && fake.Count("REFUSED") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Exactly one plug-in switch was requested, no password was ever received, and the password text
  // appears nowhere in the fake's log.
  EXPECT_EQ(fake.Count("SWITCH"), 1) << fake.Log();
  EXPECT_EQ(fake.Count("PASSWORD"), 0) << fake.Log();
  EXPECT_EQ(fake.Log().find("fake-pw"), std::string::npos) << fake.Log();
}

TEST_F(ClientTest, StalledServerIsGivenUpAfterTheReadLimit) {
  TempDir dir;
  DorisFake fake(FakeCatalog(dir, R"("stall": true)"));
  ASSERT_TRUE(fake.ready()) << fake.Log();
  catalog::Profile profile{"mysql", "127.0.0.1", std::to_string(fake.port()), "root", "fake-pw", "demo"};
  // The client is made with 1 as the second argument, and the stalled query is expected to fail
  // after about one second, between 0.9 and 4.
  auto client = Client::Connect(profile, 1);
  auto start = std::chrono::steady_clock::now();
  try {
    client->Query("SELECT 1");
    ADD_FAILURE() << "answered";
  } catch (const CatalogError& e) {
    EXPECT_EQ(e.code(), 2013u) << e.what();  // lost connection during query
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);
  // A connection that hit the read limit is marked unusable.
  EXPECT_FALSE(client->usable());
  EXPECT_EQ(catalog::kIoTimeoutSeconds, 60) << "the program's own limit";
}

TEST_F(ClientTest, PoolKeepsItsLimits) {
  // Judging by the checks below, the limits are at most 2 idle and at most 3 open connections.
  Pool pool(FixtureProfile(), catalog::PoolLimits{2, 3});
  {
    std::vector<Pool::Lease> leases;
    for (int i = 0; i < 3; ++i) leases.push_back(pool.Acquire());
    EXPECT_EQ(pool.OpenCount(), 3);
    // A fourth caller waits until a connection comes back.
    std::atomic<bool> got{false};
    // The waiter asks for a fourth lease while all three are out, so it blocks inside Acquire.
    std::thread waiter([&] {
      auto l = pool.Acquire();
      got = true;
    });
    // After 300 ms the waiter must still be blocked; this is only a timing check, not proof that
    // it will never proceed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(got.load());
    // Returning one lease lets the pool hand that connection to the waiter, which then finishes
    // and releases it.
    leases.pop_back();
    waiter.join();
    EXPECT_TRUE(got.load());
  }
  // Once every lease is back, only two of the three open connections are kept idle and the third
  // is closed.
  EXPECT_EQ(pool.IdleCount(), 2) << "only maxIdle connections stay open";
  EXPECT_EQ(pool.OpenCount(), 2);
}

TEST_F(ClientTest, PoolIsSafeForConcurrentUse) {
  Pool pool(FixtureProfile());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto rs = pool.Query("SELECT ? + 0", {int64_t{t * 100 + i}});
        if (rs.rows.size() == 1 && *rs.rows[0][0] == std::to_string(t * 100 + i)) ++good;
      }
    });
  for (auto& th : threads) th.join();
  // 8 threads × 20 queries = 160 correct answers.
  EXPECT_EQ(good.load(), 160);
  EXPECT_LE(pool.IdleCount(), 10);
  // With 8 threads, no more than 8 connections can be in use at once.
  EXPECT_LE(pool.OpenCount(), 8);
}

TEST_F(ClientTest, ConnectionDroppedByServerIsReplaced) {
  Pool pool(FixtureProfile());
  // The pool's only connection goes back idle after this query, so killing its id makes the next
  // query meet a dead connection.
  std::string id = *pool.Query("SELECT CONNECTION_ID()").rows[0][0];
  TestMariaDb().Sql("KILL " + id);
  // 200 ms gives the server time to close the killed session before the pool is used again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto rs = pool.Query("SELECT CONNECTION_ID()");
  // A different id shows the pool dropped the dead connection and opened a new one instead of
  // failing.
  EXPECT_NE(*rs.rows[0][0], id);
}

// A port whose listen queue is full: the kernel drops further connection
// attempts, as a host behind a silent firewall does.
class FullBacklog {
 public:
  FullBacklog() {
    // Port 0 in the zeroed address lets bind pick a free port, which getsockname reads back.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The filler's connection takes the one queue place and is never accepted, so later attempts
    // get no answer.
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  ~FullBacklog() {
    ::close(filler_);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_, filler_, port_;
};

// A server that accepts connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    // The listener queues connections but never accepts them or writes to them, so a client waits
    // for a greeting that does not come.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(listener_); }
  int port() const { return port_; }

 private:
  int listener_, port_;
};

// A code of 0 skips the code check; an empty text always matches, since find("") returns 0.
TEST_F(ClientTest, ConnectFailuresNameTheCauseWithoutThePassword) {
  FullBacklog dropping;
  SilentServer silent;
  auto& db = TestMariaDb();
  struct Case {
    std::string name;
    catalog::Profile profile;
    unsigned code;
    std::string text;  // expected part of the message
    bool slow;         // ends by the 5-second limit
  } cases[] = {
      {"wrong password", {"mysql", db.host(), db.portText(), MariaDb::kUser, "wrong-secret", "vintrel_fixture"}, 1045,
       "Access denied for user 'vintrel'@'127.0.0.1' (using password: YES)", false},
      {"unknown database", {"mysql", db.host(), db.portText(), MariaDb::kUser, MariaDb::kPassword, "nope"}, 1049,
       "Unknown database 'nope'", false},
      {"port not a number", {"mysql", db.host(), "33o6", MariaDb::kUser, MariaDb::kPassword, "x"}, 0,
       "invalid port \"33o6\"", false},
      {"nothing listens", {"mysql", "127.0.0.1", std::to_string(FreePort()), MariaDb::kUser, MariaDb::kPassword, "x"},
       2002, "Can't connect to server on '127.0.0.1'", false},
      {"connection attempts dropped", {"mysql", "127.0.0.1", std::to_string(dropping.port()), "u", "secret-pw", "x"},
       0, "", true},
      {"no greeting", {"mysql", "127.0.0.1", std::to_string(silent.port()), "u", "secret-pw", "x"}, 2013,
       "reading initial communication packet", true},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    try {
      Client::Connect(c.profile);
      ADD_FAILURE() << c.name << ": connected";
    } catch (const CatalogError& e) {
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::string msg = e.what();
      if (c.code) {
        EXPECT_EQ(e.code(), c.code) << c.name << ": " << msg;
      }
      EXPECT_NE(msg.find(c.text), std::string::npos) << c.name << ": " << msg;
      // Every message, including the slow ones, must leave out the password of its profile.
      EXPECT_EQ(msg.find(c.profile.password), std::string::npos) << c.name << ": " << msg;
      // Slow cases must end at the 5-second connect limit, between 4.5 and 7 seconds; the others
      // must fail quickly, under 3.
      if (c.slow) {
        EXPECT_GE(seconds, 4.5) << c.name;
        EXPECT_LE(seconds, 7.0) << c.name << ": " << msg;
      } else {
        EXPECT_LT(seconds, 3.0) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace vintrel::test
