// The connection cache by profile id, against the test MariaDB and a real
// store file holding the profiles.
#include <chrono>
#include <thread>

#include "core/log.h"
#include "store/records.h"
#include "store/store.h"
#include "target/conn.h"
#include "target_env.h"

namespace vintrel::test {
namespace {

using target::ConnCache;
using target::DbConn;

class ConnCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_MARIADB();
    // Each test gets its own store file in its own temp directory. It is migrated before any
    // profile is saved.
    db_ = store::Store::Open((dir_.path() / ".vintrel").string());
    db_->Migrate();
    cache_ = std::make_unique<ConnCache>(StoreLoader());
  }

  // Profiles from the test's own store, as the program reads them from its store.
  target::ProfileLoader StoreLoader() {
    // The lambda captures this, so it must not outlive the fixture. A non-numeric id parses to 0,
    // so "abc" looks up id 0 and fails like any unknown id.
    return [this](std::string_view id) {
      store::SysDb p;
      p.Id = store::ParseWholeNumber(id).value_or(0);
      p.LoadById(*db_);
      return target::dbInfo{p.DbType, p.Title, p.User, p.Pwd, p.Host, p.Port, p.DbName};
    };
  }

  store::SysDb AddProfile(int64_t id, const std::string& pwd = MariaDb::kPassword,
                          const std::string& database = "vintrel_fixture") {
    store::SysDb p;
    p.Id = id;
    p.DbType = "mysql";
    p.User = MariaDb::kUser;
    p.Pwd = pwd;
    p.Host = TestMariaDb().host();
    p.Port = TestMariaDb().portText();
    p.DbName = database;
    p.Save(*db_);
    return p;
  }

  // Connections the server has accepted so far (one more for asking).
  static int ServerConnections() {
    auto out = TestMariaDb().Sql("SHOW GLOBAL STATUS LIKE 'Connections'");
    // The output is "Connections", a tab, then the count. Only the part after the tab is parsed.
    return std::stoi(out.substr(out.find('\t') + 1));
  }

  TempDir dir_;
  std::unique_ptr<store::Store> db_;
  std::unique_ptr<ConnCache> cache_;
};

TEST_F(ConnCacheTest, OneIdIsOpenedOnceEvenWhenRequestsRace) {
  AddProfile(5);
  int before = ServerConnections();
  std::vector<DbConn*> got(8, nullptr);
  std::vector<std::thread> threads;
  // All eight threads ask for the same id at once.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = &cache_->Get("5"); });
  for (auto& t : threads) t.join();
  // The extra 1 is the connection that ServerConnections itself just opened to ask.
  int opened = ServerConnections() - before - 1;
  for (auto* c : got) EXPECT_EQ(c, got[0]);
  EXPECT_EQ(opened, 1) << "one pool, one connection to check it";
  EXPECT_EQ(got[0]->DbType, "mysql");
  EXPECT_EQ(got[0]->DbName, "vintrel_fixture");
  EXPECT_TRUE(got[0]->orm);
  EXPECT_EQ(cache_->Size(), 1u);
}

TEST_F(ConnCacheTest, IdTextIsTheKey) {
  AddProfile(5);
  DbConn& a = cache_->Get("5");
  // "05" names the same profile but is a different key, so it gets a second pool.
  DbConn& b = cache_->Get("05");
  EXPECT_NE(&a, &b);
  EXPECT_NE(a.orm.get(), b.orm.get());
  EXPECT_EQ(a.DbName, b.DbName);
  EXPECT_EQ(cache_->Size(), 2u);
}

TEST_F(ConnCacheTest, CachedConnectionOutlivesProfileChanges) {
  AddProfile(6);
  DbConn& first = cache_->Get("6");
  // The profile is overwritten and then deleted. The cache still hands back the connection opened
  // with the first password.
  AddProfile(6, "changed-password");
  store::SysDb::DeleteById(6, *db_);
  DbConn& again = cache_->Get("6");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(again.Pwd, MariaDb::kPassword);
  EXPECT_NO_THROW(again.GetOrmDB().Query("SELECT 1"));
}

TEST_F(ConnCacheTest, UnknownProfileFailsAndCachesNothing) {
  // A missing id, a non-numeric id and id 0 must each fail without leaving an entry.
  for (std::string id : {"404", "abc", "0"}) {
    try {
      cache_->Get(id);
      ADD_FAILURE() << id << ": no error";
    } catch (const target::TargetError& e) {
      EXPECT_STREQ(e.what(), "record not found") << id;
    }
    EXPECT_FALSE(cache_->Contains(id));
  }
  // Once the profile exists, the same id opens, which shows the earlier failure was not cached.
  AddProfile(404);
  EXPECT_NO_THROW(cache_->Get("404"));
  EXPECT_TRUE(cache_->Contains("404"));
}

TEST_F(ConnCacheTest, WithoutALoaderNothingOpensUntilOneIsSet) {
  AddProfile(9);
  // A cache without a loader throws for any id.
  ConnCache bare;
  EXPECT_THROW(bare.Get("9"), target::TargetError);
  EXPECT_FALSE(bare.Contains("9"));
  bare.SetLoader(StoreLoader());
  EXPECT_EQ(bare.Get("9").DbName, "vintrel_fixture");
}

TEST_F(ConnCacheTest, FailedConnectionFailsAndIsTriedAgainLater) {
  AddProfile(7, "wrong-secret");
  try {
    cache_->Get("7");
    ADD_FAILURE() << "no error";
  } catch (const target::TargetError& e) {
    EXPECT_STREQ(e.what(), "连接数据库失败Access denied for user 'vintrel'@'127.0.0.1' (using password: YES)");
    // 1045 is the server's access-denied error code.
    EXPECT_EQ(e.code(), 1045u);  // the client library's code survives the prefix
  }
  EXPECT_FALSE(cache_->Contains("7"));
  AddProfile(7);
  EXPECT_NO_THROW(cache_->Get("7"));
}

TEST_F(ConnCacheTest, ConnectingIsLoggedWithThePasswordMasked) {
  AddProfile(8);
  ::testing::internal::CaptureStdout();
  cache_->Get("8");
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string want = "===》 正在连接：vintrel:****@tcp(127.0.0.1:" + TestMariaDb().portText() +
                     ")/vintrel_fixture?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms";
  EXPECT_NE(out.find(want), std::string::npos) << out;
  EXPECT_NE(out.find(" connect success !"), std::string::npos) << out;
  // The plain password must appear nowhere in the log.
  EXPECT_EQ(out.find(MariaDb::kPassword), std::string::npos) << out;
}

TEST_F(ConnCacheTest, OwnDbConnOpensOnFirstUse) {
  // A connection made outside the cache, with no pool until GetOrmDB is first called.
  DbConn c = FixtureConn();
  EXPECT_FALSE(c.orm);
  target::Pool& pool = c.GetOrmDB();
  EXPECT_EQ(&pool, c.orm.get());
  EXPECT_EQ(&c.GetOrmDB(), &pool);
}

// Sessions the reader user has open on the server.
int ReaderSessions() {
  // Counts the reader's rows in the server's process list.
  auto out = TestMariaDb().Sql("SELECT count(*) FROM information_schema.processlist WHERE user = 'reader'");
  return std::stoi(out);
}

TEST(TestConnInstance, LeavesNothingOpenOrCached) {
  REQUIRE_MARIADB();
  auto& db = TestMariaDb();
  size_t cached = target::Connections().Size();
  target::TestConnInstance(MariaDb::kReader, MariaDb::kReaderPassword, db.host(), db.portText(), "vintrel_fixture");
  int open = -1;
  // Polls up to 40 times, 50 ms apart (about 2 seconds), since the server may see the session
  // close only a little later.
  for (int i = 0; i < 40 && open != 0; ++i) {
    open = ReaderSessions();
    if (open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(open, 0);
  // Testing a connection must not add an entry to the shared cache.
  EXPECT_EQ(target::Connections().Size(), cached);

  try {
    target::TestConnInstance(MariaDb::kReader, "bad", db.host(), db.portText(), "vintrel_fixture");
    ADD_FAILURE() << "no error";
  } catch (const target::TargetError& e) {
    EXPECT_STREQ(e.what(), "连接数据库失败Access denied for user 'reader'@'127.0.0.1' (using password: YES)");
  }
}

}  // namespace
}  // namespace vintrel::test
