// The command line's entry: reads the arguments, prepares the process for a
// command (output streams, logging, settings) and reports the outcome as the
// exit status and at most one line on standard error.
#include <sys/stat.h>

#include <cstdio>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/lint.h"
#include "cli/session.h"
#include "core/json.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/version.h"
#include "meta/type_rules.h"

namespace vintrel::cli {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int ReportUsage(const Console& console, const UsageError& e) {
  std::string prefix = e.command.empty() ? "vintrel: " : "vintrel " + e.command + ": ";
  console.Err(prefix + Printable(e.what()) + "\n" + UsageLine(e.command) + "\n");
  return kUsage;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

int ReportFailure(const Job& job, const std::string& message) {
  std::string line = OneLine(message);
  job.console.Err("vintrel " + job.inv.command + ": " + Printable(line) + "\n");
  if (job.inv.json) job.console.Out(DumpJson(Json{{"ok", false}, {"error", line}}) + "\n");
  return kFailed;
}

std::string LintRulesHelp() {
  std::string text = "\nrules (default level):\n";
  for (const auto& r : LintRuleList()) {
    std::string left = std::string(r.id) + " (" + std::string(LevelName(r.defaultLevel)) + ")";
    text += "  " + left + std::string(left.size() < 32 ? 32 - left.size() : 1, ' ') + std::string(r.summary) + "\n";
  }
  text +=
      "\nA rules file sets levels in section [rules] (RULE = off, warning or error) and the\n"
      "name style in section [name-style] (style = snake_case, camelCase, PascalCase or\n"
      "UPPER_SNAKE_CASE).\n";
  return text;
}

// The settings file the endpoints read, so that a command sees the same
// settings as the program.
void LoadSettings(const Invocation& inv) {
  std::string path = inv.configPath.empty() ? "config.ini" : inv.configPath;
  struct stat st {};
  if (inv.configPath.empty() && ::stat(path.c_str(), &st) != 0) return;
  try {
    AppConfig().InitConfig(path);
  } catch (const std::exception& e) {
    throw JobError("config " + path + ": " + e.what());
  }
  for (const auto& warning : AppConfig().Warnings()) std::fputs(("vintrel: " + warning + "\n").c_str(), stderr);
}

// The user's type rules for the commands that import. A bad file fails the
// job: its output would follow other rules than the user wrote.
void LoadTypeRules(const Invocation& inv) {
  if (inv.command != "import" && inv.command != "doc" && inv.command != "gen") return;
  try {
    meta::LoadTypeRulesFile(std::string(meta::kTypeRulesFile));
  } catch (const meta::TypeRulesError& e) {
    throw JobError(e.what());
  }
}

}  // namespace

int Run(int argc, char** argv) {
  // A reader that goes away (vintrel profiles | head) or a target server
  // that drops the connection must give an error, not end the process.
  platform::PrepareProcess();
  Console console;
  Invocation inv;
  try {
    inv = ParseArgs(argc, argv);
  } catch (const UsageError& e) {
    return ReportUsage(console, e);
  }
  if (inv.version) {
    console.Out("vintrel " + std::string(kVersion) + "\n");
    return kOk;
  }
  if (inv.help) {
    console.Out(HelpText(inv.command) + (inv.command == "lint" ? LintRulesHelp() : ""));
    return kOk;
  }

  console.QuietTheLayers(inv.verbose);
  // As at start-up: the shared logger's info lines stay quiet.
  log::Shared().SetLevel("error");

  Job job{inv, console, ""};
  try {
    LoadSettings(inv);
    LoadTypeRules(inv);
    return RunCommand(job);
  } catch (const UsageError& e) {
    return ReportUsage(console, e);
  } catch (const JobError& e) {
    return ReportFailure(job, e.what());
  } catch (const std::exception& e) {
    // The error of the layer below, which says what failed; the job adds where.
    return ReportFailure(job, job.where.empty() ? e.what() : job.where + ": " + e.what());
  }
}

}  // namespace vintrel::cli
