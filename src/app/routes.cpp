// The route table of the program and the middleware chain, both as data:
// every endpoint, its method and its handler on one line each. Handlers live
// with their subsystems; this file only says where each one is reachable.
#include "app/routes.h"

#include <string_view>

#include "catalog/api.h"
#include "codegen/gen_api.h"
#include "core/embedded.h"
#include "core/settings.h"
#include "docs/gen_api.h"
#include "http/middleware.h"
#include "http/static_files.h"
#include "member/member.h"
#include "meta/api.h"
#include "relay/relay.h"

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

// Where a route's answer is made. Answers made from memory or small local
// files, never waiting on the store, a database or the network, are made on
// the I/O thread that read the request; every other one on a worker thread.
enum class Thread { kWorker, kIo };

struct RouteLine {
  std::string_view method;
  std::string_view path;
  void (*handler)(http::Context&);
  Group group;
  Thread thread;
};

constexpr Group kPlain = Group::kPlain;
constexpr Group kNoCache = Group::kNoCache;
constexpr Thread kIo = Thread::kIo;
constexpr Thread kWorker = Thread::kWorker;

// Every API route, in the order they are documented.
constexpr RouteLine kRoutes[] = {
    {"GET",  "/",                                  Index,                              kPlain,   kIo},
    {"POST", "/api/settings/version",              relay::PubApi::Version,             kPlain,   kIo},
    {"POST", "/api/apps/suggest",                  relay::PubApi::ToServer,            kPlain,   kWorker},
    {"POST", "/api/apps/listThanks",               relay::PubApi::ListThanks,          kPlain,   kWorker},
    {"GET",  "/api/donate/show",                   relay::PubApi::DownloadImgPay,      kPlain,   kWorker},
    {"POST", "/api/tools/listDBTable",             DbTableApi::ListDBTable,            kNoCache, kWorker},
    {"POST", "/api/tools/showTableCreate4Mysql",   DbTableApi::ShowCreateStatement,    kNoCache, kWorker},
    {"POST", "/api/tools/db/alterTableComment",    DbTableApi::AlterDBTableComment,    kNoCache, kWorker},
    {"POST", "/api/tools/genCode",                 codegen::GenApi::GenCode,           kNoCache, kWorker},
    {"POST", "/api/tools/genDoc",                  docs::GenApi::GenDoc,               kNoCache, kWorker},
    {"POST", "/api/tools/previewCode",             codegen::GenApi::PreviewCode,       kNoCache, kWorker},
    {"POST", "/api/tools/diffCode",                codegen::GenApi::DiffCode,          kNoCache, kWorker},
    {"GET",  "/api/tools/genCodeZip",              codegen::GenApi::GenCodeZip,        kNoCache, kWorker},
    {"POST", "/api/tools/delConn",                 SysDBApi::DelConn,                  kNoCache, kWorker},
    {"POST", "/api/tools/copyConn",                SysDBApi::CopyConn,                 kNoCache, kWorker},
    {"POST", "/api/tools/testConn",                SysDBApi::TestConn,                 kNoCache, kWorker},
    {"POST", "/api/tools/saveDB",                  SysDBApi::SaveProfile,              kNoCache, kWorker},
    {"POST", "/api/tools/listDB",                  SysDBApi::ListProfiles,             kNoCache, kWorker},
    {"POST", "/api/tools/listKinds",               SysDBApi::ListKinds,                kNoCache, kWorker},
    {"POST", "/api/tools/importTable",             SysTableApi::ImportTable,           kNoCache, kWorker},
    {"POST", "/api/tools/importAllTables",         SysTableApi::ImportAllTables,       kNoCache, kWorker},
    {"POST", "/api/tools/appendCols",              SysTableApi::Append2Table,          kNoCache, kWorker},
    {"POST", "/api/tools/diffTable",               SysTableApi::DiffTable,             kNoCache, kWorker},
    {"POST", "/api/tools/diffDb",                  SysTableApi::DiffDb,                kNoCache, kWorker},
    {"POST", "/api/tools/syncTable",               SysTableApi::SyncTable,             kNoCache, kWorker},
    {"POST", "/api/tools/clearSysTable",           SysTableApi::ClearSysTable,         kNoCache, kWorker},
    {"POST", "/api/tools/listSysTable",            SysTableApi::ListStoredTables,      kNoCache, kWorker},
    {"POST", "/api/tools/delTable",                SysTableApi::DeleteSysTables,       kNoCache, kWorker},
    {"POST", "/api/tools/updateTbCol",             SysTableApi::UpdateSysTableCol,     kNoCache, kWorker},
    {"POST", "/api/tools/updateTbColCol",          SysTableApi::UpdateColCol,          kNoCache, kWorker},
    {"POST", "/api/tools/updateSysTable",          SysTableApi::UpdateSysTable,        kNoCache, kWorker},
    {"POST", "/api/tools/tabletree",               SysTableApi::GetSysTablesTree,      kNoCache, kWorker},
    {"POST", "/api/tools/getSysTableInfo",         SysTableApi::GetSysTablesInfo,      kNoCache, kWorker},
    {"GET",  "/api/dict/type-option-select",       SysDictApi::GetOptions4Select,      kNoCache, kWorker},
    {"POST", "/api/member/login",                  member::MemberApi::Login_dologin,   kPlain,   kWorker},
    {"POST", "/api/member/loadUser",               member::MemberApi::LoadUser,        kPlain,   kWorker},
};

// Host names from the setting app/allowed_hosts (comma-separated).
std::vector<std::string> AllowedHosts() { return SettingList("app", "allowed_hosts"); }

}  // namespace

bool AnswersOnIoThread(const http::Request& req) {
  // The Options step of the chain answers these itself, whatever the path.
  if (req.method == "OPTIONS") return true;
  for (const RouteLine& r : kRoutes)
    if (r.method == req.method && r.path == req.path) return r.thread == Thread::kIo;
  // Static content (GET and HEAD below the mounts) and the not-found answer
  // to any other address outside the API.
  return (req.method == "GET" || req.method == "HEAD") && !req.path.starts_with("/api/");
}

std::shared_ptr<http::Router> InitRouter() {
  auto router = std::make_shared<http::Router>(GlobalChain(AllowedHosts()));
  // GET and HEAD of everything below the two prefixes.
  router->Static("/static", http::MakeEmbeddedRoot(EmbeddedFiles()));
  router->Static("/app_gen", http::MakeDiskRoot("app_gen"));
  for (const RouteLine& r : kRoutes) router->Add(r.method, r.path, r.handler, GroupChain(r.group));
  return router;
}

}  // namespace vintrel::app
