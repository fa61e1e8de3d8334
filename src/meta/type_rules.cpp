// Reading and applying column type rules (see type_rules.h).
#include "meta/type_rules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/kinds.h"
#include "core/config.h"
#include "core/platform.h"

namespace vintrel::meta {
namespace {

// The only form controls a rule may name as its fourth type; Rule rejects any other, and
// ControlNames lists these in the error text.
constexpr std::array<std::string_view, 6> kControls = {"input", "select", "radio", "checkbox", "textarea", "datetime"};
// A pattern that starts with this prefix is matched with ASCII case ignored; Rule strips the
// prefix before it stores the pattern.
constexpr std::string_view kIgnoreCase = "(?i)";

// Only A to Z are lowered, so every other byte, including each byte of a multi-byte UTF-8
// character, is compared exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// "a, b, c or d".
template <class Words, class Text>
std::string Listed(const Words& words, Text text) {
  std::string out;
  const size_t n = std::size(words);
  // The separator before each word is none for the first, " or " for the last and ", " otherwise:
  // three words a, b, c give "a, b or c", and a single word stands alone.
  for (size_t i = 0; i < n; ++i) out += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(text(words[i]));
  return out;
}

std::string KindNames() {
  return Listed(catalog::Kinds(), [](const catalog::Kind& k) { return k.dbType; });
}

std::string ControlNames() {
  return Listed(kControls, [](std::string_view w) { return w; });
}

// `s` split at every `sep`, each piece trimmed.
std::vector<std::string_view> SplitTrimmed(std::string_view s, char sep) {
  // Adjacent separators give empty pieces, so "a,,b" gives "a", "", "b"; Rule relies on this to
  // catch a missing type.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    out.push_back(TrimSpace(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// A line without its comment: "#" or ";" at its start, or "#" after blank.
std::string_view WithoutComment(std::string_view line) {
  line = TrimSpace(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return {};
  // The scan starts at 1 because a leading "#" was handled above; a "#" inside a word, as in
  // "a#b", stays part of the line.
  for (size_t i = 1; i < line.size(); ++i)
    if (line[i] == '#' && (line[i - 1] == ' ' || line[i - 1] == '\t')) return TrimSpace(line.substr(0, i));
  return line;
}

// Reads a rules text line by line and remembers the kinds of the last section header; each
// following rule is copied into the list of every one of those kinds. The line number is kept only
// for error messages.
class Reader {
 public:
  Reader(std::string_view source, std::map<std::string, std::vector<TypeRule>, std::less<>>& out)
      : source_(source), out_(out) {}

  void Line(int number, std::string_view line) {
    number_ = number;
    line = WithoutComment(line);
    if (line.empty()) return;
    if (line.front() == '[') return Header(line);
    Rule(line);
  }

 private:
  [[noreturn]] void Fail(std::string_view problem) const { throw TypeRulesError(source_, number_, problem); }

  void Header(std::string_view line) {
    if (line.back() != ']') Fail("a section header ends with \"]\"");
    // A new header replaces the kinds of the previous one rather than adding to them.
    kinds_.clear();
    for (std::string_view kind : SplitTrimmed(line.substr(1, line.size() - 2), ',')) {
      if (!IsTypeRuleKind(kind))
        Fail("unknown kind \"" + std::string(kind) + "\" (the kinds are " + KindNames() + ")");
      kinds_.emplace_back(kind);
    }
  }

  void Rule(std::string_view line) {
    if (kinds_.empty()) Fail("a rule before the first section header, such as [mysql]");
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) Fail("expected PATTERN = GO, JAVA, TYPESCRIPT, CONTROL");
    TypeRule rule;
    std::string_view pattern = TrimSpace(line.substr(0, eq));
    if (pattern.substr(0, kIgnoreCase.size()) == kIgnoreCase) {
      rule.ignoreCase = true;
      pattern.remove_prefix(kIgnoreCase.size());
    }
    if (pattern.empty()) Fail("the pattern before \"=\" is empty");
    rule.pattern = pattern;
    std::vector<std::string_view> types = SplitTrimmed(line.substr(eq + 1), ',');
    // Exactly four non-empty types are needed, so both "a, b, c" and "a,,b,c" fail.
    if (types.size() != 4 || std::count(types.begin(), types.end(), std::string_view{}) > 0)
      Fail("expected four types after \"=\": GO, JAVA, TYPESCRIPT, CONTROL");
    if (!OneOf(kControls, types[3]))
      Fail("unknown control \"" + std::string(types[3]) + "\" (the controls are " + ControlNames() + ")");
    rule.types = {std::string(types[0]), std::string(types[1]), std::string(types[2]), std::string(types[3])};
    // Rules are appended in file order, and Find takes the first that matches, so an earlier rule
    // wins over a later one.
    for (const auto& kind : kinds_) out_[kind].push_back(rule);
  }

  std::string_view source_;
  std::map<std::string, std::vector<TypeRule>, std::less<>>& out_;
  std::vector<std::string> kinds_;
  int number_ = 0;
};

std::atomic<std::shared_ptr<const TypeRules>>& Active() {
  // The rules in use sit behind an atomic shared pointer, so a caller that loaded them keeps its
  // set while UseTypeRules swaps in another. The built-in rules are the starting value.
  static std::atomic<std::shared_ptr<const TypeRules>> active{std::make_shared<const TypeRules>(BuiltInTypeRules())};
  return active;
}

}  // namespace

TypeRulesError::TypeRulesError(std::string_view source, int line, std::string_view problem)
    : std::runtime_error(std::string(source) + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
                         std::string(problem)),
      line_(line) {}

bool IsTypeRuleKind(std::string_view kind) { return catalog::FindKind(kind) != nullptr; }

bool MatchesTypePattern(std::string_view pattern, std::string_view text, bool ignoreCase) {
  // A "*" matches any run of characters, including none, and every other character matches only
  // itself. For "*char" against "varchar", 'c' misses 'v', so t resumes at 1, then at 2, and
  // matches from 3.
  auto same = [&](char p, char t) { return ignoreCase ? AsciiLower(p) == AsciiLower(t) : p == t; };
  // Greedy match that backtracks to the last "*" on a mismatch.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && same(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

TypeRules TypeRules::Parse(std::string_view text, std::string_view source) {
  TypeRules rules;
  Reader reader(source, rules.byKind_);
  int number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    // The last line is read even without a final newline; a text that ends in "\n" yields one more
    // empty line, which Line skips.
    size_t end = std::min(text.find('\n', start), text.size());
    reader.Line(++number, text.substr(start, end - start));
    start = end + 1;
  }
  return rules;
}

TypeRules TypeRules::Before(const TypeRules& first) const {
  // Starts from `first` and appends this object's rules after each kind's list, so the rules of
  // `first` are tried earlier. A kind present on only one side keeps its own list.
  TypeRules out = first;
  for (const auto& [kind, rules] : byKind_) {
    auto& list = out.byKind_[kind];
    list.insert(list.end(), rules.begin(), rules.end());
  }
  return out;
}

const std::vector<TypeRule>& TypeRules::Of(std::string_view dbType) const {
  static const std::vector<TypeRule> kNone;
  auto it = byKind_.find(dbType);
  // An unlisted kind uses the fallback kind's rules; if that kind is missing too, the empty list
  // makes Find answer the string types.
  if (it == byKind_.end()) it = byKind_.find(catalog::FallbackKind().dbType);
  return it == byKind_.end() ? kNone : it->second;
}

ColumnTypes TypeRules::Find(std::string_view dbType, std::string_view columnType) const {
  for (const auto& rule : Of(dbType))
    if (MatchesTypePattern(rule.pattern, columnType, rule.ignoreCase)) return rule.types;
  // Rules that match nothing (a user's kind without a catch-all) leave the
  // column a string, as for any type no rule names.
  return {"string", "String", "string", "input"};
}

const TypeRules& BuiltInTypeRules() {
  // The built-in text is parsed once, at the first call.
  static const TypeRules rules = TypeRules::Parse(BuiltInTypeRulesText(), "built-in type rules");
  return rules;
}

std::shared_ptr<const TypeRules> ActiveTypeRules() { return Active().load(); }

void UseTypeRules(TypeRules rules) { Active().store(std::make_shared<const TypeRules>(std::move(rules))); }

void LoadTypeRulesFile(const std::string& path) {
  // Resets to the built-in rules first, so a missing file, or any throw below, leaves the built-in
  // rules active instead of an earlier file's.
  UseTypeRules(BuiltInTypeRules());
  std::error_code ignored;
  std::filesystem::file_type type = std::filesystem::status(platform::PathOfText(path), ignored).type();
  // A missing file is not an error, and the built-in rules stay.
  if (type == std::filesystem::file_type::not_found) return;
  if (type != std::filesystem::file_type::regular) throw TypeRulesError(path, 0, "is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TypeRulesError(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw TypeRulesError(path, 0, "cannot be read");
  // The file's rules go before the built-in ones, so for the same kind a file rule that matches
  // wins. A parse error throws before anything is stored.
  UseTypeRules(BuiltInTypeRules().Before(TypeRules::Parse(text.str(), path)));
}

}  // namespace vintrel::meta
