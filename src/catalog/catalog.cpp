// The shared records and the default reads of every kind (see catalog.h).
#include "catalog/catalog.h"

#include <unordered_map>

namespace vintrel::catalog {

// ---- shared by the kinds ----------------------------------------------------

void AttachColumns(std::vector<CatalogTable>& tables, std::vector<CatalogColumn> columns) {
  // Columns are grouped by table name in the order they arrive, so each table's list keeps the
  // reader's column order, with one pass over the columns and one over the tables instead of a
  // search per table.
  std::unordered_map<std::string, std::vector<CatalogColumn>> byTable;
  for (auto& c : columns) byTable[c.TableName].push_back(std::move(c));
  for (auto& t : tables) {
    auto it = byTable.find(t.TableName);
    // A table matching no column gets an empty list, not an absent one, so it serialises as []
    // rather than null; columns whose table name matches no table are dropped.
    t.Columns = it == byTable.end() ? std::vector<CatalogColumn>{} : std::move(it->second);
  }
}

std::map<std::string, std::string, std::less<>> Catalog::CreateSqls(const std::vector<std::string>& tableNames) {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& name : tableNames) {
    // Only CatalogError is caught per table; any other exception ends the whole call.
    try {
      out[name] = CreateSql(name);
    } catch (const CatalogError&) {
      // Left out: the caller goes on without this statement.
    }
  }
  return out;
}

SchemaRead Catalog::ReadSchema(const std::function<bool(std::string_view)>& wantCreateSql) {
  // Braced initialisation runs ListAllTables before ListKeys; only the names the predicate accepts
  // are passed on to CreateSqls.
  SchemaRead out{ListAllTables(true), ListKeys()};
  std::vector<std::string> wanted;
  for (const auto& t : out.tables)
    if (wantCreateSql(t.TableName)) wanted.push_back(t.TableName);
  auto statements = CreateSqls(wanted);
  // Tables whose statement failed have no map entry and keep the CreateSql the listing gave them.
  for (auto& t : out.tables)
    if (auto it = statements.find(t.TableName); it != statements.end()) t.CreateSql = std::move(it->second);
  return out;
}

// ---- records as JSON --------------------------------------------------------

Json ToJson(const CatalogColumn& c) {
  return Json{{"tableSchema", c.TableSchema},
              {"tableName", c.TableName},
              {"columnName", c.ColumnName},
              {"columnDefault", c.ColumnDefault},
              {"isNullable", c.IsNullable},
              {"dataType", c.DataType},
              {"characterMaximumLength", c.CharacterMaximumLength},
              {"characterSetName", c.CharacterSetName},
              {"columnType", c.ColumnType},
              {"columnKey", c.ColumnKey},
              {"extra", c.Extra},
              {"columnComment", c.ColumnComment}};
}

Json ToJson(const CatalogTable& t) {
  Json j = Json::object();
  j["tableName"] = t.TableName;
  j["engine"] = t.Engine;
  j["tableRows"] = t.TableRows;
  j["tableCollation"] = t.TableCollation;
  j["createTime"] = t.CreateTime;
  j["updateTime"] = t.UpdateTime;
  j["tableComment"] = t.TableComment;
  // Absent columns become JSON null and an empty list becomes [], so a table from ListTables shows
  // null while one given no columns by AttachColumns shows [].
  if (t.Columns) {
    Json cols = Json::array();
    for (const auto& c : *t.Columns) cols.push_back(ToJson(c));
    j["columns"] = std::move(cols);
  } else {
    j["columns"] = nullptr;
  }
  j["createSql"] = t.CreateSql;
  return j;
}

}  // namespace vintrel::catalog
