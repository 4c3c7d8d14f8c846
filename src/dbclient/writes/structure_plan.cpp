/*
 * Compares column and index drafts with the loaded structure and turns the differences into DDL
 * statements, a preview text, a summary and warnings. PlanStructure drives a planner: columns()
 * validates first and records the final column names, indexes() resolves its columns against those
 * names, and then one builder per dialect writes the statements from the collected changes. A
 * draft that breaks a rule fails with a message and yields no plan. Nothing is executed here.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/sql/ascii.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/structure.h"

namespace vantel::db {

namespace {

constexpr const char* kChanged = "the structure changed; discard the draft and reload";
constexpr const char* kRebuildComment =
    "-- SQLite cannot change a column's type, NOT NULL or default in place: the table is "
    "rebuilt.\n-- The app runs PRAGMA foreign_keys = OFF and PRAGMA legacy_alter_table = ON "
    "before BEGIN, and restores both after.\n-- The last statement lists broken foreign key "
    "references; any row there rolls everything back.\n";

// Holds the validated differences between the draft and loaded. The old pointers and
// droppedIndexes point into loaded, so it must outlive the planner and stay unmodified while the
// planner is in use.
struct planner {
  std::string_view dialect;
  const TableStructure& loaded;
  std::string table;  // the table text of the statements
  std::vector<columnChange> changes;
  std::vector<const StructureIndex*> droppedIndexes;
  std::vector<indexChange> newIndexes;
  std::vector<std::string> dropped;
  std::map<std::string, std::string> after;  // lower-cased name -> name as typed

  [[nodiscard]] std::string quote(std::string_view s) const { return quoteIdentifier(dialect, s); }

  // Column text for SQLite and PostgreSQL; mysql() builds its own because a collation has to fit
  // between type and nullability. Type and Default go in exactly as typed, only the name is
  // quoted.
  [[nodiscard]] std::string definition(const ColumnDraft& d) const {
    std::string out = quote(d.Name);
    if (!d.Type.empty()) out += " " + d.Type;
    if (d.NotNull) out += " NOT NULL";
    if (!d.Default.empty()) out += " DEFAULT " + d.Default;
    return out;
  }

  [[nodiscard]] std::string createIndex(const indexChange& x) const {
    return fmt::format("CREATE {}INDEX {} ON {} ({})", x.draft.Unique ? "UNIQUE " : "",
                       quote(x.draft.Name), table, fmt::join(x.columns, ", "));
  }

  // Original links a row to its loaded column: -1 marks a new column, 0 and up is an index into
  // loaded.Columns. An index beyond the list means the draft belongs to another load and is
  // refused.
  Status columns(const std::vector<ColumnDraft>& rows) {
    std::map<std::string, bool> staying;  // loaded lower-cased name -> stays
    std::vector<std::string> names;       // lower-cased names of staying rows
    size_t remaining = 0;
    for (size_t n = 0; n < rows.size(); ++n) {
      ColumnDraft d = rows[n];
      d.Name = asciiTrim(d.Name);
      d.Type = asciiTrim(d.Type);
      d.Default = asciiTrim(d.Default);
      if (d.Original < -1 || d.Original >= static_cast<int>(loaded.Columns.size())) {
        return Fail(kChanged);
      }
      const StructureColumn* old = d.Original >= 0 ? &loaded.Columns[d.Original] : nullptr;
      if (old != nullptr) staying[asciiLower(old->Name)] = !d.Drop;
      // A column both added and dropped in the draft leaves no trace; its name is not checked or
      // reserved.
      if (old == nullptr && d.Drop) continue;
      // Drops are handled before the Locked test further down, so a locked column can be removed
      // although it cannot be altered.
      if (old != nullptr && d.Drop) {
        dropped.push_back(old->Name);
        columnChange c;
        c.draft = std::move(d);
        c.old = old;
        changes.push_back(std::move(c));
        continue;
      }
      if (d.Name.empty() || d.Name.find('\0') != std::string::npos) {
        return Fail(fmt::format("column {} has no name", n + 1));
      }
      // SQLite allows columns without a type, so an existing one may stay that way; a new column
      // still needs a type.
      const bool untyped = dialect == "sqlite" && old != nullptr && old->Type.empty();
      if (d.Type.empty() && !untyped) return Fail(fmt::format("column {} has no type", d.Name));
      std::string lower = asciiLower(d.Name);
      if (std::find(names.begin(), names.end(), lower) != names.end()) {
        return Fail(fmt::format("two columns are named {}", d.Name));
      }
      names.push_back(lower);
      after[lower] = d.Name;
      ++remaining;
      columnChange c;
      c.old = old;
      if (old != nullptr) {
        c.renamed = d.Name != old->Name;
        c.retyped = d.Type != old->Type;
        c.nulls = d.NotNull != old->NotNull;
        c.defaults = d.Default != old->Default;
        const bool any = c.renamed || c.retyped || c.nulls || c.defaults;
        if (!old->Locked.empty() && any) {
          return Fail(fmt::format("{} is a {}: drop it here or change it with hand-written DDL",
                                  old->Name, old->Locked));
        }
        // An unchanged row produces no change, but by now its name is reserved, usable by new
        // indexes and counted in remaining.
        if (!any) continue;
      } else {
        c.add = true;
      }
      c.draft = std::move(d);
      changes.push_back(std::move(c));
    }
    if (remaining == 0) return Fail("a table needs at least one column; drop the table instead");
    // Renames run one at a time, so a target name must already be free. With a to b and b to c,
    // the final names are distinct, yet renaming a would collide with the existing b. The name of
    // a dropped column may be reused because drops run first, and a change of case such as id to
    // ID is allowed.
    for (const columnChange& c : changes) {
      if (!c.renamed) continue;
      const std::string lower = asciiLower(c.draft.Name);
      const auto it = staying.find(lower);
      if (it != staying.end() && it->second && lower != asciiLower(c.old->Name)) {
        return Fail(fmt::format("{} is still the name of another column; rename them in two steps",
                                c.draft.Name));
      }
    }
    return Ok();
  }

  // Requires columns() to have filled after. Existing indexes can only be kept or dropped: for a
  // kept one the draft's other fields are ignored and its name is reserved.
  Status indexes(const std::vector<IndexDraft>& rows) {
    std::vector<std::string> taken;
    for (const IndexDraft& row : rows) {
      IndexDraft d = row;
      d.Name = asciiTrim(d.Name);
      if (d.Original < -1 || d.Original >= static_cast<int>(loaded.Indexes.size())) {
        return Fail(kChanged);
      }
      if (d.Original >= 0) {
        const StructureIndex& old = loaded.Indexes[d.Original];
        if (!d.Drop) {
          taken.push_back(asciiLower(old.Name));
        } else if (!old.Locked.empty()) {
          return Fail(fmt::format("index {} backs a {}; drop that with hand-written ALTER TABLE",
                                  old.Name, old.Locked));
        } else {
          // The name is not added to taken, so a draft can drop an index and create another under
          // the same name; the statement builders put the drop first.
          droppedIndexes.push_back(&old);
        }
        continue;
      }
      if (d.Drop) continue;
      if (d.Name.empty()) return Fail("a new index has no name");
      indexChange x;
      // Splits the typed list at commas and looks each part up without regard to ASCII case. If id
      // was renamed to Code, " code " resolves to Code, while id no longer matches. An empty list
      // or an empty part between commas fails as well.
      std::string_view rest = d.Columns;
      while (true) {
        const size_t comma = rest.find(',');
        const std::string_view part = asciiTrim(rest.substr(0, comma));
        const auto it = after.find(asciiLower(part));
        if (part.empty() || it == after.end()) {
          return Fail(fmt::format("index {}: {} is not a column of the table after this draft",
                                  d.Name, vantel::Quote(part)));
        }
        x.columns.push_back(quote(it->second));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
      std::string lower = asciiLower(d.Name);
      if (std::find(taken.begin(), taken.end(), lower) != taken.end()) {
        return Fail(fmt::format("an index named {} already exists", d.Name));
      }
      taken.push_back(std::move(lower));
      x.draft = std::move(d);
      newIndexes.push_back(std::move(x));
    }
    return Ok();
  }

  // Everything becomes clauses of one ALTER TABLE, since MySQL commits each DDL statement on its
  // own and separate statements could leave the draft half applied.
  [[nodiscard]] std::vector<std::string> mysql() const {
    std::vector<std::string> clauses;
    for (const StructureIndex* x : droppedIndexes)
      clauses.push_back("DROP INDEX " + quote(x->Name));
    for (const columnChange& c : changes) {
      if (c.draft.Drop) clauses.push_back("DROP COLUMN " + quote(c.old->Name));
    }
    for (const columnChange& c : changes) {
      if (c.draft.Drop) continue;
      std::string def = quote(c.draft.Name) + " " + c.draft.Type;
      // The old collation survives a change between text types, such as varchar(20) to
      // varchar(50), but is dropped for varchar to int, where COLLATE would not be valid.
      if (c.old != nullptr && (!c.retyped || (mysqlText(c.old->Type) && mysqlText(c.draft.Type)))) {
        def += c.old->collate;
      }
      def += c.draft.NotNull ? " NOT NULL" : " NULL";
      if (!c.draft.Default.empty()) def += " DEFAULT " + c.draft.Default;
      if (c.old != nullptr) {
        clauses.push_back("CHANGE COLUMN " + quote(c.old->Name) + " " + def + c.old->tail);
      } else {
        clauses.push_back("ADD COLUMN " + def);
      }
    }
    for (const indexChange& x : newIndexes) {
      clauses.push_back(fmt::format("ADD {}INDEX {} ({})", x.draft.Unique ? "UNIQUE " : "",
                                    quote(x.draft.Name), fmt::join(x.columns, ", ")));
    }
    return {fmt::format("ALTER TABLE {}\n  {}", table, fmt::join(clauses, ",\n  "))};
  }

  // Indexes are dropped before columns because PostgreSQL removes a column's indexes along with
  // it, after which DROP INDEX would fail. Renames come before the remaining column changes, which
  // refer to columns by their new names.
  [[nodiscard]] std::vector<std::string> postgres() const {
    std::vector<std::string> out;
    const auto alter = [&](const std::string& clause) {
      out.push_back("ALTER TABLE " + table + " " + clause);
    };
    for (const StructureIndex* x : droppedIndexes) {
      out.push_back("DROP INDEX " + quote(x->schema) + "." + quote(x->Name));
    }
    for (const columnChange& c : changes) {
      if (c.draft.Drop) alter("DROP COLUMN " + quote(c.old->Name));
    }
    for (const columnChange& c : changes) {
      if (c.renamed) alter("RENAME COLUMN " + quote(c.old->Name) + " TO " + quote(c.draft.Name));
    }
    for (const columnChange& c : changes) {
      if (c.draft.Drop) continue;
      const std::string col = quote(c.draft.Name);
      const std::string& type = c.draft.Type;
      if (c.add) {
        alter("ADD COLUMN " + definition(c.draft));
        continue;
      }
      // An old default may not convert to the new type, so a default being replaced is removed
      // before TYPE and set afterwards. Changing text with default 'x' to integer with default 5
      // gives DROP DEFAULT, TYPE, then SET DEFAULT 5. An unchanged default is left for the server
      // to convert.
      if (c.defaults && !c.old->Default.empty() && (c.draft.Default.empty() || c.retyped)) {
        alter("ALTER COLUMN " + col + " DROP DEFAULT");
      }
      if (c.retyped) {
        alter(fmt::format("ALTER COLUMN {} TYPE {} USING {}::{}", col, type, col, type));
      }
      if (c.defaults && !c.draft.Default.empty()) {
        alter("ALTER COLUMN " + col + " SET DEFAULT " + c.draft.Default);
      }
      if (c.nulls)
        alter("ALTER COLUMN " + col + (c.draft.NotNull ? " SET NOT NULL" : " DROP NOT NULL"));
    }
    for (const indexChange& x : newIndexes) out.push_back(createIndex(x));
    return out;
  }

  // SQLite's ALTER TABLE cannot change a type, nullability or default. Its ADD COLUMN also refuses
  // NOT NULL without a default, as well as parenthesised or CURRENT_ defaults, so such additions
  // need a rebuild; other additions, renames and drops do not.
  [[nodiscard]] bool needsRebuild() const {
    return std::any_of(changes.begin(), changes.end(), [](const columnChange& c) {
      if (c.retyped || c.nulls || c.defaults) return true;
      if (!c.add) return false;
      const std::string& def = c.draft.Default;
      return (c.draft.NotNull && def.empty()) || def.starts_with("(") ||
             asciiLower(def).starts_with("current_");
    });
  }

  Result<std::vector<std::string>> sqlite(bool rebuild) const {
    std::vector<std::string> out;
    if (rebuild) {
      // Dropped indexes are passed to the rebuild by name instead of becoming DROP INDEX
      // statements, and new ones are created once the rebuilt table is in place.
      std::set<std::string> droppedNames;
      for (const StructureIndex* x : droppedIndexes) droppedNames.insert(x->Name);
      VANTEL_TRY(out, sqliteRebuild(
                          changes, droppedNames, [this](std::string_view s) { return quote(s); },
                          [this](const ColumnDraft& d) { return definition(d); }, loaded));
      for (const indexChange& x : newIndexes) out.push_back(createIndex(x));
      // Only references from or to this table: an orphan elsewhere is not this change's doing.
      VANTEL_TRY(const std::string name, textLiteral(loaded.Table, "sqlite"));
      out.push_back(
          "SELECT \"table\", rowid, parent, fkid FROM pragma_foreign_key_check WHERE \"table\" = " +
          name + " COLLATE NOCASE OR parent = " + name + " COLLATE NOCASE");
      return out;
    }
    // Order matters: SQLite refuses to drop a column that is still indexed. Renaming before adding
    // lets a new column take a name just given up, and new indexes come last because they may use
    // renamed or added columns.
    for (const StructureIndex* x : droppedIndexes) out.push_back("DROP INDEX " + quote(x->Name));
    for (const columnChange& c : changes) {
      if (c.draft.Drop)
        out.push_back("ALTER TABLE " + table + " DROP COLUMN " + quote(c.old->Name));
    }
    for (const columnChange& c : changes) {
      if (c.renamed) {
        out.push_back("ALTER TABLE " + table + " RENAME COLUMN " + quote(c.old->Name) + " TO " +
                      quote(c.draft.Name));
      }
    }
    for (const columnChange& c : changes) {
      if (c.add) out.push_back("ALTER TABLE " + table + " ADD COLUMN " + definition(c.draft));
    }
    for (const indexChange& x : newIndexes) out.push_back(createIndex(x));
    return out;
  }
};

size_t lineBreaks(std::string_view s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

Result<StructurePlan> PlanStructure(std::string_view dialect,
                                    const std::vector<ColumnDraft>& columns,
                                    const std::vector<IndexDraft>& indexes,
                                    const TableStructure& loaded) {
  if (loaded.Table.empty()) return Fail("the structure is not loaded");
  // The initialisers are positional, so a field added to or moved within planner must be matched
  // here.
  planner p{dialect, loaded, {}, {}, {}, {}, {}, {}};
  // For the other dialects loaded.Table goes into the statements as it stands, so it must already
  // be valid SQL text.
  p.table = dialect == "sqlite" ? p.quote(loaded.Table) : loaded.Table;
  VANTEL_TRY_STATUS(p.columns(columns));
  VANTEL_TRY_STATUS(p.indexes(indexes));
  StructurePlan plan;
  plan.Table = loaded.Table;
  plan.Changes = static_cast<int>(p.changes.size() + p.droppedIndexes.size() + p.newIndexes.size());
  // An unchanged draft returns a plan without statements, SQL or summary. Changes counts edited
  // columns and indexes, not statements: a column both renamed and retyped is one change.
  if (plan.Changes == 0) return plan;
  plan.Dropped = p.dropped;

  std::vector<std::string> texts;
  if (dialect == "mysql") {
    texts = p.mysql();
  } else if (dialect == "postgres") {
    texts = p.postgres();
  } else if (dialect == "sqlite") {
    plan.Rebuild = p.needsRebuild();
    VANTEL_TRY(texts, p.sqlite(plan.Rebuild));
  }

  if (plan.Rebuild) plan.SQL = kRebuildComment;
  size_t line = lineBreaks(plan.SQL) + 1;
  for (const std::string& text : texts) {
    auto kind = classify(text, dialect);
    // Classification sees the finished text, including the type and default as typed; one
    // statement that cannot be classified fails the whole plan.
    if (!kind) return Fail(fmt::format("{}: {}", text, kind.error().message()));
    ScriptStatement s;
    s.SQL = text;
    s.Line = static_cast<int>(line);
    s.Kind = kind->kind;
    s.Label = kind->label;
    plan.Statements.push_back(std::move(s));
    plan.SQL += text + ";\n";
    line += lineBreaks(text) + 1;
  }
  while (plan.SQL.ends_with('\n')) plan.SQL.pop_back();
  const std::string note =
      dialect == "mysql"
          ? std::string(
                "MySQL/MariaDB applies it as one ALTER TABLE: every change or none. It "
                "commits on success and cannot be rolled back afterwards.")
          : TransactionNote(plan.Statements, dialect, false);
  const std::string shown = DisplayText(loaded.Table);
  plan.Summary = fmt::format("{} structure change(s) to {} in {} statement(s). {}", plan.Changes,
                             shown, plan.Statements.size(), note);
  std::vector<std::string> warnings;
  if (!plan.Dropped.empty()) {
    warnings.push_back(fmt::format("DROP - permanently removes column(s) {} and their data.",
                                   fmt::join(plan.Dropped, ", ")));
  }
  if (plan.Rebuild) {
    warnings.push_back("REBUILD - copies every row into a new table that replaces " + shown +
                       "; the database stays locked while it runs.");
  }
  plan.Warning = fmt::format("{}", fmt::join(warnings, " "));
  return plan;
}

}  // namespace vantel::db
