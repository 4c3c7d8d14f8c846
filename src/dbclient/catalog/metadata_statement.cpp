// The statements of a table tab's Indexes, Keys and DDL views, per dialect. The server engines'
// DDL view is an outline of columns and constraints (or a view's query), never a script that
// recreates the table; SQLite's shows the stored creation texts.
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"

namespace vantel::db {

namespace {

// The separator is written only once `out` holds text, so there is none at the start or the end.
std::string joined(std::initializer_list<std::string_view> lines, std::string_view sep) {
  std::string out;
  for (std::string_view l : lines) {
    if (!out.empty()) out += sep;
    out += l;
  }
  return out;
}

// The pieces carry no blanks at their ends, so the separator also keeps SQL words apart, as
// between "referenced_table" and "FROM".
constexpr std::string_view kTabbed = "\n\t\t";

// A view name other than "indexes" and "ddl" gets the keys statement, and the builders for the
// other dialects do the same. The placeholders are positional, so the arguments must come as
// schema, then table.
std::string mysqlSQL(std::string_view view) {
  if (view == "indexes") {
    // Gives one row per indexed column, and seq_in_index keeps the columns of a composite index in
    // order.
    return "SELECT index_name, non_unique, seq_in_index, column_name, collation, cardinality,\n"
           "sub_part, nullable, index_type, index_comment FROM information_schema.statistics\n"
           "WHERE table_schema = ? AND table_name = ? ORDER BY index_name, seq_in_index";
  }
  if (view == "ddl") {
    // Both halves of the UNION must have the same nine columns, which is why the view half is
    // padded with NULLs. MySQL sorts NULL first, so the view's query comes before its columns.
    // NULLIF turns an empty definition into the NULL that the label explains. For a base table the
    // second half yields nothing.
    return "SELECT 'column outline (not a recreate script)' AS kind, ordinal_position,\n"
           "column_name, column_type, is_nullable, column_default, extra, column_comment, NULL "
           "AS definition\n"
           "FROM information_schema.columns WHERE table_schema = ? AND table_name = ?\n"
           "UNION ALL SELECT 'view query (NULL = unavailable)', NULL, NULL, NULL, NULL, NULL, "
           "NULL, NULL, NULLIF(view_definition,'')\n"
           "FROM information_schema.views WHERE table_schema = ? AND table_name = ? ORDER BY "
           "ordinal_position";
  }
  // key_column_usage does not state the kind of a key, so it is derived: a referenced table means
  // a foreign key, MySQL names each primary key PRIMARY, and the rest are unique keys. CHAR(96) is
  // the backtick, doubled inside names, so table a`b in schema shop is shown as `shop`.`a``b`.
  return joined(
      {"SELECT constraint_name,",
       "CASE WHEN referenced_table_name IS NOT NULL THEN 'FOREIGN KEY' WHEN constraint_name = "
       "'PRIMARY' THEN 'PRIMARY KEY' ELSE 'UNIQUE' END AS constraint_type,",
       "ordinal_position, column_name, referenced_table_schema, referenced_table_name, "
       "referenced_column_name AS referenced_column,",
       "CASE WHEN referenced_table_name IS NOT NULL THEN CONCAT(CHAR(96), "
       "REPLACE(referenced_table_schema,CHAR(96),CONCAT(CHAR(96),CHAR(96))), CHAR(96), '.', "
       "CHAR(96), REPLACE(referenced_table_name,CHAR(96),CONCAT(CHAR(96),CHAR(96))), CHAR(96)) "
       "END AS referenced_table",
       "FROM information_schema.key_column_usage",
       "WHERE table_schema = ? AND table_name = ? ORDER BY constraint_name, ordinal_position"},
      kTabbed);
}

std::string sqliteSQL(std::string_view view) {
  if (view == "indexes") {
    return "SELECT il.name AS index_name, il.\"unique\" AS is_unique, il.origin, il.partial,\n"
           "ix.seqno, ix.cid, ix.name AS column_name, ix.\"desc\" AS descending, ix.coll, "
           "ix.\"key\",\n"
           "(SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = il.name) AS "
           "definition\n"
           "FROM pragma_index_list(?) AS il JOIN pragma_index_xinfo(il.name) AS ix ORDER BY "
           "il.seq, ix.seqno";
  }
  if (view == "ddl") {
    // Matching tbl_name as well brings in the table's indexes and triggers. The NULL test drops
    // automatic indexes, which have no creation text.
    return "SELECT type AS kind, name, sql AS definition FROM sqlite_schema\n"
           "WHERE (name = ? OR tbl_name = ?) AND sql IS NOT NULL ORDER BY type, name";
  }
  // Four SELECTs share seven columns and bind the table once each. pk is already a position
  // counted from 1, with 0 for columns outside the key, while seqno and seq count from 0 and get 1
  // added. A two-column foreign key thus shows positions 1 and 2. The final ORDER BY sorts the
  // whole union, and capitals sort before small letters, so the table_definition row comes last.
  return joined(
      {"SELECT 'PRIMARY KEY' AS kind, 'PRIMARY' AS name, pk AS ordinal_position,\n"
       "name AS column_name, NULL AS referenced_table, NULL AS referenced_column, NULL AS "
       "definition\n"
       "FROM pragma_table_xinfo(?) WHERE pk > 0",
       "UNION ALL SELECT 'UNIQUE', il.name, ix.seqno + 1, ix.name, NULL, NULL, NULL\n"
       "FROM pragma_index_list(?) il JOIN pragma_index_xinfo(il.name) ix WHERE il.origin = 'u' "
       "AND ix.\"key\" = 1",
       "UNION ALL SELECT 'FOREIGN KEY', CAST(id AS TEXT), seq + 1, \"from\", \"table\", \"to\",\n"
       "printf('on update %s; on delete %s; match %s', on_update, on_delete, match)\n"
       "FROM pragma_foreign_key_list(?)",
       "UNION ALL SELECT 'table_definition', name, NULL, NULL, NULL, NULL, sql\n"
       "FROM sqlite_schema WHERE name = ? AND type IN ('table','view')",
       "ORDER BY kind, name, ordinal_position"},
      "\n");
}

// $1 is the schema and $2 the table. Numbered parameters can be used repeatedly without binding
// more arguments.
std::string postgresSQL(std::string_view view) {
  if (view == "indexes") {
    // pg_class is joined twice, as `t` for the table and as `i` for the index, because both are
    // relations in the same catalog.
    return "SELECT i.relname AS index_name, x.indisunique AS is_unique, x.indisprimary AS "
           "is_primary,\n"
           "x.indisvalid AS is_valid, pg_get_indexdef(x.indexrelid) AS definition\n"
           "FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class t ON t.oid = x.indrelid\n"
           "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace JOIN pg_catalog.pg_class i "
           "ON i.oid = x.indexrelid\n"
           "WHERE n.nspname = $1 AND t.relname = $2 ORDER BY i.relname";
  }
  if (view == "ddl") {
    // Gives one row whose text is built inside the server. In PostgreSQL joining NULL to a text
    // gives NULL, so each part that may be missing is wrapped in COALESCE; without it a column
    // with no default would drop out of the list. The comma before the constraints is inside their
    // subquery, so it vanishes when there are none. Columns with attnum of 0 or less are system
    // columns, and dropped columns stay in the catalog until filtered out.
    return joined(
        {"SELECT CASE WHEN t.relkind IN ('v','m') THEN 'view definition' ELSE 'column / "
         "constraint outline (not a recreate script)' END AS kind,",
         "CASE WHEN t.relkind IN ('v','m') THEN pg_get_viewdef(t.oid, true) ELSE",
         "'CREATE TABLE ' || format('%I.%I', n.nspname, t.relname) || ' (' || chr(10) ||",
         "COALESCE((SELECT string_agg('  ' || quote_ident(a.attname) || ' ' || "
         "format_type(a.atttypid,a.atttypmod)",
         "|| CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END",
         "|| COALESCE(' DEFAULT ' || pg_get_expr(d.adbin,d.adrelid), ''), ',' || chr(10) ORDER "
         "BY a.attnum)",
         "FROM pg_catalog.pg_attribute a LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = "
         "a.attrelid AND d.adnum = a.attnum",
         "WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped), '') ||",
         "COALESCE((SELECT ',' || chr(10) || string_agg('  CONSTRAINT ' || quote_ident(c.conname) "
         "|| ' ' || pg_get_constraintdef(c.oid), ',' || chr(10) ORDER BY c.conname)",
         "FROM pg_catalog.pg_constraint c WHERE c.conrelid = t.oid), '') ||",
         "chr(10) || ');' END AS definition",
         "FROM pg_catalog.pg_class t JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
         "WHERE n.nspname=$1 AND t.relname=$2"},
        "\n");
  }
  // conkey and confkey are parallel arrays of column numbers. Unnesting the first with its
  // position gives the index into the second, so a key (a, b) referencing (x, y) yields the rows 1
  // a x and 2 b y. The LEFT JOINs keep constraints without a referenced table, and checks that
  // name no column.
  return joined(
      {"SELECT c.conname AS constraint_name,",
       "CASE c.contype WHEN 'p' THEN 'PRIMARY KEY' WHEN 'u' THEN 'UNIQUE' WHEN 'f' THEN 'FOREIGN "
       "KEY' WHEN 'c' THEN 'CHECK' WHEN 'x' THEN 'EXCLUSION' ELSE c.contype::text END AS kind,",
       "c.convalidated AS is_valid, pg_get_constraintdef(c.oid) AS definition,",
       "k.ordinality AS ordinal_position, a.attname AS column_name,",
       "CASE WHEN c.contype = 'f' THEN '\"' || replace(rn.nspname, '\"', '\"\"') || '\".\"' || "
       "replace(rt.relname, '\"', '\"\"') || '\"' END AS referenced_table,",
       "ra.attname AS referenced_column",
       "FROM pg_catalog.pg_constraint c JOIN pg_catalog.pg_class t ON t.oid = c.conrelid",
       "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
       "LEFT JOIN LATERAL unnest(c.conkey) WITH ORDINALITY k(attnum, ordinality) ON true",
       "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum",
       "LEFT JOIN pg_catalog.pg_class rt ON rt.oid = c.confrelid",
       "LEFT JOIN pg_catalog.pg_namespace rn ON rn.oid = rt.relnamespace",
       "LEFT JOIN pg_catalog.pg_attribute ra ON ra.attrelid = c.confrelid AND "
       "ra.attnum=c.confkey[k.ordinality::int]",
       "WHERE n.nspname = $1 AND t.relname = $2 ORDER BY c.conname, k.ordinality"},
      "\n");
}

// @p1 is the schema and @p2 the table. They are named parameters, so the halves of a UNION can
// reuse them.
std::string sqlserverSQL(std::string_view view) {
  if (view == "indexes") {
    // Included columns have key_ordinal 0, so sorting by is_included_column first keeps them
    // behind the key columns. The LEFT JOINs keep entries without columns, such as the one for a
    // heap, whose name is NULL.
    return joined(
        {"SELECT i.name AS index_name,",
         "CASE WHEN i.is_primary_key = 1 THEN 'PRIMARY KEY' WHEN i.is_unique = 1 THEN 'UNIQUE' "
         "ELSE 'INDEX' END AS kind,",
         "i.type_desc, i.has_filter, i.filter_definition, ic.key_ordinal, c.name AS column_name,",
         "ic.is_descending_key, ic.is_included_column",
         "FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id",
         "JOIN sys.schemas s ON s.schema_id = o.schema_id",
         "LEFT JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = "
         "i.index_id",
         "LEFT JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id",
         "WHERE s.name = @p1 AND o.name = @p2 ORDER BY i.name, ic.is_included_column, "
         "ic.key_ordinal"},
        kTabbed);
  }
  if (view == "ddl") {
    // max_length counts bytes, and nvarchar and nchar use two per character, so 100 is shown as
    // (50). It is -1 for the max types, which fail the test above zero and appear without a
    // length. The second SELECT pads with NULLs to the same nine columns, and its row sorts first,
    // as SQL Server orders NULL lowest.
    return joined(
        {"SELECT 'column outline (not a recreate script)' AS kind, c.column_id AS "
         "ordinal_position, c.name AS column_name,",
         "TYPE_NAME(c.user_type_id) + CASE",
         "WHEN TYPE_NAME(c.user_type_id) IN ('varchar', 'char', 'varbinary', 'binary') AND "
         "c.max_length > 0 THEN '(' + CAST(c.max_length AS varchar(10)) + ')'",
         "WHEN TYPE_NAME(c.user_type_id) IN ('nvarchar', 'nchar') AND c.max_length > 0 THEN '(' "
         "+ CAST(c.max_length / 2 AS varchar(10)) + ')'",
         "WHEN TYPE_NAME(c.user_type_id) IN ('decimal', 'numeric') THEN '(' + CAST(c.precision "
         "AS varchar(10)) + ',' + CAST(c.scale AS varchar(10)) + ')'",
         "ELSE '' END + CASE WHEN c.is_identity = 1 THEN ' IDENTITY' ELSE '' END AS column_type,",
         "CASE WHEN c.is_nullable = 0 THEN 'NO' ELSE 'YES' END AS is_nullable, "
         "OBJECT_DEFINITION(c.default_object_id) AS column_default,",
         "NULL AS extra, NULL AS comment, NULL AS definition",
         "FROM sys.columns c JOIN sys.objects o ON o.object_id = c.object_id",
         "JOIN sys.schemas s ON s.schema_id = o.schema_id", "WHERE s.name = @p1 AND o.name = @p2",
         "UNION ALL SELECT 'view definition', NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "m.definition",
         "FROM sys.sql_modules m JOIN sys.objects v ON v.object_id = m.object_id",
         "JOIN sys.schemas vs ON vs.schema_id = v.schema_id",
         "WHERE vs.name = @p1 AND v.name = @p2 AND v.type = 'V'", "ORDER BY ordinal_position"},
        kTabbed);
  }
  // Joins keys, foreign keys and checks into seven common columns. The catalog's description texts
  // can have another collation than the database, and a UNION cannot merge conflicting ones, hence
  // the COLLATE clauses. A key constraint does not list its columns itself, so they come from the
  // index behind it. Checks leave the column fields NULL.
  return joined(
      {"SELECT k.name AS constraint_name, (CASE k.type WHEN 'PK' THEN 'PRIMARY KEY' WHEN 'UQ' "
       "THEN 'UNIQUE' END COLLATE DATABASE_DEFAULT) AS kind,",
       "(k.type_desc COLLATE DATABASE_DEFAULT) AS definition, ic.key_ordinal AS "
       "ordinal_position, c.name AS column_name,",
       "NULL AS referenced_table, NULL AS referenced_column",
       "FROM sys.key_constraints k JOIN sys.objects o ON o.object_id = k.parent_object_id",
       "JOIN sys.schemas s ON s.schema_id = o.schema_id",
       "JOIN sys.index_columns ic ON ic.object_id = k.parent_object_id AND ic.index_id = "
       "k.unique_index_id",
       "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id",
       "WHERE s.name = @p1 AND o.name = @p2",
       "UNION ALL SELECT fk.name, 'FOREIGN KEY', ('Delete ' + fk.delete_referential_action_desc "
       "+ ', update ' + fk.update_referential_action_desc COLLATE DATABASE_DEFAULT),",
       "fkc.constraint_column_id, pc.name, QUOTENAME(rs.name) + '.' + QUOTENAME(rt.name), "
       "rc.name",
       "FROM sys.foreign_keys fk JOIN sys.objects o ON o.object_id = fk.parent_object_id",
       "JOIN sys.schemas s ON s.schema_id = o.schema_id",
       "JOIN sys.foreign_key_columns fkc ON fkc.constraint_object_id = fk.object_id",
       "JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND pc.column_id = "
       "fkc.parent_column_id",
       "JOIN sys.objects rt ON rt.object_id = fkc.referenced_object_id",
       "JOIN sys.schemas rs ON rs.schema_id = rt.schema_id",
       "JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id AND rc.column_id = "
       "fkc.referenced_column_id",
       "WHERE s.name = @p1 AND o.name = @p2",
       "UNION ALL SELECT cc.name, 'CHECK', (cc.definition COLLATE DATABASE_DEFAULT), NULL, "
       "NULL, NULL, NULL",
       "FROM sys.check_constraints cc JOIN sys.objects o ON o.object_id = cc.parent_object_id",
       "JOIN sys.schemas s ON s.schema_id = o.schema_id",
       "WHERE s.name = @p1 AND o.name = @p2",
       "ORDER BY constraint_name, ordinal_position"},
      kTabbed);
}

// How often the view's statement names the table: the column statement gives the arguments
// once, these views need them again.
int argumentRepeats(std::string_view dialect, std::string_view view) {
  // These numbers must equal how often the builders above repeat the placeholders: for SQLite one
  // in indexes, two in ddl and four in keys. Adding or removing a "?" there means changing the
  // count here.
  if (dialect == "sqlite") return view == "indexes" ? 1 : view == "ddl" ? 2 : 4;
  // The ddl statement names schema and table in both halves of its UNION. PostgreSQL and SQL
  // Server reuse their parameters and stay at 1.
  if (dialect == "mysql" && view == "ddl") return 2;
  return 1;
}

}  // namespace

Result<Statement> metadataStatement(const Client& client, std::string_view table,
                                    std::string_view view) {
  // Taken for its arguments, which already identify the table in the form the dialect binds. Below
  // only the SQL is replaced, and a failure here is passed on.
  VANTEL_TRY(Statement st, client.TableStatement(table, true, ""));
  const std::string& dialect = client.Dialect();
  if (dialect == "mysql") {
    st.SQL = mysqlSQL(view);
  } else if (dialect == "sqlite") {
    st.SQL = sqliteSQL(view);
  } else if (dialect == "postgres") {
    st.SQL = postgresSQL(view);
  } else if (dialect == "sqlserver") {
    st.SQL = sqlserverSQL(view);
  } else {
    // For a dialect without its own texts the column statement is returned unchanged.
    return st;
  }
  // A copy is needed, because inserting a vector's own range into itself is not allowed: growth
  // would invalidate the iterators being read.
  const std::vector<Arg> once = st.Args;
  // Starts at 1 since the first set is already in place. MySQL's ddl turns schema, table into
  // schema, table, schema, table, and SQLite's keys view turns one name into four.
  for (int i = 1; i < argumentRepeats(dialect, view); ++i) {
    st.Args.insert(st.Args.end(), once.begin(), once.end());
  }
  return st;
}

}  // namespace vantel::db
