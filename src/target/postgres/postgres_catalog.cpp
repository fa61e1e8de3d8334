// The PostgreSQL catalogue (see postgres_catalog.h).
#include "target/postgres/postgres_catalog.h"

#include "core/log.h"
#include "core/page.h"
#include "core/text.h"

namespace vintrel::target {

namespace {

using Params = std::vector<std::optional<std::string>>;
using Cells = std::vector<std::optional<std::string>>;

// Reads cell i as text. An index past the row's end and an SQL NULL both give an empty string, so
// callers never test for either.
std::string Cell(const Cells& row, size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// The relations listed, partitions left out: their parent stands for them.
constexpr std::string_view kListedRelations = " AND c.relkind IN ('r','p','v','m','f') AND NOT c.relispartition";

// The schema's relations: c (pg_class) joined to n (pg_namespace), $1 the schema.
constexpr std::string_view kSchemaRelations =
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = $1";

// Yields the seven cells TableFromCells expects: name, kind label, row estimate, three empty cells
// and the table-level comment (objsubid 0). Views fall to the ELSE and get an empty kind label.
// The row estimate comes from reltuples, which can be negative when unknown, so it is floored at
// 0. Only plain tables and materialized views get one; the other kinds get an empty cell.
constexpr std::string_view kTableSelect =
    "SELECT c.relname,"
    " CASE c.relkind WHEN 'r' THEN 'table' WHEN 'p' THEN 'partitioned table' WHEN 'm' THEN 'materialized view'"
    "  WHEN 'f' THEN 'foreign table' ELSE '' END,"
    " CASE WHEN c.relkind IN ('r','m') THEN GREATEST(c.reltuples, 0)::bigint::text ELSE '' END,"
    " '', '', '',"
    " COALESCE((SELECT d.description FROM pg_catalog.pg_description d WHERE d.objoid = c.oid"
    "  AND d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND d.objsubid = 0), '')";

// Maps the seven cells of kTableSelect, in select order, onto the first seven MysqlTable fields;
// the last two are filled with nullopt and an empty string.
MysqlTable TableFromCells(const Cells& r) {
  return {Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3), Cell(r, 4), Cell(r, 5), Cell(r, 6), std::nullopt, ""};
}

// Columns of the schema's listed relations ($1 the schema; the caller adds
// the table condition and the order). `keyed` flags each column that is a
// key part: of the primary key, a one-column unique index, or first of any index.
constexpr std::string_view kColumnSelect =
    "WITH keyed AS ("
    " SELECT i.indrelid AS relid, k.attnum, pg_catalog.bool_or(i.indisprimary) AS pri,"
    "  pg_catalog.bool_or(i.indisunique AND i.indnkeyatts = 1) AS uni, pg_catalog.bool_or(k.pos = 1) AS first"
    " FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " CROSS JOIN LATERAL pg_catalog.unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, pos)"
    " WHERE n.nspname = $1 AND k.pos <= i.indnkeyatts AND k.attnum > 0"
    " GROUP BY i.indrelid, k.attnum)"
    " SELECT n.nspname, c.relname, a.attname,"
    " CASE WHEN a.attgenerated = '' AND a.attidentity = ''"
    "  THEN COALESCE(ad.expr, '') ELSE '' END,"
    " CASE WHEN a.attnotnull THEN 'NO' ELSE 'YES' END,"
    " pg_catalog.format_type(a.atttypid, NULL),"
    " CASE WHEN a.atttypid IN (1042, 1043) AND a.atttypmod > 4 THEN (a.atttypmod - 4)::text ELSE '' END,"
    " CASE WHEN a.attcollation <> 0 THEN pg_catalog.getdatabaseencoding() ELSE '' END,"
    " pg_catalog.format_type(a.atttypid, a.atttypmod),"
    " CASE WHEN kd.pri THEN 'PRI' WHEN kd.uni THEN 'UNI' WHEN kd.first THEN 'MUL' ELSE '' END,"
    " CASE WHEN a.attidentity <> '' OR (a.attgenerated = '' AND ad.expr LIKE 'nextval(%')"
    "  THEN 'auto_increment' WHEN a.attgenerated = 's' THEN 'STORED GENERATED' ELSE '' END,"
    " COALESCE(d.description, '')"
    " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    // A default (unlike a generation expression) cannot name a column, so
    // it is worded without opening its table (relation 0), which is what
    // makes the wording slow; OFFSET 0 keeps the wording to once per column.
    " LEFT JOIN LATERAL (SELECT pg_catalog.pg_get_expr(d0.adbin, 0) AS expr FROM pg_catalog.pg_attrdef d0"
    "  WHERE d0.adrelid = a.attrelid AND d0.adnum = a.attnum AND a.attgenerated = '' OFFSET 0) ad ON true"
    " LEFT JOIN keyed kd ON kd.relid = a.attrelid AND kd.attnum = a.attnum"
    " LEFT JOIN pg_catalog.pg_description d ON d.objoid = c.oid"
    "  AND d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND d.objsubid = a.attnum"
    " WHERE n.nspname = $1 AND a.attnum > 0 AND NOT a.attisdropped";

// Maps the twelve cells of kColumnSelect, in select order: schema, table, column, default,
// nullable, short type, length, encoding, full type, key flag, extra, comment. In the query, the
// length is typmod minus 4 for the two listed type ids (typmod 259 gives 255). The key flag
// prefers PRI over UNI over MUL.
DBColumn ColumnFromCells(const Cells& r) {
  return {Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3), Cell(r, 4),  Cell(r, 5),
          Cell(r, 6), Cell(r, 7), Cell(r, 8), Cell(r, 9), Cell(r, 10), Cell(r, 11)};
}

// The create statements of the relations named in $2 (a text[]) of schema
// $1: one row per relation, its name and statement (empty for relations
// that are not plain or partitioned tables).
constexpr std::string_view kCreateSelect =
    "WITH rel AS ("
    " SELECT c.oid, c.relname, c.relkind FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = $1 AND c.relname = ANY ($2::pg_catalog.text[])"
    "  AND c.relkind IN ('r','p','v','m','f') AND NOT c.relispartition),"
    " cols AS ("
    " SELECT a.attrelid, pg_catalog.string_agg('    ' || pg_catalog.quote_ident(a.attname) || ' '"
    "  || pg_catalog.format_type(a.atttypid, a.atttypmod)"
    "  || CASE WHEN a.attcollation <> t.typcollation AND co.oid IS NOT NULL"
    "      THEN ' COLLATE ' || pg_catalog.quote_ident(co.collname) ELSE '' END"
    "  || CASE a.attidentity WHEN 'a' THEN ' GENERATED ALWAYS AS IDENTITY'"
    "      WHEN 'd' THEN ' GENERATED BY DEFAULT AS IDENTITY' ELSE '' END"
    "  || CASE WHEN a.attgenerated = 's' THEN ' GENERATED ALWAYS AS (' || pg_catalog.pg_get_expr(ad.adbin, ad.adrelid)"
    "      || ') STORED' WHEN ad.adbin IS NOT NULL THEN ' DEFAULT ' || pg_catalog.pg_get_expr(ad.adbin, 0)"
    "      ELSE '' END"
    "  || CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END, E',\\n' ORDER BY a.attnum) AS body"
    " FROM pg_catalog.pg_attribute a JOIN rel ON rel.oid = a.attrelid"
    " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
    " LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum"
    " LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation"
    " WHERE a.attnum > 0 AND NOT a.attisdropped GROUP BY a.attrelid),"
    " cons AS ("
    " SELECT con.conrelid, pg_catalog.string_agg('    CONSTRAINT ' || pg_catalog.quote_ident(con.conname) || ' '"
    "  || pg_catalog.pg_get_constraintdef(con.oid, true), E',\\n'"
    "  ORDER BY pg_catalog.strpos('pufcx', con.contype::text), con.conname) AS body"
    " FROM pg_catalog.pg_constraint con JOIN rel ON rel.oid = con.conrelid"
    " WHERE con.contype IN ('p','u','f','c','x') GROUP BY con.conrelid),"
    // The server names the table with its schema; the statement, like the
    // rest of it, names it alone.
    " idx AS ("
    " SELECT i.indrelid, pg_catalog.string_agg(pg_catalog.replace(pg_catalog.pg_get_indexdef(i.indexrelid),"
    "  ' ' || pg_catalog.quote_ident($1) || '.' || pg_catalog.quote_ident(rel.relname) || ' USING ',"
    "  ' ' || pg_catalog.quote_ident(rel.relname) || ' USING ') || ';', E'\\n' ORDER BY ic.relname) AS body"
    " FROM pg_catalog.pg_index i JOIN rel ON rel.oid = i.indrelid"
    " JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid"
    " WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint con"
    "  WHERE con.conindid = i.indexrelid AND con.conrelid = i.indrelid)"
    " GROUP BY i.indrelid),"
    " notes AS ("
    " SELECT d.objoid, pg_catalog.string_agg(CASE WHEN d.objsubid = 0"
    "  THEN 'COMMENT ON TABLE ' || pg_catalog.quote_ident(rel.relname)"
    "  ELSE 'COMMENT ON COLUMN ' || pg_catalog.quote_ident(rel.relname) || '.' || pg_catalog.quote_ident(a.attname) END"
    "  || ' IS ' || pg_catalog.quote_literal(d.description) || ';', E'\\n' ORDER BY d.objsubid) AS body"
    " FROM pg_catalog.pg_description d JOIN rel ON rel.oid = d.objoid"
    " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = d.objoid AND a.attnum = d.objsubid"
    " WHERE d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND (d.objsubid = 0 OR a.attnum IS NOT NULL)"
    " GROUP BY d.objoid)"
    " SELECT rel.relname, CASE WHEN rel.relkind IN ('r','p') THEN"
    "  'CREATE TABLE ' || pg_catalog.quote_ident(rel.relname) || E' (\\n'"
    "  || pg_catalog.concat_ws(E',\\n', cols.body, cons.body) || E'\\n)'"
    "  || CASE WHEN rel.relkind = 'p' THEN ' PARTITION BY ' || pg_catalog.pg_get_partkeydef(rel.oid) ELSE '' END"
    "  || ';' || COALESCE(E'\\n' || idx.body, '') || COALESCE(E'\\n' || notes.body, '')"
    "  ELSE '' END"
    " FROM rel LEFT JOIN cols ON cols.attrelid = rel.oid LEFT JOIN cons ON cons.conrelid = rel.oid"
    " LEFT JOIN idx ON idx.indrelid = rel.oid LEFT JOIN notes ON notes.objoid = rel.oid";

// Index key parts of the schema's listed relations, in key order; $1 the schema.
constexpr std::string_view kIndexSelect =
    "SELECT c.relname, CASE WHEN i.indisprimary THEN 'PRIMARY' ELSE ic.relname END, i.indisunique,"
    " pg_catalog.upper(am.amname),"
    " COALESCE(a.attname, pg_catalog.pg_get_indexdef(i.indexrelid, k.pos::integer, true))"
    " FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid JOIN pg_catalog.pg_am am ON am.oid = ic.relam"
    " CROSS JOIN LATERAL pg_catalog.unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, pos)"
    " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum AND k.attnum > 0"
    " WHERE n.nspname = $1 AND k.pos <= i.indnkeyatts";
// A boolean DESC puts the primary key first within each table. Every key part of one index stays
// adjacent and in key order, which the grouping loop in ReadKeys relies on.
constexpr std::string_view kIndexOrder = " ORDER BY c.relname, i.indisprimary DESC, ic.relname, k.pos";

// Foreign-key column pairs of the schema's listed relations, in key order;
// $1 the schema. Constraints the server copied onto partitions or made for
// the partitions of a referenced table (those with a parent) are left out.
constexpr std::string_view kForeignKeySelect =
    "SELECT c.relname, con.conname, rn.nspname, rc.relname, con.confupdtype::text, con.confdeltype::text,"
    " a.attname, ra.attname"
    " FROM pg_catalog.pg_constraint con JOIN pg_catalog.pg_class c ON c.oid = con.conrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_catalog.pg_class rc ON rc.oid = con.confrelid"
    " JOIN pg_catalog.pg_namespace rn ON rn.oid = rc.relnamespace"
    // Unqualified: unnest of two arrays is a form of FROM, not a function.
    " CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(att, refatt, pos)"
    " JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.att"
    " JOIN pg_catalog.pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refatt"
    " WHERE n.nspname = $1 AND con.contype = 'f' AND con.conparentid = 0";
// Keeps every column pair of one constraint adjacent and in key order, so ReadKeys can group rows
// by table and constraint name.
constexpr std::string_view kForeignKeyOrder = " ORDER BY c.relname, con.conname, k.pos";

// The rule a foreign key's action letter stands for.
std::string RuleOf(std::string_view letter) {
  if (letter == "r") return "RESTRICT";
  if (letter == "c") return "CASCADE";
  if (letter == "n") return "SET NULL";
  if (letter == "d") return "SET DEFAULT";
  // Any other letter falls through to NO ACTION, including the empty string that Cell gives for a
  // NULL.
  return "NO ACTION";
}

// A text[] literal of `names`, bound as one value: each element quoted,
// with its quotes and backslashes escaped.
std::string TextArray(const std::vector<std::string>& names) {
  // Example: names a and x"y give {"a","x\"y"}, and an empty list gives {}. Quoting every element
  // keeps commas, braces and spaces inside a name from splitting it into several elements.
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    // The first element has no leading comma.
    out += i ? ",\"" : "\"";
    for (char c : names[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace

// Runs two queries with the same WHERE: the page of rows, then a count. The count gets `args` and
// not `pageArgs`, so it reports every matching relation, not just the page. A page size of 0 or
// less drops LIMIT and OFFSET and returns all rows.
TablePage PostgresCatalog::ListTables(std::string_view nameFilter, PageReq& page) {
  std::string where = std::string(kSchemaRelations) + std::string(kListedRelations);
  Params args{pg_->schema()};
  if (!nameFilter.empty()) {
    // Without regard to case, as MySQL compares table names in its catalogue.
    where += " AND c.relname ILIKE $2 ESCAPE '!'";
    // The bound pattern must use '!' as its escape character, as the ESCAPE clause declares.
    args.emplace_back(LikeContaining(nameFilter));
  }
  // Ordering by name keeps the pages consistent from one request to the next.
  std::string sql = std::string(kTableSelect) + where + " ORDER BY c.relname";
  Params pageArgs = args;
  if (int64_t size = page.GetPageSize(); size > 0) {
    pageArgs.emplace_back(std::to_string(size));
    // Placeholder numbers follow the argument count. With a filter they are LIMIT $3 OFFSET $4;
    // without one, LIMIT $2 OFFSET $3.
    sql += " LIMIT $" + std::to_string(pageArgs.size());
    pageArgs.emplace_back(std::to_string(PageOffset(page.GetPageIndex(), size)));
    sql += " OFFSET $" + std::to_string(pageArgs.size());
  }
  TablePage out;
  for (const auto& r : pg_->Query(sql, pageArgs).rows) out.list.push_back(TableFromCells(r));
  ResultSet count = pg_->Query("SELECT count(*)" + where, args);
  // If the count query returns no row, out.count keeps its default; otherwise NumberOr0 parses the
  // text.
  if (!count.rows.empty()) out.count = NumberOr0(Cell(count.rows[0], 0));
  return out;
}

// Lists every listed relation of the schema with no paging. With withCols, one extra query reads
// the columns of the whole schema, instead of one query per table.
std::vector<MysqlTable> PostgresCatalog::ListAllTables(bool withCols) {
  std::vector<MysqlTable> tables;
  auto rs = pg_->Query(std::string(kTableSelect) + std::string(kSchemaRelations) + std::string(kListedRelations) +
                           " ORDER BY c.relname",
                       {pg_->schema()});
  tables.reserve(rs.rows.size());
  for (const auto& r : rs.rows) tables.push_back(TableFromCells(r));
  if (withCols) AttachColumns(tables, ReadColumns(nullptr));
  return tables;
}

// Matches with `=`, so the name is exact and case-sensitive, unlike ListTables' ILIKE filter. A
// partition or a name that does not exist gives nullopt, since kListedRelations excludes
// partitions.
std::optional<MysqlTable> PostgresCatalog::GetTable(std::string_view tableName) {
  if (tableName.empty()) throw TargetError(std::string(kEmptyTableName));
  auto rs = pg_->Query(std::string(kTableSelect) + std::string(kSchemaRelations) + std::string(kListedRelations) +
                           " AND c.relname = $2",
                       {pg_->schema(), std::string(tableName)});
  if (rs.rows.empty()) return std::nullopt;
  return TableFromCells(rs.rows[0]);
}

// A null tableName reads every column of the schema's listed relations. Rows come by table, then
// attnum (the declared column order).
std::vector<DBColumn> PostgresCatalog::ReadColumns(const std::string* tableName) {
  std::string sql = std::string(kColumnSelect) + std::string(kListedRelations);
  Params args{pg_->schema()};
  if (tableName) {
    sql += " AND c.relname = $2";
    args.emplace_back(*tableName);
  }
  auto rs = pg_->Query(sql + " ORDER BY c.relname, a.attnum", args);
  std::vector<DBColumn> cols;
  cols.reserve(rs.rows.size());
  for (const auto& r : rs.rows) cols.push_back(ColumnFromCells(r));
  return cols;
}

// Throws only on an empty name; a table that does not exist gives an empty vector.
std::vector<DBColumn> PostgresCatalog::ListColumns(std::string_view tableName) {
  if (tableName.empty()) throw TargetError(std::string(kEmptyTableName));
  const std::string name(tableName);
  return ReadColumns(&name);
}

// Fetches all requested statements in one round trip. Names that match no listed relation are
// missing from the map. Views, materialized views and foreign tables map to an empty string. An
// empty list returns without querying.
std::map<std::string, std::string, std::less<>> PostgresCatalog::CreateSqls(
    const std::vector<std::string>& tableNames) {
  std::map<std::string, std::string, std::less<>> out;
  if (tableNames.empty()) return out;
  // The rel CTE yields each relation once, so a name requested twice still gives one entry.
  for (const auto& r : pg_->Query(kCreateSelect, {pg_->schema(), TextArray(tableNames)}).rows)
    out.emplace(Cell(r, 0), Cell(r, 1));
  return out;
}

// A view therefore returns an empty string. Only a name missing from the result throws, with a
// message worded like the server's.
std::string PostgresCatalog::CreateSql(std::string_view tableName) {
  const std::string name(tableName);
  auto all = CreateSqls({name});
  auto it = all.find(name);
  if (it == all.end()) throw TargetError("relation \"" + name + "\" does not exist");
  return it->second;
}

// Two queries, indexes and then foreign keys, share the same arguments. A null tableNames covers
// every listed relation of the schema. Each loop starts a new entry whenever the table or key name
// changes from the previous row.
KeysByTable PostgresCatalog::ReadKeys(const std::vector<std::string>* tableNames) {
  Params args{pg_->schema()};
  std::string onlyNamed;
  if (tableNames) {
    args.emplace_back(TextArray(*tableNames));
    onlyNamed = " AND c.relname = ANY ($2::pg_catalog.text[])";
  }
  const std::string listed = std::string(kListedRelations) + onlyNamed;

  // Rows come ordered by table and key, so a key is whole once its name changes.
  KeysByTable out;
  DBIndex* index = nullptr;
  for (const auto& r : pg_->Query(std::string(kIndexSelect) + listed + std::string(kIndexOrder), args).rows) {
    if (!index || index->TableName != Cell(r, 0) || index->IndexName != Cell(r, 1))
      index = &out[Cell(r, 0)].Indexes.emplace_back(DBIndex{Cell(r, 0), Cell(r, 1), Cell(r, 2) == "t", Cell(r, 3), {}});
    index->Columns.push_back({Cell(r, 4), 0});
  }
  DBForeignKey* fk = nullptr;
  for (const auto& r :
       pg_->Query(std::string(kForeignKeySelect) + listed + std::string(kForeignKeyOrder), args).rows) {
    if (!fk || fk->TableName != Cell(r, 0) || fk->FkName != Cell(r, 1))
      fk = &out[Cell(r, 0)].ForeignKeys.emplace_back(
          DBForeignKey{Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3), RuleOf(Cell(r, 4)), RuleOf(Cell(r, 5)), {}});
    // Each row adds one local and referenced column pair, in constraint key order.
    fk->Columns.push_back({Cell(r, 6), Cell(r, 7)});
  }
  return out;
}

KeysByTable PostgresCatalog::ListKeys() { return ReadKeys(nullptr); }

KeysByTable PostgresCatalog::ListKeys(const std::vector<std::string>& tableNames) {
  // An empty list returns no keys and sends no query, rather than reading every table.
  if (tableNames.empty()) return {};
  return ReadKeys(&tableNames);
}

// Reads relkind first because COMMENT ON must name the right object kind. 'r' and 'p' fall to
// TABLE. A partition or an unknown name throws before anything is changed. The schema and name go
// through EscapeIdentifier and the comment through EscapeLiteral.
void PostgresCatalog::AlterTableComment(std::string_view tableName, std::string_view comment) {
  const std::string name(tableName);
  auto kind = pg_->Query("SELECT c.relkind::text" + std::string(kSchemaRelations) + std::string(kListedRelations) +
                             " AND c.relname = $2",
                         {pg_->schema(), name});
  if (kind.rows.empty()) throw TargetError("relation \"" + name + "\" does not exist");
  const std::string relkind = Cell(kind.rows[0], 0);
  const char* what = relkind == "v" ? "VIEW" : relkind == "m" ? "MATERIALIZED VIEW" : relkind == "f" ? "FOREIGN TABLE" : "TABLE";
  std::string sql = std::string("COMMENT ON ") + what + " " + pg_->EscapeIdentifier(pg_->schema()) + "." +
                    pg_->EscapeIdentifier(name) + " IS " + pg_->EscapeLiteral(comment);
  // Logs the whole statement, comment text included, at info level before running it.
  VLOG_INFO(log::Shared(), "=====================>" + sql);
  pg_->Query(sql);
}

std::shared_ptr<Catalog> MakePostgresCatalog(DbConn& conn) {
  // An empty port becomes 5432 and an empty schema becomes public. Every other field is passed as
  // stored.
  PgConnectParams params{{conn.User, conn.Pwd, conn.Host, conn.Port.empty() ? "5432" : conn.Port, conn.DbName},
                         conn.Schema.empty() ? "public" : conn.Schema};
  return std::make_shared<PostgresCatalog>(std::make_shared<PgSession>(std::move(params)));
}

}  // namespace vintrel::target
