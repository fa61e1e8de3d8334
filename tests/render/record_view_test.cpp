// Store records seen through the template engine: fields by name, nested
// records, column lists (loaded and not), times, and whole-record printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/time.h"
#include "render/record_view.h"
#include "tmpl/tmpl.h"

using namespace vintrel;

namespace {

// Parses the text under the name "t" and runs it once. Html mode, the default, escapes printed
// values.
std::string Render(std::string_view text, const tmpl::Value& data, tmpl::Mode mode = tmpl::Mode::Html) {
  std::string out;
  tmpl::Template::Parse("t", text, mode).Execute(out, data);
  return out;
}

// Columns.emplace() makes the column list present (loaded) before the two columns are pushed,
// unlike a record whose list is never set.
store::SysTables SampleTable() {
  store::SysTables t;
  t.Id = 7;
  t.TbName = "sys_user";
  t.ClassName = "SysUser";
  t.Crud = true;
  t.Sort = 100;
  t.Params.TreeCode = "code";
  t.UpdateTime = *store::Time::ParseStoreText("2024-03-05 09:07:01.25+08:00");
  t.Columns.emplace();
  for (std::string name : {"id", "user_name"}) {
    store::SysColumns c;
    c.ColumnName = name;
    // The comment holds '<' and '+' so the test can check how Html mode escapes them.
    c.ColumnComment = "a<b+c";
    t.Columns->push_back(c);
  }
  return t;
}

TEST(RecordView, FieldsByNameOfEveryKind) {
  store::SysTables t = SampleTable();
  tmpl::Value v = render::RecordValue(t);
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{.TbName}}/{{.ClassName}}", "sys_user/SysUser"},
      {"{{.Id}} {{.Sort}} {{.DbId}}", "7 100 0"},
      {"{{.Crud}} {{.Tree}}", "true false"},
      {"{{if .Crud}}crud{{end}}", "crud"},
      {"{{.Params.TreeCode}}|{{.Params.TreeName}}|", "code||"},
      {"{{.UpdateTime}}", "2024-03-05 09:07:01"},
      {"{{.CreateTime}}", "0001-01-01 00:00:00"},
      {"{{len .Columns}}", "2"},
      {"{{range $i, $c := .Columns}}{{$i}}={{$c.ColumnName}};{{end}}", "0=id;1=user_name;"},
      {"{{range .Columns}}{{.ColumnComment}}{{end}}", "a&lt;b&#43;ca&lt;b&#43;c"},
      {"{{(index .Columns 1).ColumnName}}", "user_name"},
      {"{{range .Columns}}{{if .FkCol}}x{{else}}-{{end}}{{end}}", "--"},
      {"{{$.TbName}}{{with .Params}}{{$.ClassName}}{{end}}", "sys_userSysUser"},
  };
  // In Html mode '<' prints as &lt; and '+' as &#43;. Fields never set print their zero values: 0
  // for DbId, false for Tree, and the zero time for CreateTime. Times print to whole seconds, with
  // no fraction or offset.
  for (const auto& c : cases) EXPECT_EQ(Render(c.text, v), c.want) << c.text;
}

TEST(RecordView, ColumnsNotLoadedAreNilAndEmptyRange) {
  store::SysTables t;
  t.TbName = "x";
  tmpl::Value v = render::RecordValue(t);
  // A list never loaded is nil. It is false in "if", takes the "else" of "range", and prints as
  // nothing.
  EXPECT_EQ(Render("{{if .Columns}}some{{else}}none{{end}}", v), "none");
  EXPECT_EQ(Render("{{range .Columns}}c{{else}}empty{{end}}", v), "empty");
  EXPECT_EQ(Render("[{{.Columns}}]", v), "[]");
}

TEST(RecordView, UnknownFieldFailsWithTheRecordTypeName) {
  store::SysTables t;
  tmpl::Value v = render::RecordValue(t);
  try {
    Render("{{.NoSuchField}}", v);
    FAIL() << "no error";
  } catch (const tmpl::TemplateError& e) {
    // The error must name both the missing field and the record type it was looked up on.
    EXPECT_NE(std::string(e.what()).find("NoSuchField"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("SysTables"), std::string::npos) << e.what();
  }
}

TEST(RecordView, WholeRecordPrintsFieldsInDeclaredOrder) {
  store::Params p{"a", "b", "c"};
  // Text mode prints without escaping. A whole record prints as braces around its field values,
  // separated by spaces, in declared order.
  EXPECT_EQ(Render("{{.}}", render::RecordValue(p), tmpl::Mode::Text), "{a b c}");
}

TEST(RecordView, ListOfRecords) {
  std::vector<store::SysTables> tables(3);
  tables[0].TbName = "a";
  tables[1].TbName = "b";
  tables[2].TbName = "c";
  // RecordListValue exposes a vector of records as a list that "range" walks in vector order.
  EXPECT_EQ(Render("{{range .}}{{.TbName}}{{end}}", render::RecordListValue(tables)), "abc");
}

TEST(RecordView, EveryDescribedFieldIsReachable) {
  // Every field in the record's field table answers under its own name.
  store::SysTables t = SampleTable();
  render::RecordView<store::SysTables> view(t);
  store::ForEachFieldDesc<store::SysTables>([&](const auto& fd) {
    // Each name in the field table must resolve through Field, so a field that is described but
    // not wired up shows here.
    EXPECT_TRUE(view.Field(fd.name).has_value()) << fd.name;
  });
  render::RecordView<store::SysColumns> col((*t.Columns)[0]);
  store::ForEachFieldDesc<store::SysColumns>([&](const auto& fd) {
    EXPECT_TRUE(col.Field(fd.name).has_value()) << fd.name;
  });
  // Field lookup is case-sensitive: "tbName" does not find TbName.
  EXPECT_FALSE(view.Field("tbName").has_value());
}

}  // namespace

TEST(RecordViewWith, ExtrasBesideTheFieldsAndHidingOneOfThem) {
  store::SysTables t = SampleTable();
  // Extras sit beside the record's fields. An extra whose name matches a field, as ClassName does
  // here, is what templates see for that name. Its text is escaped like any other value.
  tmpl::Value v = render::RecordValueWith(
      t, {{"Bookmark", tmpl::Value::Text("tbl_3")},
          {"ClassName", tmpl::Value::Text("Shown<Instead>")},
          {"Indexes", tmpl::Value::MakeList({tmpl::Value::Text("a"), tmpl::Value::Text("b")})},
          {"None", tmpl::Value::MakeList({})}});
  EXPECT_EQ(Render("{{.Bookmark}} {{.TbName}} {{.ClassName}} {{len .Columns}}", v),
            "tbl_3 sys_user Shown&lt;Instead&gt; 2");
  EXPECT_EQ(Render("{{range .Indexes}}[{{.}}]{{end}}{{if .None}}x{{else}}empty{{end}}", v), "[a][b]empty");
  // Printed whole: the record's fields (the hidden one once), then the extras.
  const auto names = v.AsRecord().FieldNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "ClassName"), 1);
  EXPECT_EQ(names.back(), "None");
  EXPECT_EQ(names.size(), render::RecordView<store::SysTables>(t).FieldNames().size() + 3);
}
