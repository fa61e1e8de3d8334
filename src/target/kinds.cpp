// The registration list of catalogue kinds (see "kinds" in catalog.h). A new
// kind is one folder under target/ with its maker, and one line here.
#include "target/catalog.h"
#include "target/doris/doris_catalog.h"
#include "target/mysql/mysql_catalog.h"
#include "target/sqlite/sqlite_catalog.h"
#include "target/postgres/postgres_catalog.h"

namespace vintrel::target {

namespace {

constexpr CatalogKind kKinds[] = {
    {"mysql", MakeMysqlCatalog},
    {"doris", MakeDorisCatalog},
    {"sqlite", MakeSqliteCatalog},
    {"postgres", MakePostgresCatalog},
};

}  // namespace

std::span<const CatalogKind> CatalogKinds() { return kKinds; }

}  // namespace vintrel::target
