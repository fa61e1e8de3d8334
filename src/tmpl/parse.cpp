// Recursive-descent parser for the template language. It reads the tokens of
// the lexer (lexer.h) and builds one tree per named template, resolves
// variables to frame slots and checks function names, so that execution
// needs no name lookups beyond record fields. Literals are decoded by
// literals.h.
#include "tmpl/parse.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tmpl/lexer.h"
#include "tmpl/literals.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

// Builds the trees of one ParseTemplates call. Scope, slot and loop state (vars_, next_slot_,
// range_depth_) belongs to the tree being built; ParseDefinition and BlockControl save it, start a
// fresh tree and restore it afterwards. Any error throws PosError and ends the whole parse.
class Parser {
 public:
  Parser(const std::string& name, std::string_view text, TreeSet& trees, const Functions* functions)
      : name_(name), text_(text), trees_(trees), functions_(functions) {}

  // The top-level tree is added to trees_ only after every {{define}} and {{block}} in the text,
  // because Add runs for each of those as soon as its {{end}} is read.
  void Run() {
    // The lexer stops at the first error; the parser reports it only when it
    // reaches that token, as an earlier syntax error takes precedence.
    tokens_ = Lex(text_, lex_error_);
    auto top = NewTree(name_);
    top->root = std::make_unique<ListNode>(Peek().pos);
    while (Peek().type != Tok::Eof) {
      if (Peek().type == Tok::LeftDelim) {
        // {{define}} is recognised only here, at the top level. If the action turns out to be
        // something else, p_ goes back to the left delimiter so that TextOrAction parses it
        // normally.
        std::size_t save = p_;
        Next();
        if (NextNonSpace().type == Tok::Define) {
          ParseDefinition();
          continue;
        }
        p_ = save;
      }
      auto n = TextOrAction();
      // At the top level no control structure is open, so an {{end}} or {{else}} here has nothing
      // to close.
      if (end_or_else_) Errorf(n_pos_, std::string("unexpected ") + (end_or_else_ == 1 ? "{{end}}" : "{{else}}"));
      top->root->nodes.push_back(std::move(n));
    }
    // Slots are never reused inside one tree, so next_slot_ is the number of frame slots the tree
    // needs.
    top->frame_size = next_slot_;
    Add(std::move(top));
  }

 private:
  // A visible variable and the index of its frame slot. Several entries may share a name; the
  // latest one wins.
  struct Var {
    std::string name;
    std::uint32_t slot;
  };


  // Never returns. Callers rely on this, for example at the end of a switch without a return.
  [[noreturn]] void Errorf(std::uint32_t pos, std::string msg) { throw PosError{std::move(msg), pos}; }

  // Starts a new scope: only "$" is visible (slot 0), the next declaration gets slot 1, and the
  // tree is outside any range.
  std::unique_ptr<Tree> NewTree(const std::string& name) {
    auto t = std::make_unique<Tree>();
    t->name = name;
    t->display_name = name;
    vars_.clear();
    vars_.push_back({"$", 0});
    next_slot_ = 1;
    range_depth_ = 0;
    return t;
  }

  // The token list behaves as if its last token (Eof or Error) repeated forever.
  const Token& Next() {
    // Subtracting one from the size relies on the token list holding at least one token. Once p_
    // is past the end, every read returns the last token again.
    const Token& t = tokens_[std::min(p_, tokens_.size() - 1)];
    ++p_;
    return t;
  }
  const Token& Peek() const { return tokens_[std::min(p_, tokens_.size() - 1)]; }
  // Steps back one token. Callers use it to hand a token they have already read to the next
  // parsing step.
  void Backup() { --p_; }
  const Token& NextNonSpace() {
    while (Peek().type == Tok::Space) ++p_;
    return Next();
  }
  const Token& PeekNonSpace() {
    while (Peek().type == Tok::Space) ++p_;
    return Peek();
  }

  // Keywords are shown as "<if>", delimiters in full, and any other value longer than 10 bytes cut
  // to its first 10 followed by "...".
  std::string Describe(const Token& t) const {
    if (t.type == Tok::Eof) return "EOF";
    if (IsKeyword(t.type)) return "<" + std::string(t.val) + ">";
    std::string v(t.val);
    if (t.type == Tok::LeftDelim || t.type == Tok::RightDelim) return "\"" + v + "\"";
    if (v.size() > 10) return "\"" + v.substr(0, 10) + "\"...";
    return "\"" + v + "\"";
  }

  [[noreturn]] void Unexpected(const Token& t, std::string_view context) {
    // When the bad token is the lexer's Error token, the lexer's message is reported instead of
    // the generic "unexpected" one.
    if (t.type == Tok::Error) Errorf(t.pos, lex_error_);
    Errorf(t.pos, "unexpected " + Describe(t) + " in " + std::string(context));
  }

  const Token& Expect(Tok type, std::string_view context) {
    const Token& t = NextNonSpace();
    if (t.type != type) Unexpected(t, context);
    return t;
  }

  void Enter(std::uint32_t pos) {
    // depth_ counts open if/range/with, block and parenthesised pipelines together, so nesting
    // them 201 deep in any mix fails here.
    if (++depth_ > kMaxNesting) Errorf(pos, "nesting too deep (more than " + std::to_string(kMaxNesting) + " levels)");
  }
  void Leave() { --depth_; }

  void Add(std::unique_ptr<Tree> t) {
    auto it = trees_.find(t->name);
    // A new definition replaces a missing or empty tree. If both trees have content, that is an
    // error. If only the stored one has content, it is kept and the new empty one is dropped. For
    // example, an empty top level named like a {{define}} leaves the define in place.
    if (it == trees_.end() || IsEmptyTree(it->second->root.get())) {
      std::string key = t->name;
      trees_[key] = std::move(t);
      return;
    }
    if (!IsEmptyTree(t->root.get()))
      Errorf(t->root->pos, "multiple definition of template \"" + t->name + "\"");
  }

  struct TreeState {
    std::vector<Var> vars;
    std::uint32_t next_slot;
    int range_depth;
  };
  // Moves vars_ out. The NewTree call that follows clears it and starts it again.
  TreeState SaveState() { return {std::move(vars_), next_slot_, range_depth_}; }
  void RestoreState(TreeState s) {
    vars_ = std::move(s.vars);
    next_slot_ = s.next_slot;
    range_depth_ = s.range_depth;
  }

  void ParseDefinition() {
    TreeState saved = SaveState();
    const Token& nameTok = NextNonSpace();
    if (nameTok.type != Tok::String && nameTok.type != Tok::RawString) Unexpected(nameTok, "define clause");
    std::string name;
    if (!Unquote(nameTok.val, name)) Errorf(nameTok.pos, "invalid syntax");
    auto t = NewTree(name);
    Expect(Tok::RightDelim, "define clause");
    t->root = ItemList();
    // ItemList returns only after it has met {{end}} or {{else}}, so any value other than 1 means
    // {{else}}.
    if (end_or_else_ != 1) Errorf(n_pos_, "unexpected {{else}} in define clause");
    t->frame_size = next_slot_;
    Add(std::move(t));
    // Gives the enclosing tree back its variables and slot counter, so that its frame_size also
    // counts slots declared after the definition.
    RestoreState(std::move(saved));
  }

  // Parses nodes until {{end}} or {{else}}; which one ended the list is left
  // in end_or_else_ (1 end, 2 else).
  std::unique_ptr<ListNode> ItemList() {
    // Whitespace tokens before text or an action are skipped. Reaching Eof before {{end}} or
    // {{else}} is an error.
    auto list = std::make_unique<ListNode>(PeekNonSpace().pos);
    while (PeekNonSpace().type != Tok::Eof) {
      auto n = TextOrAction();
      // The node returned together with the flag is null: it marks the end of the list and is not
      // part of it.
      if (end_or_else_) return list;
      list->nodes.push_back(std::move(n));
    }
    Errorf(Peek().pos, "unexpected EOF");
  }

  std::unique_ptr<Node> TextOrAction() {
    // The flag is cleared on every call, so after any call it tells only whether this token was
    // {{end}} or {{else}}.
    end_or_else_ = 0;
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Text:
        return std::make_unique<TextNode>(t.pos, std::string(t.val));
      case Tok::LeftDelim:
        return Action(t.pos);
      default:
        Unexpected(t, "input");
    }
  }

  std::unique_ptr<Node> Action(std::uint32_t left_pos) {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Block: return BlockControl(left_pos);
      case Tok::Break:
      case Tok::Continue: return LoopControl(t);
      case Tok::Else: return ElseControl(t);
      case Tok::End:
        Expect(Tok::RightDelim, "end");
        end_or_else_ = 1;
        n_pos_ = t.pos;
        // No node is made: the flag and n_pos_ tell the enclosing ItemList where the list ended.
        return nullptr;
      case Tok::If: return Control(NodeType::If, t.pos);
      case Tok::Range: return Control(NodeType::Range, t.pos);
      case Tok::With: return Control(NodeType::With, t.pos);
      case Tok::Template: return TemplateControl();
      default: break;
    }
    // Not a keyword: the token is put back so that Pipeline reads it as the first operand.
    Backup();
    std::uint32_t end = 0;
    auto pipe = Pipeline("command", Tok::RightDelim, &end);
    auto a = std::make_unique<ActionNode>(left_pos, end);
    a->pipe = std::move(pipe);
    return a;
  }

  std::unique_ptr<Node> LoopControl(const Token& t) {
    bool is_break = t.type == Tok::Break;
    const Token& next = NextNonSpace();
    if (next.type != Tok::RightDelim) Unexpected(next, is_break ? "{{break}}" : "{{continue}}");
    // range_depth_ is 0 inside a block body and inside the {{else}} of a range, so {{break}} there
    // is also rejected.
    if (range_depth_ == 0) Errorf(t.pos, is_break ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
    return std::make_unique<LoopNode>(is_break ? NodeType::Break : NodeType::Continue, t.pos);
  }

  std::unique_ptr<Node> ElseControl(const Token& t) {
    const Token& peek = PeekNonSpace();
    end_or_else_ = 2;
    n_pos_ = t.pos;
    else_chain_ = Tok::Eof;
    // For {{else if}} and {{else with}}, the keyword and the rest of the action are left unread;
    // Control consumes them.
    if (peek.type == Tok::If || peek.type == Tok::With) {
      else_chain_ = peek.type;
      return nullptr;
    }
    Expect(Tok::RightDelim, "else");
    return nullptr;
  }

  std::unique_ptr<Node> Control(NodeType type, std::uint32_t pos) {
    Enter(pos);
    // Variables declared in the pipeline and in both branches go out of scope at the matching
    // {{end}} when vars_ is cut back to this mark.
    std::size_t mark = vars_.size();
    const char* context = type == NodeType::If ? "if" : type == NodeType::Range ? "range" : "with";
    auto node = std::make_unique<BranchNode>(type, pos);
    node->pipe = Pipeline(context, Tok::RightDelim, nullptr);
    node->pos = node->pipe->pos;
    if (type == NodeType::Range) ++range_depth_;
    node->list = ItemList();
    // The counter is lowered before the else list is parsed, so the else branch of a range does
    // not count as inside the loop.
    if (type == NodeType::Range) --range_depth_;
    if (end_or_else_ == 2) {
      Tok chain = else_chain_;
      std::uint32_t else_pos = n_pos_;
      // "{{if}}..{{else if}}..{{end}}" becomes an else list holding one nested if. The nested
      // Control reads the single shared {{end}}, so this level expects no {{end}} of its own. The
      // pipeline variables of this level stay visible in the chain.
      if ((chain == Tok::If && type == NodeType::If) || (chain == Tok::With && type == NodeType::With)) {
        Next();  // the chained keyword
        node->else_list = std::make_unique<ListNode>(else_pos);
        node->else_list->nodes.push_back(Control(type, else_pos));
      } else {
        // A chain whose keyword does not match, such as {{else with}} inside an {{if}}, fails at
        // that keyword.
        if (chain != Tok::Eof) Unexpected(Peek(), "else");
        node->else_list = ItemList();
        if (end_or_else_ != 1) Errorf(n_pos_, "expected end; found {{else}}");
      }
    }
    end_or_else_ = 0;
    vars_.resize(mark);
    Leave();
    return node;
  }

  std::string TemplateName(const Token& t, std::string_view context) {
    if (t.type != Tok::String && t.type != Tok::RawString) Unexpected(t, context);
    std::string name;
    if (!Unquote(t.val, name)) Errorf(t.pos, "invalid syntax");
    return name;
  }

  std::unique_ptr<Node> TemplateControl() {
    const Token& t = NextNonSpace();
    std::string name = TemplateName(t, "template clause");
    auto node = std::make_unique<TemplateNode>(t.pos, std::move(name));
    // The data pipeline is optional: {{template "n"}} has none, so pipe stays null. Otherwise the
    // first token of the pipeline is put back.
    if (NextNonSpace().type != Tok::RightDelim) {
      Backup();
      node->pipe = Pipeline("template clause", Tok::RightDelim, nullptr);
    }
    return node;
  }

  std::unique_ptr<Node> BlockControl(std::uint32_t left_pos) {
    Enter(left_pos);
    const Token& t = NextNonSpace();
    std::string name = TemplateName(t, "block clause");
    // A block both defines the tree of that name and calls it with the block's pipeline. The body
    // is parsed with fresh scope state, so outer variables and an enclosing range are not visible
    // inside it.
    auto node = std::make_unique<TemplateNode>(t.pos, name);
    node->pipe = Pipeline("block clause", Tok::RightDelim, nullptr);
    TreeState saved = SaveState();
    auto block = NewTree(name);
    block->root = ItemList();
    if (end_or_else_ != 1) Errorf(n_pos_, "unexpected {{else}} in block clause");
    end_or_else_ = 0;
    block->frame_size = next_slot_;
    Add(std::move(block));
    RestoreState(std::move(saved));
    Leave();
    return node;
  }

  std::uint32_t Declare(const std::string& name) {
    // Each declaration takes a new slot, even when the name already exists. A redeclared $x in an
    // inner scope therefore never overwrites the outer $x's slot.
    std::uint32_t slot = next_slot_++;
    vars_.push_back({name, slot});
    return slot;
  }

  const Var* FindVar(std::string_view name) const {
    // Searches from the newest entry, so the innermost declaration of a name shadows the outer
    // ones.
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }

  std::unique_ptr<Pipe> Pipeline(std::string_view context, Tok end, std::uint32_t* end_pos) {
    auto pipe = std::make_unique<Pipe>();
    pipe->pos = PeekNonSpace().pos;
    // Declarations: "$x :=", "$x =", and for range "$i, $e :=".
    for (;;) {
      if (PeekNonSpace().type != Tok::Variable) break;
      std::size_t save = p_;
      const Token v = Next();
      const Token& next = PeekNonSpace();
      // "$x = ..." reuses the slot of the existing $x and fails when there is none. "$x := ..."
      // gets its slot only after the commands are parsed.
      if (next.type == Tok::Assign || next.type == Tok::Declare) {
        bool assign = next.type == Tok::Assign;
        pipe->is_assign = assign;
        NextNonSpace();
        std::string name(v.val);
        if (assign) {
          const Var* existing = FindVar(name);
          if (!existing) Errorf(v.pos, "undefined variable \"" + name + "\"");
          std::uint32_t slot = existing->slot;
          pipe->decls.push_back({name, slot, v.pos});
          vars_.push_back({name, slot});
        } else {
          pipe->decls.push_back({name, 0, v.pos});
        }
        break;
      }
      // The comma form is allowed only in range, with exactly two names. "{{range $i, $e := .L}}"
      // loops once more to read "$e :=". A comma anywhere else, or a third name, is an error.
      if (next.type == Tok::Char && next.val == ",") {
        NextNonSpace();
        pipe->decls.push_back({std::string(v.val), 0, v.pos});
        if (context == "range" && pipe->decls.size() < 2) {
          Tok t = PeekNonSpace().type;
          if (t == Tok::Variable || t == Tok::RightDelim || t == Tok::RightParen) continue;
          Errorf(Peek().pos, "range can only initialize variables");
        }
        Errorf(v.pos, "too many declarations in " + std::string(context));
      }
      // A variable that is not followed by := or = is a plain operand. p_ is rewound so that it is
      // parsed as a command.
      p_ = save;
      break;
    }
    // The declared names become visible after the pipeline's value is computed,
    // so "$x := $x" refers to the outer $x.
    std::vector<std::size_t> pending;
    for (;;) {
      const Token& t = NextNonSpace();
      if (t.type == end) {
        // Positions are byte offsets. The end lies just past the closing token, for example 2
        // bytes past the start of "}}".
        if (end_pos) *end_pos = t.pos + static_cast<std::uint32_t>(t.val.size());
        pipe->end = t.pos + static_cast<std::uint32_t>(t.val.size());
        CheckPipeline(*pipe, context);
        break;
      }
      switch (t.type) {
        case Tok::Bool: case Tok::CharConstant: case Tok::Complex: case Tok::Dot: case Tok::Field:
        case Tok::Identifier: case Tok::Number: case Tok::Nil: case Tok::RawString: case Tok::String:
        case Tok::Variable: case Tok::LeftParen:
          Backup();
          pipe->cmds.push_back(Command_(end));
          break;
        default:
          Unexpected(t, context);
      }
    }
    if (!pipe->is_assign)
      for (auto& d : pipe->decls) d.slot = Declare(d.name);
    return pipe;
  }

  void CheckPipeline(const Pipe& pipe, std::string_view context) {
    if (pipe.cmds.empty()) Errorf(pipe.pos, "missing value for " + std::string(context));
    for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
      // A later stage receives the previous value as its last argument, so it cannot start with a
      // constant. For example, {{.A | "x"}} fails in "pipeline stage 2". args[0] always exists
      // because Command_ rejects empty commands.
      switch (pipe.cmds[i]->args[0]->type) {
        case ArgType::Bool: case ArgType::Dot: case ArgType::Nil: case ArgType::Number: case ArgType::String:
          Errorf(pipe.cmds[i]->pos, "non executable command in pipeline stage " + std::to_string(i + 1));
        default:
          break;
      }
    }
  }

  std::unique_ptr<Command> Command_(Tok end) {
    auto cmd = std::make_unique<Command>();
    cmd->pos = PeekNonSpace().pos;
    for (;;) {
      PeekNonSpace();
      auto operand = Operand();
      if (operand) cmd->args.push_back(std::move(operand));
      // Next is used here, not NextNonSpace: arguments must be separated by spaces, so ".A$x"
      // fails as an unexpected operand.
      const Token& t = Next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        Backup();
      } else if (t.type == Tok::PipeSym) {
        Tok after = PeekNonSpace().type;
        // A "|" directly followed by the closing token, as in "(len .L |)", leaves the last stage
        // empty.
        if (after == end) Errorf(t.pos, "missing command after |");
      } else {
        Unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) Errorf(cmd->pos, "empty command");
    return cmd;
  }

  std::unique_ptr<Arg> Operand() {
    auto node = Term();
    if (!node) return nullptr;
    // Only Field tokens right after the term, with no space between, extend it. Their leading '.'
    // is dropped when the names are stored.
    if (Peek().type == Tok::Field) {
      std::vector<std::string> fields;
      std::uint32_t end = node->end;
      while (Peek().type == Tok::Field) {
        const Token& f = Next();
        fields.emplace_back(f.val.substr(1));
        end = f.pos + static_cast<std::uint32_t>(f.val.size());
      }
      switch (node->type) {
        case ArgType::Field:
        case ArgType::Variable:
          for (auto& f : fields) node->fields.push_back(std::move(f));
          node->end = end;
          break;
        case ArgType::Bool: case ArgType::String: case ArgType::Number: case ArgType::Nil: case ArgType::Dot:
          // Fields cannot follow a constant or dot, for example "true.X".
          Errorf(node->pos, "unexpected . after term \"" + std::string(text_.substr(node->pos, node->end - node->pos)) + "\"");
        default: {
          // Any other term, such as a function or "(...)", is wrapped in a Chain that applies the
          // fields to its result, as in "(index .L 0).Name".
          auto chain = std::make_unique<Arg>();
          chain->type = ArgType::Chain;
          chain->pos = node->pos;
          chain->end = end;
          chain->fields = std::move(fields);
          chain->operand = std::move(node);
          node = std::move(chain);
        }
      }
    }
    return node;
  }

  std::unique_ptr<Arg> NewArg(ArgType type, const Token& t) {
    auto a = std::make_unique<Arg>();
    a->type = type;
    a->pos = t.pos;
    a->end = t.pos + static_cast<std::uint32_t>(t.val.size());
    return a;
  }

  std::unique_ptr<Arg> Term() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        auto a = NewArg(ArgType::Identifier, t);
        std::string name(t.val);
        // Built-in functions are looked up first, so a caller's function with a built-in name is
        // never reached.
        if (LookupFunc(name, a->func)) return a;
        if (functions_) {
          if (auto it = functions_->find(name); it != functions_->end()) {
            a->func = Func::Custom;
            // Keeps a pointer into the functions map, which must therefore stay alive and
            // unchanged while the trees are used.
            a->custom = &it->second;
            a->text = std::move(name);
            return a;
          }
        }
        Errorf(t.pos, "function \"" + name + "\" not defined");
      }
      case Tok::Dot: return NewArg(ArgType::Dot, t);
      case Tok::Nil: return NewArg(ArgType::Nil, t);
      case Tok::Variable: {
        auto a = NewArg(ArgType::Variable, t);
        std::string_view full = t.val;
        // The search starts at index 1, skipping the '$' itself. "$x.A" is looked up as "$x", and
        // a bare "$" finds slot 0.
        std::size_t dot = full.find('.', 1);
        a->var_name = std::string(full.substr(0, dot));
        const Var* v = FindVar(a->var_name);
        if (!v) Errorf(t.pos, "undefined variable \"" + a->var_name + "\"");
        a->slot = v->slot;
        return a;
      }
      case Tok::Field: {
        auto a = NewArg(ArgType::Field, t);
        a->fields.emplace_back(t.val.substr(1));
        return a;
      }
      case Tok::Bool: {
        auto a = NewArg(ArgType::Bool, t);
        a->bool_value = t.val == "true";
        return a;
      }
      case Tok::CharConstant:
      case Tok::Complex:
      case Tok::Number:
        return Number(t);
      case Tok::LeftParen: {
        Enter(t.pos);
        auto a = NewArg(ArgType::Pipe, t);
        a->pipe = Pipeline("parenthesized pipeline", Tok::RightParen, &a->end);
        Leave();
        return a;
      }
      case Tok::String:
      case Tok::RawString: {
        auto a = NewArg(ArgType::String, t);
        if (!Unquote(t.val, a->text)) Errorf(t.pos, "invalid syntax");
        return a;
      }
      default:
        // Any other token ends the operands. It is put back and null is returned, so that Command_
        // can decide what the token means.
        Backup();
        return nullptr;
    }
  }

  std::unique_ptr<Arg> Number(const Token& t) {
    auto a = NewArg(ArgType::Number, t);
    std::string_view text = t.val;
    a->text = std::string(text);
    if (t.type == Tok::CharConstant) {
      std::string_view body = text.substr(1);
      std::string decoded;
      // For the token 'a', body is "a'". One character is decoded, and exactly the closing quote
      // must remain, so 'ab' is rejected.
      if (body.empty() || !UnquoteChar(body, '\'', decoded) || body != "'")
        Errorf(t.pos, "malformed character constant: " + std::string(text));
      std::uint32_t r = DecodeRune(decoded).first;
      // A result of one byte takes that byte's value as it is, so an escape such as '\xff' yields
      // 255 whatever DecodeRune makes of a lone byte.
      if (decoded.size() == 1) r = static_cast<unsigned char>(decoded[0]);
      a->is_int = true;
      a->int_value = r;
      a->float_value = r;
      return a;
    }
    if (t.type == Tok::Complex || (!text.empty() && text.back() == 'i'))
      Errorf(t.pos, "complex numbers are not supported: " + std::string(text));
    if (text.find('_') != std::string_view::npos && !UnderscoresOk(text))
      Errorf(t.pos, "illegal number syntax: \"" + std::string(text) + "\"");
    // A literal evaluates as a float when it is written like one (with a
    // point or an exponent), otherwise as an integer.
    bool hex_int = text.find_first_of("xX") != std::string_view::npos && text.find_first_of("pP") == std::string_view::npos;
    // hex_int stops the hex digits e/E from counting as an exponent. "0x1E" gives the integer 30,
    // "0x1p-2" is a float and "1.5e3" is a float.
    bool float_form = !hex_int && text.find_first_of(".eEpP") != std::string_view::npos;
    std::int64_t i;
    if (ParseInt(text, i)) {
      a->is_int = true;
      a->int_value = i;
      a->float_value = static_cast<double>(i);
    } else {
      double f;
      if (!ParseFloat(text, f)) Errorf(t.pos, "illegal number syntax: \"" + std::string(text) + "\"");
      // The text parses as a float but is written as an integer, so it must be too large for 64
      // bits, for example twenty nines.
      if (!float_form) Errorf(t.pos, "integer overflow: \"" + std::string(text) + "\"");
      a->float_value = f;
      a->is_float = true;
    }
    // Written like a float, the literal counts only as a float, even when ParseInt also accepted
    // it.
    if (float_form) {
      a->is_int = false;
      a->is_float = true;
    }
    return a;
  }

  // A reference to the caller's name, so the Parser must not outlive the ParseTemplates call.
  const std::string& name_;
  std::string_view text_;
  TreeSet& trees_;
  const Functions* functions_;
  std::vector<Token> tokens_;
  std::string lex_error_;
  std::size_t p_ = 0;
  std::vector<Var> vars_;
  std::uint32_t next_slot_ = 1;
  int range_depth_ = 0;
  int depth_ = 0;
  // Nonzero only until the next call to TextOrAction, which clears it.
  int end_or_else_ = 0;      // set by TextOrAction when it met {{end}} (1) or {{else}} (2)
  std::uint32_t n_pos_ = 0;  // position of that {{end}} / {{else}}
  // If or With after {{else if}} or {{else with}}; Eof after a plain {{else}}.
  Tok else_chain_ = Tok::Eof;
};

}  // namespace

void ParseTemplates(const std::string& name, std::string_view text, TreeSet& trees, const Functions* functions) {
  // Positions are stored as 32-bit offsets. Capping the text at 1 GiB keeps every position, and
  // every position plus a token length, within that range.
  if (text.size() > (std::size_t{1} << 30)) throw PosError{"template text too large", 0};
  Parser(name, text, trees, functions).Run();
}

}  // namespace vintrel::tmpl::detail
