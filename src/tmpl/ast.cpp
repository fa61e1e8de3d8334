// Parse-tree helpers: deep copies (the escaper clones a template for each
// context it is called from), function names, and the emptiness test used
// when a name is defined twice.
#include "tmpl/ast.h"

#include <cstring>

namespace vintrel::tmpl::detail {

namespace {

// One row of the name table. Rows with callable false can still be named by FuncName but are never
// matched by LookupFunc.
struct FuncEntry {
  const char* name;
  Func func;
  bool callable;  // reachable by name from template text
};

// Searched linearly. Names starting with an underscore are marked not callable, so template text
// can never call the escaper's inserted functions.
const FuncEntry kFuncs[] = {
    {"and", Func::And, true},
    {"or", Func::Or, true},
    {"not", Func::Not, true},
    {"len", Func::Len, true},
    {"index", Func::Index, true},
    {"slice", Func::Slice, true},
    {"print", Func::Print, true},
    {"printf", Func::Printf, true},
    {"println", Func::Println, true},
    {"html", Func::Html, true},
    {"js", Func::Js, true},
    {"urlquery", Func::Urlquery, true},
    {"eq", Func::Eq, true},
    {"ne", Func::Ne, true},
    {"lt", Func::Lt, true},
    {"le", Func::Le, true},
    {"gt", Func::Gt, true},
    {"ge", Func::Ge, true},
    {"_custom_", Func::Custom, false},
    {"_eval_args_", Func::EvalArgs, false},
    {"_html_template_attrescaper", Func::AttrEscaper, false},
    {"_html_template_commentescaper", Func::CommentEscaper, false},
    {"_html_template_cssescaper", Func::CssEscaper, false},
    {"_html_template_cssvaluefilter", Func::CssValueFilter, false},
    {"_html_template_htmlnamefilter", Func::HtmlNameFilter, false},
    {"_html_template_htmlescaper", Func::HtmlEscaper, false},
    {"_html_template_jsregexpescaper", Func::JsRegexpEscaper, false},
    {"_html_template_jsstrescaper", Func::JsStrEscaper, false},
    {"_html_template_jsvalescaper", Func::JsValEscaper, false},
    {"_html_template_nospaceescaper", Func::NospaceEscaper, false},
    {"_html_template_rcdataescaper", Func::RcdataEscaper, false},
    {"_html_template_srcsetescaper", Func::SrcsetEscaper, false},
    {"_html_template_urlescaper", Func::UrlEscaper, false},
    {"_html_template_urlfilter", Func::UrlFilter, false},
    {"_html_template_urlnormalizer", Func::UrlNormalizer, false},
};

}  // namespace

// Gives "?" for a value with no row in the table.
const char* FuncName(Func f) {
  for (const auto& e : kFuncs)
    if (e.func == f) return e.name;
  return "?";
}

// `out` is left untouched when no callable entry matches, for example for "_eval_args_".
bool LookupFunc(const std::string& name, Func& out) {
  for (const auto& e : kFuncs) {
    if (e.callable && name == e.name) {
      out = e.func;
      return true;
    }
  }
  return false;
}

bool IsStreamingEscaper(Func f) {
  switch (f) {
    case Func::Html:
    case Func::Js:
    case Func::Urlquery:
      return true;
    default:
      // Depends on enum order: every value from AttrEscaper to the end counts. EvalArgs and Custom
      // come earlier and do not, and any value added after UrlNormalizer would count.
      return f >= Func::AttrEscaper;
  }
}

// Operand and pipe are cloned deeply. `custom` is copied as a pointer, so the copy points at the
// same Function.
std::unique_ptr<Arg> Arg::Clone() const {
  auto a = std::make_unique<Arg>();
  a->type = type;
  a->pos = pos;
  a->end = end;
  a->fields = fields;
  a->var_name = var_name;
  a->slot = slot;
  a->func = func;
  a->custom = custom;
  a->bool_value = bool_value;
  a->is_int = is_int;
  a->is_float = is_float;
  a->int_value = int_value;
  a->float_value = float_value;
  a->text = text;
  if (operand) a->operand = operand->Clone();
  if (pipe) a->pipe = pipe->Clone();
  return a;
}

std::unique_ptr<Command> Command::Clone() const {
  auto c = std::make_unique<Command>();
  c->pos = pos;
  for (const auto& a : args) c->args.push_back(a->Clone());
  return c;
}

std::unique_ptr<Pipe> Pipe::Clone() const {
  auto p = std::make_unique<Pipe>();
  p->pos = pos;
  p->end = end;
  p->is_assign = is_assign;
  p->decls = decls;
  for (const auto& c : cmds) p->cmds.push_back(c->Clone());
  return p;
}

std::unique_ptr<ListNode> ListNode::CloneList() const {
  auto l = std::make_unique<ListNode>(pos);
  for (const auto& n : nodes) l->nodes.push_back(n->Clone());
  return l;
}

std::unique_ptr<Node> ListNode::Clone() const { return CloneList(); }

std::unique_ptr<Node> TextNode::Clone() const { return std::make_unique<TextNode>(pos, text); }

std::unique_ptr<Node> ActionNode::Clone() const {
  auto a = std::make_unique<ActionNode>(pos, end);
  // The pipe is cloned unconditionally, so an ActionNode must have one.
  a->pipe = pipe->Clone();
  a->escapers = escapers;
  return a;
}

std::unique_ptr<Node> BranchNode::Clone() const {
  auto b = std::make_unique<BranchNode>(type, pos);
  b->pipe = pipe->Clone();
  // `list` is required; `else_list` is optional.
  b->list = list->CloneList();
  if (else_list) b->else_list = else_list->CloneList();
  return b;
}

// `target` is not copied. The clone starts with null and is resolved like any other TemplateNode.
std::unique_ptr<Node> TemplateNode::Clone() const {
  auto t = std::make_unique<TemplateNode>(pos, name);
  if (pipe) t->pipe = pipe->Clone();
  return t;
}

std::unique_ptr<Node> LoopNode::Clone() const { return std::make_unique<LoopNode>(type, pos); }

// Null is empty. A list is empty when every child is empty, checked recursively. A text node is
// empty when it holds only these six whitespace characters. Any other node type counts as content.
// Example: a list of "\n  " and an empty nested list gives true.
bool IsEmptyTree(const Node* n) {
  if (!n) return true;
  switch (n->type) {
    case NodeType::List:
      for (const auto& m : static_cast<const ListNode*>(n)->nodes)
        if (!IsEmptyTree(m.get())) return false;
      return true;
    case NodeType::Text: {
      for (char c : static_cast<const TextNode*>(n)->text)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) return false;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vintrel::tmpl::detail
