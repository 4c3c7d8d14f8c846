/*
 * Links result columns to the rows they refer to and previews such a row. Catalog queries, one
 * text per dialect, yield the declared keys of a table; references matches these to the result's
 * columns by name, then guesses a table for id-like columns that no declared key covers.
 * InspectReference takes the first reference on a cell's column, turns the row's key cells into a
 * filter and reads the target table. The database-wide key list goes through ReadStatement
 * instead, and foreignKeyEdges keeps its edges in the workspace's cache until the dataset
 * generation changes.
 */
#include "dbclient/catalog/references.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/fold.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/catalog/row_lookup.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

constexpr const char* kIncomplete = "incomplete foreign-key metadata";
constexpr const char* kSelectCell = "select a Data cell first";
constexpr const char* kNoReference = "no foreign key or id-name match for this column";
constexpr const char* kNullKey = "the key is NULL; it refers to no row";

// One table's keys: constraint, referenced schema, referenced table, source column, referenced
// column; in constraint order, then key order.
const char* tableKeysSQL(std::string_view dialect) {
  if (dialect == "mysql") {
    // This view also lists primary and unique key columns; those have no referenced table, so the
    // NOT NULL test leaves foreign keys only.
    return "SELECT constraint_name, referenced_table_schema, referenced_table_name, column_name, "
           "referenced_column_name\n"
           "FROM information_schema.key_column_usage\n"
           "WHERE table_schema = ? AND table_name = ? AND referenced_table_name IS NOT NULL\n"
           "ORDER BY constraint_name, ordinal_position";
  }
  if (dialect == "sqlite") {
    // A key declared without target columns has a NULL "to" and means the parent's primary key.
    // seq counts from 0 and pk from 1, so the column at seq 0 takes the one with pk 1. This text
    // has one placeholder, the table, where the other dialects have two.
    return "SELECT CAST(f.id AS TEXT), '', f.\"table\", f.\"from\",\n"
           "COALESCE(f.\"to\", (SELECT p.name FROM pragma_table_info(f.\"table\") AS p WHERE "
           "p.pk = f.seq + 1))\n"
           "FROM pragma_foreign_key_list(?) AS f ORDER BY f.id, f.seq";
  }
  if (dialect == "postgres") {
    // Unnesting both arrays together pairs the nth source column with the nth target: conkey {2,3}
    // and confkey {1,4} give (2,1) with ord 1 and (3,4) with ord 2. Sorting by ord keeps the rows
    // of a key in that order.
    return "SELECT c.conname, rn.nspname, rt.relname, a.attname, ra.attname\n"
           "FROM pg_catalog.pg_constraint c\n"
           "JOIN pg_catalog.pg_class t ON t.oid = c.conrelid JOIN pg_catalog.pg_namespace n ON "
           "n.oid = t.relnamespace\n"
           "JOIN pg_catalog.pg_class rt ON rt.oid = c.confrelid JOIN pg_catalog.pg_namespace rn "
           "ON rn.oid = rt.relnamespace\n"
           "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(attnum, refnum, "
           "ord)\n"
           "JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum\n"
           "JOIN pg_catalog.pg_attribute ra ON ra.attrelid = rt.oid AND ra.attnum = k.refnum\n"
           "WHERE c.contype = 'f' AND n.nspname = $1 AND t.relname = $2 ORDER BY c.conname, "
           "k.ord";
  }
  if (dialect == "sqlserver") {
    return "SELECT fk.name, rs.name, rt.name, pc.name, rc.name\n"
           "FROM sys.foreign_keys fk\n"
           "JOIN sys.objects o ON o.object_id = fk.parent_object_id\n"
           "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
           "JOIN sys.foreign_key_columns fkc ON fkc.constraint_object_id = fk.object_id\n"
           "JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND pc.column_id = "
           "fkc.parent_column_id\n"
           "JOIN sys.objects rt ON rt.object_id = fkc.referenced_object_id\n"
           "JOIN sys.schemas rs ON rs.schema_id = rt.schema_id\n"
           "JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id AND rc.column_id = "
           "fkc.referenced_column_id\n"
           "WHERE s.name = @p1 AND o.name = @p2\n"
           "ORDER BY fk.name, fkc.constraint_column_id";
  }
  // foreignKeys answers an unknown dialect with an empty list.
  return nullptr;
}

// The database's keys: source schema and table, target schema and table, source and target
// columns joined by ",".
std::string databaseKeysSQL(std::string_view dialect) {
  if (dialect == "mysql") {
    // Both lists are sorted by the same position, so the nth source column belongs to the nth
    // target column. foreignKeyEdges splits them again and relies on that pairing.
    return "SELECT table_schema, table_name, referenced_table_schema, referenced_table_name,\n"
           "GROUP_CONCAT(column_name ORDER BY ordinal_position), "
           "GROUP_CONCAT(referenced_column_name ORDER BY ordinal_position)\n"
           "FROM information_schema.key_column_usage WHERE table_schema = DATABASE() AND "
           "referenced_table_name IS NOT NULL\n"
           "GROUP BY constraint_name, table_schema, table_name, referenced_table_schema, "
           "referenced_table_name LIMIT 5000";
  }
  if (dialect == "postgres") {
    return "SELECT sn.nspname, s.relname, tn.nspname, t.relname,\n"
           "array_to_string(ARRAY(SELECT a.attname FROM unnest(c.conkey) WITH ORDINALITY k(n, o) "
           "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.n ORDER BY k.o), "
           "','),\n"
           "array_to_string(ARRAY(SELECT a.attname FROM unnest(c.confkey) WITH ORDINALITY k(n, "
           "o) JOIN pg_attribute a ON a.attrelid = c.confrelid AND a.attnum = k.n ORDER BY "
           "k.o), ',')\n"
           "FROM pg_constraint c JOIN pg_class s ON s.oid = c.conrelid JOIN pg_namespace sn ON "
           "sn.oid = s.relnamespace\n"
           "JOIN pg_class t ON t.oid = c.confrelid JOIN pg_namespace tn ON tn.oid = "
           "t.relnamespace\n"
           "WHERE c.contype = 'f' AND sn.nspname NOT IN ('pg_catalog', 'information_schema') "
           "LIMIT 5000";
  }
  if (dialect == "sqlserver") {
    // Grouping by object_id keeps two keys between the same pair of tables as two rows; grouping
    // by names alone would merge their columns.
    return "SELECT TOP (5000) s.name, o.name, rs.name, rt.name,\n"
           "STRING_AGG(pc.name, ',') WITHIN GROUP (ORDER BY fkc.constraint_column_id),\n"
           "STRING_AGG(rc.name, ',') WITHIN GROUP (ORDER BY fkc.constraint_column_id)\n"
           "FROM sys.foreign_keys fk\n"
           "JOIN sys.objects o ON o.object_id = fk.parent_object_id\n"
           "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
           "JOIN sys.foreign_key_columns fkc ON fkc.constraint_object_id = fk.object_id\n"
           "JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND pc.column_id = "
           "fkc.parent_column_id\n"
           "JOIN sys.objects rt ON rt.object_id = fkc.referenced_object_id\n"
           "JOIN sys.schemas rs ON rs.schema_id = rt.schema_id\n"
           "JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id AND rc.column_id = "
           "fkc.referenced_column_id\n"
           "GROUP BY fk.object_id, s.name, o.name, rs.name, rt.name\n"
           "ORDER BY s.name, o.name, fk.object_id";
  }
  // SQLite's text is also the fallback for a dialect not matched above, unlike tableKeysSQL, which
  // returns nullptr. Its row bound, like those of the other dialects, equals kDatabaseForeignKeys.
  return "SELECT 'main', m.name, 'main', f.\"table\", group_concat(f.\"from\"),\n"
         "group_concat(COALESCE(f.\"to\", (SELECT p.name FROM pragma_table_info(f.\"table\") AS p "
         "WHERE p.pk = f.seq + 1)))\n"
         "FROM sqlite_schema m JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
         "GROUP BY m.name, f.id LIMIT 5000";
}

// The candidate table names of an id-like column name; none when it is not one.
std::vector<std::string> guessCandidates(std::string_view name) {
  std::string stem;
  const std::string lower = lowerASCII(name);
  if (lower.size() >= 3 && lower.ends_with("_id")) {
    // Any letter case is accepted here: Customer_ID gives "customer". The name "_id" leaves an
    // empty stem and so no candidates.
    stem = lower.substr(0, lower.size() - 3);
  } else if (name.size() >= 3 && name.ends_with("Id") && name[name.size() - 3] >= 'a' &&
             name[name.size() - 3] <= 'z') {
    // The camel-case form needs a lowercase letter before an exact "Id": customerId gives
    // "customer", while "paid", "userID" and a bare "Id" give nothing.
    stem = lower.substr(0, lower.size() - 2);
  }
  if (stem.empty()) return {};
  std::vector<std::string> out = {stem, stem + "s", stem + "es"};
  // For category_id the candidates are category, categorys, categoryes and categories. Wrong
  // plurals do no harm unless a table bears that name.
  if (stem.back() == 'y') out.push_back(stem.substr(0, stem.size() - 1) + "ies");
  return out;
}

std::vector<std::string> splitComma(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(',', start);
    // Empty fields are kept, so "a,b" gives two items, "a," gives "a" and an empty one, and an
    // empty string gives one empty item rather than an empty list.
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string cellText(const Row& row, size_t i) {
  // A cut-off name would point at some other object, so it counts as absent, like a NULL or a
  // missing cell.
  if (i >= row.size() || row[i].Kind == Kind::Null || row[i].Truncated) return {};
  return row[i].Data;
}

// guessTarget over a snapshot of the catalog list.
std::optional<size_t> guessIn(const std::vector<TableIdentity>& catalog, std::string_view name,
                              std::string_view schema) {
  const std::vector<std::string> candidates = guessCandidates(name);
  if (candidates.empty()) return std::nullopt;
  std::optional<size_t> inSchema, overall;
  int inSchemaCount = 0, overallCount = 0;
  for (size_t i = 0; i < catalog.size(); ++i) {
    // Table names are compared without regard to case, but the schema below must match exactly.
    const bool match = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const auto& c) { return equalFold(catalog[i].Name, c); });
    if (!match) continue;
    ++overallCount;
    overall = i;
    if (catalog[i].Schema == schema) {
      ++inSchemaCount;
      inSchema = i;
    }
  }
  // A single match in the schema wins even if other schemas have one too: with sales.customers and
  // hr.customers, customer_id in sales finds the first. From a third schema both count and the
  // answer is none. Two matches within the schema, such as customer and customers, also give none,
  // without looking further.
  if (inSchemaCount == 1) return inSchema;
  if (inSchemaCount == 0 && overallCount == 1) return overall;
  return std::nullopt;
}

}  // namespace

std::vector<declaredForeignKey> foreignKeys(Workspace& w, const Context& ctx,
                                            std::string_view table) {
  auto client = w.client();
  auto session = w.session();
  if (!client || !session) return {};
  const char* sql = tableKeysSQL(client->Dialect());
  if (sql == nullptr) return {};
  // TableStatement resolves the table key; only its SQL text is replaced, so the statement's other
  // fields, which must supply the placeholder values, stay in place.
  auto st = client->TableStatement(table, true, "");
  if (!st) return {};
  st->SQL = sql;
  const bool sqlite = client->Dialect() == "sqlite";
  const std::vector<std::string> tables = sqlite ? w.tables() : std::vector<std::string>{};
  std::vector<declaredForeignKey> keys;
  std::string last;
  bool ignoring = false;
  EventHandler onRows = [&](const Context&, Event& e) -> Status {
    for (const Row& row : e.Rows) {
      if (row.size() < 5) return Fail(kIncomplete);
      for (size_t i = 0; i < 5; ++i) {
        // One unusable name fails the read instead of skipping the row, since a key short of a
        // column would pair or filter wrongly.
        if (row[i].Kind == Kind::Null || row[i].Truncated) return Fail(kIncomplete);
      }
      const std::string& name = row[0].Data;
      // Rows of one key arrive next to each other thanks to the query's ORDER BY, so a change of
      // name starts a new key. The empty() test covers the first row, before last holds a name.
      if (keys.empty() || name != last) {
        last = name;
        // With 32 keys held, the row that opens the 33rd sets this flag, and its further rows are
        // dropped below. Without the flag they would be appended to the 32nd key.
        ignoring = keys.size() >= kTableForeignKeys;
        if (ignoring) continue;
        declaredForeignKey key;
        Reference& ref = key.Reference;
        if (sqlite) {
          ref.Table = row[2].Data;
          for (const std::string& entry : tables) {
            // SQLite ignores case in table names, so the key may spell its target differently from
            // the catalog. The listed spelling is taken, because references elsewhere use catalog
            // keys; an unlisted table keeps the key's own spelling.
            if (EqualFoldASCII(entry, row[2].Data)) ref.Table = entry;
          }
          ref.Name = ref.Table;
        } else {
          ref.Table =
              client->QuoteIdentifier(row[1].Data) + "." + client->QuoteIdentifier(row[2].Data);
          ref.Name = row[2].Data;
        }
        ref.Constraint = name;
        keys.push_back(std::move(key));
      } else if (ignoring) {
        continue;
      }
      keys.back().SourceNames.push_back(row[3].Data);
      keys.back().Reference.Targets.push_back(row[4].Data);
    }
    return Ok();
  };
  auto read = session->query(ctx, false, Duration::zero(), onRows, *st);
  // Keys gathered before a failure are dropped as well, so callers never get a partial list.
  if (!read) return {};
  // On SQLite the number is only the key's position in its table.
  if (sqlite) {
    for (declaredForeignKey& k : keys) k.Reference.Constraint.clear();
  }
  return keys;
}

std::optional<size_t> guessTarget(Workspace& w, std::string_view name, std::string_view schema) {
  // The index is good only for the list as it stood at this call; references therefore runs
  // guessIn on its own copy.
  return guessIn(w.catalog(), name, schema);
}

std::vector<Reference> references(Workspace& w, const Context& ctx, std::string_view table,
                                  const std::vector<Column>& columns) {
  std::map<std::string, int, std::less<>> index;
  for (size_t i = 0; i < columns.size(); ++i) {
    auto [it, fresh] = index.emplace(columns[i].Name, static_cast<int>(i));
    // In a result with columns id, name, id, name maps to 1 and id to -1, as nothing tells which
    // id came from the table.
    if (!fresh) it->second = -1;  // a name twice maps to nothing
  }
  std::vector<Reference> out;
  std::vector<bool> covered(columns.size(), false);
  const std::vector<std::string> tables = w.tables();
  const std::vector<TableIdentity> catalog = w.catalog();
  std::string schema;
  bool found = false;
  if (!table.empty()) {
    // The two lists are read in parallel: entry i of each stands for the same table, one giving
    // its key and the other its schema and name.
    for (size_t i = 0; i < tables.size() && i < catalog.size(); ++i) {
      if (tables[i] == table) {
        schema = catalog[i].Schema;
        found = true;
      }
    }
    for (declaredForeignKey& key : foreignKeys(w, ctx, table)) {
      std::vector<int> sources;
      for (const std::string& name : key.SourceNames) {
        auto it = index.find(name);
        // Stopping early leaves sources shorter than SourceNames, and the test after the loop then
        // drops the key. A key on (region, no) is thus left out if the result has only region, and
        // region stays open to a guess.
        if (it == index.end() || it->second < 0) break;
        sources.push_back(it->second);
      }
      if (sources.size() != key.SourceNames.size() || sources.empty()) continue;
      for (int s : sources) covered[static_cast<size_t>(s)] = true;
      key.Reference.Sources = std::move(sources);
      out.push_back(std::move(key.Reference));
    }
  }
  // Without a known source table, PostgreSQL guesses favour the public schema. Elsewhere the
  // schema stays empty.
  if (!found && w.Dialect() == "postgres") schema = "public";
  for (size_t i = 0; i < columns.size(); ++i) {
    // Each column name was put into index above, so this lookup adds no entry.
    if (covered[i] || index[columns[i].Name] < 0) continue;
    auto target = guessIn(catalog, columns[i].Name, schema);
    if (!target || *target >= tables.size() || *target >= catalog.size()) continue;
    Reference ref;
    ref.Table = tables[*target];
    ref.Name = catalog[*target].Name;
    ref.Sources = {static_cast<int>(i)};
    // The target column is assumed, not looked up in the catalog; Guess makes the preview's note
    // say that the link is uncertain.
    ref.Targets = {"id"};
    ref.Guess = true;
    out.push_back(std::move(ref));
  }
  return out;
}

Response DeclaredForeignKeys(Workspace& w, const Context& ctx) {
  Statement st;
  st.SQL = databaseKeysSQL(w.Dialect());
  st.Limit = kDatabaseForeignKeys;  // the statement's own bound, not the reader's default 1,000
  return ReadStatement(w, ctx, st);
}

Result<std::vector<foreignKeyEdge>> foreignKeyEdges(Workspace& w, const Context& ctx) {
  auto cache = w.catalogCacheOf([] { return std::make_shared<catalogCache>(); });
  auto datasets = w.cache();
  // The generation is taken before the read. If it moves on during the read, the edges are stored
  // under the old number and the next call reads again.
  const uint64_t generation = datasets ? datasets->generation() : 0;
  // The read flag is needed because a new cache has generation 0, which is also the number used
  // when there is no dataset cache.
  if (cache->read && cache->generation == generation) return cache->edges;
  Response keys = DeclaredForeignKeys(w, ctx);
  if (!keys.Error.empty()) return Fail(keys.Error);
  std::vector<foreignKeyEdge> edges;
  edges.reserve(keys.Rows.size());
  for (const Row& row : keys.Rows) {
    foreignKeyEdge e;
    e.from = {cellText(row, 0), cellText(row, 1)};
    e.to = {cellText(row, 2), cellText(row, 3)};
    e.fromCols = splitComma(cellText(row, 4));
    e.toCols = splitComma(cellText(row, 5));
    edges.push_back(std::move(e));
  }
  cache->edges = edges;
  cache->generation = generation;
  cache->read = true;
  return edges;
}

Result<ReferencePreview> InspectReference(Workspace& w, const Context& parent, int row, int column,
                                          const Response& result) {
  auto [ctx, cancel] = WithTimeout(parent, kPreviewTimeout);
  auto client = w.client();
  // Cells are used only with the workspace whose id the result carries; on another connection the
  // same key could name a different row.
  if (!client || !w.session() || result.SessionID != w.id()) return Fail(kPreviousConnection);
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= result.Rows.size() ||
      static_cast<size_t>(column) >= result.Columns.size()) {
    return Fail(kSelectCell);
  }
  const Reference* ref = nullptr;
  for (const Reference& r : result.References) {
    // Any column of a composite key selects the whole reference. Declared keys precede guesses in
    // the list that references builds.
    if (std::find(r.Sources.begin(), r.Sources.end(), column) != r.Sources.end()) {
      ref = &r;
      break;
    }
  }
  if (ref == nullptr) return Fail(kNoReference);
  VANTEL_TRY(Statement base, client->TableStatement(ref->Table, false, ""));
  const Row& cells = result.Rows[static_cast<size_t>(row)];
  std::string filter, shown, sources;
  for (size_t k = 0; k < ref->Sources.size(); ++k) {
    const auto i = static_cast<size_t>(ref->Sources[k]);
    // Sources and Targets are parallel, and a row may hold fewer cells than there are columns, so
    // each index is checked before use.
    if (i >= cells.size() || i >= result.Columns.size() || k >= ref->Targets.size()) {
      return Fail(kSelectCell);
    }
    const Cell& cell = cells[i];
    // In SQL a comparison with NULL is never true, so one NULL part means the whole key can match
    // no row.
    if (cell.Kind == Kind::Null) return Fail(kNullKey);
    VANTEL_TRY(std::string literal, explorationLiteral(cell, client->Dialect()));
    const std::string& target = ref->Targets[k];
    const std::string_view sep = k == 0 ? "" : ", ";
    // For targets region and no with the numbers 4 and 17, the filter compares both columns joined
    // by AND, while shown becomes "region = 4, no = 17". The filter uses quoted names and SQL
    // literals; shown is for display only.
    filter += (k == 0 ? "" : " AND ") + tableColumn(*client, ref->Table, target) + " = " + literal;
    shown += std::string(sep) + DisplayText(target) + " = " + cell.Display();
    sources += std::string(sep) + DisplayText(result.Columns[i].Name);
  }
  ReferencePreview out;
  out.Reference = *ref;
  out.Filter = filter;
  out.Title = DisplayText(ref->Name) + " · " + shown;
  const std::string link = sources + " → " + DisplayText(ref->Label());
  if (ref->Guess) {
    out.Note = "Guess from the column name; no foreign key declares " + link +
               ". It may be the wrong table.";
  } else if (!ref->Constraint.empty()) {
    out.Note = "Foreign key " + DisplayText(ref->Constraint) + ": " + link;
  } else {
    // Keys read from SQLite end up here, since foreignKeys clears their constraint.
    out.Note = "Foreign key: " + link;
  }
  Statement st;
  // A limit of two rows is enough to tell a unique key from a repeated one without counting all
  // matches.
  st.SQL = base.SQL + " WHERE " + filter + boundedRows(client->Dialect(), kPreviewRows);
  st.Limit = kPreviewRows;
  // While a write transaction is open the writer reads (inside its rolled-back savepoint), so
  // the preview shows the tab's own uncommitted rows.
  auto reader = w.reader();
  if (!reader) return Fail(kPreviousConnection);
  EventHandler collect = [&out](const Context&, Event& e) -> Status {
    if (e.Kind == "rows") {
      // Rows are gathered here and other events go to Apply, as in ReadStatement; nothing is
      // cleared between sets, as this single SELECT gives one.
      for (Row& r : e.Rows) out.Result.Rows.push_back(std::move(r));
      return Ok();
    }
    out.Result.Apply(e.Kind, e.Set, e.Columns, e.Rows);
    return Ok();
  };
  auto read = reader->query(ctx, false, Duration::zero(), collect, st);
  if (!read) return Fail(Error::Wrap("reading " + ref->Name, std::move(read).error()));
  // Matches is 0 when the key points at no row, 1 for a normal hit, and at most kPreviewRows.
  out.Matches = static_cast<int64_t>(out.Result.Rows.size());
  return out;
}

}  // namespace vantel::db
