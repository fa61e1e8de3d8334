// A random secret kept in a file of its own, made on first use: the member
// token secret of an installation whose settings name none.
#pragma once

#include <filesystem>
#include <string>

namespace vintrel::member {

struct KeptSecret {
  std::string text;      // 64 lowercase hexadecimal digits (256 random bits)
  bool created = false;  // made by this call
};

// Reads the secret kept at `path`, or makes a new one there when there is no
// file or what it holds is not such a secret. The file is written whole
// before it takes its name (readers never see half a secret), is the
// caller's own regular file and is readable by its owner only (mode 0600;
// a wider mode found on an existing file is narrowed). Throws
// std::runtime_error naming the path and the reason, never the secret, when
// the file is a link or another kind of file, belongs to another user, or
// can be neither read nor written.
KeptSecret LoadOrCreateSecret(const std::filesystem::path& path);

// A fresh secret of the same form, for when none can be kept.
std::string NewSecret();

}  // namespace vintrel::member
