/*
 * Builds a graph of tables and the foreign keys between them for the workspace's open connection.
 * Nodes come first, from the workspace's table list cut at a fixed number, together with maps from
 * table name to node index. The keys are then read from the database, table by table on SQLite and
 * with one catalog query on the servers, and each column pair becomes an edge between two node
 * indices. Nodes must therefore keep their order once edges are added. Pairs with an end outside
 * the graph are dropped, and the edges are finally sorted by node and column.
 */
#include "dbclient/catalog/er_diagram.h"

#include <algorithm>
#include <map>
#include <set>

#include "dbclient/catalog/fold.h"
#include "dbclient/core/client.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"

namespace vantel::db {

namespace {

// The database's foreign-key column pairs: constraint, schema, table, referenced schema,
// referenced table, column, referenced column.
const char* serverKeysSQL(std::string_view dialect) {
  // The view lists primary and unique key columns too; only foreign keys have a referenced table,
  // hence the NOT NULL test.
  if (dialect == "mysql") {
    return "SELECT constraint_name, table_schema, table_name, referenced_table_schema, "
           "referenced_table_name, column_name, referenced_column_name\n"
           "FROM information_schema.key_column_usage\n"
           "WHERE table_schema = DATABASE() AND referenced_table_name IS NOT NULL\n"
           "ORDER BY table_name, constraint_name, ordinal_position";
  }
  // conkey and confkey are parallel arrays, and unnesting them together keeps the pairs aligned:
  // {2,3} and {1,4} give the rows (2,1) and (3,4), numbered 1 and 2 by ord.
  if (dialect == "postgres") {
    return "SELECT c.conname, n.nspname, t.relname, rn.nspname, rt.relname, a.attname, "
           "ra.attname\n"
           "FROM pg_catalog.pg_constraint c\n"
           "JOIN pg_catalog.pg_class t ON t.oid = c.conrelid\n"
           "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace\n"
           "JOIN pg_catalog.pg_class rt ON rt.oid = c.confrelid\n"
           "JOIN pg_catalog.pg_namespace rn ON rn.oid = rt.relnamespace\n"
           "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(attnum, refnum, "
           "ord)\n"
           "JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum\n"
           "JOIN pg_catalog.pg_attribute ra ON ra.attrelid = rt.oid AND ra.attnum = k.refnum\n"
           "WHERE c.contype = 'f' AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND "
           "n.nspname !~ '^pg_(toast|temp_)'\n"
           "ORDER BY n.nspname, t.relname, c.conname, k.ord";
  }
  if (dialect == "sqlserver") {
    return "SELECT TOP (10000) fk.name, s.name, o.name, rs.name, rt.name, pc.name, rc.name\n"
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
           "ORDER BY s.name, o.name, fk.name, fkc.constraint_column_id";
  }
  // SQLite ends up here as well; its keys are read per table with kSQLiteKeysSQL.
  return nullptr;
}

// One table's keys on SQLite: number, referenced table, column, referenced column (a key
// naming no target column points at the target's primary-key column of the same position).
constexpr const char* kSQLiteKeysSQL =
    "SELECT CAST(f.id AS TEXT), f.\"table\", f.\"from\",\n"
    "COALESCE(f.\"to\", (SELECT p.name FROM pragma_table_info(f.\"table\") AS p WHERE p.pk = "
    "f.seq + 1))\n"
    "FROM pragma_foreign_key_list(?) AS f ORDER BY f.id, f.seq";

// The rows of one read as raw texts.
Result<std::vector<std::vector<std::string>>> readTexts(Session& session, const Context& ctx,
                                                        const Statement& st) {
  std::vector<std::vector<std::string>> rows;
  // Rows accumulate over all events in order of arrival. The handler holds rows by reference, so
  // it must not be called after this function returns.
  EventHandler collect = [&rows](const Context&, Event& e) -> Status {
    for (const Row& row : e.Rows) {
      std::vector<std::string> texts;
      texts.reserve(row.size());
      for (const Cell& c : row) texts.push_back(c.Data);
      rows.push_back(std::move(texts));
    }
    return Ok();
  };
  VANTEL_TRY(QuerySummary ignored, session.query(ctx, false, Duration::zero(), collect, st));
  (void)ignored;
  return rows;
}

// Leaves out the schema where it would only add noise: "public" in any dialect, "main" on SQLite
// alone. A table orders in schema sales becomes "sales.orders".
std::string labelOf(std::string_view dialect, const std::string& schema, const std::string& name) {
  if (schema.empty() || schema == "public" || (dialect == "sqlite" && schema == "main")) {
    return name;
  }
  return schema + "." + name;
}

}  // namespace

Result<ERGraph> ERDiagram(Workspace& w, const Context& ctx) {
  auto client = w.client();
  auto session = w.session();
  if (!client || !session) return Fail("open a connection first");
  const std::string& dialect = client->Dialect();
  const std::vector<std::string> tables = w.tables();
  const std::vector<TableIdentity> catalog = w.catalog();
  ERGraph g;
  g.Truncated = tables.size() > kERNodes;
  const size_t n = std::min(tables.size(), kERNodes);
  std::map<std::string, int, std::less<>> exact, lower;
  for (size_t i = 0; i < n; ++i) {
    ERNode node;
    node.Table = tables[i];
    // The catalog is matched to the table list by position, so both must be in the same order. It
    // may be shorter; the remaining nodes are labelled with the plain table name and have no
    // schema.
    if (i < catalog.size()) {
      const std::string& name = catalog[i].Name.empty() ? tables[i] : catalog[i].Name;
      node.Schema = catalog[i].Schema;
      node.Label = labelOf(dialect, node.Schema, name);
    } else {
      node.Label = tables[i];
    }
    exact.emplace(tables[i], static_cast<int>(i));
    // emplace keeps the first entry, so if two names differ only in case, the folded name leads to
    // the earlier node.
    lower.emplace(lowerASCII(tables[i]), static_cast<int>(i));
    g.Nodes.push_back(std::move(node));
  }
  if (g.Nodes.empty()) return g;

  std::set<std::string> seen;
  // Drops an edge only if constraint, both ends and both columns all repeat. The zero bytes keep
  // the parts apart: ends 1 and 12 would otherwise join to the same "112" as 11 and 2.
  auto add = [&](EREdge e) {
    std::string key = e.Constraint;
    for (const std::string& part :
         {std::to_string(e.From), std::to_string(e.To), e.FromColumn, e.ToColumn}) {
      key += '\0';
      key += part;
    }
    if (seen.insert(std::move(key)).second) g.Edges.push_back(std::move(e));
  };
  if (dialect == "sqlite") {
    for (size_t i = 0; i < g.Nodes.size(); ++i) {
      Statement st;
      st.SQL = kSQLiteKeysSQL;
      st.Args.emplace_back(g.Nodes[i].Table);
      st.Limit = kERTableRows;
      VANTEL_TRY(auto rows, readTexts(*session, ctx, st));
      for (const auto& row : rows) {
        if (row.size() < 4) continue;
        // SQLite matches table names without regard to ASCII case, so a key may spell its target
        // differently from the table list. The edge's constraint is the key's number within its
        // table, not a name.
        auto to = lower.find(lowerASCII(row[1]));
        if (to == lower.end()) continue;
        add({static_cast<int>(i), to->second, row[2], row[3], row[0]});
      }
    }
  } else if (const char* sql = serverKeysSQL(dialect)) {
    Statement st;
    st.SQL = sql;
    st.Limit = kERServerRows;
    VANTEL_TRY(auto rows, readTexts(*session, ctx, st));
    for (const auto& row : rows) {
      if (row.size() < 7) continue;
      // The lookup is exact, so it succeeds only where the table list holds the same quoted
      // schema.table form.
      auto from =
          exact.find(client->QuoteIdentifier(row[1]) + "." + client->QuoteIdentifier(row[2]));
      auto to = exact.find(client->QuoteIdentifier(row[3]) + "." + client->QuoteIdentifier(row[4]));
      if (from == exact.end() || to == exact.end()) continue;
      add({from->second, to->second, row[5], row[6], row[0]});
    }
  }
  // Sorting by column can reorder the pairs of a composite key, but each edge carries both of its
  // columns, so no pair is broken. Full ties keep the order in which they were read.
  std::stable_sort(g.Edges.begin(), g.Edges.end(), [](const EREdge& a, const EREdge& b) {
    if (a.From != b.From) return a.From < b.From;
    if (a.To != b.To) return a.To < b.To;
    return a.FromColumn < b.FromColumn;
  });
  return g;
}

}  // namespace vantel::db
