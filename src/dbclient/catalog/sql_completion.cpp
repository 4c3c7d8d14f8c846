// CompleteSQL: the caret's context from the statement's tokens, then the item groups that fit
// it, each item ranked through one add step, then a stable sort and the cut at 1000.
#include "dbclient/catalog/sql_completion.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/text.h"
#include "dbclient/catalog/completion_refs.h"
#include "dbclient/catalog/editor_tokens.h"
#include "dbclient/catalog/editor_words.h"
#include "dbclient/catalog/fold.h"
#include "dbclient/catalog/references.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/text.h"
#include "dbclient/sql/typos.h"

namespace vantel::db {

namespace {

// These are the sole items offered once a table name is complete. The add step still filters them,
// so `FROM users w` puts WHERE and WINDOW at rank 2.
constexpr std::array<std::string_view, 22> kClauseWords = {
    "WHERE",   "JOIN",   "LEFT",      "RIGHT", "INNER",  "OUTER",    "FULL",  "CROSS",
    "NATURAL", "ON",     "USING",     "GROUP", "ORDER",  "HAVING",   "LIMIT", "OFFSET",
    "UNION",   "EXCEPT", "INTERSECT", "SET",   "WINDOW", "RETURNING"};

constexpr const char* kNoMatches =
    "No matches. Use FROM/JOIN for tables, or name a catalog table for columns.";

// A UTF-8 continuation byte has 10 as its top bits, so a caret in front of one would split a
// character. A caret at the very end has no byte to look at and passes.
bool continuationByte(std::string_view sql, long caret) {
  return caret < static_cast<long>(sql.size()) &&
         (static_cast<unsigned char>(sql[static_cast<size_t>(caret)]) & 0xC0) == 0x80;
}

// The tokens of the statement around the caret: after the last ";" ending at or before it, up
// to the first ";" ending after it.
tokenSpan statementAt(const std::vector<editorToken>& tokens, size_t caret) {
  // Example: `a; b` has tokens ending at 1, 2 and 4. With the caret at 2 the ";" lies before it,
  // so from is 2 and the statement is `b`; with the caret at 1 the same ";" closes the statement,
  // so to is 1 and it is `a`.
  size_t from = 0, to = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!isPunct(tokens[i], ';')) continue;
    if (tokens[i].end <= caret) {
      from = i + 1;
    } else {
      to = i;
      break;
    }
  }
  return tokenSpan(tokens).subspan(from, to - from);
}

// Where the caret stands among the statement's tokens.
struct caretPlace {
  // Equals the statement's size when the caret is past the last token, so look at stmt[k - 1]
  // after checking k, and not at stmt[k] unasked.
  size_t k = 0;      // index of the token being typed, or of the next one
  size_t start = 0;  // the byte range an item replaces
  size_t end = 0;
  std::string typed;  // what is typed of the word at the caret
};

Result<caretPlace> placeCaret(tokenSpan stmt, size_t caret) {
  // The default is an empty range at the caret with nothing typed, which is also the answer for an
  // empty statement.
  caretPlace p{stmt.size(), caret, caret, {}};
  for (size_t j = 0; j < stmt.size(); ++j) {
    const editorToken& t = stmt[j];
    if (caret < t.start) {
      p.k = j;
      return p;
    }
    // A caret equal to t.end still touches the token, so `SEL|` counts as typing SEL and not as
    // standing after it.
    if (caret > t.end) continue;
    if (t.kind == 'c' || t.kind == 's') {
      return Fail("no completion inside SQL literals or comments");
    }
    // Punctuation is not replaced: the range stays empty at the caret. After the dot of `u.|` k is
    // the index behind the dot, which is what analyse() relies on to find the qualifier at k - 2.
    if (t.kind == 'p') {
      p.k = caret == t.start ? j : j + 1;
      return p;
    }
    // The filter text stops at the caret while the replaced range covers the whole token: `na|me`
    // matches items by "na", and an accepted item replaces all of "name".
    const std::string_view head = t.text.substr(0, caret - t.start);
    p.typed = editorName(editorToken{t.start, caret, t.kind, head});
    p.k = j;
    p.start = t.start;
    p.end = t.end;
    return p;
  }
  return p;
}

// A lower rank sorts first: 0 is an exact match, 1 something from the schema or a CTE, 2 common
// words, 3 snippets, 4 other keywords, 5 other functions, and 6 or more a match with typos.
struct rankedItem {
  SQLSuggestion item;
  int rank = 0;
};

// Serves a single run(). analyse() must go first because the later steps branch on its flags,
// readReferences() must precede the item steps that use refs_ and the CTEs, and finish() moves the
// items and the notice out, leaving the object spent.
class completer {
 public:
  completer(completionScope& scope, tokenSpan stmt, caretPlace place)
      : scope_(scope), stmt_(stmt), p_(std::move(place)), typedLower_(lowerASCII(p_.typed)) {}

  Result<SQLCompletion> run(const std::vector<Snippet>& snippets) {
    analyse();
    if (!afterTable_ && !afterAS_) VANTEL_TRY_STATUS(readReferences());
    if (tableContext_) {
      VANTEL_TRY_STATUS(tableItems());
    } else if (afterTable_) {
      for (std::string_view w : kClauseWords) add(2, w, "keyword", cased(w), w);
    } else if (afterAS_) {
      // The word after AS is usually a new name, so with nothing typed no item is added and
      // finish() answers with a notice.
      if (!p_.typed.empty()) keywordItems();
    } else {
      VANTEL_TRY_STATUS(expressionItems(snippets));
    }
    return finish();
  }

 private:
  // Steps 6 to 11: qualifier, table context, previous word, after a table name or AS.
  void analyse() {
    const size_t k = p_.k;
    // In `s.na|` the word being typed is k, the dot k - 1 and the qualifier k - 2. Whether a table
    // belongs here is then judged from k - 2, where the whole dotted name begins.
    if (k >= 2 && isPunct(stmt_[k - 1], '.') && isName(stmt_[k - 2])) {
      qualifier_ = scope_.writtenName(stmt_[k - 2]);
    }
    tableContext_ = qualifier_ ? tableAt(stmt_, k - 2) : tableAt(stmt_, k);
    if (k >= 1 && stmt_[k - 1].kind == 'w') previous_ = upperASCII(stmt_[k - 1].text);
    if (!qualifier_ && !tableContext_) {
      // The table name before the caret may be plain or have a schema: in `FROM s.t |` the name is
      // k - 1, the dot k - 2 and the schema k - 3, so the test for table context moves back to the
      // schema.
      afterTable_ = k >= 1 && isName(stmt_[k - 1]) &&
                    (tableAt(stmt_, k - 1) ||
                     (k >= 3 && isPunct(stmt_[k - 2], '.') && tableAt(stmt_, k - 3)));
      afterAS_ = previous_ == "AS";
    }
    // True when nothing is typed or the typed text has no ASCII capitals. Keywords and functions
    // then go in as lower case; typing `Se` gives SELECT.
    lowerCase_ = p_.typed == typedLower_;
  }

  // Step 12: the visible CTEs and, where columns or joins need them, the references.
  Status readReferences() {
    VANTEL_TRY(ctes_, statementCTEs(scope_, stmt_));
    const size_t k = p_.k;
    // The end counts as inside here although keep excludes it: k names the next token when nothing
    // is typed, so a caret right before the token at c.end has k equal to c.end.
    const auto inside = std::find_if(ctes_.begin(), ctes_.end(), [&](const completionCTE& c) {
      return c.start <= k && k <= c.end;
    });
    refKeep keep;
    if (inside != ctes_.end()) {
      // A caret in the second of three CTEs gives 2: the first one and the CTE itself, so a
      // recursive reference can be resolved, while the third stays out.
      visible_ = static_cast<size_t>(inside - ctes_.begin()) + 1;
      keep = [start = inside->start, end = inside->end](size_t at) {
        return start <= at && at < end;
      };
    } else {
      visible_ = ctes_.size();
      keep = [this](size_t at) {
        return std::none_of(ctes_.begin(), ctes_.end(),
                            [&](const completionCTE& c) { return c.start <= at && at < c.end; });
      };
    }
    // In a table context the references serve joinItems() alone, so a plain `FROM |` skips this
    // step.
    if (!tableContext_ || (previous_ == "JOIN" && !qualifier_)) {
      VANTEL_TRY(refs_, statementTables(scope_, stmt_, p_.k, keep, ctes_visible()));
    }
    return Ok();
  }

  const std::vector<completionCTE>& ctes_visible() {
    // Comparing sizes is enough to spot a stale copy, because the list is a prefix of ctes_ and
    // ctes_ is not changed once it is read.
    if (visibleList_.size() != visible_) {
      visibleList_.assign(ctes_.begin(), ctes_.begin() + static_cast<long>(visible_));
    }
    return visibleList_;
  }

  // Step 13, table context: foreign-key joins, CTEs, catalog tables.
  Status tableItems() {
    if (previous_ == "JOIN" && !qualifier_ && !refs_.empty()) joinItems();
    if (!qualifier_) {
      for (const completionCTE& cte : ctes_visible()) add(1, cte.name, "CTE", cte.insert, cte.name);
    }
    const bool sqlite = scope_.dialect() == "sqlite";
    const auto& catalog = scope_.catalog();
    const auto& tables = scope_.tables();
    if (!(qualifier_ && sqlite)) {
      // The two lists run in parallel: tables[i] is the key of catalog[i]. Checking both sizes
      // keeps the index in range if their lengths differ.
      for (size_t i = 0; i < catalog.size() && i < tables.size(); ++i) {
        if (qualifier_ && !equalFold(catalog[i].Schema, *qualifier_)) continue;
        if (sqlite) {
          add(1, catalog[i].Name, "table", scope_.completionName(tables[i]), catalog[i].Name);
        } else {
          add(1, catalog[i].Name, catalog[i].Schema, tables[i], catalog[i].Name);
        }
      }
    }
    // The inserted key replaces the qualifier too. Without moving the start back, accepting an
    // item at `s.na|` would leave the typed `s.` in front of it.
    if (qualifier_) p_.start = stmt_[p_.k - 2].start;
    return Ok();
  }

  // The foreign-key edges, once; a failure becomes the notice and gives none.
  const std::vector<foreignKeyEdge>& edges() {
    if (!edges_) {
      auto read = foreignKeyEdges(scope_.workspace(), scope_.ctx());
      if (!read) notice_ = "Foreign keys unavailable: " + ErrorText(read.error());
      edges_ = read ? std::move(*read) : std::vector<foreignKeyEdge>{};
    }
    return *edges_;
  }

  std::optional<size_t> catalogIndex(const TableIdentity& t) const {
    const auto& catalog = scope_.catalog();
    const auto it = std::find(catalog.begin(), catalog.end(), t);
    if (it == catalog.end()) return std::nullopt;
    return static_cast<size_t>(it - catalog.begin());
  }

  // "JOIN |": each table a foreign key links to a reference, with its ON condition.
  void joinItems() {
    const auto& list = edges();
    const bool sqlite = scope_.dialect() == "sqlite";
    for (const completionRef& ref : refs_) {
      if (ref.index < 0) continue;
      const TableIdentity& mine = scope_.catalog()[static_cast<size_t>(ref.index)];
      for (const foreignKeyEdge& e : list) {
        // An edge is useful from either end. With orders.customer_id pointing to customers.id,
        // `FROM customers JOIN |` offers orders, and `FROM orders JOIN |` offers customers; the
        // column lists swap sides to match.
        const bool toMine = e.to == mine;
        if (!toMine && !(e.from == mine)) continue;
        const TableIdentity& other = toMine ? e.from : e.to;
        const auto otherIndex = catalogIndex(other);
        // When the new table's name equals the reference's alias, both sides of the condition
        // would carry one name. A key from emp to itself is therefore skipped for `FROM emp` but
        // offered for `FROM emp e`.
        if (!otherIndex || equalFold(other.Name, ref.alias)) continue;
        const std::string cond =
            joinOn(scope_, scope_.completionName(other.Name), toMine ? e.fromCols : e.toCols,
                   ref.insert, toMine ? e.toCols : e.fromCols);
        const std::string& catalogName = scope_.tables()[*otherIndex];
        const std::string table = sqlite ? scope_.completionName(catalogName) : catalogName;
        add(1, other.Name + " ON " + cond, "foreign key", table + " ON " + cond, other.Name);
      }
    }
  }

  // "ON |": conditions between the table joined last and the ones before it.
  void onItems() {
    const completionRef* joined = nullptr;
    // The table joined last is the reference with the highest position before the caret; tables
    // written after the caret do not count.
    for (const completionRef& r : refs_) {
      if (r.at < p_.k && (joined == nullptr || r.at > joined->at)) joined = &r;
    }
    if (joined == nullptr) return;
    const auto& list = edges();
    if (joined->index < 0) return;
    const TableIdentity& j = scope_.catalog()[static_cast<size_t>(joined->index)];
    for (const completionRef& r : refs_) {
      if (&r == joined || r.at > joined->at || r.index < 0) continue;
      const TableIdentity& other = scope_.catalog()[static_cast<size_t>(r.index)];
      for (const foreignKeyEdge& e : list) {
        std::string cond;
        if (e.from == j && e.to == other) {
          cond = joinOn(scope_, joined->insert, e.fromCols, r.insert, e.toCols);
        } else if (e.from == other && e.to == j) {
          cond = joinOn(scope_, joined->insert, e.toCols, r.insert, e.fromCols);
        } else {
          continue;
        }
        add(1, cond, "foreign key", cond, cond);
      }
    }
  }

  // Step 13, anywhere else: ON conditions, columns, functions, keywords, snippets.
  Status expressionItems(const std::vector<Snippet>& snippets) {
    if (previous_ == "ON" && !qualifier_) onItems();
    VANTEL_TRY_STATUS(columnItems());
    // After a dot just columns fit, so functions, keywords and snippets are left out.
    if (qualifier_) return Ok();
    if (!p_.typed.empty()) functionItems();
    keywordItems();
    for (const Snippet& s : snippets) {
      const std::string_view first = std::string_view(s.SQL).substr(0, s.SQL.find('\n'));
      add(3, s.Name, "snippet · " + std::string(first), s.SQL, s.Name);
    }
    return Ok();
  }

  Status columnItems() {
    // Two passes are needed, since a name repeated in a later table must also be qualified in an
    // earlier one. With id in both u and o, the inserts are `u.id` and `o.id`, while an email
    // found once stays bare.
    std::vector<std::pair<const completionRef*, refColumns>> read;
    std::map<std::string, int, std::less<>> occurs;
    for (const completionRef& ref : refs_) {
      if (qualifier_ && !scope_.sameWritten(*qualifier_, ref.alias)) continue;
      VANTEL_TRY(refColumns cols, columnsOf(scope_, ref));
      if (cols.partial) notice_ = "Column metadata is incomplete";
      for (const completionColumn& c : cols.columns) ++occurs[c.name];
      read.emplace_back(&ref, std::move(cols));
    }
    for (const auto& [ref, cols] : read) {
      for (const completionColumn& c : cols.columns) {
        std::string insert = scope_.completionName(c.name);
        if (!qualifier_ && occurs[c.name] > 1) insert = ref->insert + "." + insert;
        add(1, c.name, c.detail, insert, c.name);
      }
    }
    return Ok();
  }

  const sqlWords* vocabulary() const {
    const auto& table = dialectWords();
    const auto it = table.find(scope_.dialect());
    return it == table.end() ? nullptr : &it->second;
  }

  void functionItems() {
    const sqlWords* words = vocabulary();
    if (words == nullptr) return;
    for (const std::string& sig : words->functions) {
      const std::string_view name = std::string_view(sig).substr(0, sig.find('('));
      // A signature ending in `()` or `(*)` goes in complete, such as `COUNT(*)`. Others stop
      // after the opening bracket, so `COALESCE(x, y)` is inserted as `COALESCE(` for the
      // arguments to follow. Matching uses the bare name.
      const bool whole = sig.ends_with("()") || sig.ends_with("(*)");
      const int rank = commonFunctions().contains(sig) ? 2 : 5;
      add(rank, sig, "function", cased(whole ? std::string_view(sig) : name) + (whole ? "" : "("),
          name);
    }
  }

  void keywordItems() {
    const sqlWords* words = vocabulary();
    if (words == nullptr) return;
    for (const std::string& k : words->keywords) {
      add(commonKeywords().contains(k) ? 2 : 4, k, "keyword", cased(k), k);
    }
  }

  std::string cased(std::string_view word) const {
    return lowerCase_ ? lowerASCII(word) : upperASCII(word);
  }

  // Step 15: drops repeats, ranks by the typed text or by its typos.
  void add(int rank, std::string_view label, std::string_view detail, std::string insert,
           std::string_view match) {
    // The insert text is part of the key, so two columns labelled id survive as `u.id` and `o.id`.
    // For a true repeat the first call wins and keeps its rank.
    std::pair<std::string, std::string> key(label, insert);
    if (keys_.contains(key)) return;
    const std::string lower = lowerASCII(match);
    // An empty prefix fits every label, so with nothing typed the caller's rank stands.
    if (lower.starts_with(typedLower_)) {
      if (!p_.typed.empty() && lower == typedLower_) rank = 0;
    } else {
      const int typos = PrefixTypos(match, p_.typed);
      if (typos < 0) return;
      // Prefix matches end at rank 5, so an item with one typo gets 7 and sorts behind all of
      // them.
      rank = 6 + typos;
    }
    keys_.insert(std::move(key));
    items_.push_back({{std::string(label), std::string(detail), std::move(insert)}, rank});
  }

  // Step 14.
  SQLCompletion finish() {
    // Ties keep the order of the add() calls, which is what puts joins before CTEs and CTEs before
    // tables within rank 1. Cutting after the sort drops the worst items.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const rankedItem& a, const rankedItem& b) { return a.rank < b.rank; });
    if (items_.size() > kCompletionItems) {
      items_.resize(kCompletionItems);
      notice_ = fmt::format("First {} matches; type a longer prefix and press Ctrl+Space",
                            kCompletionItems);
    }
    // Later notices replace earlier ones: a limited catalog overrides the cut message, which
    // overrides a metadata or foreign-key notice. The no-match text appears just when none was
    // set.
    if (scope_.workspace().catalogLimited()) {
      notice_ = "Catalog is limited; not all tables are available";
    }
    if (items_.empty() && notice_.empty()) notice_ = kNoMatches;
    SQLCompletion out;
    out.Start = static_cast<long>(p_.start);
    out.End = static_cast<long>(p_.end);
    out.Notice = std::move(notice_);
    out.Items.reserve(items_.size());
    for (rankedItem& r : items_) out.Items.push_back(std::move(r.item));
    return out;
  }

  completionScope& scope_;
  // A view into the token vector that CompleteSQL holds, which must outlive this object.
  tokenSpan stmt_;
  // Must stay declared before typedLower_: members are initialised in declaration order, and
  // typedLower_ is built from p_.typed after the move.
  caretPlace p_;
  std::string typedLower_;
  std::optional<std::string> qualifier_;
  std::string previous_;
  bool tableContext_ = false;
  bool afterTable_ = false;
  bool afterAS_ = false;
  bool lowerCase_ = true;
  std::vector<completionCTE> ctes_;
  size_t visible_ = 0;
  std::vector<completionCTE> visibleList_;
  std::vector<completionRef> refs_;
  std::optional<std::vector<foreignKeyEdge>> edges_;
  std::set<std::pair<std::string, std::string>> keys_;
  std::vector<rankedItem> items_;
  std::string notice_;
};

}  // namespace

Result<SQLCompletion> CompleteSQL(Workspace& workspace, const Context& ctx, std::string_view sql,
                                  long caret, const std::vector<Snippet>& snippets) {
  auto [limited, cancel] = WithTimeout(ctx, kCompletionTimeout);
  // Cancels the timeout context on every way out, including the early returns hidden in the
  // VANTEL_TRY macros.
  struct cancelOnExit {
    CancelFunc& f;
    ~cancelOnExit() { f(); }
  } guard{cancel};
  VANTEL_TRY_STATUS(limited.Err());
  if (!workspace.client()) return Fail("connect first for schema completion");
  // The range tests come first so that continuationByte() is not given a negative caret, which its
  // cast would turn into a huge index.
  if (caret < 0 || caret > static_cast<long>(sql.size()) || continuationByte(sql, caret)) {
    return Fail("invalid SQL caret");
  }
  VANTEL_TRY(std::vector<editorToken> tokens, editorTokens(sql, workspace.Dialect(), true));
  const tokenSpan stmt = statementAt(tokens, static_cast<size_t>(caret));
  VANTEL_TRY(caretPlace place, placeCaret(stmt, static_cast<size_t>(caret)));
  completionScope scope(workspace, limited);
  return completer(scope, stmt, std::move(place)).run(snippets);
}

}  // namespace vantel::db
