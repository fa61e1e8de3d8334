// HTTP handlers of the imported metadata.
//
// SysTableApi, all POST under /api/tools:
//   importTable, importAllTables   import selected / all tables of a profile
//   appendCols                     merge a target table's new columns
//   listSysTable, getSysTableInfo, tabletree    list and open stored tables
//   updateSysTable, updateTbCol, updateTbColCol save a table or one attribute
//   delTable, clearSysTable        delete some or all stored tables
// SysDictApi, GET under /api/dict:
//   type-option-select             dictionary options (there are none)
//
// Handlers bind and check their input, call the services and answer with
// the envelope; every failure stops the request (core/stop.h).
#pragma once

#include "http/context.h"
#include "http/router.h"

namespace vintrel {

struct SysTableApi {
  static void ImportTable(http::Context& c);
  static void ImportAllTables(http::Context& c);
  static void Append2Table(http::Context& c);
  static void ListTableSqlite(http::Context& c);
  static void GetSysTablesInfo(http::Context& c);
  static void GetSysTablesTree(http::Context& c);
  static void UpdateSysTable(http::Context& c);
  static void UpdateSysTableCol(http::Context& c);
  static void UpdateColCol(http::Context& c);
  static void DeleteSysTables(http::Context& c);
  static void ClearSysTable(http::Context& c);
};

struct SysDictApi {
  static void GetOptions4Select(http::Context& c);
};

// Adds the routes above to the "/api/tools" and "/api/dict" groups.
void RegisterMetaRoutes(http::Router& router);

}  // namespace vintrel
