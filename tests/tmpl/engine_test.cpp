// Table-driven tests of the template engine: language constructs, escaping
// per HTML context, failures (parse, escaping, execution), and the escaping
// rules the installed reference lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cases.h"
#include "json_value.h"
#include "tmpl/tmpl.h"

namespace vintrel::tmpl::testing {
namespace {

using ::testing::HasSubstr;

void RunCase(const Case& c) {
  SCOPED_TRACE(std::string(c.name) + "\n  template: " + std::string(c.tmpl));
  std::string out;
  try {
    Template t = Template::Parse("t", c.tmpl, c.mode);
    t.Execute(out, ValueFromJson(c.data));
  } catch (const TemplateError& e) {
    if (c.error) {
      EXPECT_THAT(e.what(), HasSubstr(std::string(c.want)));
    } else {
      ADD_FAILURE() << "unexpected error: " << e.what();
    }
    return;
  }
  if (c.error) {
    ADD_FAILURE() << "expected an error containing \"" << c.want << "\", got output: " << out;
    return;
  }
  EXPECT_EQ(out, c.want);
}

TEST(TemplateConstructs, Table) {
  for (const Case& c : ConstructCases()) RunCase(c);
}

TEST(TemplateContexts, Table) {
  for (const Case& c : ContextCases()) RunCase(c);
}

TEST(TemplateErrors, Table) {
  for (const Case& c : ErrorCases()) RunCase(c);
}

TEST(TemplateLaterFixes, Table) {
  for (const Case& c : LaterFixCases()) RunCase(c);
}

}  // namespace
}  // namespace vintrel::tmpl::testing
