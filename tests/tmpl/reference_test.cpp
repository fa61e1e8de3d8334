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
#include <random>
#include <sstream>

#include "cases.h"
#include "golden.h"
#include "json_value.h"
#include "tmpl/tmpl.h"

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
    if (!dir.empty() && fs::is_regular_file(p, ec) && access(p.string().c_str(), X_OK) == 0) return p.string();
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

// Renders `items` with the reference program and with this engine and
// checks that they agree.
void ExpectAgreement(const std::vector<Item>& items, const std::string& tag) {
  std::string go = FindGo();
  if (go.empty()) GTEST_SKIP() << "go is not installed; agreement with the reference implementation not checked";
  static const std::string bin = BuildReference(go);
  ASSERT_FALSE(bin.empty());
  nlohmann::json input = nlohmann::json::array();
  for (const Item& it : items)
    input.push_back({{"tmpl", Hex(it.tmpl)}, {"data", Hex(it.data)}, {"mode", it.mode == Mode::Text ? "text" : "html"}});
  fs::path in_path = fs::path(TMPL_TEST_BUILD_DIR) / ("goparity_" + tag + "_input.json");
  fs::path out_path = fs::path(TMPL_TEST_BUILD_DIR) / ("goparity_" + tag + "_output.json");
  std::ofstream(in_path) << input.dump();
  std::string cmd = "'" + bin + "' '" + in_path.string() + "' > '" + out_path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  nlohmann::json results = nlohmann::json::parse(ReadFile(out_path));
  ASSERT_EQ(results.size(), items.size());
  int failures = 0;
  for (std::size_t i = 0; i < items.size() && failures < 20; ++i) {
    const Item& it = items[i];
    SCOPED_TRACE(it.name + "\n  template: " + it.tmpl);
    std::string ref_out = Unhex(results[i]["out"].get<std::string>());
    std::string ref_err = results[i]["err"].get<std::string>();
    Rendered here = RenderHere(it.tmpl, it.data, it.mode);
    bool same = here.err.empty() == ref_err.empty() && here.out == ref_out;
    EXPECT_EQ(here.err.empty(), ref_err.empty()) << "here: " << here.err << "\n  reference: " << ref_err;
    EXPECT_EQ(here.out, ref_out);
    if (!same) ++failures;
  }
}

TEST(ReferenceAgreement, CasesRenderLikeGoHtmlTemplate) {
  std::vector<Item> items;
  for (const auto* table : {&ConstructCases(), &ContextCases(), &ErrorCases()}) {
    for (const Case& c : *table)
      if (c.reference) items.push_back({std::string(c.name), std::string(c.tmpl), std::string(c.data), c.mode});
  }
  for (const GoldenFile& g : LoadGoldenFiles())
    if (g.reference) items.push_back({g.name, g.tmpl, g.data, g.mode});
  ExpectAgreement(items, "cases");
}

// Random templates mixing HTML in every context with actions and control
// structures; both engines must accept and reject the same ones and render
// the accepted ones identically.
class TemplateGenerator {
 public:
  explicit TemplateGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string Make() {
    std::string out = "x";  // never a processing instruction at the very start
    Body(out, 0, 1 + Pick(12));
    return out;
  }

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // A run of pieces: mostly whole elements whose holes hold actions (so most
  // templates are valid and reach every context), some loose HTML fragments
  // (so that contexts also change in odd places), and control structures.
  void Body(std::string& out, int depth, std::size_t pieces) {
    static const char* const kElements[] = {
        "<p>@</p>", "<a href=\"@\">@</a>", "<a href='@'>", "<a href=@>", "<img srcset=\"@\">", "<img src=\"/i/@.png\">",
        "<script>var x = @;</script>", "<script>var s = \"@\";</script>", "<script>var s = '@';</script>",
        "<script>var r = /@/;</script>", "<script>f(@ / 2, @);</script>", "<style>p { color: @ }</style>",
        "<style>p { font: \"@\" }</style>", "<style>p { background: url(@) }</style>", "<p style=\"color: @\">",
        "<p style=\"background: url('@')\">", "<b onclick=\"f(@)\">", "<b onclick=\"f('@')\">", "<i title=@>",
        "<i title=\"@\" id='@'>", "<title>@</title>", "<textarea>@</textarea>", "<!-- @ -->", "<a href=\"/p?q=@&r=@\">",
        "<a href=\"#@\">", "<a href=\"http://h/@?@#@\">", "<input @>", "<input @=\"v\">", "<q data-url=\"@\">",
        "<svg xlink:href=\"@\">", "<script type=\"text/template\"><p>@</p></script>", "<script>/* @ */ a = @ // @\n</script>",
        "<style>/* @ */ p{} // @\n</style>", "<p>a < b @</p>", "<!DOCTYPE html>@", "x&amp;@&#39;", "<br/>@",
        "<script type=\"application/json\">@</script>", "<button onclick=\"alert(&quot;@&quot;)\">", "<a href=\"  @\">",
        "<img srcset=\"@ 2x, /b.png @\">", "<p>\n\t@\n</p>", "<a href=\"mailto:@\">", "<style>a[href=\"@\"]{}</style>"};
    static const char* const kLoose[] = {
        "<p>", "</p>", "<a href=\"", "\">", "'", "\"", " ", "=", "/", "?", "#", "<", "a", "<script>", "</script>",
        "<style>", "</style>", "<!--", "-->", "url(", ")", "/*", "*/", "//", "\n", "\\", "&quot;", ";", "<?x?>",
        "<title>", "</title>", "(", "[", "]", "{", "}", ",", ":", "`", "<b onclick=\"", "<i title="};
    static const char* const kActions[] = {
        "{{.S}}", "{{.N}}", "{{.F}}", "{{.L}}", "{{.M}}", "{{.B}}", "{{.Nil}}", "{{.S | html}}",
        "{{.S | urlquery}}", "{{html .S}}", "{{js .S}}", "{{print .S .N}}", "{{.U}}", "{{.Q}}", "{{.E}}",
        "{{index .L 0}}", "{{printf \"%q\" .S}}", "{{len .L}}", "{{.C}}", "{{$}}", "{{.W}}", "{{urlquery .U}}",
        "{{.S | printf \"%s\" | html}}", "{{/* c */}}", "{{- .S -}}", "{{.Big}}", "{{.Tiny}}", "{{.K}}", "{{.Srcset}}",
        "{{.Url}}", "{{.Css}}", "{{.Attr}}", "{{$x := .S}}{{$x}}"};
    for (std::size_t i = 0; i < pieces; ++i) {
      std::size_t kind = Pick(20);
      if (kind < 10) {
        std::string_view e = kElements[Pick(std::size(kElements))];
        for (char c : e) {
          if (c != '@') {
            out.push_back(c);
          } else if (depth < 3 && Pick(6) == 0) {
            Control(out, depth);
          } else {
            out += kActions[Pick(std::size(kActions))];
          }
        }
      } else if (kind < 13) {
        out += kLoose[Pick(std::size(kLoose))];
      } else if (kind < 17 || depth >= 3) {
        out += kActions[Pick(std::size(kActions))];
      } else {
        Control(out, depth);
      }
    }
  }

  void Control(std::string& out, int depth) {
    static const char* const kOpen[] = {"{{if .B}}", "{{if .Nil}}", "{{range .L}}", "{{with .S}}",
                                         "{{range $i, $e := .L}}{{$i}}", "{{range .Empty}}", "{{if .N}}{{else if .B}}"};
    out += kOpen[Pick(std::size(kOpen))];
    Body(out, depth + 1, 1 + Pick(3));
    if (Pick(3) == 0) {
      out += "{{else}}";
      Body(out, depth + 1, 1 + Pick(2));
    }
    out += "{{end}}";
  }

  std::mt19937 rng_;
};

// Whether position p of t comes after an `open` that no `close` has ended.
bool Inside(const std::string& t, std::size_t p, std::string_view open, std::string_view close) {
  std::size_t o = t.rfind(open, p);
  if (o == std::string::npos) return false;
  std::size_t c = t.find(close, o + open.size());
  return c == std::string::npos || c >= p;
}

// Whether a generated template may meet an escaping rule of later versions of
// the reference that the installed one lacks (LaterFixCases checks those
// rules): "<!--" or "-->" in script (line comments there now), or, in CSS,
// the one value of the data that a CSS value filter lets through only
// without the later rule ("a<", by {{index .L 0}}). Read from the text
// alone, so it leaves out a few templates more than it must.
bool MayMeetLaterFixes(const std::string& t) {
  auto any = [&](std::string_view piece, auto in_context) {
    for (std::size_t p = t.find(piece); p != std::string::npos; p = t.find(piece, p + 1))
      if (in_context(p)) return true;
    return false;
  };
  auto in_script = [&](std::size_t p) {
    return Inside(t, p, "<script", "</script") || Inside(t, p, "onclick=\"", "\"");
  };
  auto in_style = [&](std::size_t p) { return Inside(t, p, "<style", "</style") || Inside(t, p, "style=\"", "\""); };
  return any("<!--", in_script) || any("-->", in_script) || any("{{index .L 0}}", in_style);
}

TEST(ReferenceAgreement, GeneratedTemplatesRenderLikeGoHtmlTemplate) {
  static const char kData[] =
      R"~({"S":"<a href='x'>&\"+\u0000 /\\`=é\u2028;:(){}[]#?*-","N":42,"F":-1.5,"L":["a<",2],"M":{"k":"v&"},)~"
      R"~("B":true,"U":"javascript:alert(1)","Q":"a b&c=d/e?f#g","E":"","C":"red","W":"expression(x)",)~"
      R"~("Empty":[],"Big":1e21,"Tiny":1e-7,"K":"title","Srcset":"/a b.png 1x, /c.png 2x","Url":"/a b?c=d&e=f#g h",)~"
      R"~("Css":"1px solid #abc","Attr":"onload"})~";
  // TMPL_GENERATED_CASES and TMPL_GENERATED_SEED widen the search by hand.
  const char* count_env = std::getenv("TMPL_GENERATED_CASES");
  const char* seed_env = std::getenv("TMPL_GENERATED_SEED");
  int count = count_env ? std::atoi(count_env) : 4000;
  TemplateGenerator gen(seed_env ? static_cast<std::uint32_t>(std::atol(seed_env)) : 20240309u);
  std::vector<Item> items;
  for (int i = 0; static_cast<int>(items.size()) < count; ++i) {
    std::string t = gen.Make();
    if (!MayMeetLaterFixes(t)) items.push_back({"generated #" + std::to_string(i), std::move(t), kData, Mode::Html});
  }
  ExpectAgreement(items, "generated");
}

// printf with random flags, widths, precisions and verbs over values of
// every kind, in text mode: the formatting rules must match.
TEST(ReferenceAgreement, GeneratedPrintfLikeGo) {
  std::mt19937 rng(7);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  static const char* const kFlags[] = {"", "", "-", "+", "0", " ", "#", "-0", "+0", "0 "};
  static const char* const kWidths[] = {"", "", "1", "5", "12"};
  static const char* const kPrecs[] = {"", "", ".0", ".1", ".3", ".10", "."};
  static const char* const kVerbs[] = {"v", "d", "s", "q", "x", "X", "t", "f", "e", "g", "G", "E", "F", "c", "o", "b", "U", "%", "T"};
  static const char* const kArgs[] = {"0", "7", "-42", "9223372036854775807", "-9223372036854775807", "3.0", "-0.5", "1e21",
                                      "1e-7", "123456.789", "2.5e-05", "true", "false", "\"\"", "\"héllo\"", "\"a\\tb\\x01\"",
                                      ".L", ".M", ".Nil", ".Big", ".Neg", "'x'", "0x1F", "100000000", "1234567.0"};
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i) {
    std::string fmt, args;
    int n = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < n; ++k) {
      fmt += std::string("[%") + kFlags[pick(std::size(kFlags))] + kWidths[pick(std::size(kWidths))] +
             kPrecs[pick(std::size(kPrecs))] + kVerbs[pick(std::size(kVerbs))] + "]";
    }
    int nargs = n + static_cast<int>(pick(3)) - 1;
    for (int k = 0; k < nargs; ++k) args += std::string(" ") + kArgs[pick(std::size(kArgs))];
    items.push_back({"printf #" + std::to_string(i), "{{printf \"" + fmt + "\"" + args + "}}",
                     R"~({"L":[1,"a",2.5,null,true],"M":{"b":[1],"a":"x"},"Big":1e100,"Neg":-1.5e-10})~", Mode::Text});
  }
  ExpectAgreement(items, "printf");
}

// Random expressions over every function and value kind, printed in text
// and in HTML mode: results, and which expressions fail, must match.
class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string Make() {
    std::string out;
    int n = 1 + static_cast<int>(Pick(3));
    for (int i = 0; i < n; ++i) {
      switch (Pick(6)) {
        case 0: out += "{{if " + Expr(0) + "}}T{{else}}F{{end}}"; break;
        case 1: out += "{{with " + Expr(0) + "}}<{{.}}>{{else}}-{{end}}"; break;
        case 2: out += "{{range $i, $e := " + Expr(0) + "}}{{$i}}={{$e}};{{else}}none{{end}}"; break;
        case 3: out += "{{$v := " + Expr(0) + "}}[{{$v}}]"; break;
        default: out += "{{" + Expr(0) + "}}|"; break;
      }
    }
    return out;
  }

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string Term(int depth) {
    static const char* const kTerms[] = {".N", ".F", ".S", ".L", ".M", ".B", ".Nil", ".E", ".Z", ".M.k", ".L2",
                                         "1", "0", "-3", "2.5", "0.0", "\"a\"", "\"\"", "\"k\"", "true", "false",
                                         "nil", "$", ".", "'x'", ".M.none", ".Neg"};
    if (depth < 2 && Pick(3) == 0) return "(" + Expr(depth + 1) + ")";
    return kTerms[Pick(std::size(kTerms))];
  }

  std::string Expr(int depth) {
    static const char* const kFuncs[] = {"and", "or", "not", "len", "index", "slice", "print", "println", "printf",
                                         "html", "js", "urlquery", "eq", "ne", "lt", "le", "gt", "ge"};
    std::string e;
    if (Pick(4) == 0) {
      e = Term(depth);
      if (e == "nil") e = ".Nil";  // a bare nil is a parse-time special case
    } else {
      std::string f = kFuncs[Pick(std::size(kFuncs))];
      e = f;
      if (f == "printf") e += Pick(2) ? " \"%v-%d\"" : " \"%s\"";
      int args = static_cast<int>(Pick(4));
      if (f == "slice" || f == "index") args = 1 + static_cast<int>(Pick(2));
      for (int i = 0; i < args; ++i) {
        // The reference's slice rejects indexes that come from map values
        // (it does not look inside the interface holding them); keep its
        // indexes literal so the comparison is about the slicing itself.
        static const char* const kLiteralIndexes[] = {"0", "1", "2", "3"};
        e += " " + (f == "slice" && i > 0 ? std::string(kLiteralIndexes[Pick(4)]) : Term(depth));
      }
    }
    if (depth == 0 && Pick(4) == 0) e += std::string(" | ") + kFuncs[Pick(std::size(kFuncs))];
    return e;
  }

  std::mt19937 rng_;
};

TEST(ReferenceAgreement, GeneratedExpressionsLikeGo) {
  ExpressionGenerator gen(99);
  std::vector<Item> items;
  for (int i = 0; i < 4000; ++i)
    items.push_back({"expression #" + std::to_string(i), gen.Make(),
                     R"~({"N":3,"F":1.5,"S":"ab<c","L":[1,"x",null],"L2":[[1,2],{"k":"v"}],"M":{"k":"v","n":2},)~"
                     R"~("B":true,"E":[],"Z":0,"Neg":-2})~",
                     i % 2 ? Mode::Text : Mode::Html});
  ExpectAgreement(items, "expressions");
}

}  // namespace
}  // namespace vintrel::tmpl::testing
