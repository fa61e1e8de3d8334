// The list of kinds (see kinds.h). A new kind is one folder under catalog/
// with its maker, and one line here.
#include "catalog/kinds.h"

#include <filesystem>

#include "catalog/doris/doris_catalog.h"
#include "catalog/mysql/mysql_catalog.h"
#include "catalog/postgres/postgres_catalog.h"
#include "catalog/sqlite/sqlite_catalog.h"
#include "core/platform.h"

namespace vintrel::catalog {

namespace {

// The row order is the order Kinds() offers. Only the file kind has an empty port; only postgres
// names a default schema.
constexpr Kind kKinds[] = {
    // dbType     label         scheme      port    schema    file   maker                documents
    {"mysql",    "mysql",      "mysql",    "3306", "",       false, MakeMysqlCatalog,    NamedAsDatabase},
    {"doris",    "doris",      "doris",    "9030", "",       false, MakeDorisCatalog,    NamedAsDatabase},
    {"postgres", "postgresql", "postgres", "5432", "public", false, MakePostgresCatalog, NamedAsDatabase},
    {"sqlite",   "sqlite",     "sqlite",   "",     "",       true,  MakeSqliteCatalog,   NamedAfterFile},
};

// Must be the dbType of an entry in kKinds: FallbackKind dereferences the lookup result without a
// check.
constexpr std::string_view kFallbackDbType = "mysql";

}  // namespace

std::span<const Kind> Kinds() { return kKinds; }

// Exact, case-sensitive comparison, so "MySQL" or "" finds nothing and falls to the fallback.
const Kind* FindKind(std::string_view dbType) {
  for (const Kind& kind : kKinds)
    if (kind.dbType == dbType) return &kind;
  return nullptr;
}

const Kind& FallbackKind() {
  // Looked up once, on the first call; the reference then points into the static table.
  static const Kind& fallback = *FindKind(kFallbackDbType);
  return fallback;
}

const Kind& KindOf(std::string_view dbType) {
  const Kind* kind = FindKind(dbType);
  return kind ? *kind : FallbackKind();
}

// For example, a postgres profile with an empty port and schema gets "5432" and "public". An
// unknown dbType gets mysql's "3306", and its schema stays empty.
Profile WithKindDefaults(Profile profile) {
  const Kind& kind = KindOf(profile.kind);
  if (profile.port.empty()) profile.port = kind.defaultPort;
  if (profile.schema.empty()) profile.schema = kind.defaultSchema;
  return profile;
}

std::string DocumentName(std::string_view dbType, std::string_view database) {
  return KindOf(dbType).documentName(database);
}

std::string NamedAsDatabase(std::string_view database) { return std::string(database); }

// The stem is the file name without its last extension. The whole file name is used only when the
// stem comes out empty.
std::string NamedAfterFile(std::string_view path) {
  std::filesystem::path file = platform::PathOfText(path);
  std::string stem = platform::TextOfPath(file.stem());
  return stem.empty() ? platform::TextOfPath(file.filename()) : stem;
}

}  // namespace vintrel::catalog
