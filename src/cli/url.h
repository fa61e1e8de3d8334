// Connection URLs naming a database on the command line.
//
//   mysql://USER@HOST[:PORT]/DATABASE    MySQL and MariaDB (port 3306 by default)
//   doris://USER@HOST[:PORT]/DATABASE    Doris, through its MySQL-protocol port (9030 by default)
//   sqlite:///ABSOLUTE/PATH              a SQLite file (sqlite:/ABSOLUTE/PATH too)
//   sqlite:RELATIVE/PATH                 a SQLite file relative to the working directory
//   postgres://USER@HOST[:PORT]/DATABASE[?schema=SCHEMA]
//                                        PostgreSQL (port 5432, schema "public" by default)
//
// A SQLite URL has no user, host or port (they stay empty); its path, made
// absolute so that the profile names the same file from anywhere, is the
// database. USER, DATABASE and the path may be percent-encoded; HOST may be
// an IPv6 address in brackets. A URL never carries the password: it would show in the process
// list, so one is refused rather than used.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vintrel::cli {

// Why a text is no connection URL.
class BadUrl : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ConnectionUrl {
  std::string kind;  // the profile type: "mysql", "doris" or "sqlite"
  std::string user;
  std::string host;  // without brackets
  std::string port;
  std::string database;
  std::string schema;  // postgres: the schema read ("public" unless given); empty for the other kinds

  // The URL written back in its plain form, for messages and profile names:
  // "mysql://vintrel@127.0.0.1:3306/shop", "sqlite:///data/app.db".
  std::string Display() const;
};

// Reads a connection URL. Throws BadUrl naming the part that is wrong.
ConnectionUrl ParseConnectionUrl(std::string_view text);

// The plain URL of a profile's fields (the form of ConnectionUrl::Display);
// a schema other than empty or "public" is written as "?schema=".
std::string DisplayUrl(std::string_view kind, std::string_view user, std::string_view host, std::string_view port,
                       std::string_view database, std::string_view schema = {});

}  // namespace vintrel::cli
