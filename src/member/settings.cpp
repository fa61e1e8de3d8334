// Settings of the member login (see settings.h).
#include "member/settings.h"

#include <charconv>

#include "core/log.h"
#include "core/settings.h"
#include "member/kept_secret.h"
#include "member/member.h"

namespace vintrel::member {

namespace {

constexpr std::chrono::seconds kDefaultLoginLockTime{60};

// An empty value counts as no secret configured.
std::string ConfiguredJwtSecret() { return AppConfig().Read("member", "jwt_secret"); }

// The installation's secret, read or made once per process.
const std::string& InstallationSecret() {
  // The static is initialised on the first call only, so the file is read or written once per
  // process even when several threads ask at once; a failure is not retried.
  static const std::string secret = [] {
    try {
      KeptSecret kept = LoadOrCreateSecret(std::string(kTokenSecretPath));
      if (kept.created) VLOG_INFO(log::Vendor(), "made a new member token secret in ", kTokenSecretPath);
      return kept.text;
    } catch (const std::exception& e) {
      VLOG_ERROR(log::Vendor(), "member token secret not kept (", e.what(),
                 "); tokens of this run are signed with a secret of this run only");
      return NewSecret();
    }
  }();
  return secret;
}

}  // namespace

std::string JwtSecret() {
  std::string configured = ConfiguredJwtSecret();
  // Settings are read anew on each call, and a configured secret always wins over the kept one.
  return configured.empty() ? InstallationSecret() : configured;
}

void PrepareJwtSecret() {
  // Called only to make or read the file now, so a failure is logged at start-up.
  if (ConfiguredJwtSecret().empty()) InstallationSecret();
}

std::chrono::seconds LoginLockTime() {
  std::string text = AppConfig().Read("member", "login_lock_seconds");
  long long seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be a number from 1 to 86400: "90" gives 90 s, while "", "90s", "0" or "-5"
  // fall back to 60 s.
  bool usable = error == std::errc() && end == text.data() + text.size() && seconds > 0 && seconds <= 86400;
  return usable ? std::chrono::seconds(seconds) : kDefaultLoginLockTime;
}

}  // namespace vintrel::member
