// Parse tree of a template. The parser builds it, the HTML escaper edits it
// (adding escaping commands, rewriting text, cloning templates per context)
// and the executor walks it. Positions are byte offsets into the source text
// of the Parse call, turned into line and column only when an error is shown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tmpl/engine_only.h"
#include "tmpl/tmpl.h"

namespace vintrel::tmpl::detail {

// Functions callable from templates, plus the escaping functions the HTML
// escaper inserts (never reachable by name from template text).
enum class Func : std::uint8_t {
  And, Or, Not, Len, Index, Slice, Print, Printf, Println, Html, Js, Urlquery,
  Eq, Ne, Lt, Le, Gt, Ge,
  // A function the caller handed to Template::Parse (Arg::custom, Arg::text).
  Custom,
  // Inserted by the escaper.
  EvalArgs, AttrEscaper, CommentEscaper, CssEscaper, CssValueFilter, HtmlNameFilter,
  HtmlEscaper, JsRegexpEscaper, JsStrEscaper, JsValEscaper, NospaceEscaper,
  RcdataEscaper, SrcsetEscaper, UrlEscaper, UrlFilter, UrlNormalizer,
};

const char* FuncName(Func f);
// Looks up a function callable by name from a template.
bool LookupFunc(const std::string& name, Func& out);
// True for functions that take one text input and produce text, so a run of
// them at the end of a pipeline can stream straight into the output.
bool IsStreamingEscaper(Func f);

struct Pipe;

enum class ArgType : std::uint8_t { Field, Variable, Chain, Identifier, Dot, Nil, Bool, Number, String, Pipe };

// One operand of a command.
struct Arg {
  ArgType type;
  std::uint32_t pos = 0;  // first byte
  std::uint32_t end = 0;  // one past the last byte (for error context)
  // Field: names after the dot(s); Variable: names after the variable; Chain: fields after the operand.
  std::vector<std::string> fields;
  std::string var_name;   // Variable
  std::uint32_t slot = 0; // Variable: frame slot
  Func func{};            // Identifier
  const Function* custom = nullptr;  // Identifier of Func::Custom; its name is in `text`
  bool bool_value = false;
  // Number
  bool is_int = false, is_float = false;
  std::int64_t int_value = 0;
  double float_value = 0;
  std::string text;              // String value; Number source text
  std::unique_ptr<Arg> operand;  // Chain
  std::unique_ptr<Pipe> pipe;    // Pipe (parenthesised)

  std::unique_ptr<Arg> Clone() const;
};

struct Command {
  std::uint32_t pos = 0;
  std::vector<std::unique_ptr<Arg>> args;
  std::unique_ptr<Command> Clone() const;
};

struct VarDecl {
  std::string name;
  std::uint32_t slot = 0;
  std::uint32_t pos = 0;
};

struct Pipe {
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  bool is_assign = false;
  std::vector<VarDecl> decls;
  std::vector<std::unique_ptr<Command>> cmds;
  std::unique_ptr<Pipe> Clone() const;
};

enum class NodeType : std::uint8_t { List, Text, Action, If, Range, With, Template, Break, Continue };

struct Tree;

struct Node {
  explicit Node(NodeType t, std::uint32_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  virtual std::unique_ptr<Node> Clone() const = 0;
  NodeType type;
  std::uint32_t pos;
};

struct ListNode : Node {
  explicit ListNode(std::uint32_t p) : Node(NodeType::List, p) {}
  std::vector<std::unique_ptr<Node>> nodes;
  std::unique_ptr<Node> Clone() const override;
  std::unique_ptr<ListNode> CloneList() const;
};

struct TextNode : Node {
  TextNode(std::uint32_t p, std::string t) : Node(NodeType::Text, p), text(std::move(t)) {}
  std::string text;
  std::unique_ptr<Node> Clone() const override;
};

struct ActionNode : Node {
  ActionNode(std::uint32_t p, std::uint32_t e) : Node(NodeType::Action, p), end(e) {}
  std::uint32_t end;
  std::unique_ptr<Pipe> pipe;
  // Trailing one-input text functions split off the pipeline after escaping,
  // applied in order while writing the output.
  std::vector<Func> escapers;
  std::unique_ptr<Node> Clone() const override;
};

// if, range and with.
struct BranchNode : Node {
  BranchNode(NodeType t, std::uint32_t p) : Node(t, p) {}
  std::unique_ptr<Pipe> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> else_list;  // may be null
  std::unique_ptr<Node> Clone() const override;
};

struct TemplateNode : Node {
  TemplateNode(std::uint32_t p, std::string n) : Node(NodeType::Template, p), name(std::move(n)) {}
  std::string name;
  std::unique_ptr<Pipe> pipe;  // may be null: dot is nil then
  const Tree* target = nullptr;  // resolved once parsing and escaping are done
  std::unique_ptr<Node> Clone() const override;
};

struct LoopNode : Node {  // break and continue
  LoopNode(NodeType t, std::uint32_t p) : Node(t, p) {}
  std::unique_ptr<Node> Clone() const override;
};

// One named template.
struct Tree {
  std::string name;           // name used for lookups (mangled for escaper-derived copies)
  std::string display_name;   // name shown in error messages
  std::unique_ptr<ListNode> root;
  std::uint32_t frame_size = 1;  // variable slots; slot 0 is $
};

using TreeSet = std::map<std::string, std::unique_ptr<Tree>, std::less<>>;

bool IsEmptyTree(const Node* n);

}  // namespace vintrel::tmpl::detail
