// The argument grammar: what each command takes, and the usage errors.
#include <gtest/gtest.h>

#include <initializer_list>

#include "cli/args.h"

namespace vintrel::cli {
namespace {

// Builds an argv the way the shell hands it over: the program name sits at index 0 and the given
// words follow from index 1. The const_cast is needed only because ParseArgs takes char**; the
// string literals are not meant to be written through.
Invocation Parse(std::initializer_list<const char*> args) {
  std::vector<char*> argv{const_cast<char*>("vintrel")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return ParseArgs(static_cast<int>(argv.size()), argv.data());
}

// Each case checks two things. The first is which command the error is charged to, which is empty
// when the first word is missing, an option, or an unknown command. The second is that the message
// contains a fragment, so wording around the fragment may change without breaking the test.
TEST(Arguments, UsageErrorsNameTheProblemAndTheCommand) {
  struct Case {
    std::initializer_list<const char*> args;
    std::string_view command;
    std::string_view message;
  };
  const Case cases[] = {
      {{"bogus"}, "", "unknown command \"bogus\""},
      {{"--store", "x", "profiles"}, "", "a command comes first"},
      {{"import"}, "import", "give --profile ID|NAME or --url URL"},
      {{"lint", "--profile", "1", "--url", "mysql://u@h/d"}, "lint", "not both"},
      {{"gen", "--profile", "1"}, "gen", "give --tables a,b or --all"},
      {{"gen", "--profile", "1", "--all", "--tables", "a"}, "gen", "not both"},
      {{"doc", "--profile", "1"}, "doc", "give --format"},
      {{"doc", "--profile", "1", "--format", "pdf"}, "doc", "unknown format \"pdf\""},
      {{"doc", "--profile", "1", "--format", "html,,md"}, "doc", "empty item"},
      {{"import", "--profile", "1", "--format", "html"}, "import", "has no option --format"},
      {{"profiles", "--profile", "1"}, "profiles", "has no option --profile"},
      {{"lint", "--profile", "1", "--append"}, "lint", "has no option --append"},
      {{"import", "--profile"}, "import", "--profile needs a value"},
      {{"import", "--profile="}, "import", "--profile has an empty value"},
      {{"import", "--profile", "1", "--profile", "2"}, "import", "--profile is given twice"},
      {{"import", "--profile", "1", "--json=yes"}, "import", "--json takes no value"},
      {{"import", "--profile", "1", "shop"}, "import", "unexpected argument \"shop\""},
      {{"import", "--password", "x", "--profile", "1"}, "import", "has no option --password"},
      {{"help", "bogus"}, "", "unknown command"},
  };
  // A case that parses without throwing is recorded with ADD_FAILURE and the loop goes on, so one
  // wrong case does not hide the ones after it.
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << "no usage error for " << *c.args.begin() << " ...";
    } catch (const UsageError& e) {
      EXPECT_EQ(e.command, c.command) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Covers both the "--opt value" and "--opt=value" forms, a space kept inside a value, and list
// values split on commas, trimmed and deduplicated in first-seen order. For example,
// "html,md,html" becomes html, md, and " a , b" becomes a, b.
TEST(Arguments, ValuesInBothFormsAndListsCleanedUp) {
  Invocation inv = Parse({"doc", "--profile=shop db", "--format", "html,md,html", "--out=out/docs", "--json",
                          "--store", "x/.vintrel"});
  EXPECT_EQ(inv.command, "doc");
  EXPECT_EQ(inv.profile, "shop db");
  EXPECT_EQ(inv.formats, (std::vector<std::string>{"html", "md"}));
  EXPECT_EQ(inv.outDir, "out/docs");
  EXPECT_EQ(inv.storePath, "x/.vintrel");
  EXPECT_TRUE(inv.json);

  inv = Parse({"import", "--url", "mysql://u@h/d", "--tables", " a , b", "--append", "--password-stdin"});
  EXPECT_EQ(inv.tables, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(inv.append);
  EXPECT_TRUE(inv.passwordStdin);
  // Without --store the store path is the relative ".vintrel", so it resolves against the working
  // directory the command runs in.
  EXPECT_EQ(inv.storePath, ".vintrel");
}

TEST(Arguments, HelpNeedsNothingElse) {
  // The help flags or the bare help word leave the command empty. "help CMD" and "CMD --help" set
  // the command, which is what lets help be printed per command.
  for (auto args : {std::initializer_list<const char*>{"--help"}, {"-h"}, {"help"}}) {
    Invocation inv = Parse(args);
    EXPECT_TRUE(inv.help);
    EXPECT_EQ(inv.command, "");
  }
  Invocation inv = Parse({"gen", "--help"});
  EXPECT_TRUE(inv.help);
  EXPECT_EQ(inv.command, "gen");
  inv = Parse({"help", "lint"});
  EXPECT_TRUE(inv.help);
  EXPECT_EQ(inv.command, "lint");
  EXPECT_TRUE(Parse({"--version"}).version);
  // Each command's help names its own options only.
  EXPECT_NE(HelpText("doc").find("--format LIST"), std::string::npos);
  EXPECT_EQ(HelpText("import").find("--format"), std::string::npos);
  // rfind starting at position 0 is a prefix test: it returns 0 only when the usage line begins
  // with the whole given text.
  EXPECT_EQ(UsageLine("gen").rfind("usage: vintrel gen (--profile ID|NAME | --url URL) (--tables a,b | --all)", 0), 0u);
}

}  // namespace
}  // namespace vintrel::cli
