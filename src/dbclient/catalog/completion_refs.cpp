// The statement analysis behind completion: table positions, references and aliases, CTEs and
// the columns a query gives.
#include "dbclient/catalog/completion_refs.h"

#include <algorithm>
#include <array>
#include <set>

#include "dbclient/catalog/fold.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

// Names that completion always quotes, whatever their case.
const std::set<std::string, std::less<>>& reservedNames() {
  // Entries are stored in upper case because completionName looks up the upper-cased form of a
  // name; an entry added in lower case would match nothing.
  static const std::set<std::string, std::less<>> set = {"SELECT",       "FROM",
                                                         "WHERE",        "AND",
                                                         "OR",           "NOT",
                                                         "IN",           "IS",
                                                         "NULL",         "LIKE",
                                                         "BETWEEN",      "EXISTS",
                                                         "AS",           "ON",
                                                         "JOIN",         "INNER",
                                                         "LEFT",         "RIGHT",
                                                         "FULL",         "OUTER",
                                                         "CROSS",        "USING",
                                                         "GROUP",        "BY",
                                                         "ORDER",        "HAVING",
                                                         "LIMIT",        "OFFSET",
                                                         "UNION",        "ALL",
                                                         "DISTINCT",     "INSERT",
                                                         "INTO",         "VALUES",
                                                         "UPDATE",       "SET",
                                                         "DELETE",       "RETURNING",
                                                         "CREATE",       "ALTER",
                                                         "DROP",         "TABLE",
                                                         "VIEW",         "INDEX",
                                                         "WITH",         "CASE",
                                                         "WHEN",         "THEN",
                                                         "ELSE",         "END",
                                                         "ASC",          "DESC",
                                                         "COUNT",        "SUM",
                                                         "AVG",          "MIN",
                                                         "MAX",          "COALESCE",
                                                         "CAST",         "EXPLAIN",
                                                         "TRUE",         "FALSE",
                                                         "USER",         "KEY",
                                                         "PRIMARY",      "FOREIGN",
                                                         "REFERENCES",   "DEFAULT",
                                                         "CHECK",        "COLUMN",
                                                         "CONSTRAINT",   "UNIQUE",
                                                         "GRANT",        "FETCH",
                                                         "WINDOW",       "OVER",
                                                         "PARTITION",    "RANGE",
                                                         "ROWS",         "ANALYZE",
                                                         "DO",           "FOR",
                                                         "TO",           "ONLY",
                                                         "SOME",         "ANY",
                                                         "ARRAY",        "COLLATE",
                                                         "NATURAL",      "INTERSECT",
                                                         "EXCEPT",       "DATABASE",
                                                         "SCHEMA",       "TRIGGER",
                                                         "REPLACE",      "IF",
                                                         "LOCK",         "READ",
                                                         "WRITE",        "CURRENT_DATE",
                                                         "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                                         "CURRENT_USER", "SESSION_USER",
                                                         "LOCALTIME",    "LOCALTIMESTAMP",
                                                         "LEADING",      "TRAILING",
                                                         "BOTH"};
  return set;
}

// isWord accepts only unquoted word tokens and folds just the token, so the words handed in must
// be upper case. A quoted "from" is an identifier and matches no keyword.
bool wordIn(const editorToken& t, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return isWord(t, w); });
}

constexpr std::array<std::string_view, 5> kTableWords = {"FROM", "JOIN", "UPDATE", "INTO", "TABLE"};
// Words that end a FROM list when walking back from a comma.
constexpr std::array<std::string_view, 13> kListStops = {
    "SELECT", "WHERE", "ON",        "USING", "SET",   "VALUES", "BY",
    "HAVING", "LIMIT", "RETURNING", "WITH",  "UNION", "JOIN"};
// These words can stand right after a table name without being its alias: in `FROM users WHERE`,
// WHERE would otherwise become the alias of users. Quoted tokens are not held to the list.
constexpr std::array<std::string_view, 22> kNeverAlias = {
    "WHERE",   "JOIN",   "LEFT",      "RIGHT", "INNER",  "OUTER",    "FULL",  "CROSS",
    "NATURAL", "ON",     "USING",     "GROUP", "ORDER",  "HAVING",   "LIMIT", "OFFSET",
    "UNION",   "EXCEPT", "INTERSECT", "SET",   "WINDOW", "RETURNING"};

// A table belongs after FROM, JOIN, UPDATE, INTO and TABLE, and after a comma when the walk
// back from it meets FROM before a stop. One step of that walk: true at FROM, false at a stop,
// else undecided.
std::optional<bool> listStep(const editorToken& t) {
  if (isWord(t, "FROM")) return true;
  // Any punctuation but a comma or a dot stops the walk, so in `FROM a WHERE x IN (1, ` the
  // parenthesis already rules out a table after the comma.
  if (t.kind == 'p' && !isPunct(t, ',') && !isPunct(t, '.')) return false;
  // BY stands for both GROUP BY and ORDER BY, since a list in either clause begins after it.
  if (wordIn(t, kListStops)) return false;
  return std::nullopt;
}

// tableAt for every position at once, in one pass (walking back from each comma of a long list
// would be quadratic).
std::vector<bool> tablePositions(tokenSpan tokens) {
  std::vector<bool> inList(tokens.size(), false);  // the walk back from here finds FROM
  for (size_t i = 0; i < tokens.size(); ++i) {
    const auto step = listStep(tokens[i]);
    // A token that decides nothing inherits the answer of the token before it, which is what a
    // walk back from it would reach; with nothing before it the answer is false.
    inList[i] = step ? *step : (i > 0 && inList[i - 1]);
  }
  // One entry more than there are tokens, because the caret may stand after the last one. Entry p
  // is judged by token p - 1, so position 0 stays false.
  std::vector<bool> at(tokens.size() + 1, false);
  for (size_t p = 1; p <= tokens.size(); ++p) {
    const editorToken& prev = tokens[p - 1];
    if (wordIn(prev, kTableWords)) {
      at[p] = true;
    } else if (isPunct(prev, ',')) {
      // In `SELECT x , y FROM a ,` the first comma is token 2 and inList[1] is false because of
      // SELECT, so position 3 takes no table. The last comma is token 6 and inList[5] is true
      // through FROM, so position 7 does.
      at[p] = p >= 2 && inList[p - 2];
    }
  }
  return at;
}

}  // namespace

// The catalog lists are copied, so an index stored in a completionRef keeps its meaning for the
// scope's whole life. The workspace is held by reference and must outlive the scope.
completionScope::completionScope(Workspace& workspace, const Context& ctx)
    : workspace_(workspace),
      ctx_(ctx),
      dialect_(workspace.Dialect()),
      client_(workspace.client()),
      tables_(workspace.tables()),
      catalog_(workspace.catalog()) {}

std::string completionScope::writtenName(const editorToken& token) const {
  std::string name = editorName(token);
  // PostgreSQL folds unquoted identifiers to lower case and keeps quoted ones, so `Users` becomes
  // users while `"Users"` stays Users. Other dialects keep the spelling here and ignore case when
  // comparing.
  if (dialect_ == "postgres" && token.kind == 'w') name = lowerASCII(name);
  return name;
}

bool completionScope::sameName(const editorToken& token, std::string_view name) const {
  // `name` must already be in catalog or written form, since it is not folded here: in PostgreSQL
  // the token `Users` matches a table users but not a table Users.
  if (dialect_ == "postgres") return writtenName(token) == name;
  return equalFold(editorName(token), name);
}

bool completionScope::sameWritten(std::string_view a, std::string_view b) const {
  return dialect_ == "postgres" ? a == b : equalFold(a, b);
}

std::string completionScope::completionName(std::string_view name) const {
  // Upper-case letters count as not plain because PostgreSQL would fold them to a different name
  // when left bare. So user_id stays bare, while Users, 2fa, order and the empty name go to Quote.
  // The emptiness test must come first, as it guards name[0].
  const bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                     });
  if (plain && !reservedNames().contains(upperASCII(name))) return std::string(name);
  return workspace_.Quote(name);
}

// The returned pointer stays valid as long as the scope: entries of a std::map do not move when
// others are inserted, and nothing erases from read_. A failed request is not stored, so the next
// call for that table asks again.
Result<const completionScope::columnRows*> completionScope::tableColumns(const std::string& table) {
  if (auto it = read_.find(table); it != read_.end()) return &it->second;
  Request request;
  request.Action = "schema";
  request.Table = table;
  const Response r = workspace_.Execute(ctx_, nullptr, request);
  if (!r.Error.empty()) return Fail(r.Error);
  columnRows rows;
  rows.partial = r.Summary.Truncated || r.Summary.ClippedCells > 0;
  for (const Row& row : r.Rows) {
    // A cut-off name would be offered as a column that does not exist, so such a row is dropped
    // whole. A type that is null, empty or cut only leaves the column without a type.
    if (row.size() <= 2 || row[1].Truncated) continue;
    std::optional<std::string> type;
    if (row[2].Kind != Kind::Null && !row[2].Truncated && !row[2].Data.empty()) {
      type = lowerASCII(DisplayText(row[2].Data));
    }
    rows.columns.emplace_back(row[1].Data, std::move(type));
  }
  return &read_.emplace(table, std::move(rows)).first->second;
}

bool tableAt(tokenSpan tokens, size_t position) {
  if (position == 0 || position > tokens.size()) return false;
  // Only the tokens before `position` matter to the answer, so the rest are cut off and the result
  // is the last entry of the table.
  return tablePositions(tokens.first(position))[position];
}

namespace {

// The token index after the parenthesis group opening at `open`; the token count when open.
size_t closingParen(tokenSpan tokens, size_t open) {
  // Returns the index of the matching ')' itself. `open` must point at a '(' so that the depth
  // rises to 1 before anything can close it: from token 0 of `( a ( b ) )` the inner ')' at 4
  // lowers the depth to 1 and the one at 5 ends the search.
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (isPunct(tokens[i], '(')) ++depth;
    if (isPunct(tokens[i], ')') && --depth == 0) return i;
  }
  return tokens.size();
}

}  // namespace

// CTEs are read from left to right, and each body is analysed with the list built so far, so a
// later CTE can expand `*` over an earlier one but not over itself. An error from any body fails
// the whole call.
Result<std::vector<completionCTE>> statementCTEs(completionScope& scope, tokenSpan tokens) {
  std::vector<completionCTE> ctes;
  if (tokens.empty() || !isWord(tokens[0], "WITH")) return ctes;
  size_t i = 1;
  if (i < tokens.size() && isWord(tokens[i], "RECURSIVE")) ++i;
  while (i < tokens.size() && isName(tokens[i])) {
    completionCTE cte;
    cte.name = scope.writtenName(tokens[i]);
    cte.insert = std::string(tokens[i].text);
    ++i;
    // An explicit column list, as in `WITH a (x, y) AS`, renames what the body gives, so the
    // body's select list is then not read.
    bool listed = false;
    if (i < tokens.size() && isPunct(tokens[i], '(')) {
      listed = true;
      for (++i; i < tokens.size() && !isPunct(tokens[i], ')'); ++i) {
        if (isName(tokens[i])) cte.columns.push_back({scope.writtenName(tokens[i]), cte.name});
      }
      if (i < tokens.size()) ++i;
    }
    // A CTE still being typed, with no AS yet, is dropped, since this leaves the loop before it is
    // added.
    if (i >= tokens.size() || !isWord(tokens[i], "AS")) break;
    ++i;
    while (i < tokens.size() && (isWord(tokens[i], "NOT") || isWord(tokens[i], "MATERIALIZED"))) {
      ++i;
    }
    if (i < tokens.size() && isPunct(tokens[i], '(')) {
      cte.start = i + 1;
      cte.end = closingParen(tokens, i);
    } else {
      // With no parenthesis after AS the body is empty and placed at the end. The CTE is still
      // listed by name, and the loop ends because `after` lies beyond the tokens.
      cte.start = cte.end = tokens.size();
    }
    if (!listed && cte.end > cte.start) {
      VANTEL_TRY(cte.columns, selectColumns(scope, tokens.subspan(cte.start, cte.end - cte.start),
                                            ctes, cte.name));
    }
    // In `WITH a AS ( SELECT 1 ) , b` the body starts at 4 and its parenthesis closes at 6, so the
    // comma is looked for at 7 and the next name read at 8.
    const size_t after = cte.end + 1;
    // Adding may move the earlier elements. That is harmless to the references selectColumns made
    // into this list, because they ended with its call.
    ctes.push_back(std::move(cte));
    if (after >= tokens.size() || !isPunct(tokens[after], ',')) break;
    i = after + 1;
  }
  return ctes;
}

namespace {

// One item of a select list, its leading DISTINCT and ALL words dropped.
tokenSpan trimItem(tokenSpan item) {
  // A half-written `SELECT DISTINCT FROM t` leaves an empty item here, which selectColumns skips.
  while (!item.empty() && (isWord(item[0], "DISTINCT") || isWord(item[0], "ALL"))) {
    item = item.subspan(1);
  }
  return item;
}

// The select list of a query: its items, cut at depth-0 commas.
std::vector<tokenSpan> selectItems(tokenSpan tokens) {
  std::vector<tokenSpan> items;
  int depth = 0;
  size_t select = tokens.size();
  // Finds the first SELECT outside parentheses, so in `WITH a AS (SELECT x) SELECT y` the list is
  // that of the second one. A statement without such a SELECT gives no items.
  for (size_t i = 0; i < tokens.size() && select == tokens.size(); ++i) {
    if (depth == 0 && isWord(tokens[i], "SELECT")) select = i;
    if (isPunct(tokens[i], '(')) ++depth;
    if (isPunct(tokens[i], ')')) --depth;
  }
  if (select == tokens.size()) return items;
  // Stopping at a set operator reads only the first branch, which is the one that names the
  // result's columns.
  constexpr std::array<std::string_view, 4> kEnds = {"FROM", "UNION", "EXCEPT", "INTERSECT"};
  depth = 0;
  size_t start = select + 1;
  size_t i = start;
  for (; i < tokens.size(); ++i) {
    // The depth test keeps the FROM in `extract(year FROM d)` from ending the list, just as the
    // commas between a function's arguments do not split an item.
    if (depth == 0 && wordIn(tokens[i], kEnds)) break;
    if (isPunct(tokens[i], '(')) ++depth;
    if (isPunct(tokens[i], ')')) --depth;
    if (depth == 0 && isPunct(tokens[i], ',')) {
      items.push_back(tokens.subspan(start, i - start));
      start = i + 1;
    }
  }
  // The last item has no comma after it. It can be an empty span, after a trailing comma or a bare
  // SELECT, so callers must check before using back().
  items.push_back(tokens.subspan(start, i - start));
  return items;
}

// The column an item names by its last token, if any.
std::optional<std::string> itemName(const completionScope& scope, tokenSpan item) {
  const editorToken& last = item.back();
  if (!isName(last)) return std::nullopt;
  // These end an expression rather than name it: the END of a CASE without an alias gives no
  // column.
  constexpr std::array<std::string_view, 4> kValues = {"END", "NULL", "TRUE", "FALSE"};
  if (wordIn(last, kValues)) return std::nullopt;
  bool names = item.size() == 1;
  if (!names) {
    const editorToken& before = item[item.size() - 2];
    // The token before tells a name from an operand: `t.id` gives id, `count(*) total` gives total
    // and `x AS y` gives y, while `a + b` gives nothing because an operator precedes b.
    names =
        isPunct(before, '.') || isPunct(before, ')') || (before.kind != 'p' && before.kind != 'c');
  }
  if (!names) return std::nullopt;
  return scope.writtenName(last);
}

}  // namespace

Result<std::vector<completionColumn>> selectColumns(completionScope& scope, tokenSpan tokens,
                                                    const std::vector<completionCTE>& ctes,
                                                    std::string_view cteName) {
  std::vector<completionColumn> out;
  std::optional<std::vector<completionRef>> refs;
  for (tokenSpan item : selectItems(tokens)) {
    item = trimItem(item);
    if (item.empty()) continue;
    if (!isPunct(item.back(), '*')) {
      if (auto name = itemName(scope, item)) out.push_back({*name, std::string(cteName)});
      continue;
    }
    // References are resolved only once a `*` turns up, then reused for later ones. A list without
    // a star thus sends no schema request and cannot fail on too many or ambiguous tables.
    if (!refs) {
      VANTEL_TRY(refs, statementTables(scope, tokens, std::nullopt, nullptr, ctes));
    }
    const bool qualified =
        item.size() >= 3 && isPunct(item[item.size() - 2], '.') && isName(item[item.size() - 3]);
    for (const completionRef& ref : *refs) {
      // The qualifier is compared with the alias, which replaces the table name when given: for
      // `FROM users u`, `u.*` expands and `users.*` matches nothing.
      if (qualified && !scope.sameName(item[item.size() - 3], ref.alias)) continue;
      VANTEL_TRY(refColumns cols, columnsOf(scope, ref));
      for (completionColumn& c : cols.columns)
        out.push_back({std::move(c.name), std::string(cteName)});
    }
  }
  return out;
}

namespace {

// The references one FROM position starts: a CTE, or every catalog table of that name.
void referencesAt(const completionScope& scope, tokenSpan tokens, size_t i,
                  std::optional<size_t> skip, const std::vector<completionCTE>& ctes,
                  std::vector<completionRef>& out) {
  // The name after the dot must be present too; with `public.` still unfinished, `public` itself
  // is looked up as the table name.
  const bool qualified = i + 2 < tokens.size() && isPunct(tokens[i + 1], '.');
  const size_t nameAt = qualified ? i + 2 : i;
  const editorToken& name = tokens[nameAt];
  size_t j = nameAt + 1;
  if (j < tokens.size() && isWord(tokens[j], "AS")) ++j;
  const editorToken* alias = nullptr;
  // The token at `skip` is not taken as an alias. In `public.users AS u` the name is at i + 2, AS
  // at i + 3 and the alias at i + 4.
  if (j < tokens.size() && j != skip &&
      (tokens[j].kind == 'i' || (tokens[j].kind == 'w' && !wordIn(tokens[j], kNeverAlias)))) {
    alias = &tokens[j];
  }
  const std::string written = scope.writtenName(alias ? *alias : name);
  const auto add = [&](completionRef ref) {
    // The same table under the same alias counts once and keeps its first position, while `users a
    // JOIN users b` stays two references.
    for (const completionRef& r : out) {
      if (r.table == ref.table && r.alias == ref.alias) return;
    }
    out.push_back(std::move(ref));
  };
  // An unqualified name finds a CTE before a catalog table, as in SQL itself; a schema prefix can
  // only mean the catalog.
  if (!qualified) {
    for (const completionCTE& cte : ctes) {
      if (!scope.sameName(name, cte.name)) continue;
      add({cte.name, written, scope.completionName(written), -1, i, &cte});
      return;
    }
  }
  const auto& catalog = scope.catalog();
  // The two lists are parallel, entry c of both describing one table. An unqualified name found in
  // two schemas adds two references with one alias, which statementTables then refuses.
  for (size_t c = 0; c < catalog.size() && c < scope.tables().size(); ++c) {
    if (!scope.sameName(name, catalog[c].Name)) continue;
    if (qualified && !scope.sameName(tokens[i], catalog[c].Schema)) continue;
    add({scope.tables()[c], written, scope.completionName(written), static_cast<long>(c), i,
         nullptr});
  }
}

}  // namespace

Result<std::vector<completionRef>> statementTables(completionScope& scope, tokenSpan tokens,
                                                   std::optional<size_t> skip, const refKeep& keep,
                                                   const std::vector<completionCTE>& ctes) {
  std::vector<completionRef> out;
  const std::vector<bool> at = tablePositions(tokens);
  for (size_t i = 1; i < tokens.size(); ++i) {
    // Checked at each token so that a cancelled completion stops in the middle of a long
    // statement.
    VANTEL_TRY_STATUS(scope.ctx().Err());
    if (i == skip || !isName(tokens[i]) || !at[i] || (keep && !keep(i))) continue;
    referencesAt(scope, tokens, i, skip, ctes, out);
    // Enough to refuse: the scan need not go on over a long list.
    if (out.size() > kCompletionReferences) break;
  }
  if (out.size() > kCompletionReferences) {
    return Fail("completion supports at most eight table references");
  }
  for (size_t a = 0; a < out.size(); ++a) {
    for (size_t b = a + 1; b < out.size(); ++b) {
      // Equal aliases here always mean different tables, either one name found in several schemas
      // or one alias given twice, and columns could not be assigned to either.
      if (out[a].alias == out[b].alias && out[a].table != out[b].table) {
        return Fail("ambiguous catalog reference; qualify the table with its schema");
      }
    }
  }
  return out;
}

Result<refColumns> columnsOf(completionScope& scope, const completionRef& ref) {
  refColumns out;
  if (ref.cte != nullptr) {
    for (const completionColumn& c : ref.cte->columns) {
      // The column's own detail, the CTE's name, gives way to the alias used in this statement. No
      // request is sent for a CTE.
      out.columns.push_back({c.name, "CTE · " + ref.alias});
    }
    return out;
  }
  VANTEL_TRY(const completionScope::columnRows* rows, scope.tableColumns(ref.table));
  out.partial = rows->partial;
  for (const auto& [name, type] : rows->columns) {
    // The cached rows are copied, so callers may move from the result. A column of type integer
    // under alias u shows `integer · u`, one without a type just `u`.
    out.columns.push_back({name, type ? *type + " · " + ref.alias : ref.alias});
  }
  return out;
}

std::string joinOn(const completionScope& scope, std::string_view left,
                   const std::vector<std::string>& leftColumns, std::string_view right,
                   const std::vector<std::string>& rightColumns) {
  std::string out;
  // Columns pair up by position and any surplus is ignored: u with {id, name} and o with {user_id}
  // give `u.id = o.user_id`. An empty list gives an empty string. `left` and `right` are inserted
  // as they are, so the caller must pass them already quoted where needed.
  const size_t n = std::min(leftColumns.size(), rightColumns.size());
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += " AND ";
    out += std::string(left) + "." + scope.completionName(leftColumns[i]) + " = " +
           std::string(right) + "." + scope.completionName(rightColumns[i]);
  }
  return out;
}

}  // namespace vantel::db
