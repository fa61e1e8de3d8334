// The engine's public interface: records reached through the Record
// interface, borrowed and shared values, the caller's functions, error
// positions, partial output on failure, limits, nesting bounds, and
// concurrent execution.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "json_value.h"
#include "tmpl/tmpl.h"

namespace vintrel::tmpl::testing {
namespace {

using ::testing::HasSubstr;

// A record like the store's column records: fields by exact name.
struct Column : Record {
  // The four strings are owned by the Column, and Field hands out views into them.
  Column(std::string n, std::string t, std::string k, std::string c)
      : name(std::move(n)), type(std::move(t)), key(std::move(k)), comment(std::move(c)) {}
  std::string name, type, key, comment;
  // TextRef borrows the member strings, so every Value returned here is valid only while this
  // Column lives. Any other name gives nullopt, which execution reports as "can't evaluate field".
  std::optional<Value> Field(std::string_view f) const override {
    if (f == "ColumnName") return Value::TextRef(name);
    if (f == "ColumnType") return Value::TextRef(type);
    if (f == "ColumnKey") return Value::TextRef(key);
    if (f == "ColumnComment") return Value::TextRef(comment);
    return std::nullopt;
  }
  // Only two of the four fields are listed, which is why printing a whole Column gives "{id
  // bigint}" and its JSON has just those two keys.
  std::vector<std::string_view> FieldNames() const override { return {"ColumnName", "ColumnType"}; }
  // This name is the type named in a missing-field error, as in "in type SysTables".
  std::string_view TypeName() const override { return "SysColumns"; }
};

// Columns is a ListRef over column_list, which starts as an empty span; a test must point it at
// columns itself once the Table is in its final variable.
struct Table : Record {
  std::string name;
  std::int64_t id = 0;
  std::vector<Column> columns;
  RecordSpan<Column> column_list{nullptr, 0};
  std::optional<Value> Field(std::string_view f) const override {
    if (f == "TbName") return Value::TextRef(name);
    if (f == "Id") return Value::Int(id);
    if (f == "Columns") return Value::ListRef(column_list);
    // Unlike the borrowed fields, Params builds a new owned map on every lookup.
    if (f == "Params") return Value::MakeMap({{"TreeCode", Value::Text("code")}});
    return std::nullopt;
  }
  std::string_view TypeName() const override { return "SysTables"; }
};

Table SampleTable() {
  Table t;
  t.name = "sys_user";
  t.id = 7;
  // The comments "key <1>" and "a+b" exercise HTML escaping, turning into &lt;1&gt; and a&#43;b.
  t.columns = {Column("id", "bigint", "PRI", "key <1>"), Column("name", "varchar(64)", "", "a+b")};
  return t;
}

// Parses the text under the name "t" and executes it in one step; any TemplateError propagates to
// the test.
std::string Render(std::string_view text, const Value& data, Mode mode = Mode::Html) {
  std::string out;
  Template::Parse("t", text, mode).Execute(out, data);
  return out;
}

TEST(TemplateRecords, FieldsListsAndNestedMaps) {
  Table t = SampleTable();
  t.column_list = RecordSpan<Column>(t.columns.data(), t.columns.size());
  // Inside range, dot is the current column, so {{.ColumnComment}} reads the same column as $c.
  // The column list has two entries, so len gives 2, and (index .Columns 1) is the second column,
  // of type varchar(64).
  EXPECT_EQ(Render("{{.TbName}}#{{.Id}}:{{range $i, $c := .Columns}} {{$i}}.{{$c.ColumnName}}({{.ColumnComment}}){{end}} "
                   "{{.Params.TreeCode}} {{len .Columns}} {{(index .Columns 1).ColumnType}}",
                   Value::RecordRef(t)),
            "sys_user#7: 0.id(key &lt;1&gt;) 1.name(a&#43;b) code 2 varchar(64)");
}

TEST(TemplateRecords, MissingFieldIsAnErrorNamingTheType) {
  Table t = SampleTable();
  std::string out;
  // In "ok {{.TbName}} {{.NoSuchField}}", "ok " takes 3 characters, "{{.TbName}}" 11 more and a
  // space 1 more, then "{{" takes columns 16–17, so the failing ".NoSuchField" starts at column
  // 18.
  Template tpl = Template::Parse("code.tpl", "ok {{.TbName}} {{.NoSuchField}}", Mode::Text);
  try {
    tpl.Execute(out, Value::RecordRef(t));
    FAIL() << "expected an error";
  } catch (const TemplateError& e) {
    EXPECT_STREQ(e.what(),
                 "template: code.tpl:1:18: executing \"code.tpl\" at <.NoSuchField>: can't evaluate field NoSuchField "
                 "in type SysTables");
    EXPECT_EQ(e.name, "code.tpl");
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.col, 18);
  }
  EXPECT_EQ(out, "ok sys_user ") << "output before the failure is kept";
}

TEST(TemplateRecords, FieldWithArgumentsIsAnError) {
  Table t = SampleTable();
  // A field takes no arguments, whether they are given directly or as a piped value.
  EXPECT_THROW(Render("{{.TbName 1}}", Value::RecordRef(t)), TemplateError);
  EXPECT_THROW(Render("{{1 | .TbName}}", Value::RecordRef(t)), TemplateError);
}

TEST(TemplateRecords, PrintedWholeAndAsJson) {
  Column c("id", "bigint", "", "");
  Value v = Value::RecordRef(c);
  // Text mode prints a record like a Go struct, with values only or with names under %+v, while a
  // script context turns it into a JSON object keyed by FieldNames.
  EXPECT_EQ(Render("{{.}}", v, Mode::Text), "{id bigint}");
  EXPECT_EQ(Render("{{printf \"%+v\" .}}", v, Mode::Text), "{ColumnName:id ColumnType:bigint}");
  EXPECT_EQ(Render("<script>var c = {{.}};</script>", v), R"(<script>var c = {"ColumnName":"id","ColumnType":"bigint"};</script>)");
}

TEST(TemplateRecords, SelfReferenceDoesNotRecurseForever) {
  struct Loop : Record {
    std::optional<Value> Field(std::string_view f) const override {
      // The record returns itself, so printing it would never end; text output cuts the cycle with
      // "..." and JavaScript output with null.
      if (f == "Self") return Value::RecordRef(*this);
      return std::nullopt;
    }
    std::vector<std::string_view> FieldNames() const override { return {"Self"}; }
  } loop;
  std::string text = Render("{{.}}", Value::RecordRef(loop), Mode::Text);
  EXPECT_THAT(text, HasSubstr("..."));
  std::string js = Render("<script>{{.}}</script>", Value::RecordRef(loop));
  EXPECT_THAT(js, HasSubstr("null"));
}

TEST(TemplateValues, SharedValuesOutliveTheirBuilders) {
  Value data;
  {
    std::string temp = "short-lived";
    // Text copies the string, so the map still renders after temp is gone.
    data = Value::MakeMap({{"A", Value::Text(temp)}, {"L", Value::MakeList({Value::Text(temp + "!")})}});
  }
  EXPECT_EQ(Render("{{.A}} {{index .L 0}}", data), "short-lived short-lived!");
}

TEST(TemplateValues, MapKeepsKeyOrderAndLastDuplicate) {
  // Ranging over the map visits keys in sorted order, and the later "b" replaces the first one,
  // giving "a=2 b=3 ".
  Value m = Value::MakeMap({{"b", Value::Int(1)}, {"a", Value::Int(2)}, {"b", Value::Int(3)}});
  EXPECT_EQ(Render("{{range $k, $v := .}}{{$k}}={{$v}} {{end}}", m), "a=2 b=3 ");
}

TEST(TemplateErrorsApi, ParseErrorPositionCountsCharacters) {
  try {
    Template::Parse("doc.html", "第一行\n中文 {{.A | nosuch}}");
    FAIL() << "expected an error";
  } catch (const TemplateError& e) {
    EXPECT_STREQ(e.what(), "template: doc.html:2:11: function \"nosuch\" not defined");
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.col, 11);
  }
}

TEST(TemplateErrorsApi, ErrorInsideDefinedTemplateNamesIt) {
  Template t = Template::Parse("main", "{{define \"row\"}}\n  {{.X.Y}}{{end}}{{template \"row\" .}}", Mode::Text);
  std::string out;
  try {
    t.Execute(out, ValueFromJson(R"({"X":5})"));
    FAIL() << "expected an error";
  } catch (const TemplateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("template: main:2:5: executing \"row\" at <.X.Y>"));
  }
}

TEST(TemplateErrorsApi, EscapingErrorFailsParseBeforeAnyOutput) {
  // An attribute value still open at the end of the text is an escaping error, raised by Parse
  // before anything is executed.
  EXPECT_THROW(Template::Parse("t", "<a href=\"{{.U}}"), TemplateError);
  // The same text is fine in text mode.
  EXPECT_EQ(Render("<a href=\"{{.U}}", ValueFromJson(R"({"U":"javascript:x"})"), Mode::Text), "<a href=\"javascript:x");
}

// Functions a caller hands to Parse: called with the evaluated arguments
// (a piped value last), their results escaped like any printed value.
TEST(TemplateFunctions, CallerFunctionsAreCalledAndTheirResultsEscaped) {
  std::vector<std::string> seen;
  Functions f;
  // join concatenates its Text arguments, writes "?" for any other kind, and records each call in
  // seen.
  f["join"] = [&](std::span<const Value> args) {
    std::string out;
    for (const Value& v : args) out += v.kind() == Value::Kind::Text ? std::string(v.AsText()) : "?";
    seen.push_back(out);
    return Value::Text(out);
  };
  // The caller's len is never used: the built-in len gives 3 for "a'b", which is the final "3" in
  // the expected output.
  f["len"] = [](std::span<const Value>) { return Value::Text("not called"); };
  Value data = ValueFromJson(R"({"A":"a'b","B":"<b>"})");
  std::string out;
  // The piped .A comes last, so join "x" receives ("x", "a'b") and returns "xa'b".
  Template::Parse("t", R"(<p>{{join .A "+" .B}}</p>{{.A | join "x"}}{{len .A}})", Mode::Html, f).Execute(out, data);
  // Built-in names keep their meaning; the results are HTML-escaped.
  EXPECT_EQ(out, "<p>a&#39;b&#43;&lt;b&gt;</p>xa&#39;b3");
  EXPECT_EQ(seen, (std::vector<std::string>{"a'b+<b>", "xa'b"}));
  // Inside a script the result is a JavaScript value, as for any value.
  out.clear();
  Template::Parse("t", R"(<script>var v = {{join .B}};</script>)", Mode::Html, f).Execute(out, data);
  EXPECT_EQ(out, R"(<script>var v = "\u003cb\u003e";</script>)");
}

TEST(TemplateFunctions, UnknownNamesAndThrowingFunctionsAreErrors) {
  Functions f;
  // The runtime_error is wrapped into a TemplateError as "error calling boom: no way", and the "ok
  // " printed before it is kept.
  f["boom"] = [](std::span<const Value>) -> Value { throw std::runtime_error("no way"); };
  // An unknown function name is rejected by Parse itself, before execution.
  EXPECT_THROW(Template::Parse("t", "{{nope 1}}", Mode::Html, f), TemplateError);
  std::string out;
  try {
    Template::Parse("t", "ok {{boom 1}}", Mode::Html, f).Execute(out, Value());
    FAIL() << "expected the function's exception to fail the execution";
  } catch (const TemplateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("error calling boom: no way"));
  }
  EXPECT_EQ(out, "ok ");
}

TEST(TemplateModes, TextModeDoesNotEscapeOrStripComments) {
  Value data = ValueFromJson(R"({"A":"<b>&+"})");
  EXPECT_EQ(Render("<!-- c -->{{.A}} a < b", data, Mode::Text), "<!-- c --><b>&+ a < b");
  // HTML mode removes the comment and escapes the literal "<" in the template text as well as the
  // data.
  EXPECT_EQ(Render("<!-- c -->{{.A}} a < b", data, Mode::Html), "&lt;b&gt;&amp;&#43; a &lt; b");
}

TEST(TemplateLimits, OutputLimitStopsRunawayTemplates) {
  // {{range $}} ranges over the root list inside each outer item, so the full output is 1000 ×
  // 1000 × 10 bytes = 10,000,000 bytes.
  Template t = Template::Parse("t", "{{range .}}{{range $}}0123456789{{end}}{{end}}");
  std::vector<Value> items(1000, Value::Int(1));
  Value data = Value::MakeList(items);
  std::string out;
  Limits limits;
  limits.max_output = 5000;
  try {
    t.Execute(out, data, limits);
    FAIL() << "expected the output limit to stop execution";
  } catch (const TemplateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("output limit"));
  }
  // The output may go past the limit by at most one 10-byte piece before execution stops.
  EXPECT_LE(out.size(), 5000u + 10u);
  std::string full;
  t.Execute(full, data);  // the default limit is far above 10 MB
  EXPECT_EQ(full.size(), 10u * 1000u * 1000u);
}

TEST(TemplateLimits, FunctionResultsCountAgainstTheOutputLimit) {
  // printf builds two 1,000,000-wide fields (2,000,000 bytes) that are only stored in $x; they
  // still count, so a 1,000,000 limit fails and 3,000,000 passes with just "ok".
  Template t = Template::Parse("t", R"({{$x := printf "%1000000d%1000000d" 1 2}}ok)");
  std::string out;
  Limits limits;
  limits.max_output = 1000000;
  EXPECT_THROW(t.Execute(out, Value(), limits), TemplateError);
  limits.max_output = 3000000;
  t.Execute(out, Value(), limits);
  EXPECT_EQ(out, "ok");
}

TEST(TemplateLimits, RepeatedSlicingStaysFlat) {
  std::vector<Value> items(100000, Value::Int(1));
  items.back() = Value::Int(2);
  // Each of the 100000 iterations drops the first element until one element is left; that element
  // is the last one, 2.
  EXPECT_EQ(Render("{{$l := .}}{{range .}}{{if gt (len $l) 1}}{{$l = slice $l 1}}{{end}}{{end}}{{index $l 0}}",
                   Value::MakeList(items), Mode::Text),
            "2");
}

TEST(TemplateLimits, StepLimitStopsExponentialTemplates) {
  std::string text;
  // Each of t0..t39 calls the next template twice and t40 is empty, so a full run would make 2^40
  // calls, far beyond 100000 steps.
  for (int i = 0; i < 40; ++i)
    text += "{{define \"t" + std::to_string(i) + "\"}}{{template \"t" + std::to_string(i + 1) + "\"}}{{template \"t" +
            std::to_string(i + 1) + "\"}}{{end}}";
  text += "{{define \"t40\"}}{{end}}{{template \"t0\"}}";
  Template t = Template::Parse("t", text);
  std::string out;
  Limits limits;
  limits.max_steps = 100000;
  EXPECT_THROW(t.Execute(out, Value(), limits), TemplateError);
}

// A template calling itself twice per level, 64 levels deep: 2^64 calls
// unless the default step budget ends it with an error naming the template.
TEST(TemplateLimits, DefaultStepBudgetEndsFanOutRecursion) {
  Template t = Template::Parse(
      "page.html", "<p>{{define \"r\"}}{{if .}}{{template \"r\" (slice . 1)}}{{template \"r\" (slice . 1)}}{{end}}"
                   "{{end}}{{template \"r\" .}}</p>");
  // 64 levels give 2^64 calls, so the default budget of 10,000,000 steps, as quoted in the error,
  // always ends the run.
  std::vector<Value> levels(64, Value::Int(1));
  std::string out;
  try {
    t.Execute(out, Value::MakeList(levels));
    FAIL() << "expected the step budget to end the execution";
  } catch (const TemplateError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("template: page.html:1:"));
    EXPECT_THAT(e.what(), HasSubstr("executing \"r\": step limit of 10000000 exceeded"));
    EXPECT_EQ(e.name, "page.html");
  }
  EXPECT_EQ(out, "<p>") << "output before the failure is kept";

  // The same template over few levels fits the default budget; the budget
  // is the caller's to set, per execution.
  std::vector<Value> few(8, Value::Int(1));  // 2^9 calls
  std::string small;
  // With 8 levels there are 2^9 − 1 = 511 invocations, which fit the default budget but not a
  // budget of 500 steps.
  t.Execute(small, Value::MakeList(few));
  EXPECT_EQ(small, "<p></p>");
  Limits tight;
  tight.max_steps = 500;
  EXPECT_THROW(t.Execute(small, Value::MakeList(few), tight), TemplateError);
}

TEST(TemplateLimits, DeepNestingIsRejectedNotOverflowed) {
  auto repeat = [](std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // Control structures, parentheses, else-if chains: parse errors, not crashes.
  EXPECT_THROW(Template::Parse("t", repeat("{{if 1}}", 100000) + repeat("{{end}}", 100000)), TemplateError);
  // 100000 nested parentheses must give a parse error rather than exhaust the stack.
  EXPECT_THROW(Template::Parse("t", "{{" + repeat("(", 100000) + "1" + repeat(")", 100000) + "}}"), TemplateError);
  EXPECT_THROW(Template::Parse("t", "{{if 0}}" + repeat("{{else if 0}}", 5000) + "{{end}}"), TemplateError);
  // Nesting within the bounds works.
  EXPECT_EQ(Render(repeat("{{if 1}}", 150) + "x" + repeat("{{end}}", 150), Value()), "x");
  // A long chain of templates calling each other: escaping and execution stay bounded.
  std::string chain;
  // 3000 templates each wrap the next in <b>. HTML mode rejects the chain at Parse, while text
  // mode accepts it and fails only in Execute.
  for (int i = 0; i < 3000; ++i)
    chain += "{{define \"c" + std::to_string(i) + "\"}}<b>{{template \"c" + std::to_string(i + 1) + "\" .}}{{end}}";
  chain += "{{define \"c3000\"}}{{.}}{{end}}{{template \"c0\" .}}";
  EXPECT_THROW(Template::Parse("t", chain), TemplateError);
  Template text_chain = Template::Parse("t", chain, Mode::Text);
  std::string out;
  EXPECT_THROW(text_chain.Execute(out, Value::Int(1)), TemplateError);
}

TEST(TemplateConcurrency, OneTemplateManyThreads) {
  Template t = Template::Parse(
      "t", "{{range $i, $e := .L}}<p title=\"{{$e}}\">{{$i}} {{printf \"%05d\" $i}} {{$e}}</p>{{end}}");
  std::vector<Value> items;
  for (int i = 0; i < 200; ++i) items.push_back(Value::Text("v<" + std::to_string(i) + ">"));
  Value data = Value::MakeMap({{"L", Value::MakeList(items)}});
  std::string expected;
  // The expected output is rendered once on a single thread. Each thread then writes only its own
  // outs slot, and only with the first output that differs, so every slot left empty means all 400
  // runs matched.
  t.Execute(expected, data);
  std::vector<std::string> outs(8);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (int r = 0; r < 50; ++r) {
        std::string out;
        t.Execute(out, data);
        if (out != expected) {
          outs[k] = out;
          return;
        }
      }
    });
  for (auto& th : threads) th.join();
  for (const auto& o : outs) EXPECT_EQ(o, "");
}

}  // namespace
}  // namespace vintrel::tmpl::testing
