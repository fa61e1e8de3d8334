// The libpq functions the PostgreSQL kind calls, through one table.
//
// On Linux the library is loaded when a PostgreSQL connection is first
// opened: linked to the program, it and the Kerberos, LDAP and GnuTLS
// libraries it needs would be loaded at every start and keep about 3 MB
// resident in a run that never opens a PostgreSQL profile. The Windows
// build links libpq statically and fills the table from the linked
// functions.
#pragma once

#include <libpq-fe.h>

namespace vintrel::catalog {

// Every function of the table, each named once.
#define VINTREL_LIBPQ_FUNCTIONS(F)                                                                                   \
  F(PQconnectdbParams) F(PQstatus) F(PQerrorMessage) F(PQfinish) F(PQsetnonblocking) F(PQsocket)                   \
  F(PQsendQueryParams) F(PQflush) F(PQconsumeInput) F(PQisBusy) F(PQgetResult) F(PQresultStatus)                    \
  F(PQresultErrorMessage) F(PQclear) F(PQnfields) F(PQntuples) F(PQfname) F(PQgetisnull) F(PQgetvalue)              \
  F(PQgetlength) F(PQescapeIdentifier) F(PQescapeLiteral) F(PQfreemem)

struct LibPq {
#define VINTREL_LIBPQ_MEMBER(name) decltype(&::name) name;
  VINTREL_LIBPQ_FUNCTIONS(VINTREL_LIBPQ_MEMBER)
#undef VINTREL_LIBPQ_MEMBER
};

// The file name the library is loaded by on Linux.
inline constexpr const char* kLibPqName = "libpq.so.5";

// The table, the library loaded on the first call. Throws CatalogError
// "连接数据库失败" and the loader's text when the library or one of its
// functions cannot be found; a later call tries again.
const LibPq& Pq();

}  // namespace vintrel::catalog
