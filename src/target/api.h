// HTTP handlers of the connection profiles and of the target-table endpoints,
// all POST under /api/tools:
//   listDB, saveDB, testConn, copyConn, delConn           (SysDBApi)
//   listDBTable, showTableCreate4Mysql, db/alterTableComment (DbTableApi)
//
// Stored passwords never leave the program: every profile in an answer has
// "pwd" as the empty text. A client editing a profile therefore sends an
// empty password to mean "unchanged": a save or test naming an existing
// profile (non-zero id) with an empty password uses the stored one, and a
// copy with an empty password takes the password of the profile it names.
#pragma once

#include "http/context.h"
#include "http/router.h"

namespace vintrel {

struct SysDBApi {
  static void ListDBSqlite(http::Context& c);
  static void SaveDBSqlite(http::Context& c);
  static void TestConn(http::Context& c);
  static void CopyConn(http::Context& c);
  static void DelConn(http::Context& c);
};

struct DbTableApi {
  static void ListDBTable(http::Context& c);
  static void ShowTableCreate4Mysql(http::Context& c);
  static void AlterDBTableComment(http::Context& c);
};

// Adds the routes above to the "/api/tools" group.
void RegisterTargetRoutes(http::Router& router);

}  // namespace vintrel
