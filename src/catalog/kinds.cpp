// The registration list of catalogue kinds (see "kinds" in catalog.h). A new
// kind is one folder under catalog/ with its maker, and one line here.
#include "catalog/catalog.h"
#include "catalog/doris/doris_catalog.h"
#include "catalog/mysql/mysql_catalog.h"
#include "catalog/sqlite/sqlite_catalog.h"
#include "catalog/postgres/postgres_catalog.h"

namespace vintrel::catalog {

namespace {

constexpr CatalogKind kKinds[] = {
    {"mysql", MakeMysqlCatalog},
    {"doris", MakeDorisCatalog},
    {"sqlite", MakeSqliteCatalog},
    {"postgres", MakePostgresCatalog},
};

}  // namespace

std::span<const CatalogKind> CatalogKinds() { return kKinds; }

}  // namespace vintrel::catalog
