// Template engine: the text-template language used by the code templates and
// the document templates, with contextual HTML autoescaping.
//
// A template is parsed once (Template::Parse) and executed any number of
// times, from any number of threads at once (Template::Execute). Data reaches
// the template as a Value: plain scalars, lists, maps ordered by key, and
// records whose fields are looked up by name through the Record interface, so
// callers hand their own structures to the engine without the engine knowing
// them.
//
// Language summary (the usual Go-style action syntax):
//   {{.Field}} {{.A.B}} {{$x.A}} {{$}}      fields, variables, the root value
//   {{- ... -}}                              trim blanks before / after
//   {{/* comment */}}                        comment
//   {{.A | printf "%s"}} {{(len .L)}}        pipelines, parenthesised arguments
//   {{if}} {{else if}} {{else}} {{end}}      conditions
//   {{range $i, $e := .L}} {{else}} {{end}}  loops over lists and maps (key order),
//   {{break}} {{continue}}                   inside range
//   {{with .A}} {{else}} {{end}}             rebinding dot
//   {{$x := ...}} {{$x = ...}}               variables
//   {{define "n"}} {{template "n" .}} {{block "n" .}}   named templates
//   functions: eq ne lt le gt ge and or not len index slice print printf
//              println html js urlquery, and those the caller hands to Parse
//
// Printing: text as is, integers in decimal, floats like Go's %v, booleans as
// "true"/"false", a list as "[a b c]", a map as "map[k:v k2:v2]", a record as
// "{v1 v2 ...}" in the order of Record::FieldNames (empty braces when the
// record lists no names). A nil value prints as nothing in Html mode and as
// "<no value>" in Text mode. There is no time type: callers hand dates and
// times as text, already formatted the way the templates should show them.
//
// Mode::Html escapes every printed value for the place in the surrounding
// HTML where it stands: element content and quoted attributes (& < > " ' +
// and NUL become &amp; &lt; &gt; &#34; &#39; &#43; U+FFFD), unquoted
// attributes, attribute names, URLs (unsafe schemes become "#ZgotmplZ",
// query and fragment parts are percent-encoded), srcset, script (values as
// JSON, strings and regular expressions escaped), style (values filtered,
// strings and url() escaped). It removes HTML comments (and comments inside
// script and style) from the template text and writes "<" that begins no tag
// in element content as "&lt;"; in script, "<!--", "-->" and "#!" start
// line comments too. Printing a value inside a JavaScript template literal
// (`...`) or a srcdoc attribute is refused when parsing; a value printed into
// a script's type keeps the script's body JavaScript. One deliberate
// addition to the usual model: processing instructions ("<?xml ...?>")
// standing at the very start of a template, before anything else, are copied
// unchanged so XML documents keep their declaration. Mode::Text prints values
// as they are.
//
// Records and lists handed to Execute are only read, but they may be read by
// several executions at once when the same data is shared between threads.
//
// Handing a caller's structures to a template, for example a table with its
// columns (the adapters only borrow; keep them alive while Execute runs):
//
//   struct ColumnView : tmpl::Record {
//     const SysColumns* c;
//     std::optional<tmpl::Value> Field(std::string_view n) const override {
//       if (n == "ColumnName") return tmpl::Value::TextRef(c->columnName);
//       if (n == "Sort") return tmpl::Value::Int(c->sort);
//       ...                      // one line per field, or a loop over a field table
//       return std::nullopt;     // unknown name: "can't evaluate field"
//     }
//   };
//   struct TableView : tmpl::Record {
//     const SysTables* t;
//     std::vector<ColumnView> columns;                 // one view per column
//     tmpl::RecordSpan<ColumnView> column_list{nullptr, 0};
//     std::optional<tmpl::Value> Field(std::string_view n) const override {
//       if (n == "TbName") return tmpl::Value::TextRef(t->tbName);
//       if (n == "Columns") return tmpl::Value::ListRef(column_list);
//       ...
//     }
//   };
//   auto tpl = tmpl::Template::Parse("db.html", text);   // throws TemplateError
//   std::string out;
//   tpl.Execute(out, tmpl::Value::RecordRef(table_view)); // throws TemplateError
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintrel::tmpl {

class Value;

// A structure whose fields templates reach by name ({{.Name}}). Implemented by
// callers; the engine only reads through it during Execute.
struct Record {
  virtual ~Record() = default;
  // The value of the field with exactly this name, or nullopt when the record
  // has no such field (execution then fails with "can't evaluate field").
  virtual std::optional<Value> Field(std::string_view name) const = 0;
  // Field names in display order; used only when a record is printed whole or
  // written as JSON inside a script. Records that are never printed whole may
  // keep the default.
  virtual std::vector<std::string_view> FieldNames() const { return {}; }
  // Type name shown in error messages.
  virtual std::string_view TypeName() const { return "record"; }
};

// A sequence the engine walks by index; implement it to expose a caller's
// container without copying it. Value::MakeList covers the common case.
struct List {
  virtual ~List() = default;
  virtual std::size_t Size() const = 0;
  virtual Value At(std::size_t index) const = 0;
};

class Map;

// A template value: nil, bool, integer, float, text, list, map or record.
// Copying is cheap: text, lists, maps and records are either borrowed (the
// caller keeps them alive while Execute runs) or shared by reference count.
class Value {
 public:
  enum class Kind : std::uint8_t { Nil, Bool, Int, Float, Text, List, Map, Record };

  Value() noexcept : int_(0) {}
  static Value Nil() { return Value(); }
  static Value Bool(bool b);
  static Value Int(std::int64_t i);
  static Value Float(double d);
  // Text owned by the value.
  static Value Text(std::string s);
  // Text borrowed from the caller: it must outlive every Execute that sees it.
  static Value TextRef(std::string_view s);
  static Value MakeList(std::vector<Value> items);
  static Value ListRef(const tmpl::List& list);                 // borrowed
  static Value ListOf(std::shared_ptr<const tmpl::List> list);  // shared
  // A map with text keys; kept sorted by key (byte order), later duplicates win.
  static Value MakeMap(std::vector<std::pair<std::string, Value>> entries);
  static Value RecordRef(const tmpl::Record& record);                 // borrowed
  static Value RecordOf(std::shared_ptr<const tmpl::Record> record);  // shared

  Kind kind() const { return kind_; }
  bool IsNil() const { return kind_ == Kind::Nil; }
  // Accessors; each requires the matching kind.
  bool AsBool() const { return bool_; }
  std::int64_t AsInt() const { return int_; }
  double AsFloat() const { return float_; }
  std::string_view AsText() const { return {text_.data, text_.size}; }
  const tmpl::List& AsList() const { return *list_; }
  const tmpl::Map& AsMap() const { return *map_; }
  const tmpl::Record& AsRecord() const { return *record_; }

 private:
  struct TextView {
    const char* data;
    std::size_t size;
  };
  Kind kind_ = Kind::Nil;
  union {
    bool bool_;
    std::int64_t int_;
    double float_;
    TextView text_;
    const tmpl::List* list_;
    const tmpl::Map* map_;
    const tmpl::Record* record_;
  };
  std::shared_ptr<const void> owner_;  // keeps shared data alive; empty when borrowed
};

// Text-keyed map in key order, as built by Value::MakeMap.
class Map {
 public:
  using Entry = std::pair<std::string, Value>;
  explicit Map(std::vector<Entry> entries);
  const std::vector<Entry>& entries() const { return entries_; }
  const Value* Find(std::string_view key) const;

 private:
  std::vector<Entry> entries_;
};

// Ready-made List over a vector of values.
class ValueList : public List {
 public:
  explicit ValueList(std::vector<Value> items) : items_(std::move(items)) {}
  std::size_t Size() const override { return items_.size(); }
  Value At(std::size_t index) const override { return items_[index]; }

 private:
  std::vector<Value> items_;
};

// Ready-made List over a caller's contiguous records (for example a vector of
// adapters over the columns of a table); the records are borrowed.
template <class R>
class RecordSpan : public List {
 public:
  RecordSpan(const R* first, std::size_t count) : first_(first), count_(count) {}
  std::size_t Size() const override { return count_; }
  Value At(std::size_t index) const override { return Value::RecordRef(first_[index]); }

 private:
  const R* first_;
  std::size_t count_;
};

// A function templates call by name besides the built-in ones, as in
// {{goStr .TbName}} or {{.TbName | goStr}}. It gets the evaluated arguments
// (a piped value last) and returns the result; an exception it throws fails
// the execution with "error calling NAME: " and the exception's message. Its
// result is escaped like any printed value. Called on the executing thread;
// a function shared by executions on several threads must be safe for that.
using Function = std::function<Value(std::span<const Value> args)>;
// Functions by name. A name of a built-in function keeps its built-in meaning.
using Functions = std::map<std::string, Function, std::less<>>;

enum class Mode : std::uint8_t {
  Html,  // contextual autoescaping of printed values
  Text,  // values printed as they are
};

// Parse and execution failures. what() reads "template: NAME:LINE:COL: message";
// line and column count from 1, the column in characters of the line.
struct TemplateError : std::runtime_error {
  TemplateError(std::string message, std::string name, int line, int col)
      : std::runtime_error(std::move(message)), name(std::move(name)), line(line), col(col) {}
  std::string name;
  int line;
  int col;
};

// Budgets of one execution, so that a runaway template (a loop that prints
// without end, a template that calls itself twice over) ends with a
// TemplateError naming the template instead of holding a thread and memory.
// The defaults fit every real code and document template; a caller that
// wants less (a preview, say) passes its own. Zero means unlimited.
struct Limits {
  std::size_t max_output = std::size_t{256} << 20;  // bytes appended by one Execute
  std::uint64_t max_steps = 10'000'000;               // nodes walked and commands evaluated
};

class Template {
 public:
  // Parses `text` (with any {{define}}d templates in it) and, in Html mode,
  // works out the escaping of every action. Throws TemplateError on any
  // syntax error, undefined function/variable/template, or HTML context
  // problem (for example branches that end in different contexts); nothing is
  // executed then. `functions` are the caller's functions the template may
  // call; the template keeps them for its executions.
  static Template Parse(std::string name, std::string_view text, Mode mode = Mode::Html,
                        Functions functions = {});

  // Appends the output for `data` (the template's dot and $) to `out`. Throws
  // TemplateError on an execution failure; `out` keeps what was produced
  // before it. Safe to call concurrently on one Template.
  void Execute(std::string& out, const Value& data, const Limits& limits = {}) const;

  const std::string& name() const;
  Mode mode() const;

  struct Impl;

 private:
  explicit Template(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vintrel::tmpl
