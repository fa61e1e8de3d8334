// Handlers of the import and metadata-editing endpoints (see api.h).
#include "meta/api.h"

#include "core/log.h"
#include "core/stop.h"
#include "core/text.h"
#include "http/reply.h"
#include "meta/sys_column_service.h"
#include "meta/sys_table_service.h"
#include "store/schema.h"
#include "store/store.h"

namespace vintrel {
namespace {

using meta::SysTableService;
using meta::WholeNumberOrZero;

constexpr std::string_view kDbIdRequired = "dbId 不能为空！";
constexpr std::string_view kIdRequired = "数据为ID不能为空";
constexpr std::string_view kUnreadable = "数据解析失败";
constexpr std::string_view kNotFound = "抱歉未找到相关信息";
// The id of a row is its identity: the columns of a table point at it.
constexpr std::string_view kIdReadOnly = "id 不能修改";

// Reads a paging field from a form: an empty value is 0, text that is not a
// whole number leaves the preset value.
void BindPageField(const http::FormLookup& form, std::string_view key, int64_t& field) {
  auto v = form(key);
  if (!v) return;
  if (v->empty()) {
    field = 0;
    return;
  }
  if (auto n = store::ParseWholeNumber(*v)) field = *n;
}

// Reads a paging field from a JSON body; other types leave the preset value.
void BindPageField(const Json& body, const char* key, int64_t& field) {
  auto it = body.find(key);
  if (it != body.end() && it->is_number_integer()) field = it->get<int64_t>();
}

Json TablesJson(const std::vector<store::SysTables>& tables) {
  Json list = Json::array();
  for (const auto& t : tables) list.push_back(store::ToJson(t));
  return list;
}

// The single-attribute update of both tables: `id`, `name`, `value` from
// the URL query only.
template <class Update>
void UpdateOneColumn(http::Context& c, Update update) {
  std::string id = c.Query("id");
  std::string name = c.Query("name");
  std::string value = c.Query("value");
  Assert1(id.empty(), kUnreadable);
  if (store::FindColumn<store::SysTables>(name) == std::string_view("id")) HasError(kIdReadOnly, "", -1);
  OrHasError([&] { update(WholeNumberOrZero(id), name, value); }, "", -1);
  http::OK(c, nullptr, "修改成功");
}

}  // namespace

void SysTableApi::ImportTable(http::Context& c) {
  std::string dbId = c.ValueOr("dbId");
  Assert1(dbId.empty(), kDbIdRequired);
  std::string tables = c.ValueOr("tables");
  Assert1(tables.empty(), "tables 不能为空！");
  SysTableService::InsertSysTable(dbId, Split(tables, ','));
  http::OK(c, nullptr, "添加成功！");
}

void SysTableApi::ImportAllTables(http::Context& c) {
  std::string dbId = c.ValueOr("dbId");
  Assert1(dbId.empty(), kDbIdRequired);
  VLOG_INFO(log::Shared(), "------------- ImportAllTables 开始 ---------------");
  int64_t count = SysTableService::InsertAllDbTable(dbId);
  VLOG_INFO(log::Shared(), "######## ImportAllTables over ################");
  http::OK(c, nullptr, "添加成功！导入表(视图)数量：" + std::to_string(count));
}

void SysTableApi::Append2Table(http::Context& c) {
  std::string dbId = c.ValueOr("dbId");
  Assert1(dbId.empty(), kDbIdRequired);
  std::string tableName = c.ValueOr("tableName");
  Assert1(tableName.empty(), "tableName 不能为空！");
  meta::SysColumnService::Append2SysTable(dbId, tableName);
  http::OK(c, nullptr, "合并成功！");
}

void SysTableApi::ListTableSqlite(http::Context& c) {
  PageReq page{0, 10};
  store::SysTables filter;
  if (c.IsJson()) {
    // The body is read once, for the paging; the filter stays empty.
    Json body = Json::parse(c.req().body, nullptr, false);
    if (body.is_object()) {
      BindPageField(body, "pageIndex", page.pageIndex);
      BindPageField(body, "pageSize", page.pageSize);
    }
  } else {
    http::FormLookup form = c.Form();
    BindPageField(form, "pageIndex", page.pageIndex);
    BindPageField(form, "pageSize", page.pageSize);
    store::BindForm(filter, form);  // fields that cannot be read keep their zero value
  }
  Assert1(filter.DbId == 0, kIdRequired);
  auto found = OrHasError([&] { return SysTableService::GetPage(page, filter); }, "", -1);
  Json data = Json::object();
  data["list"] = TablesJson(found.list);
  data["count"] = found.count;
  data["pageIndex"] = page.pageIndex;
  data["pageSize"] = page.pageSize;
  http::OK(c, std::move(data), "");
}

void SysTableApi::GetSysTablesInfo(http::Context& c) {
  store::SysTables table;
  table.Id = WholeNumberOrZero(c.Query("id"));
  try {
    table.LoadById();
  } catch (const store::StoreError& e) {
    HasError(e.what(), kNotFound, -1);
  }
  Json data = Json::object();
  data["info"] = store::ToJson(table);
  data["list"] = data["info"]["columns"];
  http::OK(c, std::move(data), "");
}

void SysTableApi::GetSysTablesTree(http::Context& c) {
  auto tables = OrHasError([] { return store::SysTables::GetTree(); }, kNotFound, -1);
  http::OK(c, TablesJson(tables), "");
}

void SysTableApi::UpdateSysTable(http::Context& c) {
  store::SysTables table;
  Json body = Json::parse(c.req().body, nullptr, false);
  if (!body.is_object() || !store::FromJson(body, table)) {
    c.Status(400);
    HasError(body.is_discarded() ? "invalid JSON body" : "JSON value of the wrong type", kUnreadable, 500);
  }
  auto updated = OrHasError([&] { return table.Update(); }, "", -1);
  http::OK(c, store::ToJson(updated), "修改成功");
}

void SysTableApi::UpdateSysTableCol(http::Context& c) {
  UpdateOneColumn(c, [](int64_t id, std::string_view name, std::string_view value) {
    store::SysTables::UpdateColById(id, name, value);
  });
}

void SysTableApi::UpdateColCol(http::Context& c) {
  UpdateOneColumn(c, [](int64_t id, std::string_view name, std::string_view value) {
    store::SysColumns::UpdateColById(id, name, value);
  });
}

void SysTableApi::DeleteSysTables(http::Context& c) {
  std::string ids = c.ValueOr("ids");
  Assert1(ids.empty(), kIdRequired);
  OrHasError([&] { SysTableService::DeleteSysTable(Split(ids, ',')); }, "", -1);
  http::OK(c, nullptr, "删除成功");
}

void SysTableApi::ClearSysTable(http::Context& c) {
  // Both tables in one transaction: a failure must neither be answered as
  // success nor leave columns behind whose tables are gone.
  OrHasError(
      [] {
        auto conn = store::Db().Acquire();
        store::Transaction tx(*conn);
        conn->Exec("DELETE FROM \"sys_tables\"");
        conn->Exec("DELETE FROM \"sys_columns\"");
        tx.Commit();
      },
      "", -1);
  http::OK(c, nullptr, "修改成功");
}

void SysDictApi::GetOptions4Select(http::Context& c) { http::OK(c, nullptr, ""); }

void RegisterMetaRoutes(http::Router& router) {
  auto tools = router.NewGroup("/api/tools", true);
  tools.POST("/importTable", SysTableApi::ImportTable);
  tools.POST("/importAllTables", SysTableApi::ImportAllTables);
  tools.POST("/appendCols", SysTableApi::Append2Table);
  tools.POST("/listSysTable", SysTableApi::ListTableSqlite);
  tools.POST("/getSysTableInfo", SysTableApi::GetSysTablesInfo);
  tools.POST("/tabletree", SysTableApi::GetSysTablesTree);
  tools.POST("/updateSysTable", SysTableApi::UpdateSysTable);
  tools.POST("/updateTbCol", SysTableApi::UpdateSysTableCol);
  tools.POST("/updateTbColCol", SysTableApi::UpdateColCol);
  tools.POST("/delTable", SysTableApi::DeleteSysTables);
  tools.POST("/clearSysTable", SysTableApi::ClearSysTable);
  auto dict = router.NewGroup("/api/dict", true);
  dict.GET("/type-option-select", SysDictApi::GetOptions4Select);
}

}  // namespace vintrel
