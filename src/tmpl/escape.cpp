// The escaping pass. It follows the well-known contextual autoescaping model:
// contexts are propagated through text with the transition functions; at each
// action the escapers for the context are chosen; branches of if/range/with
// must end in the same context (range bodies also when run twice); called
// templates are escaped for the context of each call, with a fixed-point
// guess for recursive ones. Edits are recorded first and applied only when
// the whole template escaped successfully.
#include "tmpl/escape.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "tmpl/context.h"
#include "tmpl/parse.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr int kMaxCallDepth = 200;              // nested {{template}} calls while escaping
constexpr int kMaxDepth = 600;                  // calls and control structures together
constexpr std::uint64_t kMaxWork = 5'000'000;   // nodes visited; bounds pathological inputs

struct Budget {
  std::uint64_t work = 0;
  int calls = 0;
  int depth = 0;
};

struct RangeContext {
  RangeContext* outer = nullptr;
  std::vector<Context> breaks;
  std::vector<Context> continues;
};

Context Nudge(Context c);

Func NormalizeEscFn(Func f) {
  switch (f) {
    case Func::AttrEscaper:
    case Func::HtmlEscaper:
    case Func::RcdataEscaper:
      return Func::Html;
    case Func::UrlEscaper:
    case Func::UrlNormalizer:
      return Func::Urlquery;
    default:
      return f;
  }
}

bool IsPredefinedEscaper(Func f) { return f == Func::Html || f == Func::Urlquery; }

// redundant(a, b): applying b after a changes nothing.
bool Redundant(Func a, Func b) {
  switch (a) {
    case Func::CommentEscaper:
      return b == Func::AttrEscaper || b == Func::NospaceEscaper || b == Func::HtmlEscaper;
    case Func::CssEscaper:
    case Func::JsRegexpEscaper:
    case Func::JsStrEscaper:
      return b == Func::AttrEscaper;
    case Func::UrlEscaper:
      return b == Func::UrlNormalizer;
    default:
      return false;
  }
}

const Arg* IdentOf(const Command& cmd) {
  if (cmd.args.empty() || cmd.args[0]->type != ArgType::Identifier) return nullptr;
  return cmd.args[0].get();
}

std::unique_ptr<Command> NewIdentCmd(Func f, std::uint32_t pos) {
  auto cmd = std::make_unique<Command>();
  cmd->pos = pos;
  auto a = std::make_unique<Arg>();
  a->type = ArgType::Identifier;
  a->func = f;
  a->pos = a->end = pos;
  cmd->args.push_back(std::move(a));
  return cmd;
}

void AppendCmd(std::vector<std::unique_ptr<Command>>& cmds, std::unique_ptr<Command> cmd) {
  if (!cmds.empty()) {
    const Arg* last = IdentOf(*cmds.back());
    const Arg* next = IdentOf(*cmd);
    if (last && next && Redundant(last->func, next->func)) return;
  }
  cmds.push_back(std::move(cmd));
}

// Makes the pipeline end with the escapers in `s`, merging a trailing html or
// urlquery the template already applies with its contextual equivalent.
void EnsurePipelineContains(Pipe& p, std::vector<Func> s) {
  if (s.empty()) return;
  std::size_t len = p.cmds.size();
  if (len > 0) {
    Command& last = *p.cmds[len - 1];
    if (const Arg* id = IdentOf(last); id && IsPredefinedEscaper(id->func)) {
      Func esc = id->func;
      if (p.cmds.size() == 1 && last.args.size() > 1) {
        // {{html a b}} becomes {{_eval_args_ a b | html}} so html can merge.
        last.args[0]->func = Func::EvalArgs;
        AppendCmd(p.cmds, NewIdentCmd(esc, p.pos));
        ++len;
      }
      bool dup = false;
      for (Func& f : s) {
        if (NormalizeEscFn(esc) == NormalizeEscFn(f)) {
          f = esc;
          dup = true;
        }
      }
      if (dup) --len;
    }
  }
  std::vector<std::unique_ptr<Command>> cmds;
  std::set<Func> inserted;
  for (std::size_t i = 0; i < len; ++i) {
    if (const Arg* id = IdentOf(*p.cmds[i])) inserted.insert(NormalizeEscFn(id->func));
    cmds.push_back(std::move(p.cmds[i]));
  }
  for (Func f : s)
    if (!inserted.count(NormalizeEscFn(f))) AppendCmd(cmds, NewIdentCmd(f, p.pos));
  p.cmds = std::move(cmds);
}

Context Join(const Context& a, const Context& b, std::uint32_t pos, const char* node_name) {
  if (a.state == State::Error) return a;
  if (b.state == State::Error) return b;
  if (a.state == State::Dead) return b;
  if (b.state == State::Dead) return a;
  if (a.Eq(b)) return a;
  Context c = a;
  c.url_part = b.url_part;
  if (c.Eq(b)) {
    c.url_part = UrlPart::Unknown;
    return c;
  }
  c = a;
  c.js_ctx = b.js_ctx;
  if (c.Eq(b)) {
    c.js_ctx = JsCtx::Unknown;
    return c;
  }
  // A nudged context may join an unnudged one: <p title={{if .C}}{{.}}{{end}}
  Context na = Nudge(a), nb = Nudge(b);
  if (!(na.Eq(a) && nb.Eq(b))) {
    Context e = Join(na, nb, pos, node_name);
    if (e.state != State::Error) return e;
  }
  return ErrorContext(std::string("{{") + node_name + "}} branches end in different contexts: " + a.ToString() + ", " +
                          b.ToString(),
                      pos);
}

State AttrStartState(Attr a) {
  switch (a) {
    case Attr::Script: return State::JS;
    case Attr::Style: return State::CSS;
    case Attr::URL: return State::URL;
    case Attr::Srcset: return State::Srcset;
    default: return State::Attr;
  }
}

// The context after following empty-string transitions: in `<a href=` the
// value has begun as soon as anything is printed.
Context Nudge(Context c) {
  switch (c.state) {
    case State::Tag:
      c.state = State::AttrName;
      break;
    case State::BeforeValue:
      c.state = AttrStartState(c.attr);
      c.delim = Delim::SpaceOrTagEnd;
      c.attr = Attr::None;
      break;
    case State::AfterName:
      c.state = State::AttrName;
      c.attr = Attr::None;
      break;
    default:
      break;
  }
  return c;
}

// Length of the text that opens a comment in this state: "<!--", "-->",
// or the two characters of "//", "/*" and "#!".
std::size_t CommentOpenerLength(State s) {
  switch (s) {
    case State::HTMLCmt:
    case State::JSHTMLOpenCmt: return 4;
    case State::JSHTMLCloseCmt: return 3;
    default: return 2;
  }
}

bool StartsWithDoctypeCI(std::string_view s) {
  static constexpr std::string_view kDoctype = "<!DOCTYPE";
  if (s.size() < kDoctype.size()) return false;
  for (std::size_t i = 0; i < kDoctype.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kDoctype[i]) return false;
  }
  return true;
}

// Length of the leading byte-order mark, blanks and "<?...?>" processing
// instructions at the start of a document, which are copied unchanged.
std::size_t LeadingProcessingInstructions(std::string_view s) {
  std::size_t i = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::size_t kept = 0;
  for (;;) {
    std::size_t j = i;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')) ++j;
    if (!s.substr(j).starts_with("<?")) break;
    std::size_t end = s.find("?>", j + 2);
    if (end == std::string_view::npos) break;
    i = end + 2;
    kept = i;
  }
  return kept;
}

class Escaper {
 public:
  Escaper(TreeSet& ns, std::string_view src, Budget& budget, const Node* document_start)
      : ns_(ns), src_(src), budget_(budget), document_start_(document_start) {}

  // Returns the output context of `name` started in `c`, and the name of the
  // (possibly derived) template that escapes it for `c`.
  std::pair<Context, std::string> EscapeTree(Context c, const std::string& name, std::uint32_t pos) {
    std::string dname = c.Mangle(name);
    called_.insert(dname);
    if (auto it = output_.find(dname); it != output_.end()) return {it->second, dname};
    Tree* t = Lookup(name);
    if (!t) return {ErrorContext("no such template \"" + name + "\"", pos), dname};
    if (dname != name) {
      Tree* dt = Lookup(dname);
      if (!dt) {
        auto copy = std::make_unique<Tree>();
        copy->name = dname;
        copy->display_name = t->display_name;
        copy->frame_size = t->frame_size;
        copy->root = t->root->CloneList();
        dt = copy.get();
        derived_[dname] = std::move(copy);
      }
      t = dt;
    }
    if (budget_.calls >= kMaxCallDepth || budget_.depth >= kMaxDepth)
      return {ErrorContext("template calls nested too deeply", pos), dname};
    ++budget_.calls;
    ++budget_.depth;
    Context out = ComputeOutCtx(c, *t);
    --budget_.calls;
    --budget_.depth;
    return {out, dname};
  }

  // Applies the recorded edits to the trees and adds the derived templates.
  void Commit() {
    for (auto& [name, tree] : derived_) ns_[name] = std::move(tree);
    derived_.clear();
    for (auto& [n, s] : action_edits_) EnsurePipelineContains(*n->pipe, s);
    for (auto& [n, name] : template_edits_) n->name = name;
    for (auto& [n, text] : text_edits_) n->text = std::move(text);
    action_edits_.clear();
    template_edits_.clear();
    text_edits_.clear();
  }

 private:
  Tree* Lookup(const std::string& name) {
    if (auto it = ns_.find(name); it != ns_.end()) return it->second.get();
    if (auto it = derived_.find(name); it != derived_.end()) return it->second.get();
    return nullptr;
  }

  Context ComputeOutCtx(const Context& c, Tree& t) {
    auto [c1, ok] = EscapeTemplateBody(c, t);
    // An error is final: escaping again from an error context cannot succeed.
    if (!ok && c1.state != State::Error) {
      // Assume c1 is the output context and check whether that holds.
      auto [c2, ok2] = EscapeTemplateBody(c1, t);
      if (ok2) {
        c1 = c2;
        ok = true;
      }
    }
    if (!ok && c1.state != State::Error)
      return ErrorContext("cannot compute output context for template " + t.display_name, t.root->pos);
    return c1;
  }

  std::pair<Context, bool> EscapeTemplateBody(const Context& c, Tree& t) {
    // Assume the output context equals the input so that recursive calls end.
    output_[t.name] = c;
    const std::string tname = t.name;
    auto filter = [&](Escaper& e1, const Context& c1) {
      if (c1.state == State::Error) return false;
      if (!e1.called_.count(tname)) return true;
      return c.Eq(c1);
    };
    return EscapeListConditionally(c, t.root.get(), filter);
  }

  template <class Filter>
  std::pair<Context, bool> EscapeListConditionally(const Context& c, ListNode* n, Filter filter) {
    Escaper e1(ns_, src_, budget_, document_start_);
    e1.range_context_ = range_context_;
    e1.output_ = output_;
    budget_.work += output_.size();  // the copy is work too
    Context c1 = e1.EscapeList(c, n);
    bool ok = filter(e1, c1);
    if (ok) Absorb(e1);
    return {c1, ok};
  }

  void Absorb(Escaper& e1) {
    for (auto& [k, v] : e1.output_) output_[k] = v;
    for (auto& [k, v] : e1.derived_) derived_[k] = std::move(v);
    called_.insert(e1.called_.begin(), e1.called_.end());
    for (auto& [k, v] : e1.action_edits_) action_edits_[k] = std::move(v);
    for (auto& [k, v] : e1.template_edits_) template_edits_[k] = std::move(v);
    for (auto& [k, v] : e1.text_edits_) text_edits_[k] = std::move(v);
  }

  Context EscapeList(Context c, ListNode* n) {
    if (!n) return c;
    for (auto& m : n->nodes) {
      c = Escape(c, m.get());
      if (c.state == State::Dead) break;
    }
    return c;
  }

  Context Escape(const Context& c, Node* n) {
    if (++budget_.work > kMaxWork) return ErrorContext("template too complex to escape", n->pos);
    switch (n->type) {
      case NodeType::Action: return EscapeAction(c, static_cast<ActionNode*>(n));
      case NodeType::Break:
      case NodeType::Continue: {
        Context d = c;
        d.loop_node = n;
        if (range_context_) (n->type == NodeType::Break ? range_context_->breaks : range_context_->continues).push_back(d);
        Context dead;
        dead.state = State::Dead;
        return dead;
      }
      case NodeType::If: return EscapeBranch(c, static_cast<BranchNode*>(n), "if");
      case NodeType::Range: return EscapeBranch(c, static_cast<BranchNode*>(n), "range");
      case NodeType::With: return EscapeBranch(c, static_cast<BranchNode*>(n), "with");
      case NodeType::List: return EscapeList(c, static_cast<ListNode*>(n));
      case NodeType::Template: return EscapeTemplateCall(c, static_cast<TemplateNode*>(n));
      case NodeType::Text: return EscapeText(c, static_cast<TextNode*>(n));
    }
    return c;
  }

  Context EscapeAction(Context c, ActionNode* n) {
    if (!n->pipe->decls.empty()) return c;  // an assignment prints nothing
    if (c.attr == Attr::Srcdoc && (c.state == State::BeforeValue || c.state == State::Attr)) {
      // The value is a whole HTML document that the browser parses after
      // decoding the attribute: escaping for the attribute alone would let
      // data write markup into it.
      return ErrorContext(ActionText(n) + " appears in a srcdoc attribute, whose value is an HTML document", n->pos);
    }
    c = Nudge(c);
    // html and urlquery may only end a pipeline, and html is not enough for
    // an unquoted attribute value.
    for (std::size_t i = 0; i < n->pipe->cmds.size(); ++i) {
      const Arg* id = IdentOf(*n->pipe->cmds[i]);
      if (!id || !IsPredefinedEscaper(id->func)) continue;
      if (i + 1 < n->pipe->cmds.size() ||
          (c.state == State::Attr && c.delim == Delim::SpaceOrTagEnd && id->func == Func::Html))
        return ErrorContext(std::string("predefined escaper \"") + FuncName(id->func) + "\" disallowed in template", id->pos);
    }
    std::vector<Func> s;
    switch (c.state) {
      case State::Error:
        return c;
      case State::URL:
      case State::CSSDqStr:
      case State::CSSSqStr:
      case State::CSSDqURL:
      case State::CSSSqURL:
      case State::CSSURL:
        switch (c.url_part) {
          case UrlPart::None:
            s.push_back(Func::UrlFilter);
            [[fallthrough]];
          case UrlPart::PreQuery:
            if (c.state == State::CSSDqStr || c.state == State::CSSSqStr) s.push_back(Func::CssEscaper);
            else s.push_back(Func::UrlNormalizer);
            break;
          case UrlPart::QueryOrFrag:
            s.push_back(Func::UrlEscaper);
            break;
          case UrlPart::Unknown:
            return ErrorContext(ActionText(n) + " appears in an ambiguous context within a URL", n->pos);
        }
        break;
      case State::JS:
        s.push_back(Func::JsValEscaper);
        c.js_ctx = JsCtx::DivOp;  // a slash after a value divides
        break;
      case State::JSDqStr:
      case State::JSSqStr:
        s.push_back(Func::JsStrEscaper);
        break;
      case State::JSBqStr:
        return ErrorContext(ActionText(n) + " appears in a JS template literal", n->pos);
      case State::JSRegexp:
        s.push_back(Func::JsRegexpEscaper);
        break;
      case State::CSS:
        s.push_back(Func::CssValueFilter);
        break;
      case State::Text:
        s.push_back(Func::HtmlEscaper);
        break;
      case State::RCDATA:
        s.push_back(Func::RcdataEscaper);
        break;
      case State::Attr:
        break;  // the delimiter decides below
      case State::AttrName:
      case State::Tag:
        c.state = State::AttrName;
        s.push_back(Func::HtmlNameFilter);
        break;
      case State::Srcset:
        s.push_back(Func::SrcsetEscaper);
        break;
      default:
        if (IsComment(c.state)) s.push_back(Func::CommentEscaper);
        else return ErrorContext("unexpected state " + c.ToString(), n->pos);
    }
    switch (c.delim) {
      case Delim::None: break;
      case Delim::SpaceOrTagEnd: s.push_back(Func::NospaceEscaper); break;
      default: s.push_back(Func::AttrEscaper); break;
    }
    action_edits_[n] = std::move(s);
    return c;
  }

  std::string ActionText(const ActionNode* n) const {
    if (n->end <= n->pos || n->end > src_.size()) return "action";
    return std::string(src_.substr(n->pos, n->end - n->pos));
  }

  Context EscapeBranch(const Context& c, BranchNode* n, const char* name) {
    if (budget_.depth >= kMaxDepth) return ErrorContext("template nested too deeply", n->pos);
    ++budget_.depth;
    Context r = EscapeBranchBody(c, n, name);
    --budget_.depth;
    return r;
  }

  Context EscapeBranchBody(const Context& c, BranchNode* n, const char* name) {
    bool is_range = n->type == NodeType::Range;
    RangeContext rc1{range_context_, {}, {}};
    if (is_range) range_context_ = &rc1;
    Context c0 = EscapeList(c, n->list.get());
    if (is_range) {
      if (c0.state != State::Error) c0 = JoinRange(c0, rc1);
      range_context_ = rc1.outer;
      if (c0.state == State::Error) return c0;
      // The body may run again: running it a second time must end where the
      // first run did.
      RangeContext rc2{range_context_, {}, {}};
      range_context_ = &rc2;
      auto [c1, ignored] = EscapeListConditionally(c0, n->list.get(), [](Escaper&, const Context&) { return false; });
      c0 = Join(c0, c1, n->pos, name);
      if (c0.state == State::Error) {
        range_context_ = rc2.outer;
        auto err = std::make_shared<EscapeError>(*c0.err);
        err->pos = n->pos;
        err->message = "on range loop re-entry: " + err->message;
        c0.err = err;
        return c0;
      }
      c0 = JoinRange(c0, rc2);
      range_context_ = rc2.outer;
      if (c0.state == State::Error) return c0;
    }
    Context c1 = EscapeList(c, n->else_list.get());
    return Join(c0, c1, n->pos, name);
  }

  Context JoinRange(Context c0, const RangeContext& rc) {
    for (const Context& c : rc.breaks) {
      c0 = Join(c0, c, static_cast<const Node*>(c.loop_node)->pos, "range");
      if (c0.state == State::Error) return Prefixed(c0, "at range loop break: ");
    }
    for (const Context& c : rc.continues) {
      c0 = Join(c0, c, static_cast<const Node*>(c.loop_node)->pos, "range");
      if (c0.state == State::Error) return Prefixed(c0, "at range loop continue: ");
    }
    return c0;
  }

  static Context Prefixed(Context c, const std::string& prefix) {
    auto err = std::make_shared<EscapeError>(*c.err);
    err->message = prefix + err->message;
    c.err = err;
    return c;
  }

  Context EscapeTemplateCall(const Context& c, TemplateNode* n) {
    auto [out, name] = EscapeTree(c, n->name, n->pos);
    if (name != n->name) template_edits_[n] = name;
    return out;
  }

  Context EscapeText(Context c, TextNode* n) {
    std::string_view s = n->text;
    std::size_t written = 0, i = 0;
    std::string b;
    if (n == document_start_ && c.state == State::Text) {
      // An XML declaration or other processing instruction opening the
      // document is kept as it is.
      i = LeadingProcessingInstructions(s);
    }
    while (i != s.size()) {
      auto [c1, nread] = ContextAfterText(c, s.substr(i));
      std::size_t i1 = i + nread;
      if (c.state == State::Text || c.state == State::RCDATA) {
        std::size_t end = i1;
        if (c1.state != c.state) {
          for (std::size_t j = end; j > i; --j) {
            if (s[j - 1] == '<') {
              end = j - 1;
              break;
            }
          }
        }
        for (std::size_t j = i; j < end; ++j) {
          if (s[j] == '<' && !StartsWithDoctypeCI(s.substr(j))) {
            b.append(s.substr(written, j - written));
            b += "&lt;";
            written = j + 1;
          }
        }
      } else if (IsComment(c.state) && c.delim == Delim::None) {
        switch (c.state) {
          case State::JSBlockCmt: {
            // A block comment with a line break counts as a line break.
            std::string_view cmt = s.substr(written, i1 - written);
            bool nl = cmt.find_first_of("\n\r") != std::string_view::npos ||
                      cmt.find("\xE2\x80\xA8") != std::string_view::npos || cmt.find("\xE2\x80\xA9") != std::string_view::npos;
            b.push_back(nl ? '\n' : ' ');
            break;
          }
          case State::CSSBlockCmt:
            b.push_back(' ');
            break;
          default:
            break;
        }
        written = i1;
      }
      if (c.state != c1.state && IsComment(c1.state) && c1.delim == Delim::None) {
        // Keep what precedes the comment opener.
        b.append(s.substr(written, i1 - CommentOpenerLength(c1.state) - written));
        written = i1;
      }
      if (i == i1 && c.state == c1.state) {
        // No progress: should not happen; fail rather than loop.
        return ErrorContext("internal error: no progress escaping text", n->pos + static_cast<std::uint32_t>(i));
      }
      if (c1.state == State::Error && c1.err && c1.err->pos == kNoPos) {
        auto err = std::make_shared<EscapeError>(*c1.err);
        err->pos = n->pos + static_cast<std::uint32_t>(i);
        c1.err = err;
      }
      c = c1;
      i = i1;
    }
    if (written != 0 && c.state != State::Error) {
      if (!IsComment(c.state) || c.delim != Delim::None) b.append(s.substr(written));
      text_edits_[n] = std::move(b);
    }
    // A script's type attribute whose value goes on past this text (into an
    // action or a branch) is not known here: keep the script's body
    // JavaScript whatever the value turns out to be.
    if (c.state == State::Attr && c.attr == Attr::ScriptType) c.attr = Attr::None;
    return c;
  }

  TreeSet& ns_;
  std::string_view src_;
  Budget& budget_;
  const Node* document_start_;
  std::map<std::string, Context> output_;
  std::map<std::string, std::unique_ptr<Tree>> derived_;
  std::set<std::string> called_;
  std::unordered_map<ActionNode*, std::vector<Func>> action_edits_;
  std::unordered_map<TemplateNode*, std::string> template_edits_;
  std::unordered_map<TextNode*, std::string> text_edits_;
  RangeContext* range_context_ = nullptr;
};

}  // namespace

void EscapeTemplates(TreeSet& trees, const std::string& name, std::string_view src) {
  auto it = trees.find(name);
  if (it == trees.end()) return;
  const Node* start = nullptr;
  if (!it->second->root->nodes.empty() && it->second->root->nodes.front()->pos == 0 &&
      it->second->root->nodes.front()->type == NodeType::Text)
    start = it->second->root->nodes.front().get();
  Budget budget;
  Escaper e(trees, src, budget, start);
  auto [c, ignored] = e.EscapeTree(Context{}, name, 0);
  if (c.state == State::Error) throw PosError{c.err->message, c.err->pos == kNoPos ? 0 : c.err->pos};
  if (c.state != State::Text)
    throw PosError{"ends in a non-text context: " + c.ToString(), static_cast<std::uint32_t>(src.size())};
  e.Commit();
}

}  // namespace vintrel::tmpl::detail
