// What a command works on: the store, the profile it names (or the one kept
// for a connection URL) and the password that goes with it.
//
// A URL run keeps its imported tables under a profile of the store like any
// other, so that `vintrel doc --url` finds what `vintrel import --url`
// imported: the profile stored for the same type, user, host, port and
// database, or else a new one named after the URL. Such a profile is stored
// without a password. The password of a run (VINTREL_PASSWORD or
// --password-stdin) only ever reaches the connection, through the
// connection cache's profile loader (catalog::UseStoreProfiles); it is
// never written to the store.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalog/profile.h"
#include "store/records.h"

namespace vintrel::cli {

// A job that failed; what() is the one line standard error gets, saying
// what failed and where.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The environment variable holding the password of a run.
inline constexpr const char* kPasswordVariable = "VINTREL_PASSWORD";

// Opens the store file at `path` as the process-wide store and brings its
// tables up to date. When `mustExist`, a missing file is a JobError rather
// than a new empty store (a command that only reads would otherwise leave an
// empty store behind in the wrong directory). Throws JobError.
void OpenStore(const std::string& path, bool mustExist);

// The password of this run: the first line of standard input when
// `fromStdin`, else VINTREL_PASSWORD when set, else none. The variable's value
// is wiped from the process's environment once read, so it does not linger
// where other processes of the user can read it (ps e, /proc/PID/environ).
std::optional<std::string> ReadPassword(bool fromStdin);

// The profile `idOrName` names: the profile with that id, else the one with
// that name. Throws JobError when there is none, or when several share the name.
store::SysDb FindProfile(std::string_view idOrName);

// The profile kept for the profile `url` a connection URL names (see the
// top of this file), created without a password when there is none yet.
store::SysDb ProfileForUrl(const catalog::Profile& url);

// "profile 3 "shop" (mysql://vintrel@127.0.0.1:3306/shop)", for messages.
std::string Describe(const store::SysDb& profile);

}  // namespace vintrel::cli
