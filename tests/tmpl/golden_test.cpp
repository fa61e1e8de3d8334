// Golden files: whole documents of the kinds the system renders (database
// documents in HTML, Markdown and Word XML, source code) with their exact output.
#include <gtest/gtest.h>

#include "golden.h"
#include "json_value.h"

namespace vintrel::tmpl::testing {
namespace {

TEST(TemplateGolden, FilesRenderExactly) {
  std::vector<GoldenFile> files = LoadGoldenFiles();
  ASSERT_FALSE(files.empty());
  for (const GoldenFile& g : files) {
    SCOPED_TRACE(g.name);
    std::string out;
    try {
      Template t = Template::Parse(g.name, g.tmpl, g.mode);
      t.Execute(out, ValueFromJson(g.data));
    } catch (const TemplateError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(out, g.want);
  }
}

}  // namespace
}  // namespace vintrel::tmpl::testing
