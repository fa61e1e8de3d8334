// The list of kinds: the facts other layers take from it (document names,
// default port and schema), and the web form's own list of kinds held
// against what the real program's kinds endpoint answers.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "catalog/kinds.h"
#include "core/json.h"
#include "support.h"

namespace vintrel::test {
namespace {

TEST(Kinds, DocumentsAreNamedByTheKindsRule) {
  struct Case {
    std::string_view dbType, database, want;
  } cases[] = {
      {"mysql", "shop.v2", "shop.v2"},
      {"", "shop", "shop"},  // an empty type is served by the MySQL kind
      {"doris", "demo", "demo"},
      {"postgres", "crm", "crm"},
      {"sqlite", "/data/shop.db", "shop"},
      {"sqlite", "/data/archive.2024.sqlite", "archive.2024"},
      {"sqlite", "relative/notes", "notes"},
      {"sqlite", "/data/.hidden", ".hidden"},
      {"sqlite", "/data/商城.db", "商城"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(catalog::DocumentName(c.dbType, c.database), c.want) << c.dbType << " " << c.database;
}

TEST(Kinds, DefaultsFillOnlyWhatIsEmpty) {
  struct Case {
    catalog::Profile in;
    std::string_view port, schema;
  } cases[] = {
      {{"postgres", "h", "", "u", "", "db", ""}, "5432", "public"},
      {{"postgres", "h", "6543", "u", "", "db", "sales"}, "6543", "sales"},
      {{"mysql", "h", "", "u", "", "db", ""}, "3306", ""},
      {{"doris", "h", "", "u", "", "db", ""}, "9030", ""},
      {{"sqlite", "", "", "", "", "/x.db", ""}, "", ""},
      {{"older", "h", "", "u", "", "db", ""}, "3306", ""},
  };
  for (const auto& c : cases) {
    catalog::Profile got = catalog::WithKindDefaults(c.in);
    EXPECT_EQ(got.port, c.port) << c.in.kind;
    EXPECT_EQ(got.schema, c.schema) << c.in.kind;
    EXPECT_EQ(got.database, c.in.database) << c.in.kind;
  }
}

// One entry of the web form's list (web/src/views/sys-db/kinds.ts), as the
// kinds endpoint writes a kind.
struct WebKind {
  std::string value, label, port, schema;
  bool file = false, unsupported = false;
};

// The entries of DB_KINDS in kinds.ts: one object literal per line.
std::vector<WebKind> ReadWebKinds() {
  const std::string text = ReadFile(std::string(VINTREL_SOURCE_ROOT) + "/web/src/views/sys-db/kinds.ts");
  std::vector<WebKind> out;
  const std::regex entry(R"(^\s*\{\s*value:.*\},?\s*$)");
  const std::regex field(R"((\w+):\s*('([^']*)'|true|false))");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, entry)) continue;
    WebKind k;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), field); it != std::sregex_iterator(); ++it) {
      const std::string key = (*it)[1], text = (*it)[3];
      const bool flag = (*it)[2] == "true";
      if (key == "value") k.value = text;
      else if (key == "label") k.label = text;
      else if (key == "port") k.port = text;
      else if (key == "schema") k.schema = text;
      else if (key == "file") k.file = flag;
      else if (key == "unsupported") k.unsupported = flag;
      else ADD_FAILURE() << "kinds.ts: a field the test does not know: " << key;
    }
    out.push_back(k);
  }
  return out;
}

// The form offers the kinds the program serves, in its order, with its
// labels, default ports, default schemas and file kinds; entries the form
// only refuses ("unsupported") are its own.
TEST(Kinds, TheWebFormListsWhatTheProgramAnswers) {
  std::vector<WebKind> web = ReadWebKinds();
  ASSERT_FALSE(web.empty()) << "no entries read from kinds.ts";
  std::vector<WebKind> supported;
  for (const auto& k : web)
    if (!k.unsupported) supported.push_back(k);

  App app;
  HttpResponse r = app.Post("/api/tools/listKinds");
  ASSERT_EQ(r.status, 200) << r.body;
  Json answer = Json::parse(r.body);
  ASSERT_EQ(answer["code"], 200) << r.body;
  const Json& kinds = answer["data"];
  ASSERT_EQ(kinds.size(), supported.size()) << r.body;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Json& k = kinds[i];
    const WebKind& w = supported[i];
    EXPECT_EQ(k["dbType"], w.value) << i;
    EXPECT_EQ(k["label"], w.label) << w.value;
    EXPECT_EQ(k["port"], w.port) << w.value;
    EXPECT_EQ(k["schema"], w.schema) << w.value;
    EXPECT_EQ(k["file"], w.file) << w.value;
  }
  // The URL schemes, which the form does not list, are the list's.
  ASSERT_EQ(kinds.size(), catalog::Kinds().size());
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(kinds[i]["scheme"], std::string(catalog::Kinds()[i].scheme)) << i;
}

}  // namespace
}  // namespace vintrel::test
