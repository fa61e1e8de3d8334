// Lexer and recursive-descent parser for the template language. The lexer
// cuts the text into text runs and action tokens (honouring "{{- " and " -}}"
// trimming and comments); the parser builds one tree per named template,
// resolves variables to frame slots and checks function names, so that
// execution needs no name lookups beyond record fields.
#include "tmpl/parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

enum class Tok : std::uint8_t {
  Error, Bool, Char, CharConstant, Complex, Assign, Declare, Eof, Field, Identifier,
  LeftDelim, LeftParen, Number, PipeSym, RawString, RightDelim, RightParen, Space,
  String, Text, Variable,
  // keywords
  Block, Break, Continue, Dot, Define, Else, End, If, Nil, Range, Template, With,
};

bool IsKeyword(Tok t) { return t >= Tok::Block; }

struct Token {
  Tok type;
  std::uint32_t pos;
  std::string_view val;
};

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Letters and digits as identifiers allow them; every non-ASCII character is
// taken as a letter so names in any script work.
bool IsAlphaNumeric(int c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool HasLeftTrimMarker(std::string_view s) { return s.size() >= 2 && s[0] == '-' && IsSpace(s[1]); }
bool HasRightTrimMarker(std::string_view s) { return s.size() >= 2 && IsSpace(s[0]) && s[1] == '-'; }

std::size_t RightTrimLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.size() - n;
}

std::size_t LeftTrimLength(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && IsSpace(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

// Describes a character the way error messages show it: U+0021 '!'.
std::string DescribeRune(std::string_view s, std::size_t at) {
  if (at >= s.size()) return "EOF";
  auto [r, w] = DecodeRune(s.substr(at));
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  std::string out = buf;
  if (r >= 0x20 && r != 0x7f) {
    out += " '";
    out.append(s.substr(at, w));
    out += "'";
  }
  return out;
}

class Lexer {
 public:
  explicit Lexer(std::string_view input) : in_(input) {}

  // Scans the whole input; the list ends with an Eof or an Error token.
  std::vector<Token> Run(std::string& error) {
    bool more = true;
    while (more) more = LexText();
    error = std::move(error_);
    return std::move(tokens_);
  }

 private:
  int Peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }
  int Next() { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_++]) : (pos_++, -1); }
  void Backup() { --pos_; }
  bool Accept(std::string_view valid) {
    int c = Next();
    if (c >= 0 && valid.find(static_cast<char>(c)) != std::string_view::npos) return true;
    Backup();
    return false;
  }
  void AcceptRun(std::string_view valid) {
    while (Accept(valid)) {
    }
  }
  void Emit(Tok t) {
    tokens_.push_back({t, static_cast<std::uint32_t>(start_), in_.substr(start_, pos_ - start_)});
    start_ = pos_;
  }
  void Ignore() { start_ = pos_; }
  bool Fail(std::string msg) {
    error_ = std::move(msg);
    tokens_.push_back({Tok::Error, static_cast<std::uint32_t>(start_), {}});
    return false;
  }
  std::string_view Rest() const { return pos_ <= in_.size() ? in_.substr(pos_) : std::string_view(); }

  // Text up to the next action. Returns false when scanning is over.
  bool LexText() {
    std::size_t x = in_.find(kLeftDelim, pos_);
    if (x == std::string_view::npos) {
      pos_ = in_.size();
      if (pos_ > start_) Emit(Tok::Text);
      Emit(Tok::Eof);
      return false;
    }
    std::size_t trim = 0;
    if (HasLeftTrimMarker(in_.substr(x + kLeftDelim.size()))) trim = RightTrimLength(in_.substr(start_, x - start_));
    pos_ = x - trim;
    if (pos_ > start_) Emit(Tok::Text);
    pos_ = x;
    Ignore();
    return LexLeftDelim();
  }

  bool AtRightDelim(bool& trim) const {
    std::string_view rest = Rest();
    if (HasRightTrimMarker(rest) && rest.substr(2).starts_with(kRightDelim)) {
      trim = true;
      return true;
    }
    trim = false;
    return rest.starts_with(kRightDelim);
  }

  bool LexLeftDelim() {
    pos_ += kLeftDelim.size();
    bool trim = HasLeftTrimMarker(Rest());
    std::size_t after = trim ? 2 : 0;
    if (in_.substr(pos_ + after).starts_with("/*")) {
      pos_ += after;
      Ignore();
      return LexComment();
    }
    action_start_ = start_;
    Emit(Tok::LeftDelim);
    pos_ += after;
    Ignore();
    paren_depth_ = 0;
    return LexInsideAction();
  }

  bool LexComment() {
    pos_ += 2;
    std::size_t i = in_.find("*/", pos_);
    if (i == std::string_view::npos) return Fail("unclosed comment");
    pos_ = i + 2;
    bool trim;
    if (!AtRightDelim(trim)) return Fail("comment ends before closing delimiter");
    if (trim) pos_ += 2;
    pos_ += kRightDelim.size();
    if (trim) pos_ += LeftTrimLength(Rest());
    Ignore();
    return true;
  }

  bool LexRightDelim() {
    bool trim = HasRightTrimMarker(Rest());
    if (trim) {
      pos_ += 2;
      Ignore();
    }
    pos_ += kRightDelim.size();
    Emit(Tok::RightDelim);
    if (trim) {
      pos_ += LeftTrimLength(Rest());
      Ignore();
    }
    return true;
  }

  bool LexInsideAction() {
    for (;;) {
      bool trim;
      if (AtRightDelim(trim)) {
        if (paren_depth_ == 0) return LexRightDelim();
        return Fail("unclosed left paren");
      }
      int r = Next();
      if (r < 0) {
        start_ = action_start_;  // point at the "{{" that is never closed
        return Fail("unclosed action");
      }
      if (IsSpace(r)) {
        Backup();
        if (!LexSpace()) return true;  // went straight to the closing delimiter
        continue;
      }
      bool ok = true;
      switch (r) {
        case '=': Emit(Tok::Assign); break;
        case ':':
          if (Next() != '=') return Fail("expected :=");
          Emit(Tok::Declare);
          break;
        case '|': Emit(Tok::PipeSym); break;
        case '"': ok = LexQuote(); break;
        case '`': ok = LexRawQuote(); break;
        case '$': ok = LexVariable(); break;
        case '\'': ok = LexChar(); break;
        case '(':
          Emit(Tok::LeftParen);
          ++paren_depth_;
          break;
        case ')':
          Emit(Tok::RightParen);
          if (--paren_depth_ < 0) return Fail("unexpected right paren U+0029 ')'");
          break;
        default:
          if (r == '.') {
            int c = Peek();
            if (c < '0' || c > '9') {
              ok = LexFieldOrVariable(Tok::Field);
              break;
            }
          }
          if (r == '.' || r == '+' || r == '-' || (r >= '0' && r <= '9')) {
            Backup();
            ok = LexNumber();
          } else if (IsAlphaNumeric(r)) {
            Backup();
            ok = LexIdentifier();
          } else if (r < 0x7f && r >= 0x20) {
            Emit(Tok::Char);
          } else {
            Backup();
            std::string d = DescribeRune(in_, pos_);
            return Fail("unrecognized character in action: " + d);
          }
      }
      if (!ok) return false;
    }
  }

  // Returns false when the space belonged to a " -}}" and the delimiter was lexed.
  bool LexSpace() {
    int spaces = 0;
    while (IsSpace(Peek())) {
      Next();
      ++spaces;
    }
    if (HasRightTrimMarker(in_.substr(pos_ - 1)) && in_.substr(pos_ - 1 + 2).starts_with(kRightDelim)) {
      Backup();
      if (spaces == 1) {
        LexRightDelim();
        return false;
      }
    }
    Emit(Tok::Space);
    return true;
  }

  bool AtTerminator() const {
    int r = Peek();
    if (IsSpace(r)) return true;
    switch (r) {
      case -1: case '.': case ',': case '|': case ':': case ')': case '(':
        return true;
    }
    return Rest().starts_with(kRightDelim);
  }

  bool LexIdentifier() {
    while (IsAlphaNumeric(Peek())) Next();
    std::string_view word = in_.substr(start_, pos_ - start_);
    if (!AtTerminator()) return Fail("bad character " + DescribeRune(in_, pos_));
    static const std::pair<std::string_view, Tok> kKeys[] = {
        {"block", Tok::Block}, {"break", Tok::Break}, {"continue", Tok::Continue}, {"define", Tok::Define},
        {"else", Tok::Else},   {"end", Tok::End},     {"if", Tok::If},             {"range", Tok::Range},
        {"nil", Tok::Nil},     {"template", Tok::Template}, {"with", Tok::With},
    };
    for (const auto& [k, t] : kKeys) {
      if (word == k) {
        Emit(t);
        return true;
      }
    }
    Emit(word == "true" || word == "false" ? Tok::Bool : Tok::Identifier);
    return true;
  }

  bool LexVariable() {
    if (AtTerminator()) {
      Emit(Tok::Variable);
      return true;
    }
    return LexFieldOrVariable(Tok::Variable);
  }

  bool LexFieldOrVariable(Tok t) {
    if (AtTerminator()) {
      Emit(t == Tok::Variable ? Tok::Variable : Tok::Dot);
      return true;
    }
    while (IsAlphaNumeric(Peek())) Next();
    if (!AtTerminator()) return Fail("bad character " + DescribeRune(in_, pos_));
    Emit(t);
    return true;
  }

  bool LexChar() {
    for (;;) {
      int c = Next();
      if (c == '\\') {
        int r = Next();
        if (r >= 0 && r != '\n') continue;
        return Fail("unterminated character constant");
      }
      if (c < 0 || c == '\n') return Fail("unterminated character constant");
      if (c == '\'') break;
    }
    Emit(Tok::CharConstant);
    return true;
  }

  bool ScanNumber() {
    Accept("+-");
    std::string_view digits = "0123456789_";
    if (Accept("0")) {
      if (Accept("xX")) digits = "0123456789abcdefABCDEF_";
      else if (Accept("oO")) digits = "01234567_";
      else if (Accept("bB")) digits = "01_";
    }
    AcceptRun(digits);
    if (Accept(".")) AcceptRun(digits);
    if (digits.size() == 11 && Accept("eE")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    if (digits.size() == 23 && Accept("pP")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    Accept("i");
    if (IsAlphaNumeric(Peek())) {
      Next();
      return false;
    }
    return true;
  }

  bool LexNumber() {
    if (!ScanNumber()) return Fail("bad number syntax: " + Quote(in_.substr(start_, pos_ - start_)));
    int sign = Peek();
    if (sign == '+' || sign == '-') {
      if (!ScanNumber() || in_[pos_ - 1] != 'i') return Fail("bad number syntax: " + Quote(in_.substr(start_, pos_ - start_)));
      Emit(Tok::Complex);
    } else {
      Emit(Tok::Number);
    }
    return true;
  }

  bool LexQuote() {
    for (;;) {
      int c = Next();
      if (c == '\\') {
        int r = Next();
        if (r >= 0 && r != '\n') continue;
        return Fail("unterminated quoted string");
      }
      if (c < 0 || c == '\n') return Fail("unterminated quoted string");
      if (c == '"') break;
    }
    Emit(Tok::String);
    return true;
  }

  bool LexRawQuote() {
    for (;;) {
      int c = Next();
      if (c < 0) return Fail("unterminated raw quoted string");
      if (c == '`') break;
    }
    Emit(Tok::RawString);
    return true;
  }

  static std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  int paren_depth_ = 0;
  std::size_t action_start_ = 0;
  std::vector<Token> tokens_;
  std::string error_;
};

// ---------------------------------------------------------------------------
// Literal decoding.

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one possibly escaped character of a quoted literal, appending it
// to `out`. Returns false on a malformed escape.
bool UnquoteChar(std::string_view& s, char quote, std::string& out) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return false;
  if (c >= 0x80) {
    auto [r, w] = DecodeRune(s);
    out.append(s.substr(0, w));
    s.remove_prefix(w);
    return true;
  }
  if (c != '\\') {
    out.push_back(static_cast<char>(c));
    s.remove_prefix(1);
    return true;
  }
  if (s.size() <= 1) return false;
  char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a': out.push_back('\a'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\v'); return true;
    case '\\': out.push_back('\\'); return true;
    case '\'':
    case '"':
      if (e != quote) return false;
      out.push_back(e);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return false;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < n; ++i) {
        int h = HexVal(s[i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(h);
      }
      s.remove_prefix(n);
      if (e == 'x') {
        out.push_back(static_cast<char>(v));
        return true;
      }
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
      AppendRune(out, v);
      return true;
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      if (s.size() < 2) return false;
      std::uint32_t v = static_cast<std::uint32_t>(e - '0');
      for (int i = 0; i < 2; ++i) {
        if (s[i] < '0' || s[i] > '7') return false;
        v = v * 8 + static_cast<std::uint32_t>(s[i] - '0');
      }
      if (v > 255) return false;
      s.remove_prefix(2);
      out.push_back(static_cast<char>(v));
      return true;
    }
    default:
      return false;
  }
}

bool Unquote(std::string_view lit, std::string& out) {
  if (lit.size() < 2) return false;
  char q = lit.front();
  if (lit.back() != q) return false;
  std::string_view body = lit.substr(1, lit.size() - 2);
  if (q == '`') {
    if (body.find('`') != std::string_view::npos) return false;
    for (char c : body)
      if (c != '\r') out.push_back(c);
    return true;
  }
  while (!body.empty()) {
    if (!UnquoteChar(body, q, out)) return false;
  }
  return true;
}

// Underscores may only separate digits (or follow a base prefix).
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    char b = static_cast<char>(s[1] | 0x20);
    if (b == 'x' || b == 'o' || b == 'b') {
      hex = b == 'x';
      i = 2;
      saw = '0';
    }
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    bool digit = (c >= '0' && c <= '9') || (hex && HexVal(c) >= 0);
    if (digit) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  std::string s;
  for (char c : text)
    if (c != '_') s.push_back(c);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (s.size() - i >= 2 && s[i] == '0') {
    char b = static_cast<char>(s[i + 1] | 0x20);
    if (b == 'x') base = 16, i += 2;
    else if (b == 'o') base = 8, i += 2;
    else if (b == 'b') base = 2, i += 2;
    else base = 8, i += 1;
  }
  if (i >= s.size()) return false;
  unsigned __int128 v = 0;
  for (; i < s.size(); ++i) {
    int d = HexVal(s[i]);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  if (neg) {
    if (v > (static_cast<unsigned __int128>(1) << 63)) return false;
    out = static_cast<std::int64_t>(-static_cast<__int128>(v));
  } else {
    if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
  }
  return true;
}

bool ParseFloat(std::string_view text, double& out) {
  std::string s;
  for (char c : text)
    if (c != '_') s.push_back(c);
  bool hex = s.find_first_of("xX") != std::string::npos;
  if (hex && s.find_first_of("pP") == std::string::npos) return false;
  for (char c : s) {
    // strtod also knows "inf" and "nan"; the lexer never produces them, but keep to digits.
    if (!(HexVal(c) >= 0 || c == '.' || c == '+' || c == '-' || c == 'x' || c == 'X' || c == 'p' || c == 'P' ||
          c == 'e' || c == 'E'))
      return false;
  }
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || s.empty()) return false;
  if (errno == ERANGE && std::isinf(d)) return false;
  out = d;
  return true;
}

// ---------------------------------------------------------------------------

class Parser {
 public:
  Parser(const std::string& name, std::string_view text, TreeSet& trees, const Functions* functions)
      : name_(name), text_(text), trees_(trees), functions_(functions) {}

  void Run() {
    Lexer lexer(text_);
    // The lexer stops at the first error; the parser reports it only when it
    // reaches that token, as an earlier syntax error takes precedence.
    tokens_ = lexer.Run(lex_error_);
    auto top = NewTree(name_);
    top->root = std::make_unique<ListNode>(Peek().pos);
    while (Peek().type != Tok::Eof) {
      if (Peek().type == Tok::LeftDelim) {
        std::size_t save = p_;
        Next();
        if (NextNonSpace().type == Tok::Define) {
          ParseDefinition();
          continue;
        }
        p_ = save;
      }
      auto n = TextOrAction();
      if (end_or_else_) Errorf(n_pos_, std::string("unexpected ") + (end_or_else_ == 1 ? "{{end}}" : "{{else}}"));
      top->root->nodes.push_back(std::move(n));
    }
    top->frame_size = next_slot_;
    Add(std::move(top));
  }

 private:
  struct Var {
    std::string name;
    std::uint32_t slot;
  };


  [[noreturn]] void Errorf(std::uint32_t pos, std::string msg) { throw PosError{std::move(msg), pos}; }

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
    const Token& t = tokens_[std::min(p_, tokens_.size() - 1)];
    ++p_;
    return t;
  }
  const Token& Peek() const { return tokens_[std::min(p_, tokens_.size() - 1)]; }
  void Backup() { --p_; }
  const Token& NextNonSpace() {
    while (Peek().type == Tok::Space) ++p_;
    return Next();
  }
  const Token& PeekNonSpace() {
    while (Peek().type == Tok::Space) ++p_;
    return Peek();
  }

  std::string Describe(const Token& t) const {
    if (t.type == Tok::Eof) return "EOF";
    if (IsKeyword(t.type)) return "<" + std::string(t.val) + ">";
    std::string v(t.val);
    if (t.type == Tok::LeftDelim || t.type == Tok::RightDelim) return "\"" + v + "\"";
    if (v.size() > 10) return "\"" + v.substr(0, 10) + "\"...";
    return "\"" + v + "\"";
  }

  [[noreturn]] void Unexpected(const Token& t, std::string_view context) {
    if (t.type == Tok::Error) Errorf(t.pos, lex_error_);
    Errorf(t.pos, "unexpected " + Describe(t) + " in " + std::string(context));
  }

  const Token& Expect(Tok type, std::string_view context) {
    const Token& t = NextNonSpace();
    if (t.type != type) Unexpected(t, context);
    return t;
  }

  void Enter(std::uint32_t pos) {
    if (++depth_ > kMaxNesting) Errorf(pos, "nesting too deep (more than " + std::to_string(kMaxNesting) + " levels)");
  }
  void Leave() { --depth_; }

  void Add(std::unique_ptr<Tree> t) {
    auto it = trees_.find(t->name);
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
    if (end_or_else_ != 1) Errorf(n_pos_, "unexpected {{else}} in define clause");
    t->frame_size = next_slot_;
    Add(std::move(t));
    RestoreState(std::move(saved));
  }

  // Parses nodes until {{end}} or {{else}}; which one ended the list is left
  // in end_or_else_ (1 end, 2 else).
  std::unique_ptr<ListNode> ItemList() {
    auto list = std::make_unique<ListNode>(PeekNonSpace().pos);
    while (PeekNonSpace().type != Tok::Eof) {
      auto n = TextOrAction();
      if (end_or_else_) return list;
      list->nodes.push_back(std::move(n));
    }
    Errorf(Peek().pos, "unexpected EOF");
  }

  std::unique_ptr<Node> TextOrAction() {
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
        return nullptr;
      case Tok::If: return Control(NodeType::If, t.pos);
      case Tok::Range: return Control(NodeType::Range, t.pos);
      case Tok::With: return Control(NodeType::With, t.pos);
      case Tok::Template: return TemplateControl();
      default: break;
    }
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
    if (range_depth_ == 0) Errorf(t.pos, is_break ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
    return std::make_unique<LoopNode>(is_break ? NodeType::Break : NodeType::Continue, t.pos);
  }

  std::unique_ptr<Node> ElseControl(const Token& t) {
    const Token& peek = PeekNonSpace();
    end_or_else_ = 2;
    n_pos_ = t.pos;
    else_chain_ = Tok::Eof;
    if (peek.type == Tok::If || peek.type == Tok::With) {
      else_chain_ = peek.type;
      return nullptr;
    }
    Expect(Tok::RightDelim, "else");
    return nullptr;
  }

  std::unique_ptr<Node> Control(NodeType type, std::uint32_t pos) {
    Enter(pos);
    std::size_t mark = vars_.size();
    const char* context = type == NodeType::If ? "if" : type == NodeType::Range ? "range" : "with";
    auto node = std::make_unique<BranchNode>(type, pos);
    node->pipe = Pipeline(context, Tok::RightDelim, nullptr);
    node->pos = node->pipe->pos;
    if (type == NodeType::Range) ++range_depth_;
    node->list = ItemList();
    if (type == NodeType::Range) --range_depth_;
    if (end_or_else_ == 2) {
      Tok chain = else_chain_;
      std::uint32_t else_pos = n_pos_;
      if ((chain == Tok::If && type == NodeType::If) || (chain == Tok::With && type == NodeType::With)) {
        Next();  // the chained keyword
        node->else_list = std::make_unique<ListNode>(else_pos);
        node->else_list->nodes.push_back(Control(type, else_pos));
      } else {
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
    std::uint32_t slot = next_slot_++;
    vars_.push_back({name, slot});
    return slot;
  }

  const Var* FindVar(std::string_view name) const {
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
      p_ = save;
      break;
    }
    // The declared names become visible after the pipeline's value is computed,
    // so "$x := $x" refers to the outer $x.
    std::vector<std::size_t> pending;
    for (;;) {
      const Token& t = NextNonSpace();
      if (t.type == end) {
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
      const Token& t = Next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        Backup();
      } else if (t.type == Tok::PipeSym) {
        Tok after = PeekNonSpace().type;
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
          Errorf(node->pos, "unexpected . after term \"" + std::string(text_.substr(node->pos, node->end - node->pos)) + "\"");
        default: {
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
        if (LookupFunc(name, a->func)) return a;
        if (functions_) {
          if (auto it = functions_->find(name); it != functions_->end()) {
            a->func = Func::Custom;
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
      if (body.empty() || !UnquoteChar(body, '\'', decoded) || body != "'")
        Errorf(t.pos, "malformed character constant: " + std::string(text));
      std::uint32_t r = DecodeRune(decoded).first;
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
    bool float_form = !hex_int && text.find_first_of(".eEpP") != std::string_view::npos;
    std::int64_t i;
    if (ParseInt(text, i)) {
      a->is_int = true;
      a->int_value = i;
      a->float_value = static_cast<double>(i);
    } else {
      double f;
      if (!ParseFloat(text, f)) Errorf(t.pos, "illegal number syntax: \"" + std::string(text) + "\"");
      if (!float_form) Errorf(t.pos, "integer overflow: \"" + std::string(text) + "\"");
      a->float_value = f;
      a->is_float = true;
    }
    if (float_form) {
      a->is_int = false;
      a->is_float = true;
    }
    return a;
  }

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
  int end_or_else_ = 0;      // set by TextOrAction when it met {{end}} (1) or {{else}} (2)
  std::uint32_t n_pos_ = 0;  // position of that {{end}} / {{else}}
  Tok else_chain_ = Tok::Eof;
};

}  // namespace

void ParseTemplates(const std::string& name, std::string_view text, TreeSet& trees, const Functions* functions) {
  if (text.size() > (std::size_t{1} << 30)) throw PosError{"template text too large", 0};
  Parser(name, text, trees, functions).Run();
}

}  // namespace vintrel::tmpl::detail
