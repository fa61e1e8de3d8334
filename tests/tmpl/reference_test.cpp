// Agreement with the reference implementation: every case of the tables (and
// every golden file) that is marked as shared with it is rendered by Go's
// html/template (text/template for text-mode cases) through the small Go
// program in goparity/, and both engines must produce the same bytes and
// fail on the same inputs. Skipped only when no go command is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cases.h"
#include "golden.h"
#include "json_value.h"
#include "tmpl.h"

namespace vintrel::tmpl::testing {
namespace {

namespace fs = std::filesystem;

std::string FindGo() {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    fs::path p = fs::path(dir) / "go";
    std::error_code ec;
    if (!dir.empty() && fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

std::string Hex(std::string_view s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Unhex(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Rendered {
  std::string out;
  std::string err;
};

Rendered RenderHere(std::string_view tmpl, std::string_view data, Mode mode) {
  Rendered r;
  try {
    Template t = Template::Parse("t", tmpl, mode);
    t.Execute(r.out, ValueFromJson(data));
  } catch (const TemplateError& e) {
    r.err = e.what();
  }
  return r;
}

// Builds the reference program once per test run; returns its path.
std::string BuildReference(const std::string& go) {
  fs::path build = TMPL_TEST_BUILD_DIR;
  fs::path bin = build / "goparity_ref";
  std::string cmd = "cd '" + std::string(TMPL_TEST_SOURCE_DIR) + "/goparity' && env GOCACHE='" + (build / "gocache").string() +
                    "' GOPATH='" + (build / "gopath").string() + "' GOFLAGS= GO111MODULE=off '" + go + "' build -o '" +
                    bin.string() + "' main.go 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string log;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) log += buf;
  int rc = pclose(p);
  if (rc != 0) {
    ADD_FAILURE() << "building the reference program failed:\n" << log;
    return {};
  }
  return bin.string();
}

struct Item {
  std::string name;
  std::string tmpl;
  std::string data;
  Mode mode;
};

TEST(ReferenceAgreement, CasesRenderLikeGoHtmlTemplate) {
  std::string go = FindGo();
  if (go.empty()) GTEST_SKIP() << "go is not installed; agreement with the reference implementation not checked";
  std::string bin = BuildReference(go);
  ASSERT_FALSE(bin.empty());

  std::vector<Item> items;
  for (const auto* table : {&ConstructCases(), &ContextCases(), &ErrorCases()}) {
    for (const Case& c : *table)
      if (c.reference) items.push_back({std::string(c.name), std::string(c.tmpl), std::string(c.data), c.mode});
  }
  for (const GoldenFile& g : LoadGoldenFiles())
    if (g.reference) items.push_back({g.name, g.tmpl, g.data, g.mode});

  nlohmann::json input = nlohmann::json::array();
  for (const Item& it : items)
    input.push_back({{"tmpl", Hex(it.tmpl)}, {"data", Hex(it.data)}, {"mode", it.mode == Mode::Text ? "text" : "html"}});
  fs::path in_path = fs::path(TMPL_TEST_BUILD_DIR) / "goparity_input.json";
  fs::path out_path = fs::path(TMPL_TEST_BUILD_DIR) / "goparity_output.json";
  std::ofstream(in_path) << input.dump();
  std::string cmd = "'" + bin + "' '" + in_path.string() + "' > '" + out_path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  nlohmann::json results = nlohmann::json::parse(ReadFile(out_path));
  ASSERT_EQ(results.size(), items.size());

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    SCOPED_TRACE(it.name + "\n  template: " + it.tmpl);
    std::string ref_out = Unhex(results[i]["out"].get<std::string>());
    std::string ref_err = results[i]["err"].get<std::string>();
    Rendered here = RenderHere(it.tmpl, it.data, it.mode);
    EXPECT_EQ(here.err.empty(), ref_err.empty()) << "here: " << here.err << "\n  reference: " << ref_err;
    EXPECT_EQ(here.out, ref_out);
  }
}

}  // namespace
}  // namespace vintrel::tmpl::testing
