/*
 * Turns column changes into the ordered SQL that remakes a SQLite table: create a new table under
 * a temporary name, copy the rows, drop the old table, rename the new one, then recreate indexes
 * and triggers. The new definition comes from the stored CREATE TABLE, cut into items and each
 * column into clauses, so clauses a change does not touch are carried over from the stored text.
 * Tokens serve as offsets into that text, and renameTokens swaps names while copying the rest.
 * Nothing is run here, and a case that cannot be carried over ends in a refusal, not a partial
 * list.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/sql/ascii.h"
#include "dbclient/writes/structure.h"

namespace vantel::db {

namespace {

constexpr const char* kUnreadable =
    "this table's CREATE TABLE statement could not be read; it cannot be rebuilt here";

bool constraintWord(std::string_view w) {
  static constexpr std::string_view kWords[] = {"CONSTRAINT", "PRIMARY",   "NOT",     "NULL",
                                                "UNIQUE",     "CHECK",     "DEFAULT", "COLLATE",
                                                "REFERENCES", "GENERATED", "AS"};
  return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

bool quotedIdentifier(std::string_view source, const sqlToken& t) {
  // Quoted tokens carry empty text, so the opening character in the source has to tell an
  // identifier from a string in single quotes.
  if (!t.text.empty() || t.start >= source.size()) return false;
  const char c = source[t.start];
  return c == '"' || c == '`' || c == '[';
}

bool wordToken(const sqlToken& t) {
  if (t.text.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(t.text[0]);
  return (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Whether the stored definition asks SQLite to keep a sequence for the table.
bool autoincrement(const std::vector<sqlToken>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const sqlToken& t) { return t.text == "AUTOINCREMENT"; });
}

}  // namespace

// Reads the source instead of the token's text, because that text is upper-cased and would lose
// the name's spelling.
std::string identifierText(std::string_view source, const sqlToken& token) {
  const std::string_view src = source.substr(token.start, token.end - token.start);
  if (!token.text.empty() || src.size() < 2) return std::string(src);
  const char open = src[0];
  const std::string_view inner = src.substr(1, src.size() - 2);
  if (open == '[') return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    // A doubled quote stands for one: "a""b" gives a"b. Bracketed names have no such escape and
    // return above.
    if (inner[i] == open && i + 1 < inner.size() && inner[i + 1] == open) ++i;
  }
  return out;
}

renamedText renameIdentifiers(std::string_view sql,
                              const std::map<std::string, std::string>& renames,
                              const std::set<std::string>& dropped, const quoteFunc& quote) {
  if (renames.empty() && dropped.empty()) return {std::string(sql), {}};
  auto tokens = sqlTokens(sql, sqlDialect::sqlite);
  if (!tokens || tokens->empty()) return {std::string(sql), {}};
  renamedText r = renameTokens(sql, *tokens, renames, dropped, quote);
  r.text = std::string(sql.substr(0, tokens->front().start)) + r.text +
           std::string(sql.substr(tokens->back().end));
  return r;
}

renamedText renameTokens(std::string_view source, std::span<const sqlToken> t,
                         const std::map<std::string, std::string>& renames,
                         const std::set<std::string>& dropped, const quoteFunc& quote) {
  renamedText out;
  if (t.empty()) return out;
  const size_t begin = t.front().start;
  // Source before `copied` has been written out. For CHECK (qty > 0) with qty renamed, the 7 bytes
  // before qty are copied, the new quoted name is added, `copied` moves to 10, and the final
  // append brings the rest.
  size_t copied = begin;
  for (size_t i = 0; i < t.size(); ++i) {
    const sqlToken& tok = t[i];
    if (tok.text == "REFERENCES") {
      ++i;  // the referenced table
      if (i + 1 < t.size() && t[i + 1].text == "(") {
        while (i + 1 < t.size() && t[i + 1].text != ")") ++i;
        ++i;
      }
      continue;
    }
    // The next token names a collation or a constraint, which may be spelled like a column without
    // meaning it.
    if (tok.text == "COLLATE" || tok.text == "CONSTRAINT") {
      ++i;
      continue;
    }
    // A bare word before a parenthesis is taken as a function or keyword, so in length(length)
    // only the inner word can be a column.
    const bool word = wordToken(tok) && !(i + 1 < t.size() && t[i + 1].text == "(");
    if (!word && !quotedIdentifier(source, tok)) continue;
    const std::string name = identifierText(source, tok);
    // SQLite compares column names without regard to ASCII case, so the map and set keys are lower
    // case.
    const std::string key = asciiLower(name);
    if (out.dropped.empty() && dropped.contains(key)) out.dropped = name;
    if (auto it = renames.find(key); it != renames.end()) {
      out.text.append(source.substr(copied, tok.start - copied));
      out.text += quote(it->second);
      copied = tok.end;
    }
  }
  out.text.append(source.substr(copied, t.back().end - copied));
  return out;
}

Result<tableItems> sqliteTableItems(std::string_view create) {
  VANTEL_TRY(std::vector<sqlToken> tokens, sqlTokens(create, sqlDialect::sqlite));
  tableItems out;
  int depth = 0;
  size_t itemStart = 0;
  for (const sqlToken& t : tokens) {
    // At depth 0 AS introduces a SELECT; a generated column's AS sits inside the outer parentheses
    // and passes.
    if (depth == 0 && t.text == "AS") {
      return Fail("this table was created with AS SELECT; it cannot be rebuilt here");
    }
    if (t.text == "(") {
      // Only the outermost parenthesis starts the item list. In (a DECIMAL(10,2), b TEXT) the
      // comma between 10 and 2 is at depth 2, so two items result.
      if (depth++ == 0) itemStart = t.end;
    } else if (t.text == "," && depth == 1) {
      out.items.emplace_back(asciiTrim(create.substr(itemStart, t.start - itemStart)));
      itemStart = t.end;
    } else if (t.text == ")" && depth > 0 && --depth == 0) {
      out.items.emplace_back(asciiTrim(create.substr(itemStart, t.start - itemStart)));
      // Keeps table options such as WITHOUT ROWID or STRICT for the new table.
      out.tail = std::string(create.substr(t.end));
      return out;
    }
  }
  return Fail(kUnreadable);
}

columnParts sqliteColumnParts(std::string_view definition, const std::vector<sqlToken>& tokens) {
  columnParts out;
  if (tokens.empty()) return out;
  out.name = identifierText(definition, tokens[0]);
  std::vector<size_t> starts;  // token indexes that open a segment
  int depth = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& w = tokens[i].text;
    if (w == "(") ++depth;
    if (w == ")" && depth > 0) --depth;
    if (depth != 0 || w == "(" || !constraintWord(w)) continue;
    const std::string& prev = tokens[i - 1].text;
    const std::string next = i + 1 < tokens.size() ? tokens[i + 1].text : std::string();
    // Here NULL continues a clause: NOT NULL, ON DELETE SET NULL, DEFAULT NULL. Opening a segment
    // there would cut one clause into two.
    if (w == "NULL" && (prev == "NOT" || prev == "SET" || prev == "DEFAULT")) continue;
    if (w == "NOT" && next == "DEFERRABLE") continue;
    if (w == "DEFAULT" && prev == "SET") continue;
    if (w == "AS" && prev == "ALWAYS") continue;
    starts.push_back(i);
  }
  // For qty INTEGER NOT NULL DEFAULT 0 the segments open at tokens 2 and 4: the type is INTEGER,
  // and the segments are NOT NULL with tokens [2, 4) and DEFAULT 0 with [4, 6).
  const size_t typeEnd = starts.empty() ? definition.size() : tokens[starts[0]].start;
  out.type = std::string(asciiTrim(definition.substr(tokens[0].end, typeEnd - tokens[0].end)));
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t from = tokens[starts[k]].start;
    const size_t to = k + 1 < starts.size() ? tokens[starts[k + 1]].start : definition.size();
    const size_t last = k + 1 < starts.size() ? starts[k + 1] : tokens.size();
    out.segments.push_back({tokens[starts[k]].text,
                            std::string(asciiTrim(definition.substr(from, to - from))), starts[k],
                            last});
  }
  return out;
}

Result<std::vector<std::string>> sqliteRebuild(const std::vector<columnChange>& changes,
                                               const std::set<std::string>& droppedIndexes,
                                               const quoteFunc& quote,
                                               const columnDefinitionFunc& definition,
                                               const TableStructure& loaded) {
  if (loaded.create.empty()) {
    return Fail(
        "SQLite did not return this table's CREATE TABLE statement; it cannot be rebuilt here");
  }
  std::map<std::string, std::string> renames;
  std::set<std::string> dropped;
  std::map<std::string, const columnChange*> changed;
  std::vector<const columnChange*> added;
  for (const columnChange& c : changes) {
    if (c.add) {
      added.push_back(&c);
      continue;
    }
    if (c.old == nullptr) continue;
    const std::string key = asciiLower(c.old->Name);
    if (c.draft.Drop) {
      dropped.insert(key);
      continue;
    }
    // Keyed by the loaded name, which the stored definition and the copy below also use. The
    // pointers are into `changes`, which must outlive this map.
    changed[key] = &c;
    if (c.renamed) renames[key] = c.draft.Name;
  }
  // Trigger texts are added back word for word at the end, so they would still use the old column
  // names. Changes without a rename or drop pass this check.
  if ((!renames.empty() || !dropped.empty()) && (!loaded.triggers.empty() || loaded.dependents)) {
    return Fail(
        "this table has triggers, or other views or triggers mention it, so SQLite cannot rename "
        "or drop its columns in the same draft as a type, NOT NULL or default change. Commit the "
        "renames and drops first, then the rest");
  }
  VANTEL_TRY(tableItems items, sqliteTableItems(loaded.create));

  std::vector<std::string> columns;
  std::vector<std::string> constraints;
  bool sequence = false;  // the table keeps an AUTOINCREMENT sequence
  for (const std::string& item : items.items) {
    auto tokens = sqlTokens(item, sqlDialect::sqlite);
    if (!tokens || tokens->empty()) return Fail(kUnreadable);
    if (autoincrement(*tokens)) sequence = true;
    const std::string& first = tokens->front().text;
    // A column with a quoted name such as "check" has empty token text, so it does not pass for a
    // table constraint.
    if (first == "CHECK" || first == "UNIQUE" || first == "FOREIGN" || first == "PRIMARY" ||
        first == "CONSTRAINT") {
      renamedText r = renameTokens(item, *tokens, renames, dropped, quote);
      r.text = item.substr(0, tokens->front().start) + r.text + item.substr(tokens->back().end);
      if (!r.dropped.empty()) {
        return Fail(fmt::format(
            "the table constraint {} uses the dropped column {}; change it with hand-written DDL",
            vantel::Quote(item), r.dropped));
      }
      constraints.push_back(std::move(r.text));
      continue;
    }
    columnParts parts = sqliteColumnParts(item, *tokens);
    const std::string key = asciiLower(parts.name);
    if (dropped.contains(key)) continue;
    const auto it = changed.find(key);
    const columnChange* change = it == changed.end() ? nullptr : it->second;
    // A column that is only renamed keeps its stored type and clauses.
    const bool redefined = change && (change->retyped || change->nulls || change->defaults);
    std::string def = quote(change ? std::string_view(change->draft.Name) : parts.name);
    const std::string& type = redefined ? change->draft.Type : parts.type;
    if (!type.empty()) def += " " + type;
    // The draft restates these clauses in full, so for a redefined column the stored ones are left
    // out and the draft's are added after the loop.
    const auto replaced = [](std::string_view kind) {
      return kind == "NOT" || kind == "NULL" || kind == "DEFAULT";
    };
    for (size_t k = 0; k < parts.segments.size(); ++k) {
      const columnSegment& s = parts.segments[k];
      if (redefined && replaced(s.kind)) continue;
      // A constraint's name is a segment of its own. In CONSTRAINT n NOT NULL CHECK (a > 0),
      // leaving out NOT NULL alone would hand the name n to the CHECK.
      if (redefined && s.kind == "CONSTRAINT" && k + 1 < parts.segments.size() &&
          replaced(parts.segments[k + 1].kind)) {
        continue;
      }
      const std::span<const sqlToken> own =
          std::span<const sqlToken>(*tokens).subspan(s.first, s.last - s.first);
      renamedText r = renameTokens(item, own, renames, dropped, quote);
      // Text after its last token (a comment) stays with the segment.
      const size_t end = own.front().start + s.text.size();
      if (end > own.back().end) r.text += item.substr(own.back().end, end - own.back().end);
      if (!r.dropped.empty()) {
        return Fail(fmt::format(
            "column {}'s constraint {} uses the dropped column {}; change it with hand-written "
            "DDL",
            parts.name, vantel::Quote(s.text), r.dropped));
      }
      def += " " + r.text;
    }
    if (redefined && change->draft.NotNull) def += " NOT NULL";
    if (redefined && !change->draft.Default.empty()) def += " DEFAULT " + change->draft.Default;
    columns.push_back(std::move(def));
  }
  // SQLite wants the column definitions before the first table constraint, so new columns go in
  // between.
  for (const columnChange* c : added) columns.push_back(definition(c->draft));
  columns.insert(columns.end(), constraints.begin(), constraints.end());

  std::vector<std::string> targets;
  std::vector<std::string> sources;
  for (const StructureColumn& c : loaded.Columns) {
    const std::string key = asciiLower(c.Name);
    // SQLite refuses inserts into generated columns. Added columns are absent too and take their
    // default or NULL. Both lists grow together, so a renamed qty is read as qty and written under
    // its new name.
    if (c.generated || dropped.contains(key)) continue;
    const auto it = changed.find(key);
    targets.push_back(quote(it == changed.end() ? c.Name : it->second->draft.Name));
    sources.push_back(quote(c.Name));
  }

  const std::string temp = "vantel_rebuild_" + loaded.Table;
  const std::string fresh = quote(temp);
  const std::string old = quote(loaded.Table);
  std::vector<std::string> out;
  out.push_back(
      fmt::format("CREATE TABLE {} (\n  {}\n){}", fresh, fmt::join(columns, ",\n  "), items.tail));
  out.push_back(fmt::format("INSERT INTO {} ({})\n  SELECT {} FROM {}", fresh,
                            fmt::join(targets, ", "), fmt::join(sources, ", "), old));
  // The copy gave the new table a sequence of its own from the copied ids; carry over the old
  // one so ids of deleted rows are not handed out again.
  if (sequence) {
    VANTEL_TRY(const std::string fresh_name, textLiteral(temp, "sqlite"));
    VANTEL_TRY(const std::string old_name, textLiteral(loaded.Table, "sqlite"));
    // These run after the copy, which creates the new table's row, and before DROP TABLE, which
    // removes the old one. With ids copied up to 7 and an old sequence of 9, the next id is 10,
    // not 8.
    out.push_back("DELETE FROM sqlite_sequence WHERE name = " + fresh_name);
    out.push_back("UPDATE sqlite_sequence SET name = " + fresh_name + " WHERE name = " + old_name);
  }
  // Dropping the old table frees its name and takes its indexes and triggers along, hence the
  // statements that follow.
  out.push_back("DROP TABLE " + old);
  out.push_back(fmt::format("ALTER TABLE {} RENAME TO {}", fresh, old));
  for (const StructureIndex& x : loaded.Indexes) {
    // An index without its own SQL belongs to a constraint and returns with the new CREATE TABLE.
    if (x.create.empty() || droppedIndexes.contains(x.Name)) continue;
    VANTEL_TRY(std::vector<sqlToken> tokens, sqlTokens(x.create, sqlDialect::sqlite));
    const auto paren =
        std::find_if(tokens.begin(), tokens.end(), [](const sqlToken& t) { return t.text == "("; });
    if (paren == tokens.end()) {
      return Fail(fmt::format(
          "index {} could not be read; drop it in the draft or recreate it by hand", x.Name));
    }
    const std::string_view create(x.create);
    // Only the text from the first parenthesis on is rewritten, a WHERE clause included: in CREATE
    // INDEX qty ON t (qty) the index name must stay when the column is renamed.
    renamedText r = renameIdentifiers(create.substr(paren->start), renames, dropped, quote);
    if (!r.dropped.empty()) {
      return Fail(
          fmt::format("index {} uses the dropped column {}; drop the index in this draft too",
                      x.Name, r.dropped));
    }
    out.push_back(std::string(create.substr(0, paren->start)) + r.text);
  }
  out.insert(out.end(), loaded.triggers.begin(), loaded.triggers.end());
  return out;
}

}  // namespace vantel::db
