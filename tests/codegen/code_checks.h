// Checks of code generated from the shipped templates with the real
// toolchains: the Go packages built and vetted against Debian's gin and gorm
// (and, given route cases, served over SQLite by crud_check.go), the Vue
// pages and TypeScript modules compiled and type-checked with the UI's own
// node_modules, and the Java sources compiled by javac against the stub
// declarations of the framework types in java_stubs/.
//
// Each check needs its toolchain; the ...Missing functions say why one cannot
// run here (empty when it can), so tests can skip with that reason.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vintrel::test::codecheck {

struct Ran {
  std::string step;  // what ran, for failure messages
  int status = -1;   // exit status; -1 when it did not finish
  std::string out;   // standard output and error
};

// The full path of a program found on PATH, or empty.
std::string Which(const std::string& program);

// Files below `dir` whose names end in `ext`, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& dir, const std::string& ext);

std::string GoMissing();
// Copies the generated Go tree `goOut` (app_gen/codes/go: one folder per
// module) into a GOPATH as <importRoot>/<module>/..., then runs go build and
// go vet on <importRoot>/.... With `crudCases` (a file of route cases next
// to crud_check.go, which holds the harness) the two are built into a
// program that drives the generated routes over a fresh SQLite file and
// must print "ok". Returns every step that ran; the build cache lives in the
// build tree.
std::vector<Ran> CheckGo(const std::filesystem::path& goOut, const std::string& importRoot,
                         const std::string& crudCases = "");

std::string VueMissing();
// check_vue.cjs on every .vue and .ts below `vueOut`: each file parsed and
// compiled the way the UI's bundler does.
Ran CompileVue(const std::filesystem::path& vueOut);
// vue-tsc over the files below `vueOut` laid out as a project (src/api,
// src/views, "@/" for src) against Arco Design and axios.
Ran TypeCheckVue(const std::filesystem::path& vueOut);

std::string JavacMissing();
// javac on every .java below `javaOut` together with java_stubs/.
Ran CompileJava(const std::filesystem::path& javaOut);

}  // namespace vintrel::test::codecheck
