// The lexer: cuts template text into text runs and action tokens. Trim
// markers ("{{- " and " -}}") take the blanks beside them out of the
// neighbouring text runs, and comments vanish here, so the parser sees
// neither.
#include "tmpl/lexer.h"

#include <cstdio>

#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Letters and digits as identifiers allow them; every non-ASCII character is
// taken as a letter so names in any script work.
bool IsAlphaNumeric(int c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// The blank after the dash is required, so "{{-3}}" opens an action that starts with the number -3
// rather than a trim marker.
bool HasLeftTrimMarker(std::string_view s) { return s.size() >= 2 && s[0] == '-' && IsSpace(s[1]); }
// The blank before the dash is required as well, so a dash directly before "}}" is never taken for
// a trim marker.
bool HasRightTrimMarker(std::string_view s) { return s.size() >= 2 && IsSpace(s[0]) && s[1] == '-'; }

// Counts trailing blanks, e.g. "ab \n" gives 2; LexText cuts that many bytes off the text that
// precedes a "{{- ".
std::size_t RightTrimLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.size() - n;
}

// Counts leading blanks, which a " -}}" removes from the text that follows it.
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
  // Control characters and DEL show only as the code point, without the character itself in
  // quotes.
  if (r >= 0x20 && r != 0x7f) {
    out += " '";
    out.append(s.substr(at, w));
    out += "'";
  }
  return out;
}

// start_ marks where the pending token begins and pos_ is the scan position; Emit turns the bytes
// between them into a token and Ignore drops them. Each Lex step returns false to stop the scan,
// after an Eof or an Error token.
class Lexer {
 public:
  explicit Lexer(std::string_view input) : in_(input) {}

  // Scans the whole input; the list ends with an Eof or an Error token.
  std::vector<Token> Run(std::string& error) {
    // Each LexText call consumes one text run plus the action or comment after it.
    bool more = true;
    while (more) more = LexText();
    error = std::move(error_);
    return std::move(tokens_);
  }

 private:
  int Peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }
  // At end of input Next still advances pos_, so a following Backup returns to the same place;
  // pos_ can therefore be one past the end, which Rest and Peek guard against.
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
    // The Error token has no text; its position is start_, the beginning of the token being
    // scanned.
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
    // Only blanks after the last token are counted (the slice starts at start_), so trimming never
    // reaches back into a previous action. Example: for "a  {{- x}}" the delimiter is at 3 and
    // trim is 2, so the Text token is "a" and the Ignore below drops the blanks.
    if (HasLeftTrimMarker(in_.substr(x + kLeftDelim.size()))) trim = RightTrimLength(in_.substr(start_, x - start_));
    pos_ = x - trim;
    if (pos_ > start_) Emit(Tok::Text);
    pos_ = x;
    Ignore();
    return LexLeftDelim();
  }

  bool AtRightDelim(bool& trim) const {
    std::string_view rest = Rest();
    // " -" counts as a trim marker only when "}}" follows the dash directly.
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
    // A comment opener is recognised only right after "{{" or "{{- ".
    if (in_.substr(pos_ + after).starts_with("/*")) {
      pos_ += after;
      Ignore();
      return LexComment();
    }
    // Keeps the "{{" position so an action that never closes is reported there rather than at end
    // of input.
    action_start_ = start_;
    // The LeftDelim token is just "{{"; the trim marker is skipped by the Ignore that follows, so
    // the parser never sees it.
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
    // As with an action, "-}}" after a comment drops the blanks that start the following text.
    if (trim) pos_ += LeftTrimLength(Rest());
    Ignore();
    return true;
  }

  bool LexRightDelim() {
    // With a trim marker, " -" is dropped before emitting, so the RightDelim token text is exactly
    // "}}", and afterwards the following blanks are skipped before the next text run starts.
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
      // The closing delimiter is checked before each character, so "}}" ends the action even
      // directly after a token; if parentheses are still open at that point the action fails.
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
          // The RightParen token is emitted before the depth check, so the Error token follows it
          // in the list.
          if (--paren_depth_ < 0) return Fail("unexpected right paren U+0029 ')'");
          break;
        default:
          // A dot followed by a digit, as in ".5", is a number; any other dot starts a field or is
          // a lone Dot.
          if (r == '.') {
            int c = Peek();
            if (c < '0' || c > '9') {
              ok = LexFieldOrVariable(Tok::Field);
              break;
            }
          }
          // '+' and '-' always start a number here, e.g. "-3" or "+1".
          if (r == '.' || r == '+' || r == '-' || (r >= '0' && r <= '9')) {
            Backup();
            ok = LexNumber();
          } else if (IsAlphaNumeric(r)) {
            Backup();
            ok = LexIdentifier();
          } else if (r < 0x7f && r >= 0x20) {
            Emit(Tok::Char);
          } else {
            // Non-ASCII bytes went to LexIdentifier, so only control bytes and DEL reach this
            // branch; Backup lets DescribeRune read the offending byte.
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
    // Checks whether the last blank of the run and what follows it form " -}}".
    if (HasRightTrimMarker(in_.substr(pos_ - 1)) && in_.substr(pos_ - 1 + 2).starts_with(kRightDelim)) {
      // Leaves that last blank unread, so the Space token excludes it and the next AtRightDelim
      // sees the whole " -}}"; for "x  -}}" the Space token is a single blank.
      Backup();
      if (spaces == 1) {
        LexRightDelim();
        return false;
      }
    }
    Emit(Tok::Space);
    return true;
  }

  // A word may end only at a blank, end of input, one of the listed punctuation characters or
  // "}}"; a lone '}' does not end it.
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
    // "true" and "false" become Bool tokens and every other word becomes an Identifier.
    Emit(word == "true" || word == "false" ? Tok::Bool : Tok::Identifier);
    return true;
  }

  bool LexVariable() {
    // A "$" with nothing after it is the variable "$" itself.
    if (AtTerminator()) {
      Emit(Tok::Variable);
      return true;
    }
    return LexFieldOrVariable(Tok::Variable);
  }

  // start_ is at the leading '.' or '$'; the scan stops at the next '.', so ".a.b" yields two
  // Field tokens, ".a" and ".b".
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

  // Only finds the closing quote, with a backslash skipping one byte so '\'' does not end early;
  // the content is not checked here.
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

  // Accepts an optional sign, an optional base prefix, digits of the chosen base, a fraction, an
  // exponent and an 'i' suffix; it does not check that the result is a valid number.
  bool ScanNumber() {
    Accept("+-");
    std::string_view digits = "0123456789_";
    // Only 0x, 0o and 0b change the digit set; a plain leading zero as in "017" keeps the decimal
    // set.
    if (Accept("0")) {
      if (Accept("xX")) digits = "0123456789abcdefABCDEF_";
      else if (Accept("oO")) digits = "01234567_";
      else if (Accept("bB")) digits = "01_";
    }
    AcceptRun(digits);
    if (Accept(".")) AcceptRun(digits);
    // The size tells which set was chosen: 11 is the decimal set and 23 the hex set, so 'e'
    // exponents follow only decimal digits and 'p' exponents only hex digits, while octal and
    // binary take neither.
    if (digits.size() == 11 && Accept("eE")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    if (digits.size() == 23 && Accept("pP")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    Accept("i");
    // Consumes one more character so the error message quotes it, e.g. "12a" for "12abc".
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
      // For "1+2i" the first scan takes "1", a sign follows, and the second scan takes "+2i",
      // which must end in 'i'; "1+2" fails.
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
      // A double-quoted string may not span lines.
      if (c < 0 || c == '\n') return Fail("unterminated quoted string");
      if (c == '"') break;
    }
    Emit(Tok::String);
    return true;
  }

  bool LexRawQuote() {
    for (;;) {
      int c = Next();
      // Raw strings may span lines; only end of input fails.
      if (c < 0) return Fail("unterminated raw quoted string");
      if (c == '`') break;
    }
    Emit(Tok::RawString);
    return true;
  }

  // Wraps the text in double quotes without escaping it.
  static std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  // A signed count, so the decrement at a stray ')' goes below zero and is detected.
  int paren_depth_ = 0;
  std::size_t action_start_ = 0;
  std::vector<Token> tokens_;
  std::string error_;
};

}  // namespace

// The Lexer is a temporary, but its tokens are views into `text`, not into the Lexer.
std::vector<Token> Lex(std::string_view text, std::string& error) { return Lexer(text).Run(error); }

}  // namespace vintrel::tmpl::detail
