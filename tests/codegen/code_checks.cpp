// Toolchain checks of generated code (see code_checks.h).
#include "code_checks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support.h"

namespace vintrel::test::codecheck {

namespace fs = std::filesystem;

namespace {

// The shipped templates, the harness files and the UI's node_modules are all found relative to the
// source root; the Go build cache goes below the build directory.
const fs::path kSourceRoot = VINTREL_SOURCE_ROOT;
const fs::path kBuildDir = CODEGEN_TEST_BUILD_DIR;
const fs::path kGoCode = "/usr/share/gocode";
const fs::path kNodeModules = kSourceRoot / "web/node_modules";

// Standard output and standard error are joined one after the other, not interleaved. A run that
// does not finish in time is killed and keeps status -1 with a "(timed out)" note, and a run ended
// by a signal also gets -1, so any status check on it fails.
Ran RunTool(const std::string& step, const std::vector<std::string>& argv, const fs::path& cwd,
            const std::map<std::string, std::string>& env, std::chrono::seconds timeout) {
  Process p(argv, cwd.string(), env);
  auto st = p.Wait(timeout);
  Ran r;
  r.step = step;
  r.out = p.Stdout() + p.Stderr();
  if (!st) {
    p.Signal(SIGKILL);
    r.out += "\n(timed out)";
    return r;
  }
  r.status = WIFEXITED(*st) ? WEXITSTATUS(*st) : -1;
  return r;
}

}  // namespace

// Tries each PATH entry in order and returns the first where the program is executable; empty
// entries are skipped. With PATH "/usr/bin::/bin", "go" is looked for as /usr/bin/go, then
// /bin/go. Empty when PATH is unset or nothing matches.
std::string Which(const std::string& program) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string dir;
  while (std::getline(path, dir, ':')) {
    fs::path p = fs::path(dir) / program;
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// Matches by the end of the file name, so ".ts" also takes "x.d.ts". A missing directory gives an
// empty list, and sorting keeps the argument order the same from run to run.
std::vector<std::string> FilesBelow(const fs::path& dir, const std::string& ext) {
  std::vector<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Returns the first reason found, or empty when the Go check can run.
std::string GoMissing() {
  if (Which("go").empty()) return "go is not installed";
  if (!fs::exists(kGoCode / "src/github.com/gin-gonic/gin") || !fs::exists(kGoCode / "src/github.com/jinzhu/gorm"))
    return "Debian's gin and gorm packages are not installed";
  return "";
}

// The tree goes to GOPATH/src/importRoot so that, with modules off, imports of importRoot/module
// resolve; GOPATH lists the temporary tree before kGoCode, HOME points into it, and an empty
// GOFLAGS keeps the caller's flags out.
std::vector<Ran> CheckGo(const fs::path& goOut, const std::string& importRoot, const std::string& crudCases) {
  std::string go = Which("go");
  TempDir gopath;
  fs::path root = gopath.path() / "src" / importRoot;
  fs::create_directories(root.parent_path());
  fs::copy(goOut, root, fs::copy_options::recursive);
  // The build cache lives in the build tree so that later runs are quick.
  std::map<std::string, std::string> env = {
      {"GO111MODULE", "off"},
      {"GOPATH", gopath.str() + ":" + kGoCode.string()},
      {"GOCACHE", (kBuildDir / "gocache").string()},
      {"HOME", gopath.str()},
      {"GOFLAGS", ""},
      {"CGO_ENABLED", "1"},
  };
  // Each step has up to 900 seconds.
  const auto timeout = std::chrono::seconds(900);
  std::vector<Ran> steps;
  // vet runs even when build fails; each step gets its own Ran and the caller checks every status.
  steps.push_back(RunTool("go build", {go, "build", importRoot + "/..."}, root, env, timeout));
  steps.push_back(RunTool("go vet", {go, "vet", importRoot + "/..."}, root, env, timeout));
  if (!crudCases.empty()) {
    fs::path check = gopath.path() / "src/crudcheck";
    fs::create_directories(check);
    fs::copy(kSourceRoot / "tests/codegen/crud_check.go", check / "main.go");
    fs::copy(kSourceRoot / "tests/codegen" / crudCases, check / crudCases);
    // main.go and the case file form one program in crudcheck, built under the same GOPATH so it
    // can import the generated packages.
    Ran run = RunTool("go run", {go, "run", "."}, check, env, timeout);
    // A zero exit without "ok" in the output still counts as a failure, status 1.
    if (run.status == 0 && run.out.find("ok") == std::string::npos) run.status = 1;
    steps.push_back(std::move(run));
  }
  return steps;
}

std::string VueMissing() {
  if (Which("node").empty()) return "node is not installed";
  for (const char* m : {"@vue/compiler-sfc", "typescript", "vue-tsc/bin/vue-tsc.js", "@arco-design/web-vue", "axios"})
    if (!fs::exists(kNodeModules / m)) return std::string("the UI's node_modules lack ") + m;
  return "";
}

// node gets the node_modules path first, then every .vue file and then every .ts file, each group
// sorted, and runs in vueOut with no extra environment.
Ran CompileVue(const fs::path& vueOut) {
  std::vector<std::string> argv = {Which("node"), (kSourceRoot / "tests/codegen/check_vue.cjs").string(),
                                   kNodeModules.string()};
  for (const char* ext : {".vue", ".ts"})
    for (auto& f : FilesBelow(vueOut, ext)) argv.push_back(f);
  return RunTool("check_vue.cjs", argv, vueOut, {}, std::chrono::seconds(300));
}

// Lays the output out as a project: a copy under src, a symlink to the UI's node_modules, a
// tsconfig mapping "@/" to src, and env.d.ts declaring .vue modules so that TypeScript can import
// them; noEmit writes nothing.
Ran TypeCheckVue(const fs::path& vueOut) {
  TempDir project;
  fs::copy(vueOut, project.path() / "src", fs::copy_options::recursive);
  fs::create_directory_symlink(kNodeModules, project.path() / "node_modules");
  WriteFile(project.path() / "tsconfig.json", R"({
  "compilerOptions": {
    "target": "ES2020", "module": "ESNext", "moduleResolution": "Bundler", "strict": true,
    "jsx": "preserve", "isolatedModules": true, "esModuleInterop": true,
    "lib": ["ES2020", "DOM", "DOM.Iterable"], "skipLibCheck": true, "noEmit": true,
    "baseUrl": ".", "paths": { "@/*": ["src/*"] }
  },
  "include": ["src/**/*.ts", "src/**/*.vue", "env.d.ts"]
})");
  WriteFile(project.path() / "env.d.ts",
            "declare module '*.vue' {\n"
            "  import type { DefineComponent } from 'vue';\n"
            "  const component: DefineComponent<object, object, unknown>;\n"
            "  export default component;\n"
            "}\n");
  // vue-tsc runs through node from its path in node_modules, so no bin link is needed.
  return RunTool("vue-tsc", {Which("node"), (kNodeModules / "vue-tsc/bin/vue-tsc.js").string(), "--noEmit", "-p",
                             "tsconfig.json"},
                 project.path(), {}, std::chrono::seconds(900));
}

std::string JavacMissing() { return Which("javac").empty() ? "javac is not installed (default-jdk-headless)" : ""; }

// The stubs compile together with the generated sources into a temporary class directory;
// -proc:none turns annotation processing off and -Xmaxerrs caps the error list at 50, while UTF-8
// covers non-ASCII text such as the Chinese column comments.
Ran CompileJava(const fs::path& javaOut) {
  TempDir classes;
  std::vector<std::string> argv = {Which("javac"), "-d", classes.str(), "-encoding", "UTF-8", "-proc:none",
                                   "-Xmaxerrs", "50"};
  for (auto& f : FilesBelow(kSourceRoot / "tests/codegen/java_stubs", ".java")) argv.push_back(f);
  for (auto& f : FilesBelow(javaOut, ".java")) argv.push_back(f);
  return RunTool("javac", argv, javaOut, {}, std::chrono::seconds(600));
}

}  // namespace vintrel::test::codecheck
