// The profile value: what names one target database, whatever its kind.
//
// A stored profile maps to it once (catalog/store_profiles.h), a connection
// URL parses into it (cli/url.h), and every kind's maker opens its
// catalogue from it (catalog/kinds.h). A field a kind has no use for stays
// empty: a file kind reads `database` as the file's path and ignores the
// server fields, a kind without schemas ignores `schema`.
//
// Also here: the limits every kind that talks to a server connects with, so
// that one profile behaves alike whichever client library its kind uses.
#pragma once

#include <string>
#include <string_view>

namespace vintrel::catalog {

// Written in field order ({kind, host, port, user, password, database,
// schema}); fields left out are empty.
struct Profile {
  std::string kind = {};      // the kind's dbType (kinds.h); a text no kind claims is served by the MySQL kind
  std::string host = {};
  std::string port = {};      // decimal text, as a profile keeps it
  std::string user = {};
  std::string password = {};
  std::string database = {};  // a file kind: the path of the database file
  std::string schema = {};    // a kind with schemas: the schema read inside `database`

  bool operator==(const Profile&) const = default;
};

// Limit on opening a connection, the server's greeting and login included.
inline constexpr int kConnectTimeoutSeconds = 5;
// Limit on each read and each write of an open connection. Catalogue reads of
// large schemas and comment changes waiting for a table lock stay well
// within it; a server that stopped answering is given up after it.
inline constexpr int kIoTimeoutSeconds = 60;
// TCP keep-alive of every connection: first probe after this many idle
// seconds, then a probe every kKeepAliveIntervalSeconds, the connection
// given up after kKeepAliveProbes unanswered ones.
inline constexpr int kKeepAliveIdleSeconds = 60;
inline constexpr int kKeepAliveIntervalSeconds = 10;
inline constexpr int kKeepAliveProbes = 3;

}  // namespace vintrel::catalog
