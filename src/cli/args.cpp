// The command line's grammar: one table of commands saying what runs each,
// one table of options saying which commands take them and where each puts
// its value, the checks that need more than one option, and the texts of
// --help.
#include "cli/args.h"

#include <algorithm>
#include <array>
#include <optional>

#include "cli/commands.h"
#include "cli/url.h"
#include "core/text.h"

namespace vintrel::cli {

namespace {

// One line of kCommands; `run` gets the whole Job and returns the exit status, and an empty
// `details` means HelpText prints no paragraph between summary and options.
struct CommandInfo {
  std::string_view name;
  int (*run)(Job&);
  std::string_view synopsis;  // after "vintrel <name> "
  std::string_view summary;
  std::string_view details = {};
};

// The order here is the order of the help listing and of the names in the program's usage line;
// names must be unique, as FindCommand returns the first match.
constexpr std::array kCommands{
    CommandInfo{"profiles", RunProfiles, "[--json]", "list the stored connection profiles (never their passwords)"},
    CommandInfo{"import", RunImport, "(--profile ID|NAME | --url URL) [--tables a,b | --all] [--append]",
                "import table definitions into the store",
                "Without --tables every table and view is imported: tables not stored yet are added,\n"
                "tables stored already get the columns they lack. --tables imports the named tables,\n"
                "a second time when they are stored already; with --append a named table that is\n"
                "stored already only gets the columns it lacks.\n"},
    CommandInfo{"doc", RunDoc, "(--profile ID|NAME | --url URL) --format html,md,docx [--out DIR]",
                "write the database design document in one or more formats",
                "Writes the documents, named as the export endpoint names them, into DIR (default\n"
                "app_gen). When nothing is imported for the database yet, imports every table first.\n"},
    CommandInfo{"gen", RunGen, "(--profile ID|NAME | --url URL) (--tables a,b | --all) [--out DIR]",
                "generate code from the template tree of the working directory",
                "Renders the templates below resources/template for each table into DIR (default\n"
                "app_gen/codes), mirroring the tree. When nothing is imported for the database yet,\n"
                "imports every table first.\n"},
    CommandInfo{"lint", RunLint, "(--profile ID|NAME | --url URL) [--rules FILE]",
                "check the schema against naming, key and comment rules",
                "Reads the schema from the database itself. Prints one line per finding,\n"
                "TABLE[.COLUMN]: RULE: LEVEL: MESSAGE, and exits with status 1 when a rule at level\n"
                "error fails.\n"},
};

// Where an option puts its value in the Invocation (`value` is empty for a
// flag).
using Setter = void (*)(Invocation& inv, const std::string& value);

// The member pointer is a template argument, so each field gets its own plain function that fits
// Setter, which takes no captured state.
template <std::string Invocation::*M>
void SetText(Invocation& inv, const std::string& value) {
  inv.*M = value;
}

// The value is ignored: ParseArgs refuses "--flag=x", so a flag's value is always empty here.
template <bool Invocation::*M>
void SetFlag(Invocation& inv, const std::string&) {
  inv.*M = true;
}

// Declared ahead because kOptions names them before their definitions below.
void SetTables(Invocation& inv, const std::string& value);
void SetFormats(Invocation& inv, const std::string& value);

struct OptionInfo {
  std::string_view name;
  std::string_view value;     // placeholder of its value; empty for a flag
  std::string_view commands;  // the commands taking it, blank-separated; "*" for every command
  Setter set;
  std::string_view help;
};

// Order here is the order of the options in --help. The command list of --profile also decides in
// CheckChoices which commands need a source, so a new command that reads a database must be listed
// there; the --url help ends in ": " because HelpText appends UrlForms().
constexpr std::array kOptions{
    OptionInfo{"--profile", "ID|NAME", "import doc gen lint", SetText<&Invocation::profile>,
               "a stored profile, by id or by name"},
    OptionInfo{"--url", "URL", "import doc gen lint", SetText<&Invocation::url>,
               "a database: "},  // + the URL forms of the kinds (UrlForms)
    OptionInfo{"--password-stdin", "", "import doc gen lint", SetFlag<&Invocation::passwordStdin>,
               "read the password from the first line of standard input (else VINTREL_PASSWORD)"},
    OptionInfo{"--tables", "a,b", "import gen", SetTables, "these tables, in this order"},
    OptionInfo{"--all", "", "import gen", SetFlag<&Invocation::all>, "every table and view"},
    OptionInfo{"--append", "", "import", SetFlag<&Invocation::append>,
               "merge new columns into tables already imported instead of importing them again"},
    OptionInfo{"--format", "LIST", "doc", SetFormats, "html, md and/or docx, separated by commas"},
    OptionInfo{"--out", "DIR", "doc gen", SetText<&Invocation::outDir>, "output directory (created when missing)"},
    OptionInfo{"--rules", "FILE", "lint", SetText<&Invocation::rulesPath>,
               "rules file: each rule off, warning or error"},
    OptionInfo{"--store", "PATH", "*", SetText<&Invocation::storePath>, "the store file (default .vintrel)"},
    OptionInfo{"--config", "PATH", "*", SetText<&Invocation::configPath>,
               "the settings file (default config.ini when present)"},
    OptionInfo{"--json", "", "*", SetFlag<&Invocation::json>, "print a JSON summary on standard output"},
    OptionInfo{"--quiet", "", "*", SetFlag<&Invocation::quiet>, "no progress and no notes, only results and errors"},
    OptionInfo{"--verbose", "", "*", SetFlag<&Invocation::verbose>,
               "also show the diagnostic lines of the program on standard error"},
    OptionInfo{"--help", "", "*", SetFlag<&Invocation::help>, "show this help"},
};

// Exact, case-sensitive match; nullptr for an unknown name.
const CommandInfo* FindCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// Only the exact text "*" means every command; otherwise whole words are compared, so "import gen"
// takes "gen" but not "ge".
bool Takes(const OptionInfo& o, std::string_view command) {
  if (o.commands == "*") return true;
  for (const auto& word : Split(o.commands, ' '))
    if (word == command) return true;
  return false;
}

// `name` is the option without any "=value" part; ParseArgs strips it first.
const OptionInfo* FindOption(std::string_view name) {
  for (const auto& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

// The pieces of a comma-separated list, blanks around them dropped; an empty
// piece is refused, as it names nothing.
std::vector<std::string> ListValue(const std::string& command, std::string_view option, std::string_view value) {
  std::vector<std::string> out;
  // For example " a , b" gives "a" and "b"; a piece that is only blanks throws a UsageError
  // quoting the whole value.
  for (const auto& piece : Split(value, ',')) {
    std::string_view item = TrimBlanks(piece);
    if (item.empty()) throw UsageError(command, std::string(option) + " has an empty item: \"" + std::string(value) + "\"");
    out.emplace_back(item);
  }
  return out;
}

// The repeat check in ParseArgs means this runs at most once per invocation.
void SetTables(Invocation& inv, const std::string& value) { inv.tables = ListValue(inv.command, "--tables", value); }

void SetFormats(Invocation& inv, const std::string& value) {
  // Each format is checked against kDocFormats, then kept only at its first place: "md,html,md"
  // gives {"md", "html"}.
  for (auto& f : ListValue(inv.command, "--format", value)) {
    if (std::find(std::begin(kDocFormats), std::end(kDocFormats), f) == std::end(kDocFormats))
      throw UsageError(inv.command, "unknown format \"" + f + "\" (html, md, docx)");
    if (std::find(inv.formats.begin(), inv.formats.end(), f) == inv.formats.end()) inv.formats.push_back(f);
  }
}

// The checks that involve more than one option.
void CheckChoices(const Invocation& inv) {
  // Runs after every option is set, since each check compares options with each other.
  const std::string& cmd = inv.command;
  // A command that reads no database (it takes no --profile) needs no source.
  if (!Takes(*FindOption("--profile"), cmd)) return;
  if (inv.profile.empty() && inv.url.empty()) throw UsageError(cmd, "give --profile ID|NAME or --url URL");
  if (!inv.profile.empty() && !inv.url.empty()) throw UsageError(cmd, "give either --profile or --url, not both");
  // Only the commands that take both can be given both.
  if (inv.all && !inv.tables.empty()) throw UsageError(cmd, "give either --tables or --all, not both");
  // gen must name its tables, while import without either imports everything.
  if (cmd == "gen" && !inv.all && inv.tables.empty()) throw UsageError(cmd, "give --tables a,b or --all");
  if (cmd == "doc" && inv.formats.empty()) throw UsageError(cmd, "give --format html,md,docx (one or more)");
}

}  // namespace

// Only argv[1] can be a command (or "help"); an empty argv[1] has no leading '-' and so fails as
// an unknown command.
Invocation ParseArgs(int argc, char** argv) {
  Invocation inv;
  int i = 1;
  if (i < argc && argv[i][0] != '-') {
    std::string_view first = argv[i];
    if (first == "help") {
      // "vintrel help [command]" is "vintrel [command] --help".
      inv.help = true;
      // "vintrel help import" becomes import with help set; it returns before the option loop and
      // CheckChoices, so any further argument is refused.
      if (++i < argc) {
        if (!FindCommand(argv[i])) throw UsageError("", "unknown command \"" + std::string(argv[i]) + "\"");
        inv.command = argv[i++];
      }
      if (i < argc) throw UsageError(inv.command, "unexpected argument \"" + std::string(argv[i]) + "\"");
      return inv;
    }
    if (!FindCommand(first)) throw UsageError("", "unknown command \"" + std::string(first) + "\"");
    inv.command = first;
    ++i;
  }

  // Holds the table's names, so "--out x --out=y" and "-h --help" both count as given twice.
  std::vector<std::string_view> seen;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    // With no command, even a valid option such as --json is refused.
    if (inv.command.empty()) {
      // Before a command only the program's own options make sense.
      if (arg == "--help" || arg == "-h") inv.help = true;
      else if (arg == "--version") inv.version = true;
      else throw UsageError("", "unknown option \"" + std::string(arg) + "\" (a command comes first)");
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (!arg.starts_with("--")) throw UsageError(inv.command, "unexpected argument \"" + std::string(arg) + "\"");
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    // Splits at the first '=', so "--url=a=b" gives the value "a=b"; "--json=" still counts as an
    // inline value and is refused.
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = std::string(arg.substr(eq + 1));
    }
    const OptionInfo* o = FindOption(name);
    if (!o || !Takes(*o, inv.command))
      throw UsageError(inv.command, "vintrel " + inv.command + " has no option " + std::string(name));
    if (std::find(seen.begin(), seen.end(), o->name) != seen.end())
      throw UsageError(inv.command, std::string(name) + " is given twice");
    seen.push_back(o->name);
    std::string value;
    if (!o->value.empty()) {
      // Without "=", the next argument is taken whatever it is: "--out --json" sets the output
      // directory to "--json".
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < argc) value = argv[++i];
      else throw UsageError(inv.command, std::string(name) + " needs a value (" + std::string(o->value) + ")");
      // Refuses both "--out=" and an empty next argument.
      if (value.empty()) throw UsageError(inv.command, std::string(name) + " has an empty value");
    } else if (inlineValue) {
      throw UsageError(inv.command, std::string(name) + " takes no value");
    }
    // A list setter may still throw here, for an empty item or an unknown format.
    o->set(inv, value);
  }
  // A top-level --help or --version needs no command; anything else does.
  if (inv.command.empty() && !inv.help && !inv.version) throw UsageError("", "give a command");
  // With --help the choices are skipped, so "vintrel gen --help" works with no source given.
  if (!inv.command.empty() && !inv.help) CheckChoices(inv);
  return inv;
}

// Appends the options every command takes; an empty or unknown command gives the program's line,
// "[profiles|import|doc|gen|lint]" from the table.
std::string UsageLine(std::string_view command) {
  if (const CommandInfo* c = FindCommand(command))
    return "usage: vintrel " + std::string(c->name) + " " + std::string(c->synopsis) +
           " [--store PATH] [--config PATH] [--json] [--quiet]";
  std::string names;
  for (const auto& c : kCommands) names += (names.empty() ? "" : "|") + std::string(c.name);
  return "usage: vintrel [" + names + "] [options]   (vintrel --help for more)";
}

// FindCommand's result is used unchecked, so job.inv.command must name a line of kCommands.
int RunCommand(Job& job) { return FindCommand(job.inv.command)->run(job); }

std::string HelpText(std::string_view command) {
  const CommandInfo* c = FindCommand(command);
  // An empty or unknown command gets the program's help with every command's summary.
  if (!c) {
    std::string text =
        "vintrel: database design work from the command line.\n"
        "Without arguments vintrel starts the tray program and its web interface.\n\n"
        "usage: vintrel <command> [options]\n\ncommands:\n";
    for (const auto& c : kCommands) {
      std::string name(c.name);
      // Names are padded to ten columns: "gen" gets seven spaces before its summary.
      text += "  " + name + std::string(10 - name.size(), ' ') + std::string(c.summary) + "\n";
    }
    text +=
        "\nvintrel <command> --help shows the options of a command; vintrel --version the version.\n"
        "Passwords come from the environment variable VINTREL_PASSWORD or from --password-stdin,\n"
        "never from the command line. Exit status: 0 success, 1 the job failed, 2 a usage error.\n";
    return text;
  }
  // The summary has no final period of its own; one is added here.
  std::string text = UsageLine(command) + "\n\n" + std::string(c->summary) + ".\n";
  if (!c->details.empty()) text += "\n" + std::string(c->details);
  text += "\noptions:\n";
  for (const auto& o : kOptions) {
    // Only the options this command takes, in table order, "*" ones included.
    if (!Takes(o, command)) continue;
    std::string left = std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
    std::string help(o.help);
    if (o.name == "--url") help += UrlForms();
    // The left column is padded to 22: "--profile ID|NAME" is 17 characters and gets 5 spaces; a
    // left part of 22 or more gets a single space.
    text += "  " + left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') + help + "\n";
  }
  return text;
}

}  // namespace vintrel::cli
