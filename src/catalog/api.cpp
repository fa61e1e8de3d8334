// Handlers of the profile and target-table endpoints (see api.h): bind,
// check, call the store or a catalogue reader, answer. Store and target
// errors become stops here.
#include "catalog/api.h"

#include "catalog/catalog.h"
#include "catalog/conn.h"
#include "catalog/store_profiles.h"
#include "core/text.h"
#include "http/answer.h"
#include "http/context.h"
#include "store/records.h"
#include "store/schema.h"
#include "store/store.h"

namespace vintrel {

namespace {

constexpr std::string_view kDbNameRequired = "dbName 不能为空！";
constexpr std::string_view kIdRequired = "ID 不能为空！";
constexpr std::string_view kDbIdRequired = "数据库id不能为空！";
// Added to a failed connection test whose empty password did not stand for
// the stored one (see SysDb::KeepStoredPassword): the form's hint says an
// empty password keeps the stored one, so the user learns why it did not.
constexpr std::string_view kStoredPasswordWithheld =
    "（类型、主机、端口或用户已改变，已保存的密码不会发给改变后的服务器，请输入密码）";

// A profile from a JSON body (by JSON keys) or from the query and form body
// (by form keys). Values that cannot be read leave their field at zero.
store::SysDb BindSysDb(http::Context& c) {
  store::SysDb r;
  if (c.IsJson()) {
    Json j = Json::parse(c.req().body, nullptr, false);
    if (!j.is_discarded()) store::FromJson(j, r);
  } else {
    store::BindForm(r, c.Form());
  }
  return r;
}

// The profile as it may be shown: without its password.
Json Shown(store::SysDb r) {
  r.Pwd.clear();
  return store::ToJson(r);
}

// The cached connection of the profile named by the request's `dbId` (sent
// as text; a text that is no whole number names no profile), held for the
// request. A missing `dbId` stops with kDbIdRequired, a profile that cannot
// be read or reached with the cache's text.
std::shared_ptr<catalog::DbConn> ConnectionOf(const std::string& dbId) {
  http::Require(!dbId.empty(), kDbIdRequired);
  return http::OrStopWithError([&] { return catalog::GetConnInstance(WholeNumberOrZero(dbId)); });
}

// Text of a whole-number request value, or `fallback` when absent or not a number.
int64_t NumberOr(http::Context& c, std::string_view key, int64_t fallback) {
  auto v = c.Value(key);
  if (!v) return fallback;
  return ParseWholeNumber(*v).value_or(fallback);
}

// A kind as the web form knows it: an empty port or schema where it has none.
Json KindJson(const catalog::Kind& k) {
  return Json{{"dbType", std::string(k.dbType)},    {"label", std::string(k.label)},
              {"scheme", std::string(k.scheme)},    {"port", std::string(k.defaultPort)},
              {"schema", std::string(k.defaultSchema)}, {"file", k.file}};
}

}  // namespace

void SysDBApi::ListProfiles(http::Context& c) {
  auto all = http::OrStopTagged([] { return store::SysDb::ListAll(); }, http::kFailedTag);
  Json list = Json::array();
  for (auto& r : all) list.push_back(Shown(std::move(r)));
  http::OK(c, std::move(list), "");
}

void SysDBApi::SaveProfile(http::Context& c) {
  store::SysDb r = BindSysDb(c);
  http::Require(!r.DbName.empty(), kDbNameRequired);
  http::OrStopTagged(
      [&] {
        r.KeepStoredPassword();
        r.Save();
      },
      http::kFailedTag);
  // The connection opened with the old fields is not used again.
  catalog::Connections().Forget(r.Id);
  http::OK(c, Shown(std::move(r)), "");
}

void SysDBApi::TestConn(http::Context& c) {
  store::SysDb r = BindSysDb(c);
  http::Require(!r.DbName.empty(), kDbNameRequired);
  auto password = http::OrStopWithError([&] { return r.KeepStoredPassword(); });
  try {
    catalog::TestConnInstance(catalog::ProfileOf(r));
  } catch (const std::exception& e) {
    std::string msg = e.what();
    if (password == store::SysDb::StoredPassword::Withheld) msg += kStoredPasswordWithheld;
    http::StopWithError(msg);
  }
  http::OK(c, nullptr, "Test Success！");
}

void SysDBApi::CopyConn(http::Context& c) {
  store::SysDb r = BindSysDb(c);
  http::Require(!r.DbName.empty(), kDbNameRequired);
  http::OrStopTagged(
      [&] {
        r.KeepStoredPassword();
        r.Id = 0;
        r.Insert();
      },
      http::kFailedTag);
  http::OK(c, Shown(std::move(r)), "");
}

void SysDBApi::DelConn(http::Context& c) {
  store::SysDb r = BindSysDb(c);
  http::Require(r.Id != 0, kIdRequired);
  http::OrStopWithError([&] { store::SysDb::DeleteById(r.Id); });
  catalog::Connections().Forget(r.Id);
  http::OK(c, Shown(std::move(r)), "");
}

void SysDBApi::ListKinds(http::Context& c) {
  Json list = Json::array();
  for (const catalog::Kind& k : catalog::Kinds()) list.push_back(KindJson(k));
  http::OK(c, std::move(list), "");
}

void DbTableApi::ListDBTable(http::Context& c) {
  PageReq page{0, 10};
  page.pageIndex = NumberOr(c, "pageIndex", page.pageIndex);
  page.pageSize = NumberOr(c, "pageSize", page.pageSize);
  std::string dbId = c.ValueOr("dbId");
  std::shared_ptr<catalog::DbConn> held = ConnectionOf(dbId);
  catalog::DbConn& conn = *held;
  std::string tableName = c.ValueOr("tableName");

  auto found = http::OrStopTagged([&] { return conn.GetCatalog().ListTables(tableName, page); }, http::kFailedTag);
  Json list = Json::array();
  for (const auto& t : found.list) list.push_back(catalog::ToJson(t));
  Json data = Json::object();
  data["list"] = std::move(list);
  data["count"] = found.count;
  data["dbName"] = conn.profile.database;
  data["dbId"] = dbId;
  data["pageIndex"] = page.pageIndex;
  data["pageSize"] = page.GetPageSize();
  http::OK(c, std::move(data), "");
}

void DbTableApi::ShowCreateStatement(http::Context& c) {
  std::shared_ptr<catalog::DbConn> held = ConnectionOf(c.ValueOr("dbId"));
  catalog::DbConn& conn = *held;
  std::string sql;
  try {
    sql = conn.GetCatalog().CreateSql(c.ValueOr("tableName"));
  } catch (const catalog::CatalogError& e) {
    http::Err(c, e.what());
    return;
  }
  http::OK(c, sql, "");
}

void DbTableApi::AlterDBTableComment(http::Context& c) {
  std::shared_ptr<catalog::DbConn> held = ConnectionOf(c.ValueOr("dbId"));
  catalog::DbConn& conn = *held;
  try {
    conn.GetCatalog().AlterTableComment(c.ValueOr("tableName"), c.ValueOr("comment"));
  } catch (const catalog::CatalogError& e) {
    // A rejected change is reported like a failed create-statement read.
    http::Err(c, e.what());
    return;
  }
  http::OK(c, nullptr, "");
}

}  // namespace vintrel
