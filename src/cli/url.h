// Connection URLs naming a database on the command line. Each kind of the
// kind list (catalog/kinds.h) is written with its scheme:
//
//   SCHEME://USER@HOST[:PORT]/DATABASE    a kind with a server (the kind's
//                                         default port when none is given)
//   ...DATABASE?schema=SCHEMA             a kind with schemas (the kind's
//                                         default schema when none is given)
//   SCHEME:///ABSOLUTE/PATH               a file kind (SCHEME:/ABSOLUTE/PATH too)
//   SCHEME:RELATIVE/PATH                  a file kind, relative to the working directory
//
// A file URL has no user, host or port (they stay empty); its path, made
// absolute so that the profile names the same file from anywhere, is the
// database. USER, DATABASE and the path may be percent-encoded; HOST may be
// an IPv6 address in brackets. A URL never carries the password: it would
// show in the process list, so one is refused rather than used.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "catalog/profile.h"

namespace vintrel::cli {

// Why a text is no connection URL.
class BadUrl : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a connection URL into the profile it names, without a password;
// `schema` is empty for a kind without schemas. Throws BadUrl naming the
// part that is wrong.
catalog::Profile ParseConnectionUrl(std::string_view text);

// The plain URL of a profile, for messages and profile names:
// "mysql://vintrel@127.0.0.1:3306/shop", "sqlite:///data/app.db". A schema
// is written as "?schema=" only for a kind with schemas, and only when it
// is not the kind's default. A dbType no kind claims is read as the kind
// that serves it, under its own text as the scheme.
std::string DisplayUrl(const catalog::Profile& profile);

// The URL forms of every kind, for the --url help:
// "mysql://USER@HOST[:PORT]/DB, ... or sqlite:PATH".
std::string UrlForms();

}  // namespace vintrel::cli
