// The kinds of target database: one descriptor per kind, one list.
//
// Everything that depends on a kind's facts reads them here: the
// connection cache (which maker opens a profile's catalogue), connection
// URLs and their help text, the sections of the type rules, profile
// descriptions, document names and the web form's list (the kinds
// endpoint). Adding a kind is its folder under catalog/ with its maker, its
// line in the list (kinds.cpp), and its line in the build.
//
// A profile's `dbType` chooses its kind once, when its connection is
// opened: the kind's maker opens whatever that kind reads through (a MySQL
// connection pool, a libpq session, a SQLite file) and returns the
// catalogue holding it, so nothing outside the kind's folder knows how it
// connects. The MySQL kind also serves every `dbType` no other kind claims
// (stored profiles carry "mysql", empty text or older spellings); exactly
// "doris" means Doris.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "catalog/profile.h"

namespace vintrel::catalog {

class Catalog;

// Opens the catalogue of `profile`, holding the kind's connection, opened
// with the connect and read limits of profile.h. Throws CatalogError
// (kConnectFailed + why when the database cannot be reached).
using CatalogMaker = std::shared_ptr<Catalog> (*)(const Profile& profile);

// The name a database goes by in documents and their file names, from the
// profile's database field.
using DocumentNamer = std::string (*)(std::string_view database);

struct Kind {
  std::string_view dbType;         // a profile's `dbType` (Profile::kind), matched exactly
  std::string_view label;          // the name a person reads
  std::string_view scheme;         // of its URLs: SCHEME://USER@HOST[:PORT]/DB, a file kind SCHEME:PATH
  std::string_view defaultPort;    // empty for a file kind
  std::string_view defaultSchema;  // empty: the kind has no schemas
  bool file = false;               // the database is a file: no server, port, user or password
  CatalogMaker make = nullptr;
  DocumentNamer documentName = nullptr;

  bool HasSchemas() const { return !defaultSchema.empty(); }
};

// Every kind, in the order they are offered and listed.
std::span<const Kind> Kinds();

// The kind whose dbType is exactly `dbType`, or null.
const Kind* FindKind(std::string_view dbType);

// The kind that serves `dbType`: its own, else the MySQL kind (see above).
const Kind& KindOf(std::string_view dbType);

// The kind serving every dbType no kind claims.
const Kind& FallbackKind();

// `profile` with the default port and schema of the kind serving it in
// place of empty ones (a kind without schemas leaves the schema as it is).
Profile WithKindDefaults(Profile profile);

// The database's name in documents (the rule of the kind serving `dbType`).
std::string DocumentName(std::string_view dbType, std::string_view database);

// Document namers: the database's own name, or for a file the file's name
// without its folder and extension ("shop" for "/data/shop.db"), as a path
// cannot stand in a file name.
std::string NamedAsDatabase(std::string_view database);
std::string NamedAfterFile(std::string_view path);

}  // namespace vintrel::catalog
