// The libpq table (see libpq.h).
#include "catalog/postgres/libpq.h"

#include "catalog/error.h"

#ifndef _WIN32
#include "core/shared_library.h"
#endif

namespace vintrel::catalog {

namespace {

LibPq Load() {
  LibPq table;
#ifdef _WIN32
#define VINTREL_LIBPQ_LINKED(name) table.name = &::name;
  VINTREL_LIBPQ_FUNCTIONS(VINTREL_LIBPQ_LINKED)
#undef VINTREL_LIBPQ_LINKED
#else
  try {
    SharedLibrary library(kLibPqName);
#define VINTREL_LIBPQ_LOADED(name) table.name = library.Get<decltype(&::name)>(#name);
    VINTREL_LIBPQ_FUNCTIONS(VINTREL_LIBPQ_LOADED)
#undef VINTREL_LIBPQ_LOADED
  } catch (const SharedLibraryError& e) {
    throw CatalogError(std::string(kConnectFailed) + "the PostgreSQL client library cannot be loaded: " + e.what());
  }
#endif
  return table;
}

}  // namespace

const LibPq& Pq() {
  // A failed load leaves the static unset, so the next call tries again.
  static const LibPq table = Load();
  return table;
}

}  // namespace vintrel::catalog
