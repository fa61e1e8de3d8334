// The command line: `vintrel <command> [options]` runs one job on the local
// store and exits, without the tray, the browser or the HTTP server.
//
//   vintrel profiles                                   list the stored profiles
//   vintrel import (--profile ID|NAME | --url URL) [--tables a,b | --all] [--append]
//   vintrel doc    (--profile ... | --url ...) --format html,md,docx [--out DIR]
//   vintrel gen    (--profile ... | --url ...) (--tables a,b | --all) [--out DIR]
//   vintrel lint   (--profile ... | --url ...) [--rules FILE]
//
// Each job calls the same services as the endpoints (import, document and
// code generation). Standard output carries only results (or one JSON
// summary with --json), standard error the command's own messages and, on
// a terminal, a progress bar. Exit status: 0 success, 1 the job failed, 2 a
// usage error.
#pragma once

namespace vintrel::cli {

// Runs the command line `argv` (argv[0] the program); returns the exit status.
int Run(int argc, char** argv);

}  // namespace vintrel::cli
