// The store, profiles and passwords of a command (see session.h).
#include "cli/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "catalog/store_profiles.h"
#include "cli/url.h"
#include "store/store.h"

namespace vintrel::cli {

namespace {

// The first line of standard input, without its line end.
std::string ReadLineFromStdin() {
  std::string line;
  char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TakeFromEnvironment(const char* name) {
  char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string text(value);
  // getenv points into the environment block itself, which is what other
  // processes read; clearing it there is what hides it from them.
  std::memset(value, 0, text.size());
  ::unsetenv(name);
  return text;
}

}  // namespace

void OpenStore(const std::string& path, bool mustExist) {
  struct stat st {};
  if (mustExist && ::stat(path.c_str(), &st) != 0)
    throw JobError("store " + path + ": not found (run in the directory that holds it, or give --store)");
  try {
    store::Setup(path);
    store::Db().Migrate();
  } catch (const std::exception& e) {
    throw JobError("store " + path + ": " + e.what());
  }
}

std::optional<std::string> ReadPassword(bool fromStdin) {
  // Read (and wiped) in every case, so that it never stays in the environment.
  std::optional<std::string> fromEnvironment = TakeFromEnvironment(kPasswordVariable);
  if (fromStdin) return ReadLineFromStdin();
  return fromEnvironment;
}

store::SysDb FindProfile(std::string_view idOrName) {
  std::vector<store::SysDb> all = store::SysDb::ListAll();
  if (auto id = store::ParseWholeNumber(idOrName)) {
    for (const auto& p : all)
      if (p.Id == *id) return p;
  }
  std::vector<const store::SysDb*> named;
  for (const auto& p : all)
    if (p.Title == idOrName) named.push_back(&p);
  if (named.empty()) throw JobError("no profile with id or name \"" + std::string(idOrName) + "\" (vintrel profiles lists them)");
  if (named.size() > 1)
    throw JobError("profiles " + std::to_string(named[0]->Id) + " and " + std::to_string(named[1]->Id) +
                   " are both named \"" + std::string(idOrName) + "\": give the id");
  return *named.front();
}

store::SysDb ProfileForUrl(const catalog::Profile& url) {
  for (const auto& p : store::SysDb::ListAll()) {
    catalog::Profile stored = catalog::ProfileOf(p);
    stored.password.clear();  // a URL carries none
    if (url.schema.empty()) stored.schema.clear();  // the URL's kind has no schemas
    if (stored == url) return p;
  }
  store::SysDb p = catalog::RecordOf(url);
  p.Title = DisplayUrl(url);
  p.Insert();
  return p;
}

std::string Describe(const store::SysDb& p) {
  std::string url = DisplayUrl(catalog::ProfileOf(p));
  // A profile kept for a URL is named after it; once is enough.
  if (p.Title.empty() || p.Title == url) return "profile " + std::to_string(p.Id) + " (" + url + ")";
  return "profile " + std::to_string(p.Id) + " \"" + p.Title + "\" (" + url + ")";
}

}  // namespace vintrel::cli
