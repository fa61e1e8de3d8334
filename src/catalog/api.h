// HTTP handlers of the connection profiles and of the target-table endpoints,
// all POST under /api/tools (routes in app/routes.cpp):
//   listDB, saveDB, testConn, copyConn, delConn, listKinds (SysDBApi)
//   listDBTable, showTableCreate4Mysql, db/alterTableComment (DbTableApi)
//
// Stored passwords never leave the program: every profile in an answer has
// "pwd" as the empty text. A client editing a profile therefore sends an
// empty password to mean "unchanged": a save or test naming an existing
// profile (non-zero id) with an empty password uses the stored one, and a
// copy with an empty password takes the password of the profile it names,
// each only while type, host, port and user are the stored ones. Otherwise
// the empty password is sent (or saved) as it is, and a failed test says
// that the stored password was not sent.
#pragma once

namespace vintrel::http {
class Context;
}

namespace vintrel {

namespace SysDBApi {
void ListProfiles(http::Context& c);
void SaveProfile(http::Context& c);
void TestConn(http::Context& c);
void CopyConn(http::Context& c);
void DelConn(http::Context& c);
// Every kind of database a profile can name (catalog/kinds.h), in order:
// [{"dbType","label","scheme","port","schema","file"}], "port" and
// "schema" empty where the kind has none.
void ListKinds(http::Context& c);
}  // namespace SysDBApi

namespace DbTableApi {
void ListDBTable(http::Context& c);
void ShowCreateStatement(http::Context& c);
void AlterDBTableComment(http::Context& c);
}  // namespace DbTableApi

}  // namespace vintrel
