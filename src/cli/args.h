// Reading the command line into an Invocation, running its command, and the
// usage and help texts. The commands and options are tables (args.cpp): a
// command's line names the function that runs it, an option's line where its
// value goes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::cli {

// The command line is wrong: what() says how; `command` is the subcommand
// whose usage line goes with it (empty for the program as a whole).
class UsageError : public std::runtime_error {
 public:
  UsageError(std::string command, const std::string& message)
      : std::runtime_error(message), command(std::move(command)) {}
  std::string command;
};

// Document formats `doc` writes.
inline constexpr std::string_view kDocFormats[] = {"html", "md", "docx"};

struct Invocation {
  std::string command;  // profiles, import, doc, gen, lint; empty with a top-level --help / --version
  bool help = false;
  bool version = false;

  std::string storePath = ".vintrel";
  std::string configPath;  // empty: "config.ini" when it exists
  bool json = false;
  bool quiet = false;
  bool verbose = false;

  // Where the schema comes from: a stored profile or a connection URL.
  std::string profile;
  std::string url;
  bool passwordStdin = false;

  std::vector<std::string> tables;  // --tables, in the given order
  bool all = false;
  bool append = false;
  std::vector<std::string> formats;  // --format, each once, in the given order
  std::string outDir;                // empty: the endpoints' output directory
  std::string rulesPath;
};

// Reads argv[1..]. Throws UsageError for an unknown command or option, an
// option the command does not take, a missing value or a missing or
// conflicting choice (for example both --profile and --url).
Invocation ParseArgs(int argc, char** argv);

struct Job;

// Runs the command of `job.inv` (one ParseArgs accepted) through its line in
// the command table; returns the exit status.
int RunCommand(Job& job);

// "usage: vintrel import (--profile ID|NAME | --url URL) ..." for a command,
// or the program's usage line for an empty one.
std::string UsageLine(std::string_view command);

// The --help text of a command (the program's for an empty one).
std::string HelpText(std::string_view command);

}  // namespace vintrel::cli
