// The connection cache by profile id, against the test MariaDB and a real
// store file holding the profiles.
#include <atomic>
#include <chrono>
#include <thread>

#include "core/log.h"
#include "store/records.h"
#include "store/store.h"
#include "catalog/conn.h"
#include "catalog/doris/doris_catalog.h"
#include "catalog/store_profiles.h"
#include "catalog_env.h"

namespace vintrel::test {
namespace {

using catalog::ConnCache;
using catalog::DbConn;

class ConnCacheTest : public ::testing::Test {
 protected:
  // Each test gets a fresh, migrated store in its own temporary directory, and a cache that reads
  // profiles from it.
  void SetUp() override {
    REQUIRE_MARIADB();
    db_ = store::Store::Open((dir_.path() / ".vintrel").string());
    db_->Migrate();
    cache_ = std::make_unique<ConnCache>(StoreLoader());
  }

  // Profiles from the test's own store, as the program reads them from its store.
  catalog::ProfileLoader StoreLoader() {
    // Only the id is set before LoadById fills the rest; a missing record shows up in the tests as
    // a CatalogError "record not found".
    return [this](int64_t id) {
      store::SysDb p;
      p.Id = id;
      p.LoadById(*db_);
      return catalog::ProfileOf(p);
    };
  }

  // Saving with an id that is already stored replaces its fields, which the tests use to change a
  // profile in place.
  store::SysDb AddProfile(int64_t id, const std::string& pwd = MariaDb::kPassword,
                          const std::string& database = "vintrel_fixture",
                          const std::string& user = MariaDb::kUser) {
    store::SysDb p;
    p.Id = id;
    p.DbType = "mysql";
    p.User = user;
    p.Pwd = pwd;
    p.Host = TestMariaDb().host();
    p.Port = TestMariaDb().portText();
    p.DbName = database;
    p.Save(*db_);
    return p;
  }
  // A profile of the read-only user, whose sessions the tests count.
  store::SysDb AddReaderProfile(int64_t id, const std::string& database = "vintrel_fixture") {
    return AddProfile(id, MariaDb::kReaderPassword, database, MariaDb::kReader);
  }

  // Connections the server has accepted so far (one more for asking).
  static int ServerConnections() {
    auto out = TestMariaDb().Sql("SHOW GLOBAL STATUS LIKE 'Connections'");
    // The reply is "Connections", a tab, then the number; the text after the tab is parsed.
    return std::stoi(out.substr(out.find('\t') + 1));
  }

  TempDir dir_;
  std::unique_ptr<store::Store> db_;
  std::unique_ptr<ConnCache> cache_;
};

// Sessions the reader user has open on the server.
int ReaderSessions() {
  // The count is read from the process list; closed sessions may still be listed for a short
  // while.
  auto out = TestMariaDb().Sql("SELECT count(*) FROM information_schema.processlist WHERE user = 'reader'");
  return std::stoi(out);
}

// The reader's session count once it settles at `want` (closed sessions
// leave the server's list a moment after the client closed them), or the
// last count seen after two seconds.
int ReaderSessionsSettlingAt(int want) {
  int open = ReaderSessions();
  // At most 40 × 50 ms, two seconds, of polling.
  for (int i = 0; i < 40 && open != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    open = ReaderSessions();
  }
  return open;
}

TEST_F(ConnCacheTest, OneIdIsOpenedOnceEvenWhenRequestsRace) {
  AddProfile(5);
  int before = ServerConnections();
  std::vector<std::shared_ptr<DbConn>> got(8);
  std::vector<std::thread> threads;
  // Eight threads ask for the same id at once to make the openers race.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = cache_->Get(5); });
  for (auto& t : threads) t.join();
  // The second ServerConnections call counts its own connection, hence the extra 1 taken off.
  int opened = ServerConnections() - before - 1;
  for (auto& c : got) EXPECT_EQ(c.get(), got[0].get());
  EXPECT_EQ(opened, 1) << "one pool, one connection to check it";
  EXPECT_EQ(got[0]->profile.kind, "mysql");
  EXPECT_EQ(got[0]->profile.database, "vintrel_fixture");
  EXPECT_TRUE(got[0]->catalog) << "opened once, with the kind's connection";
  EXPECT_EQ(cache_->Size(), 1u);
}

TEST_F(ConnCacheTest, ChangedOrDeletedProfileLosesItsPool) {
  AddReaderProfile(6);
  // The reader must start with no sessions, so the counts below belong only to this test's pools.
  ASSERT_EQ(ReaderSessionsSettlingAt(0), 0);
  auto first = cache_->Get(6);
  EXPECT_EQ(cache_->Get(6).get(), first.get()) << "unchanged fields reuse the pool";

  // Saving id 6 again with another database changes the profile, so the next Get must open a new
  // DbConn.
  AddReaderProfile(6, "vintrel_paging");
  auto changed = cache_->Get(6);
  EXPECT_NE(changed.get(), first.get());
  EXPECT_EQ(changed->profile.database, "vintrel_paging");
  // A request still holding the old connection finishes its work on it.
  EXPECT_NO_THROW(first->GetCatalog().ListAllTables(false));
  EXPECT_EQ(first->profile.database, "vintrel_fixture");
  first.reset();
  // One session remains, that of the changed profile's pool, once the last holder of the old one
  // let go.
  EXPECT_EQ(ReaderSessionsSettlingAt(1), 1) << "the old pool closed once nobody held it";

  store::SysDb::DeleteById(6, *db_);
  try {
    cache_->Get(6);
    ADD_FAILURE() << "a deleted profile answered";
  } catch (const catalog::CatalogError& e) {
    EXPECT_STREQ(e.what(), "record not found");
  }
  EXPECT_FALSE(cache_->Contains(6));
  changed.reset();
  // The cache no longer holds the changed pool, so releasing the last pointer closes its session.
  EXPECT_EQ(ReaderSessionsSettlingAt(0), 0);
}

TEST_F(ConnCacheTest, ForgetClosesThePoolOnceItsUsersAreDone) {
  AddReaderProfile(3);
  ASSERT_EQ(ReaderSessionsSettlingAt(0), 0);
  auto held = cache_->Get(3);
  // Forget only removes the cache's entry; held keeps its pool open until released.
  cache_->Forget(3);
  EXPECT_FALSE(cache_->Contains(3));
  EXPECT_NO_THROW(held->GetCatalog().ListAllTables(false));
  EXPECT_EQ(ReaderSessionsSettlingAt(1), 1);
  held.reset();
  EXPECT_EQ(ReaderSessionsSettlingAt(0), 0);
  EXPECT_NE(cache_->Get(3).get(), nullptr) << "opened again when asked for";
}

TEST_F(ConnCacheTest, BoundDropsTheLeastRecentlyUsedPool) {
  for (int64_t id : {11, 12, 13}) AddReaderProfile(id);
  ASSERT_EQ(ReaderSessionsSettlingAt(0), 0);
  // A bound of 2: Get 11, 12, then 11 again leaves 12 least recently used, so adding 13 evicts 12.
  ConnCache small(StoreLoader(), 2);
  small.Get(11);
  small.Get(12);
  small.Get(11);  // 12 is now the least recently used
  small.Get(13);
  EXPECT_TRUE(small.Contains(11));
  EXPECT_FALSE(small.Contains(12));
  EXPECT_TRUE(small.Contains(13));
  EXPECT_EQ(small.Size(), 2u);
  EXPECT_EQ(ReaderSessionsSettlingAt(2), 2);
  // Without a bound argument the cache keeps at most 16 pools.
  EXPECT_EQ(ConnCache::kMaxPools, 16u);
}

TEST_F(ConnCacheTest, AStalledServerHoldsOnlyItsOwnId) {
  TempDir fakeDir;
  WriteFile(fakeDir.path() / "catalog.json", R"({"user": "root", "password": "pw", "stall": true, "schemas": {"demo": []}})");
  DorisFake stalled((fakeDir.path() / "catalog.json").string());
  ASSERT_TRUE(stalled.ready()) << stalled.Log();
  // No DbType is set, so the profile's type is empty and maps to the MySQL kind.
  store::SysDb s;
  s.Id = 20;
  s.User = "root";
  s.Pwd = "pw";
  s.Host = "127.0.0.1";
  s.Port = std::to_string(stalled.port());
  s.DbName = "demo";
  s.Save(*db_);
  AddProfile(21);

  std::vector<std::thread> waiting;
  std::atomic<int> ended{0};
  for (int i = 0; i < 2; ++i)
    waiting.emplace_back([&] {
      EXPECT_THROW(cache_->Get(20), catalog::CatalogError);
      ++ended;
    });
  // Waits up to two seconds until the fake reports the stall, so both requests for id 20 are known
  // to be waiting.
  for (int i = 0; i < 100 && stalled.Count("STALL") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(stalled.Count("STALL"), 1) << stalled.Log();

  auto start = std::chrono::steady_clock::now();
  // Another id answers within a second while id 20 is stuck, so opening one id does not block the
  // others.
  EXPECT_EQ(cache_->Get(21)->profile.database, "vintrel_fixture");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(ended, 0) << "both requests for the stalled id still wait";
  // A single login shows the second request waited for the first opener instead of connecting
  // again.
  EXPECT_EQ(stalled.Count("LOGIN"), 1) << "one opener per id: " << stalled.Log();

  stalled.Stop();  // the waiting requests fail now instead of at the read limit
  for (auto& t : waiting) t.join();
  EXPECT_FALSE(cache_->Contains(20));
}

TEST_F(ConnCacheTest, UnknownProfileFailsAndCachesNothing) {
  // Id 0 is tried as well as an absent positive id; neither may leave a cache entry.
  for (int64_t id : {404, 0}) {
    try {
      cache_->Get(id);
      ADD_FAILURE() << id << ": no error";
    } catch (const catalog::CatalogError& e) {
      EXPECT_STREQ(e.what(), "record not found") << id;
    }
    EXPECT_FALSE(cache_->Contains(id));
  }
  // The earlier failure was not cached, so the id opens once its record exists.
  AddProfile(404);
  EXPECT_NO_THROW(cache_->Get(404));
  EXPECT_TRUE(cache_->Contains(404));
}

TEST_F(ConnCacheTest, WithoutALoaderNothingOpensUntilOneIsSet) {
  AddProfile(9);
  // A cache made without a loader cannot read any profile, so Get fails until SetLoader gives it
  // one.
  ConnCache bare;
  EXPECT_THROW(bare.Get(9), catalog::CatalogError);
  EXPECT_FALSE(bare.Contains(9));
  bare.SetLoader(StoreLoader());
  EXPECT_EQ(bare.Get(9)->profile.database, "vintrel_fixture");
}

TEST_F(ConnCacheTest, FailedConnectionFailsAndIsTriedAgainLater) {
  // Both the prefix and the server's error code are checked.
  AddProfile(7, "wrong-secret");
  try {
    cache_->Get(7);
    ADD_FAILURE() << "no error";
  } catch (const catalog::CatalogError& e) {
    EXPECT_STREQ(e.what(), "连接数据库失败Access denied for user 'vintrel'@'127.0.0.1' (using password: YES)");
    EXPECT_EQ(e.code(), 1045u);  // the client library's code survives the prefix
  }
  EXPECT_FALSE(cache_->Contains(7));
  // With the right password saved, Get opens a pool, so the failed attempt was not cached.
  AddProfile(7);
  EXPECT_NO_THROW(cache_->Get(7));
}

TEST_F(ConnCacheTest, ConnectingIsLoggedWithThePasswordMasked) {
  AddProfile(8);
  ::testing::internal::CaptureStdout();
  cache_->Get(8);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The logged connection text shows user, host, port and database with **** in place of the
  // password.
  std::string want = "===》 正在连接：vintrel:****@tcp(127.0.0.1:" + TestMariaDb().portText() +
                     ")/vintrel_fixture?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms";
  EXPECT_NE(out.find(want), std::string::npos) << out;
  EXPECT_NE(out.find(" connect success !"), std::string::npos) << out;
  EXPECT_EQ(out.find(MariaDb::kPassword), std::string::npos) << out;
}

// Stored profiles carry "mysql", empty text or older spellings: only exactly
// "doris" leaves the MySQL kind.
TEST(CatalogKinds, ProfileTypeChoosesTheKind) {
  struct Case {
    std::string dbType, wantKind;
  } cases[] = {{"mysql", "mysql"}, {"doris", "doris"}, {"", "mysql"}, {"Doris", "mysql"}, {"mariadb", "mysql"}};
  // The comparison is exact: "Doris" in another case, and "mariadb", fall back to the MySQL kind.
  for (const auto& c : cases) EXPECT_EQ(catalog::KindOf(c.dbType).dbType, c.wantKind) << c.dbType;
}

// A DbConn of one's own opens its kind's catalogue at the first use, once.
TEST_F(ConnCacheTest, CatalogueOpensOnFirstUseAndFollowsTheKind) {
  // FixtureConn leaves the catalogue unopened; GetCatalog opens it and returns the same object on
  // every later call.
  DbConn c = FixtureConn();
  EXPECT_FALSE(c.catalog);
  catalog::Catalog& catalog = c.GetCatalog();
  EXPECT_EQ(&c.GetCatalog(), &catalog);
  EXPECT_EQ(dynamic_cast<catalog::DorisCatalog*>(&catalog), nullptr);
  DbConn d = FixtureConn();
  // Changing the kind before the first GetCatalog makes that call open the Doris catalogue
  // instead.
  d.profile.kind = "doris";
  EXPECT_NE(dynamic_cast<catalog::DorisCatalog*>(&d.GetCatalog()), nullptr);
}

TEST(TestConnInstance, LeavesNothingOpenOrCached) {
  REQUIRE_MARIADB();
  auto& db = TestMariaDb();
  // The global cache's size is recorded first, as other tests may have filled it; TestConnInstance
  // must leave it unchanged and close its session.
  size_t cached = catalog::Connections().Size();
  catalog::Profile profile{"mysql", db.host(), db.portText(), MariaDb::kReader, MariaDb::kReaderPassword,
                          "vintrel_fixture"};
  catalog::TestConnInstance(profile);
  EXPECT_EQ(ReaderSessionsSettlingAt(0), 0);
  EXPECT_EQ(catalog::Connections().Size(), cached);

  try {
    profile.password = "bad";
    catalog::TestConnInstance(profile);
    ADD_FAILURE() << "no error";
  } catch (const catalog::CatalogError& e) {
    // A failed trial connection carries the same connect-failure prefix and server text as a cache
    // Get.
    EXPECT_STREQ(e.what(), "连接数据库失败Access denied for user 'reader'@'127.0.0.1' (using password: YES)");
  }
}

}  // namespace
}  // namespace vintrel::test
