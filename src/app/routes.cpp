// The route table of the program and the middleware chain, both as data:
// every endpoint, its method and its handler on one line each. Handlers live
// with their subsystems; this file only says where each one is reachable.
#include "app/routes.h"

#include <string_view>

#include "codegen/gen_api.h"
#include "core/embedded.h"
#include "core/settings.h"
#include "docs/gen_api.h"
#include "http/middleware.h"
#include "http/static_files.h"
#include "meta/api.h"
#include "catalog/api.h"
#include "vendor/vendor.h"

namespace vintrel::app {

namespace {

// The start page sends the browser on to the web application.
void Index(http::Context& c) {
  c.Write(200, "text/html; charset=utf-8",
          "\n<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\">\n<title>欢迎您</title>\n"
          "<script>location.href = \"/static/\";</script>\n</head>\n<body></body>\n</html>\n");
  c.Abort();
}

// Every request, matched or not, runs this chain, outermost first. The access
// log and the recovery step run twice, as the frame's own pair and again as
// the first of the added steps; the cross-site guard refuses pages of other
// sites before any handler runs.
std::vector<http::Middleware> GlobalChain(std::vector<std::string> allowedHosts) {
  return {http::AccessLog,   http::Recovery,     http::AccessLog, http::Recovery,
          http::CustomError, http::LoggerToFile, http::NoCache,   http::Options,
          http::CrossSiteGuardFor(std::move(allowedHosts)),       http::RequestId};
}

// What a route runs between the global chain and its handler: the
// /api/tools and /api/dict groups set the no-cache headers once more.
enum class Group { kPlain, kNoCache };

std::vector<http::Middleware> GroupChain(Group group) {
  if (group == Group::kNoCache) return {http::NoCache};
  return {};
}

struct RouteLine {
  std::string_view method;
  std::string_view path;
  void (*handler)(http::Context&);
  Group group;
};

constexpr Group kPlain = Group::kPlain;
constexpr Group kNoCache = Group::kNoCache;

// Every API route, in the order they are documented.
constexpr RouteLine kRoutes[] = {
    {"GET",  "/",                                  Index,                              kPlain},
    {"POST", "/api/settings/version",              vendor::PubApi::Version,            kPlain},
    {"POST", "/api/apps/suggest",                  vendor::PubApi::ToServer,           kPlain},
    {"POST", "/api/apps/listThanks",               vendor::PubApi::ListThanks,         kPlain},
    {"GET",  "/api/donate/show",                   vendor::PubApi::DownloadImgPay,     kPlain},
    {"POST", "/api/tools/listDBTable",             DbTableApi::ListDBTable,            kNoCache},
    {"POST", "/api/tools/showTableCreate4Mysql",   DbTableApi::ShowCreateStatement,  kNoCache},
    {"POST", "/api/tools/db/alterTableComment",    DbTableApi::AlterDBTableComment,    kNoCache},
    {"POST", "/api/tools/genCode",                 codegen::GenApi::GenCode,           kNoCache},
    {"POST", "/api/tools/genDoc",                  docs::GenApi::GenDoc,               kNoCache},
    {"POST", "/api/tools/previewCode",             codegen::GenApi::PreviewCode,       kNoCache},
    {"POST", "/api/tools/diffCode",                codegen::GenApi::DiffCode,          kNoCache},
    {"GET",  "/api/tools/genCodeZip",              codegen::GenApi::GenCodeZip,        kNoCache},
    {"POST", "/api/tools/delConn",                 SysDBApi::DelConn,                  kNoCache},
    {"POST", "/api/tools/copyConn",                SysDBApi::CopyConn,                 kNoCache},
    {"POST", "/api/tools/testConn",                SysDBApi::TestConn,                 kNoCache},
    {"POST", "/api/tools/saveDB",                  SysDBApi::SaveProfile,             kNoCache},
    {"POST", "/api/tools/listDB",                  SysDBApi::ListProfiles,             kNoCache},
    {"POST", "/api/tools/listKinds",               SysDBApi::ListKinds,                kNoCache},
    {"POST", "/api/tools/importTable",             SysTableApi::ImportTable,           kNoCache},
    {"POST", "/api/tools/importAllTables",         SysTableApi::ImportAllTables,       kNoCache},
    {"POST", "/api/tools/appendCols",              SysTableApi::Append2Table,          kNoCache},
    {"POST", "/api/tools/diffTable",               SysTableApi::DiffTable,             kNoCache},
    {"POST", "/api/tools/diffDb",                  SysTableApi::DiffDb,                kNoCache},
    {"POST", "/api/tools/syncTable",               SysTableApi::SyncTable,             kNoCache},
    {"POST", "/api/tools/clearSysTable",           SysTableApi::ClearSysTable,         kNoCache},
    {"POST", "/api/tools/listSysTable",            SysTableApi::ListStoredTables,       kNoCache},
    {"POST", "/api/tools/delTable",                SysTableApi::DeleteSysTables,       kNoCache},
    {"POST", "/api/tools/updateTbCol",             SysTableApi::UpdateSysTableCol,     kNoCache},
    {"POST", "/api/tools/updateTbColCol",          SysTableApi::UpdateColCol,          kNoCache},
    {"POST", "/api/tools/updateSysTable",          SysTableApi::UpdateSysTable,        kNoCache},
    {"POST", "/api/tools/tabletree",               SysTableApi::GetSysTablesTree,      kNoCache},
    {"POST", "/api/tools/getSysTableInfo",         SysTableApi::GetSysTablesInfo,      kNoCache},
    {"GET",  "/api/dict/type-option-select",       SysDictApi::GetOptions4Select,      kNoCache},
    {"POST", "/api/member/login",                  vendor::MemberApi::Login_dologin,   kPlain},
    {"POST", "/api/member/loadUser",               vendor::MemberApi::LoadUser,        kPlain},
};

// Host names from the setting app/allowed_hosts (comma-separated).
std::vector<std::string> AllowedHosts() { return SettingList("app", "allowed_hosts"); }

}  // namespace

std::shared_ptr<http::Router> InitRouter() {
  auto router = std::make_shared<http::Router>(GlobalChain(AllowedHosts()));
  // GET and HEAD of everything below the two prefixes.
  router->Static("/static", http::MakeEmbeddedRoot(EmbeddedFiles()));
  router->Static("/app_gen", http::MakeDiskRoot("app_gen"));
  for (const RouteLine& r : kRoutes) router->Add(r.method, r.path, r.handler, GroupChain(r.group));
  return router;
}

}  // namespace vintrel::app
