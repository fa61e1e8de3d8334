// The five commands. Each reads its Invocation, runs its job through the
// services the endpoints use, writes its results (text or one JSON summary)
// and returns the exit status; a failure is thrown (JobError, or the error
// of the layer below) for Run to report.
#pragma once

#include <string>

#include "cli/args.h"
#include "cli/console.h"

namespace vintrel::cli {

struct Job {
  const Invocation& inv;
  const Console& console;
  // What the job works on, named in the message of a failure.
  std::string where;

  // Progress bars and notes are for a person at a terminal.
  bool Chatty() const { return !inv.quiet && console.ErrIsTerminal(); }
};

int RunProfiles(Job& job);
int RunImport(Job& job);
int RunDoc(Job& job);
int RunGen(Job& job);
int RunLint(Job& job);

}  // namespace vintrel::cli
