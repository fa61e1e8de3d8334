// Choosing what a diagram shows: the whole schema or one table's
// neighbourhood.
#include <algorithm>

#include "diagram/diagram.h"

namespace vintrel::diagram {

// True only when both counts are within their limits; a schema exactly at either limit still fits.
bool FitsWholeSchemaDiagram(const Schema& schema) {
  return schema.tables.size() <= kWholeSchemaMaxTables && schema.foreignKeys.size() <= kWholeSchemaMaxForeignKeys;
}

// Returns an empty schema when no table has that name; otherwise only the foreign keys touching
// the centre, with the centre first.
Schema Neighbourhood(const Schema& schema, std::string_view table) {
  Schema out;
  auto centre = std::find_if(schema.tables.begin(), schema.tables.end(),
                             [&](const Table& t) { return t.name == table; });
  if (centre == schema.tables.end()) return out;
  std::vector<bool> near(schema.tables.size(), false);
  // Marks only the first table of a name; a name the schema lacks marks nothing.
  auto markNear = [&](std::string_view name) {
    for (std::size_t i = 0; i < schema.tables.size(); ++i)
      if (schema.tables[i].name == name) {
        near[i] = true;
        return;
      }
  };
  for (const auto& fk : schema.foreignKeys) {
    if (fk.fromTable != table && fk.toTable != table) continue;
    out.foreignKeys.push_back(fk);
    // A self-referencing key marks the centre itself.
    markNear(fk.fromTable == table ? fk.toTable : fk.fromTable);
  }
  out.tables.push_back(*centre);
  // The address check keeps the centre from being added twice when it was marked.
  for (std::size_t i = 0; i < schema.tables.size(); ++i)
    if (near[i] && &schema.tables[i] != &*centre) out.tables.push_back(schema.tables[i]);
  return out;
}

}  // namespace vintrel::diagram
