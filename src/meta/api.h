// HTTP handlers of the imported metadata (routes in app/routes.cpp).
//
// SysTableApi, all POST under /api/tools:
//   importTable, importAllTables   import selected / all tables of a profile
//   appendCols                     merge a target table's new columns
//   diffTable, diffDb, syncTable   what changed in the catalogue; apply it to one table
//   listSysTable, getSysTableInfo, tabletree    list and open stored tables
//   updateSysTable, updateTbCol, updateTbColCol save a table or one attribute
//   delTable, clearSysTable        delete some or all stored tables
// SysDictApi, GET under /api/dict:
//   type-option-select             dictionary options (there are none)
//
// Handlers bind and check their input, call the services and answer with
// the envelope; every failure stops the request (http/answer.h).
#pragma once

namespace vintrel::http {
class Context;
}

namespace vintrel {

namespace SysTableApi {
void ImportTable(http::Context& c);
void ImportAllTables(http::Context& c);
void Append2Table(http::Context& c);
void DiffTable(http::Context& c);
void DiffDb(http::Context& c);
void SyncTable(http::Context& c);
void ListStoredTables(http::Context& c);
void GetSysTablesInfo(http::Context& c);
void GetSysTablesTree(http::Context& c);
void UpdateSysTable(http::Context& c);
void UpdateSysTableCol(http::Context& c);
void UpdateColCol(http::Context& c);
void DeleteSysTables(http::Context& c);
void ClearSysTable(http::Context& c);
}  // namespace SysTableApi

namespace SysDictApi {
void GetOptions4Select(http::Context& c);
}  // namespace SysDictApi

}  // namespace vintrel
