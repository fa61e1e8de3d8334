// The UI keeps listing and editing while an import of all tables runs:
// tables appear one by one, and single-attribute saves keep succeeding.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "meta_env.h"

namespace vintrel::test {
namespace {

// The import runs on its own thread while this thread saves and a second thread lists, so all
// three kinds of request reach the program at the same time; the test passes only if none of them
// fails and the import still ends complete.
TEST(Concurrency, ListingAndEditingDuringImportOfAllTables) {
  REQUIRE_MARIADB();
  // 300 tables of six columns each, in a fresh schema, give the import enough work that the
  // listing and saving loops get many rounds while it is under way.
  constexpr int kTables = 300;
  std::string ddl = "CREATE TABLE keeper (id int PRIMARY KEY, name varchar(8));\n";
  for (int i = 0; i < kTables; ++i)
    ddl += "CREATE TABLE c" + std::to_string(i) +
           " (id bigint PRIMARY KEY, a varchar(10), b int, c datetime, d decimal(9,2), e text) ENGINE=MyISAM;\n";
  std::string schema = NewSchema(ddl);
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "keeper"}}))["code"], 200);
  int64_t keeper = p.TableId(dbId, "keeper");
  // The id of keeper's second column, "name", which the column-comment saves below target.
  std::string keeperCol = std::to_string(p.Info(keeper)["list"][1]["id"].get<int64_t>());

  std::atomic<bool> done{false};
  Json importAnswer;
  // `done` is set only after importAnswer is assigned, so both loops stop once the import has
  // answered, and the answer can be read after join.
  std::thread importer([&] {
    importAnswer = p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}));
    done = true;
  });

  // The listing, as the workspace polls it: counts never go down, and some
  // listing sees a part of the tables.
  std::vector<int64_t> counts;
  std::vector<std::string> failures;
  std::thread lister([&] {
    while (!done) {
      // The count in the answer is the profile's total of stored tables whatever the page size, so
      // a page of 5 keeps each poll small.
      Json r = p.Post("/api/tools/listSysTable", Form({{"dbId", dbId}, {"pageSize", "5"}}));
      if (r["code"] != 200) failures.push_back("list: " + r.dump());
      else counts.push_back(r["data"]["count"]);
    }
  });
  // Per-keystroke saves on both tables.
  int saves = 0;
  std::string lastValue;
  // Each round writes the same lastValue to keeper's table comment and to its column comment, so
  // the final Info must show the value of the last round.
  while (!done) {
    lastValue = "comment " + std::to_string(++saves);
    for (const std::string& target :
         {"/api/tools/updateTbCol?id=" + std::to_string(keeper) + "&name=table_comment&value=" + UrlEncode(lastValue),
          "/api/tools/updateTbColCol?id=" + keeperCol + "&name=column_comment&value=" + UrlEncode(lastValue)}) {
      Json r = p.Post(target);
      if (r["code"] != 200) failures.push_back("save: " + r.dump());
    }
  }
  importer.join();
  lister.join();

  // 301 is the 300 c tables plus keeper: keeper is counted although it was stored before, and the
  // table total checked below shows it is not stored twice.
  EXPECT_EQ(importAnswer["msg"], "添加成功！导入表(视图)数量：" + std::to_string(kTables + 1)) << importAnswer.dump();
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // when failures has an entry.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  ASSERT_FALSE(counts.empty());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // A count above 1 (keeper alone) and below 301 (every table) shows that a listing ran part way
  // through the import, so tables become visible one by one rather than all at its end.
  bool sawPart = std::any_of(counts.begin(), counts.end(), [](int64_t n) { return n > 1 && n < kTables + 1; });
  EXPECT_TRUE(sawPart) << "listings: " << counts.size() << ", first " << counts.front() << ", last " << counts.back();
  EXPECT_GT(saves, 0);

  Json keeperNow = p.Info(keeper);
  EXPECT_EQ(keeperNow["info"]["tableComment"], lastValue);
  EXPECT_EQ(keeperNow["list"][1]["columnComment"], lastValue);
  EXPECT_EQ(p.Tables(dbId).size(), static_cast<size_t>(kTables + 1));
  std::cout << "[ info ] " << counts.size() << " listings and " << saves << " save pairs during the import\n";
}

}  // namespace
}  // namespace vintrel::test
