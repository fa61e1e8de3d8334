// Template parsing entry point and the executor. Parse builds the trees,
// escapes them (Html mode), then resolves {{template}} calls to trees and
// splits the trailing escaping functions off each printing action so that
// values stream into the output through them. Execute walks the trees with a
// per-call variable frame; it never modifies the template, so one template
// serves any number of threads.
#include <algorithm>
#include <cstdio>

#include "tmpl/escape.h"
#include "tmpl/escapers.h"
#include "tmpl/format.h"
#include "tmpl/parse.h"
#include "tmpl/tmpl.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl {

// Shared by every copy of a Template. Parse fills it once and Execute only reads it, so concurrent
// executions share no mutable state here.
struct Template::Impl {
  std::string name;
  Mode mode = Mode::Html;
  std::string source;
  Functions functions;  // parse trees point at these
  detail::TreeSet trees;
  // The tree named like the template itself, set at the end of Parse; execution starts there.
  const detail::Tree* main = nullptr;
};

namespace detail {
namespace {

constexpr int kMaxExecDepth = 600;  // nested control structures, calls and parenthesised pipelines

// Line and column (both from 1, the column in characters) of a byte offset.
std::pair<int, int> LineCol(std::string_view src, std::uint32_t pos) {
  // Offsets past the end are clamped, so a position at the end of input reports the last line and
  // column.
  if (pos > src.size()) pos = static_cast<std::uint32_t>(src.size());
  int line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (src[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  int col = 1;
  std::string_view rest = src.substr(line_start, pos - line_start);
  while (!rest.empty()) {
    // The column counts characters, not bytes. Each step drops one decoded rune, or at least one
    // byte so an invalid sequence still advances; "éa" before pos gives column 3.
    rest.remove_prefix(std::max<std::size_t>(1, DecodeRune(rest).second));
    ++col;
  }
  return {line, col};
}

TemplateError MakeError(const std::string& name, std::string_view src, std::uint32_t pos, const std::string& msg) {
  auto [line, col] = LineCol(src, pos);
  // Messages read "template: name:line:col: msg".
  std::string what = "template: " + name + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg;
  return TemplateError(std::move(what), name, line, col);
}

// Applies `fn` to every node of a list, depth first.
template <class Fn>
void ForEachNode(ListNode* list, Fn&& fn) {
  if (!list) return;
  for (auto& n : list->nodes) {
    fn(n.get());
    // Only if, range and with nodes carry nested lists; both the body and the else list are
    // visited.
    if (n->type == NodeType::If || n->type == NodeType::Range || n->type == NodeType::With) {
      auto* b = static_cast<BranchNode*>(n.get());
      ForEachNode(b->list.get(), fn);
      ForEachNode(b->else_list.get(), fn);
    }
  }
}

void SplitEscapers(ActionNode* a) {
  // Actions that declare variables print nothing, so their pipelines stay whole.
  if (!a->pipe->decls.empty()) return;
  auto& cmds = a->pipe->cmds;
  // Peels trailing commands that are a bare streaming-escaper name and keeps at least one command.
  // [A, E1, E2] becomes cmds [A] and escapers [E1, E2]; inserting each at the front keeps the
  // order.
  while (cmds.size() > 1) {
    const Command& last = *cmds.back();
    if (last.args.size() != 1 || last.args[0]->type != ArgType::Identifier || !IsStreamingEscaper(last.args[0]->func))
      break;
    a->escapers.insert(a->escapers.begin(), last.args[0]->func);
    cmds.pop_back();
  }
}

enum class Flow { Normal, Break, Continue };

// A list window over another list, as produced by slice.
// A window of a window refers to the original list, so repeated slicing
// never builds a chain of windows.
class SliceList : public List {
 public:
  // A window of a window adds its offset to the original list: taking 1..3 of a window that starts
  // at 2 gives a window starting at 3 of the parent, length 2.
  static Value Make(const Value& list, std::size_t start, std::size_t len) {
    if (auto* inner = dynamic_cast<const SliceList*>(&list.AsList()))
      return Value::ListOf(std::make_shared<SliceList>(inner->parent_, inner->start_ + start, len));
    return Value::ListOf(std::make_shared<SliceList>(list, start, len));
  }
  SliceList(Value parent, std::size_t start, std::size_t len) : parent_(std::move(parent)), start_(start), len_(len) {}
  std::size_t Size() const override { return len_; }
  Value At(std::size_t i) const override { return parent_.AsList().At(start_ + i); }

 private:
  Value parent_;
  std::size_t start_, len_;
};

bool Truth(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil: return false;
    case Value::Kind::Bool: return v.AsBool();
    case Value::Kind::Int: return v.AsInt() != 0;
    case Value::Kind::Float: return v.AsFloat() != 0;
    case Value::Kind::Text: return !v.AsText().empty();
    case Value::Kind::List: return v.AsList().Size() > 0;
    case Value::Kind::Map: return !v.AsMap().entries().empty();
    // Records are always true; nil, zero numbers and empty text, lists and maps are false.
    case Value::Kind::Record: return true;
  }
  return false;
}

// Small argument vector kept on the stack for the usual few arguments.
class Args {
 public:
  // The first six values go into the inline array. The seventh copies all six to the heap vector,
  // and from then on every value goes there; data() follows this by checking n_.
  void push_back(Value v) {
    if (n_ < kInline) inline_[n_] = std::move(v);
    else {
      if (n_ == kInline) heap_.assign(inline_, inline_ + kInline);
      heap_.push_back(std::move(v));
    }
    ++n_;
  }
  const Value* data() const { return n_ <= kInline ? inline_ : heap_.data(); }
  std::size_t size() const { return n_; }
  const Value& operator[](std::size_t i) const { return data()[i]; }

 private:
  static constexpr std::size_t kInline = 6;
  Value inline_[kInline];
  std::vector<Value> heap_;
  std::size_t n_ = 0;
};

// Source span pos..end of the failing expression, carried by exception up to Run.
struct ExecFailure {
  std::uint32_t pos;
  std::uint32_t end;
  std::string message;
};

class Executor {
 public:
  // out_start_ records where this run began, so the output limit counts only the bytes this
  // execution appends.
  Executor(const Template::Impl& impl, std::string& out, const Limits& limits)
      : impl_(impl), out_(out), limits_(limits), out_start_(out.size()) {}

  void Run(const Value& data) {
    tree_ = impl_.main;
    vars_.assign(tree_->frame_size, Value());
    // Slot 0 of the main frame holds the data.
    vars_[0] = data;
    base_ = 0;
    try {
      WalkList(data, tree_->root.get());
    } catch (ExecFailure& f) {
      std::string ctx;
      // Context is at most 200 bytes of source, and only for a non-empty span inside the source.
      if (f.end > f.pos && f.end <= impl_.source.size())
        ctx = impl_.source.substr(f.pos, std::min<std::size_t>(f.end - f.pos, 200));
      // tree_ is not restored when a nested template call fails, so this names the template that
      // was running at the failure.
      std::string msg = "executing \"" + tree_->display_name + "\"";
      if (!ctx.empty()) msg += " at <" + ctx + ">";  // limits stop between nodes, at no expression
      msg += ": " + f.message;
      throw MakeError(impl_.name, impl_.source, f.pos, msg);
    }
  }

 private:
  [[noreturn]] void Fail(std::uint32_t pos, std::uint32_t end, std::string msg) {
    throw ExecFailure{pos, end, std::move(msg)};
  }
  [[noreturn]] void Fail(const Arg& a, std::string msg) { Fail(a.pos, a.end, std::move(msg)); }

  std::string Src(const Arg& a) const {
    // Empty when the span is empty or lies outside the source.
    if (a.end <= a.pos || a.end > impl_.source.size()) return {};
    return impl_.source.substr(a.pos, a.end - a.pos);
  }

  void Step(std::uint32_t pos) {
    // A limit of zero disables the check. Each walked node and each evaluated command costs one
    // step.
    if (limits_.max_steps && ++steps_ > limits_.max_steps)
      Fail(pos, pos, "step limit of " + std::to_string(limits_.max_steps) + " exceeded");
  }

  void CheckOutput(std::uint32_t pos) {
    // Checked after the write, so the output can pass the limit by one piece before the run fails.
    if (limits_.max_output && out_.size() - out_start_ > limits_.max_output)
      Fail(pos, pos, "output limit of " + std::to_string(limits_.max_output) + " bytes exceeded");
  }

  struct DepthGuard {
    DepthGuard(Executor& e, std::uint32_t pos) : e(e) {
      if (++e.depth_ > kMaxExecDepth) {
        // The destructor does not run when the constructor throws, so the count is undone here by
        // hand.
        --e.depth_;
        e.Fail(pos, pos, "exceeded maximum template depth (" + std::to_string(kMaxExecDepth) + ")");
      }
    }
    ~DepthGuard() { --e.depth_; }
    Executor& e;
  };

  Flow WalkList(const Value& dot, const ListNode* list) {
    for (const auto& n : list->nodes) {
      Flow f = Walk(dot, n.get());
      // Break and Continue leave every enclosing list until a range loop takes them.
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  Flow Walk(const Value& dot, const Node* node) {
    Step(node->pos);
    switch (node->type) {
      case NodeType::Text:
        out_ += static_cast<const TextNode*>(node)->text;
        CheckOutput(node->pos);
        return Flow::Normal;
      case NodeType::Action: {
        auto* a = static_cast<const ActionNode*>(node);
        Value v = EvalPipeline(dot, *a->pipe);
        // Only the pipeline's value is printed; an action with declarations only assigns.
        if (a->pipe->decls.empty()) Print(*a, v);
        return Flow::Normal;
      }
      case NodeType::If:
      case NodeType::With: {
        auto* b = static_cast<const BranchNode*>(node);
        DepthGuard guard(*this, b->pos);
        Value v = EvalPipeline(dot, *b->pipe);
        // with runs its body with the value as dot; if keeps the outer dot.
        if (Truth(v)) return WalkList(node->type == NodeType::With ? v : dot, b->list.get());
        if (b->else_list) return WalkList(dot, b->else_list.get());
        return Flow::Normal;
      }
      case NodeType::Range: {
        auto* b = static_cast<const BranchNode*>(node);
        DepthGuard guard(*this, b->pos);
        // The range takes break and continue, so they never pass beyond it.
        WalkRange(dot, *b);
        return Flow::Normal;
      }
      case NodeType::Template:
        WalkTemplate(dot, *static_cast<const TemplateNode*>(node));
        return Flow::Normal;
      case NodeType::Break: return Flow::Break;
      case NodeType::Continue: return Flow::Continue;
      case NodeType::List: return WalkList(dot, static_cast<const ListNode*>(node));
    }
    return Flow::Normal;
  }

  void WalkRange(const Value& dot, const BranchNode& r) {
    Value val = EvalPipeline(dot, *r.pipe);
    const auto& decls = r.pipe->decls;
    auto iteration = [&](const Value& index, const Value& elem) {
      // One declaration receives the element; two receive the index (or map key) and the element.
      // The body's dot is the element either way.
      if (decls.size() == 1) vars_[base_ + decls[0].slot] = elem;
      if (decls.size() == 2) {
        vars_[base_ + decls[0].slot] = index;
        vars_[base_ + decls[1].slot] = elem;
      }
      return WalkList(elem, r.list.get());
    };
    switch (val.kind()) {
      case Value::Kind::List: {
        std::size_t n = val.AsList().Size();
        // An empty list leaves the switch and falls to the else branch, as nil and an empty map
        // do.
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
          Value elem = val.AsList().At(i);
          // Continue only ends this iteration, while Break ends the loop. Either way a non-empty
          // list skips the else branch.
          if (iteration(Value::Int(static_cast<std::int64_t>(i)), elem) == Flow::Break) break;
        }
        return;
      }
      case Value::Kind::Map: {
        const auto& entries = val.AsMap().entries();
        if (entries.empty()) break;
        for (const auto& [k, v] : entries)
          if (iteration(Value::TextRef(k), v) == Flow::Break) break;
        return;
      }
      case Value::Kind::Nil:
        break;
      default: {
        std::string s;
        AppendValue(s, val);
        // Anything other than a list, map or nil cannot be ranged over.
        Fail(r.pipe->pos, r.pipe->end, "range can't iterate over " + s);
      }
    }
    if (r.else_list) WalkList(dot, r.else_list.get());
  }

  void WalkTemplate(const Value& dot, const TemplateNode& t) {
    const Tree* target = t.target;
    // In Html mode, calls the escaper never reached stay unresolved and fail only here, when they
    // run.
    if (!target) Fail(t.pos, t.pos, "template \"" + t.name + "\" not defined");
    DepthGuard guard(*this, t.pos);
    // Without a pipeline, the called template's dot is nil.
    Value new_dot = t.pipe ? EvalPipeline(dot, *t.pipe) : Value();
    const Tree* saved_tree = tree_;
    std::size_t saved_base = base_;
    std::size_t saved_size = vars_.size();
    // The callee's frame is appended after the caller's, with slot 0 holding the new dot. It is
    // cut off again afterwards, so variables never leak between templates.
    base_ = saved_size;
    vars_.resize(saved_size + target->frame_size);
    vars_[base_] = new_dot;
    tree_ = target;
    // Break or continue coming out of the callee is discarded here.
    WalkList(new_dot, target->root.get());
    tree_ = saved_tree;
    vars_.resize(saved_size);
    base_ = saved_base;
  }

  void Print(const ActionNode& a, const Value& v) {
    if (a.escapers.empty()) {
      // With no escapers, nil prints as "<no value>" and anything else in its default text form.
      if (v.IsNil()) out_ += "<no value>";
      else AppendValue(out_, v);
    } else if (a.escapers.size() == 1) {
      Func f = a.escapers[0];
      // The JS value escaper takes the value itself. Every other escaper gets its text from
      // EscaperInput, which is given buf_[0] to work in.
      if (f == Func::JsValEscaper) JsValEscape(v, out_);
      else ApplyEscaper(f, EscaperInput(f, v, buf_[0]), out_);
    } else {
      // Stage 0 reads the value; each later stage reads the previous output.
      std::string* cur = &buf_[1];
      std::string* next = &buf_[2];
      cur->clear();
      Func f0 = a.escapers[0];
      if (f0 == Func::JsValEscaper) JsValEscape(v, *cur);
      else ApplyEscaper(f0, EscaperInput(f0, v, buf_[0]), *cur);
      // buf_[1] and buf_[2] alternate, and the last stage writes straight to out_. With three
      // escapers, E0 fills buf_[1], E1 reads it into buf_[2], and E2 reads buf_[2] into out_.
      for (std::size_t i = 1; i < a.escapers.size(); ++i) {
        bool last = i + 1 == a.escapers.size();
        std::string& dst = last ? out_ : *next;
        // out_ is never cleared; only the scratch buffers are.
        if (!last) dst.clear();
        ApplyEscaper(a.escapers[i], *cur, dst);
        std::swap(cur, next);
      }
    }
    CheckOutput(a.pos);
  }

  Value EvalPipeline(const Value& dot, const Pipe& pipe) {
    Value value;
    const Value* final = nullptr;
    for (const auto& cmd : pipe.cmds) {
      // Each command receives the previous command's result as its last argument; the first
      // receives none.
      value = EvalCommand(dot, *cmd, final);
      final = &value;
    }
    // Declared variables take the final value, in the current frame.
    for (const auto& d : pipe.decls) vars_[base_ + d.slot] = value;
    return value;
  }

  void NotAFunction(const std::vector<std::unique_ptr<Arg>>& args, const Value* final) {
    // A non-function command fails when it has arguments or receives a piped value.
    if (args.size() > 1 || final) Fail(*args[0], "can't give argument to non-function " + Src(*args[0]));
  }

  Value EvalCommand(const Value& dot, const Command& cmd, const Value* final) {
    const Arg& first = *cmd.args[0];
    Step(first.pos);
    switch (first.type) {
      case ArgType::Field: return EvalFieldChain(dot, dot, first, first.fields, cmd.args.size() > 1, final);
      case ArgType::Chain: return EvalChain(dot, first, cmd.args.size() > 1, final);
      case ArgType::Identifier: return EvalFunction(dot, first, cmd.args, final);
      case ArgType::Pipe: {
        NotAFunction(cmd.args, final);
        DepthGuard guard(*this, first.pos);
        return EvalPipeline(dot, *first.pipe);
      }
      case ArgType::Variable: return EvalVariable(dot, first, cmd.args.size() > 1, final);
      default: break;
    }
    NotAFunction(cmd.args, final);
    switch (first.type) {
      case ArgType::Bool: return Value::Bool(first.bool_value);
      case ArgType::Dot: return dot;
      case ArgType::Nil: Fail(first, "nil is not a command");
      case ArgType::Number: return Constant(first);
      case ArgType::String: return Value::TextRef(first.text);
      default: break;
    }
    Fail(first, "can't evaluate command " + Src(first));
  }

  // Number literals keep the kind the parser gave them: a float literal yields Float, any other
  // yields Int.
  static Value Constant(const Arg& n) {
    if (n.is_float) return Value::Float(n.float_value);
    return Value::Int(n.int_value);
  }

  Value EvalChain(const Value& dot, const Arg& chain, bool has_args, const Value* final) {
    // A chain like (expr).Field evaluates the operand first; a literal nil operand is refused
    // outright.
    if (chain.operand->type == ArgType::Nil) Fail(chain, "indirection through explicit nil in " + Src(chain));
    Value receiver = EvalArg(dot, *chain.operand);
    return EvalFieldChain(dot, receiver, chain, chain.fields, has_args, final);
  }

  Value EvalVariable(const Value& dot, const Arg& v, bool has_args, const Value* final) {
    const Value& value = vars_[base_ + v.slot];
    if (v.fields.empty()) {
      // A bare variable is not callable, so arguments or a piped value fail.
      if (has_args || final) Fail(v, "can't give argument to non-function " + Src(v));
      return value;
    }
    Value receiver = value;
    return EvalFieldChain(dot, receiver, v, v.fields, has_args, final);
  }

  Value EvalFieldChain(const Value& dot, Value receiver, const Arg& node, const std::vector<std::string>& idents,
                       bool has_args, const Value* final) {
    std::size_t n = idents.size();
    // Intermediate fields are evaluated without arguments. Only the last field sees whether
    // arguments were given, and it fails if so.
    for (std::size_t i = 0; i + 1 < n; ++i) receiver = EvalField(idents[i], node, false, receiver);
    return EvalField(idents[n - 1], node, has_args || final, receiver);
  }

  Value EvalField(const std::string& name, const Arg& node, bool has_args, const Value& receiver) {
    switch (receiver.kind()) {
      case Value::Kind::Nil:
        return Value();  // a missing value has no fields: nothing, not an error
      case Value::Kind::Record: {
        std::optional<Value> v = receiver.AsRecord().Field(name);
        // A record field that does not exist falls through to the error below.
        if (!v) break;
        if (has_args) Fail(node, name + " has arguments but cannot be invoked as function");
        return std::move(*v);
      }
      case Value::Kind::Map: {
        if (has_args) Fail(node, name + " is not a method but has arguments");
        const Value* v = receiver.AsMap().Find(name);
        // A missing map key yields nil, not an error.
        return v ? *v : Value();
      }
      default:
        break;
    }
    Fail(node, "can't evaluate field " + name + " in type " + TypeName(receiver));
  }

  Value EvalArg(const Value& dot, const Arg& n) {
    switch (n.type) {
      case ArgType::Dot: return dot;
      case ArgType::Nil: return Value();
      case ArgType::Field: return EvalFieldChain(dot, dot, n, n.fields, false, nullptr);
      case ArgType::Variable: return EvalVariable(dot, n, false, nullptr);
      case ArgType::Pipe: {
        DepthGuard guard(*this, n.pos);
        return EvalPipeline(dot, *n.pipe);
      }
      case ArgType::Identifier:
        // A function name used as an argument is called with no arguments.
        return CallFunction(dot, n, nullptr, 0, nullptr);
      case ArgType::Chain: return EvalChain(dot, n, false, nullptr);
      case ArgType::Bool: return Value::Bool(n.bool_value);
      case ArgType::Number: return Constant(n);
      case ArgType::String: return Value::TextRef(n.text);
    }
    return Value();
  }

  Value EvalFunction(const Value& dot, const Arg& ident, const std::vector<std::unique_ptr<Arg>>& args,
                     const Value* final) {
    // args[0] is the function name itself; the rest are its arguments.
    return CallFunction(dot, ident, args.data() + 1, args.size() - 1, final);
  }

  [[noreturn]] void WrongCount(const Arg& ident, std::size_t want, std::size_t got, bool at_least) {
    Fail(ident, "wrong number of args for " + NameOf(ident) + ": want " + (at_least ? "at least " : "") +
                    std::to_string(want) + " got " + std::to_string(got));
  }

  [[noreturn]] void CallError(const Arg& ident, const std::string& msg) {
    Fail(ident, "error calling " + NameOf(ident) + ": " + msg);
  }

  static std::string NameOf(const Arg& ident) {
    // Custom functions are named by their source text, built-ins by FuncName.
    return ident.func == Func::Custom ? ident.text : std::string(FuncName(ident.func));
  }

  Value CallCustom(const Arg& ident, const Args& argv) {
    Value v;
    try {
      // Any std::exception thrown by a custom function becomes an "error calling" failure naming
      // the function.
      v = (*ident.custom)(std::span<const Value>(argv.data(), argv.size()));
    } catch (const std::exception& e) {
      CallError(ident, e.what());
    }
    // A text result longer than the output limit fails at once, before it can be printed or passed
    // on.
    if (v.kind() == Value::Kind::Text && limits_.max_output && v.AsText().size() > limits_.max_output)
      Fail(ident, "output limit of " + std::to_string(limits_.max_output) + " bytes exceeded");
    return v;
  }

  // Text produced by a function counts against the output limit too, so one
  // call cannot build an unbounded value (for example printf with huge widths).
  Value TextResult(const Arg& ident, std::string s) {
    if (limits_.max_output && s.size() > limits_.max_output)
      Fail(ident, "output limit of " + std::to_string(limits_.max_output) + " bytes exceeded");
    return Value::Text(std::move(s));
  }

  // Calls a function with the argument nodes args[0..n) and, when present,
  // the value piped in as its last argument.
  Value CallFunction(const Value& dot, const Arg& ident, const std::unique_ptr<Arg>* args, std::size_t n,
                     const Value* final) {
    // The piped value counts as one more argument.
    std::size_t count = n + (final ? 1 : 0);
    Func f = ident.func;
    switch (f) {
      case Func::And:
      case Func::Or: {
        // Short-circuit: the first argument that decides is the result.
        if (count < 1) WrongCount(ident, 1, count, true);
        bool want = f == Func::Or;
        Value v;
        // Arguments are evaluated one at a time. "or 0 "" "x"" stops at "x", and "and 1 0 2" stops
        // at 0, so 2 is never evaluated. When none decides, the result is the last one, which is
        // the piped value if there is one.
        for (std::size_t i = 0; i < n; ++i) {
          v = EvalArg(dot, *args[i]);
          if (Truth(v) == want) return v;
        }
        if (final) v = *final;
        return v;
      }
      default:
        break;
    }
    Args argv;
    // Every other function gets all its arguments evaluated first, with the piped value last.
    for (std::size_t i = 0; i < n; ++i) argv.push_back(EvalArg(dot, *args[i]));
    if (final) argv.push_back(*final);
    auto exactly = [&](std::size_t k) {
      if (argv.size() != k) WrongCount(ident, k, argv.size(), false);
    };
    auto at_least = [&](std::size_t k) {
      if (argv.size() < k) WrongCount(ident, k, argv.size(), true);
    };
    switch (f) {
      case Func::Custom:
        return CallCustom(ident, argv);
      case Func::Not:
        exactly(1);
        return Value::Bool(!Truth(argv[0]));
      case Func::Len:
        exactly(1);
        return Len(ident, argv[0]);
      case Func::Index:
        at_least(1);
        return Index(ident, argv);
      case Func::Slice:
        at_least(1);
        return Slice(ident, argv);
      case Func::Print:
      case Func::EvalArgs: {
        std::string s;
        Sprint(s, argv.data(), argv.size());
        return TextResult(ident, std::move(s));
      }
      case Func::Println: {
        std::string s;
        Sprintln(s, argv.data(), argv.size());
        return TextResult(ident, std::move(s));
      }
      case Func::Printf: {
        at_least(1);
        if (argv[0].kind() != Value::Kind::Text) {
          // A number literal used as the format gets its own message naming the literal.
          if (n > 0 && args[0]->type == ArgType::Number)
            Fail(*args[0], "expected string; found " + Src(*args[0]));
          Fail(ident, "wrong type for value; expected string; got " + TypeName(argv[0]));
        }
        std::string s;
        Sprintf(s, argv[0].AsText(), argv.data() + 1, argv.size() - 1);
        return TextResult(ident, std::move(s));
      }
      case Func::Html:
      case Func::Js:
      case Func::Urlquery: {
        std::string in = EvalArgsText(argv);
        std::string s;
        ApplyEscaper(f, in, s);
        return TextResult(ident, std::move(s));
      }
      case Func::Eq: {
        at_least(1);
        if (argv.size() < 2) CallError(ident, "missing argument for comparison");
        for (std::size_t i = 1; i < argv.size(); ++i)
          if (Equal(ident, argv[0], argv[i])) return Value::Bool(true);
        return Value::Bool(false);
      }
      case Func::Ne:
        exactly(2);
        return Value::Bool(!Equal(ident, argv[0], argv[1]));
      case Func::Lt:
        exactly(2);
        return Value::Bool(Less(ident, argv[0], argv[1]));
      case Func::Le:
        exactly(2);
        // le, gt and ge are built from Less and Equal, so they raise the same type errors.
        return Value::Bool(Less(ident, argv[0], argv[1]) || Equal(ident, argv[0], argv[1]));
      case Func::Gt:
        exactly(2);
        return Value::Bool(!(Less(ident, argv[0], argv[1]) || Equal(ident, argv[0], argv[1])));
      case Func::Ge:
        exactly(2);
        return Value::Bool(!Less(ident, argv[0], argv[1]));
      default: {
        // An escaping function called with arguments of its own.
        std::string buf, in;
        if (argv.size() == 1) {
          // The JS value escaper with one argument turns the value itself into JSON.
          if (f == Func::JsValEscaper) {
            std::string s;
            JsValEscape(argv[0], s);
            return TextResult(ident, std::move(s));
          }
          in = std::string(EscaperInput(f, argv[0], buf));
        } else {
          // With several arguments, nil values are dropped before joining. html, js and urlquery
          // differ: they show nil as "<no value>".
          Args present;
          for (std::size_t i = 0; i < argv.size(); ++i)
            if (!argv[i].IsNil()) present.push_back(argv[i]);
          Sprint(in, present.data(), present.size());
        }
        std::string s;
        ApplyEscaper(f, in, s);
        return TextResult(ident, std::move(s));
      }
    }
  }

  // Arguments of html, js and urlquery as one text: a lone text as it is,
  // otherwise printed together, with nil shown as "<no value>".
  static std::string EvalArgsText(const Args& argv) {
    // A single text is passed unchanged, without going through Sprint.
    if (argv.size() == 1 && argv[0].kind() == Value::Kind::Text) return std::string(argv[0].AsText());
    Args shown;
    for (std::size_t i = 0; i < argv.size(); ++i)
      shown.push_back(argv[i].IsNil() ? Value::TextRef("<no value>") : argv[i]);
    std::string s;
    Sprint(s, shown.data(), shown.size());
    return s;
  }

  Value Len(const Arg& ident, const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Text: return Value::Int(static_cast<std::int64_t>(v.AsText().size()));
      case Value::Kind::List: return Value::Int(static_cast<std::int64_t>(v.AsList().Size()));
      case Value::Kind::Map: return Value::Int(static_cast<std::int64_t>(v.AsMap().entries().size()));
      case Value::Kind::Nil: CallError(ident, "len of nil pointer");
      default: CallError(ident, "len of type " + TypeName(v));
    }
  }

  std::int64_t IndexArg(const Arg& ident, const Value& index, std::size_t cap) {
    if (index.IsNil()) CallError(ident, "cannot index slice/array with nil");
    if (index.kind() != Value::Kind::Int) CallError(ident, "cannot index slice/array with type " + TypeName(index));
    std::int64_t x = index.AsInt();
    // Accepts 0 through cap inclusive so slice can name the end; Index refuses x == len itself.
    if (x < 0 || static_cast<std::uint64_t>(x) > cap) CallError(ident, "index out of range: " + std::to_string(x));
    return x;
  }

  Value Index(const Arg& ident, const Args& argv) {
    Value item = argv[0];
    if (item.IsNil()) CallError(ident, "index of untyped nil");
    for (std::size_t i = 1; i < argv.size(); ++i) {
      const Value& index = argv[i];
      switch (item.kind()) {
        case Value::Kind::Nil:
          CallError(ident, "index of nil pointer");
        case Value::Kind::List: {
          std::size_t len = item.AsList().Size();
          std::int64_t x = IndexArg(ident, index, len);
          if (static_cast<std::size_t>(x) == len) CallError(ident, "index out of range: " + std::to_string(x));
          item = item.AsList().At(static_cast<std::size_t>(x));
          break;
        }
        case Value::Kind::Text: {
          std::string_view s = item.AsText();
          std::int64_t x = IndexArg(ident, index, s.size());
          if (static_cast<std::size_t>(x) == s.size()) CallError(ident, "index out of range: " + std::to_string(x));
          // Indexing text yields the byte as an integer: index "abc" 1 gives 98.
          item = Value::Int(static_cast<unsigned char>(s[static_cast<std::size_t>(x)]));
          break;
        }
        case Value::Kind::Map: {
          if (index.IsNil()) CallError(ident, "value is nil; should be of type string");
          if (index.kind() != Value::Kind::Text)
            CallError(ident, "value has type " + TypeName(index) + "; should be string");
          const Value* v = item.AsMap().Find(index.AsText());
          // A missing key gives nil, and a further index on that nil fails.
          item = v ? *v : Value();
          break;
        }
        default:
          CallError(ident, "can't index item of type " + TypeName(item));
      }
    }
    return item;
  }

  Value Slice(const Arg& ident, const Args& argv) {
    const Value& item = argv[0];
    if (item.IsNil()) CallError(ident, "slice of untyped nil");
    std::size_t nidx = argv.size() - 1;
    if (nidx > 3) CallError(ident, "too many slice indexes: " + std::to_string(nidx));
    std::size_t len;
    if (item.kind() == Value::Kind::Text) {
      // Text takes at most two indexes.
      if (nidx == 3) CallError(ident, "cannot 3-index slice a string");
      len = item.AsText().size();
    } else if (item.kind() == Value::Kind::List) {
      len = item.AsList().Size();
    } else {
      CallError(ident, "can't slice item of type " + TypeName(item));
    }
    // The defaults cover the whole value, so slice "hello" 2 gives "llo". A third index is only
    // checked against the second and does not change the result.
    std::size_t idx[3] = {0, len, len};
    for (std::size_t i = 0; i < nidx; ++i) idx[i] = static_cast<std::size_t>(IndexArg(ident, argv[i + 1], len));
    if (idx[0] > idx[1])
      CallError(ident, "invalid slice index: " + std::to_string(idx[0]) + " > " + std::to_string(idx[1]));
    if (nidx == 3 && idx[1] > idx[2])
      CallError(ident, "invalid slice index: " + std::to_string(idx[1]) + " > " + std::to_string(idx[2]));
    if (item.kind() == Value::Kind::Text) {
      // Slicing all of a text returns the same value without a copy. A list slice is a window that
      // shares its parent.
      if (item.AsText().size() == idx[1] - idx[0]) return item;
      return Value::Text(std::string(item.AsText().substr(idx[0], idx[1] - idx[0])));
    }
    return SliceList::Make(item, idx[0], idx[1] - idx[0]);
  }

  enum class BasicKind { Invalid, Bool, Int, Float, Text };
  static BasicKind KindOf(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Bool: return BasicKind::Bool;
      case Value::Kind::Int: return BasicKind::Int;
      case Value::Kind::Float: return BasicKind::Float;
      case Value::Kind::Text: return BasicKind::Text;
      default: return BasicKind::Invalid;
    }
  }

  bool Equal(const Arg& ident, const Value& a, const Value& b) {
    BasicKind k1 = KindOf(a), k2 = KindOf(b);
    // Kinds differ: this is an error when both values are non-nil, so eq 1 1.0 fails instead of
    // converting. Nil against anything else is simply unequal.
    if (k1 != k2) {
      if (!a.IsNil() && !b.IsNil()) CallError(ident, "incompatible types for comparison");
      return false;
    }
    switch (k1) {
      case BasicKind::Bool: return a.AsBool() == b.AsBool();
      case BasicKind::Int: return a.AsInt() == b.AsInt();
      case BasicKind::Float: return a.AsFloat() == b.AsFloat();
      case BasicKind::Text: return a.AsText() == b.AsText();
      case BasicKind::Invalid: break;
    }
    // Two nils are equal and records compare by identity. Other non-basic kinds, such as lists and
    // maps, cannot be compared.
    if (a.IsNil() || b.IsNil()) return a.IsNil() == b.IsNil();
    if (a.kind() != b.kind())
      CallError(ident, "non-comparable types " + TypeName(a) + ", " + TypeName(b));
    if (a.kind() == Value::Kind::Record) return &a.AsRecord() == &b.AsRecord();
    CallError(ident, "non-comparable type " + TypeName(b));
  }

  bool Less(const Arg& ident, const Value& a, const Value& b) {
    BasicKind k1 = KindOf(a), k2 = KindOf(b);
    // Only ints, floats and text can be ordered; bools also fail, through the default case. Text
    // compares byte by byte.
    if (k1 == BasicKind::Invalid || k2 == BasicKind::Invalid) CallError(ident, "invalid type for comparison");
    if (k1 != k2) CallError(ident, "incompatible types for comparison");
    switch (k1) {
      case BasicKind::Int: return a.AsInt() < b.AsInt();
      case BasicKind::Float: return a.AsFloat() < b.AsFloat();
      case BasicKind::Text: return a.AsText() < b.AsText();
      default: CallError(ident, "invalid type for comparison");
    }
  }

  const Template::Impl& impl_;
  std::string& out_;
  const Limits& limits_;
  std::size_t out_start_;
  // Frames of every active template call, one after another; base_ is where the current frame
  // starts.
  std::vector<Value> vars_;
  std::size_t base_ = 0;
  const Tree* tree_ = nullptr;
  int depth_ = 0;
  std::uint64_t steps_ = 0;
  // Scratch buffers for Print, kept as members so their capacity is reused across actions.
  std::string buf_[3];
};

}  // namespace
}  // namespace detail

Template Template::Parse(std::string name, std::string_view text, Mode mode, Functions functions) {
  using namespace detail;
  // Impl is allocated before parsing and never moves, so pointers that the trees hold into it stay
  // valid.
  auto impl = std::make_shared<Impl>();
  impl->name = std::move(name);
  impl->mode = mode;
  impl->source = std::string(text);
  impl->functions = std::move(functions);
  try {
    ParseTemplates(impl->name, impl->source, impl->trees, &impl->functions);
    // Escaping runs before the loop below, so SplitEscapers works on the escaped pipelines.
    if (mode == Mode::Html) EscapeTemplates(impl->trees, impl->name, impl->source);
  } catch (PosError& e) {
    // Parse-time position errors are turned into a TemplateError with line and column.
    throw MakeError(impl->name, impl->source, e.pos, e.message);
  }
  // Resolve calls and split the escapers off printing actions. Templates the
  // escaper never reached cannot run, so only reachable calls must resolve
  // in Html mode; in Text mode every call must name a defined template.
  for (auto& [tname, tree] : impl->trees) {
    ForEachNode(tree->root.get(), [&](Node* n) {
      if (n->type == NodeType::Action) {
        // Every action that ForEachNode reaches, in every tree, has its trailing escapers split
        // off.
        SplitEscapers(static_cast<ActionNode*>(n));
      } else if (n->type == NodeType::Template) {
        auto* t = static_cast<TemplateNode*>(n);
        auto it = impl->trees.find(t->name);
        if (it != impl->trees.end()) t->target = it->second.get();
        else if (mode == Mode::Text)
          throw MakeError(impl->name, impl->source, t->pos, "no such template \"" + t->name + "\"");
      }
    });
  }
  impl->main = impl->trees.at(impl->name).get();
  return Template(std::move(impl));
}

void Template::Execute(std::string& out, const Value& data, const Limits& limits) const {
  // A fresh Executor per call holds all mutable state. Output is appended to out, and anything
  // written before a failure stays there.
  detail::Executor(*impl_, out, limits).Run(data);
}

const std::string& Template::name() const { return impl_->name; }
Mode Template::mode() const { return impl_->mode; }

}  // namespace vintrel::tmpl
