// Handlers of the import and metadata-editing endpoints (see api.h).
#include "meta/api.h"

#include "core/log.h"
#include "core/text.h"
#include "http/answer.h"
#include "http/context.h"
#include "meta/error.h"
#include "meta/sys_column_service.h"
#include "meta/sys_table_service.h"
#include "meta/sync.h"
#include "store/schema.h"
#include "store/store.h"

namespace vintrel {
namespace {

namespace SysTableService = meta::SysTableService;

constexpr std::string_view kDbIdRequired = "dbId 不能为空！";
constexpr std::string_view kIdRequired = "数据为ID不能为空";
constexpr std::string_view kTableIdRequired = "ID 不能为空！";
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

template <class R>
Json ListJson(const std::vector<R>& records) {
  Json list = Json::array();
  for (const auto& r : records) list.push_back(store::ToJson(r));
  return list;
}

// Runs an import or append. The service's own refusals (MetaError) are
// answered like failed input checks; store and target errors with their text.
template <class F>
void RunService(F&& f) {
  try {
    f();
  } catch (const meta::MetaError& e) {
    http::StopWithMessage(e.what());
  } catch (const http::Stop&) {
    throw;
  } catch (const std::exception& e) {
    http::StopWithError(e.what());
  }
}

// The re-sync endpoints: the id under `key` (a whole number other than 0,
// else `required` is answered), the service's result as JSON with `msg`.
template <class Result>
void AnswerSync(http::Context& c, std::string_view key, std::string_view required, Result (*service)(int64_t),
                std::string_view msg = "") {
  int64_t id = WholeNumberOrZero(c.ValueOr(key));
  http::Require(id != 0, required);
  Json data;
  RunService([&] { data = meta::SyncService::ToJson(service(id)); });
  http::OK(c, std::move(data), msg);
}

// The single-attribute update of both tables: `id`, `name`, `value` from
// the URL query only.
template <class Update>
void UpdateOneColumn(http::Context& c, Update update) {
  std::string id = c.Query("id");
  std::string name = c.Query("name");
  std::string value = c.Query("value");
  http::Require(!id.empty(), kUnreadable);
  if (store::FindColumn<store::SysTables>(name) == std::string_view("id"))
    http::StopTagged(kIdReadOnly, http::kFailedTag);
  http::OrStopTagged([&] { update(WholeNumberOrZero(id), name, value); }, http::kFailedTag);
  http::OK(c, nullptr, "修改成功");
}

// The profile id of the request's `dbId`, which must be sent (a text that is
// no whole number names no profile: 0).
int64_t ProfileIdOf(http::Context& c) {
  std::string dbId = c.ValueOr("dbId");
  http::Require(!dbId.empty(), kDbIdRequired);
  return WholeNumberOrZero(dbId);
}

}  // namespace

void SysTableApi::ImportTable(http::Context& c) {
  int64_t dbId = ProfileIdOf(c);
  std::string tables = c.ValueOr("tables");
  http::Require(!tables.empty(), "tables 不能为空！");
  RunService([&] { SysTableService::InsertSysTable(dbId, Split(tables, ',')); });
  http::OK(c, nullptr, "添加成功！");
}

void SysTableApi::ImportAllTables(http::Context& c) {
  int64_t dbId = ProfileIdOf(c);
  VLOG_INFO(log::Shared(), "------------- ImportAllTables 开始 ---------------");
  int64_t count = 0;
  RunService([&] { count = SysTableService::InsertAllDbTable(dbId); });
  VLOG_INFO(log::Shared(), "######## ImportAllTables over ################");
  http::OK(c, nullptr, "添加成功！导入表(视图)数量：" + std::to_string(count));
}

void SysTableApi::Append2Table(http::Context& c) {
  int64_t dbId = ProfileIdOf(c);
  std::string tableName = c.ValueOr("tableName");
  http::Require(!tableName.empty(), "tableName 不能为空！");
  RunService([&] { meta::SysColumnService::Append2SysTable(dbId, tableName); });
  http::OK(c, nullptr, "合并成功！");
}

void SysTableApi::DiffTable(http::Context& c) {
  AnswerSync(c, "id", kTableIdRequired, meta::SyncService::DiffTable);
}

void SysTableApi::DiffDb(http::Context& c) { AnswerSync(c, "dbId", kDbIdRequired, meta::SyncService::DiffDb); }

void SysTableApi::SyncTable(http::Context& c) {
  AnswerSync(c, "id", kTableIdRequired, meta::SyncService::SyncTable, "同步成功！");
}

void SysTableApi::ListStoredTables(http::Context& c) {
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
  http::Require(filter.DbId != 0, kIdRequired);
  auto found = http::OrStopTagged([&] { return SysTableService::GetPage(page, filter); }, http::kFailedTag);
  Json data = Json::object();
  data["list"] = ListJson(found.list);
  data["count"] = found.count;
  data["pageIndex"] = page.pageIndex;
  data["pageSize"] = page.pageSize;
  http::OK(c, std::move(data), "");
}

void SysTableApi::GetSysTablesInfo(http::Context& c) {
  store::SysTables table;
  table.Id = WholeNumberOrZero(c.Query("id"));
  http::Require(table.Id != 0, kTableIdRequired);
  try {
    table.LoadById();
  } catch (const store::StoreError& e) {
    http::StopTagged(e.what(), http::kFailedTag, kNotFound);
  }
  auto keys = http::OrStopTagged([&] { return store::SysTableKeys::LoadByTableId(table.Id); }, http::kFailedTag);
  Json data = Json::object();
  data["info"] = store::ToJson(table);
  data["list"] = data["info"]["columns"];
  data["indexes"] = ListJson(keys.Indexes);
  data["foreignKeys"] = ListJson(keys.ForeignKeys);
  http::OK(c, std::move(data), "");
}

void SysTableApi::GetSysTablesTree(http::Context& c) {
  auto tables = http::OrStopTagged([] { return store::SysTables::GetTree(); }, http::kFailedTag, kNotFound);
  http::OK(c, ListJson(tables), "");
}

void SysTableApi::UpdateSysTable(http::Context& c) {
  store::SysTables table;
  Json body = Json::parse(c.req().body, nullptr, false);
  if (!body.is_object() || !store::FromJson(body, table)) {
    c.Status(400);
    http::StopTagged(body.is_discarded() ? "invalid JSON body" : "JSON value of the wrong type", 500, kUnreadable);
  }
  auto updated = http::OrStopTagged([&] { return table.Update(); }, http::kFailedTag);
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
  http::Require(!ids.empty(), kIdRequired);
  std::vector<int64_t> tableIds;
  // A piece that is no whole number names no table.
  for (const auto& piece : Split(ids, ',')) tableIds.push_back(WholeNumberOrZero(piece));
  http::OrStopTagged([&] { SysTableService::DeleteSysTable(tableIds); }, http::kFailedTag);
  http::OK(c, nullptr, "删除成功");
}

void SysTableApi::ClearSysTable(http::Context& c) {
  http::OrStopTagged([] { SysTableService::ClearSysTable(); }, http::kFailedTag);
  http::OK(c, nullptr, "修改成功");
}

void SysDictApi::GetOptions4Select(http::Context& c) { http::OK(c, nullptr, ""); }

}  // namespace vintrel
