// What completion knows of the statement around the caret: the tables it names and under
// which aliases, the common table expressions of its WITH clause and their columns, and how a
// name must be written so that the database reads it back as the same name. Works on the
// editor lexer's tokens of one statement; reads the workspace's catalog lists and column
// metadata ("schema" requests), never the user's SQL.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/catalog/editor_tokens.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Client;
class Workspace;

// Table references one statement may hold for completion.
inline constexpr size_t kCompletionReferences = 8;

using tokenSpan = std::span<const editorToken>;

struct completionColumn {
  std::string name;
  std::string detail;
};

struct completionCTE {
  std::string name;    // written name
  std::string insert;  // the name token's text, quotes included
  std::vector<completionColumn> columns;
  size_t start = 0;  // token index of the body's first token
  size_t end = 0;    // token index of the body's closing parenthesis (the token count if open)
};

struct completionRef {
  std::string table;   // the catalog name (quoted and qualified on servers), or the CTE's name
  std::string alias;   // written name of the alias, else of the table
  std::string insert;  // completionName(alias)
  long index = -1;     // position in the catalog lists; -1 for a CTE
  size_t at = 0;       // token index of the reference's first token
  const completionCTE* cte = nullptr;  // into the CTE list handed to statementTables
};

// Admits a reference starting at a token index.
using refKeep = std::function<bool(size_t)>;

// The workspace state the analysis reads, taken once per completion: the dialect, the
// client's quoting, the catalog lists, and each table's column rows as read (a table is read
// through "schema" at most once per scope).
class completionScope {
 public:
  completionScope(Workspace& workspace, const Context& ctx);

  [[nodiscard]] Workspace& workspace() const { return workspace_; }
  [[nodiscard]] const Context& ctx() const { return ctx_; }
  [[nodiscard]] const std::string& dialect() const { return dialect_; }
  [[nodiscard]] const std::vector<std::string>& tables() const { return tables_; }
  [[nodiscard]] const std::vector<TableIdentity>& catalog() const { return catalog_; }

  // A token's name as written: editorName, lower-cased for a plain PostgreSQL word.
  [[nodiscard]] std::string writtenName(const editorToken& token) const;
  // Whether the token names `name`: exactly its written name in PostgreSQL, elsewhere its
  // editorName ignoring case.
  [[nodiscard]] bool sameName(const editorToken& token, std::string_view name) const;
  // Two written names compared the same way.
  [[nodiscard]] bool sameWritten(std::string_view a, std::string_view b) const;
  // `name` bare when plain lower-case and not reserved, else quoted for the dialect.
  [[nodiscard]] std::string completionName(std::string_view name) const;

  struct columnRows {
    std::vector<std::pair<std::string, std::optional<std::string>>> columns;  // name, type
    bool partial = false;
  };
  // A catalog table's column rows, read once.
  [[nodiscard]] Result<const columnRows*> tableColumns(const std::string& table);

 private:
  Workspace& workspace_;
  Context ctx_;
  std::string dialect_;
  std::shared_ptr<Client> client_;
  std::vector<std::string> tables_;
  std::vector<TableIdentity> catalog_;
  std::map<std::string, columnRows, std::less<>> read_;
};

// Whether a table name belongs at token position `position` of the statement.
[[nodiscard]] bool tableAt(tokenSpan tokens, size_t position);

// The common table expressions of the statement's WITH clause, with their columns.
[[nodiscard]] Result<std::vector<completionCTE>> statementCTEs(completionScope& scope,
                                                               tokenSpan tokens);

// The columns a query gives, each with `cteName` as detail; "*" expands to the columns of the
// query's references.
[[nodiscard]] Result<std::vector<completionColumn>> selectColumns(
    completionScope& scope, tokenSpan tokens, const std::vector<completionCTE>& ctes,
    std::string_view cteName);

// The statement's table references (catalog tables and CTEs of `ctes`), skipping the token at
// `skip` and references `keep` does not admit.
[[nodiscard]] Result<std::vector<completionRef>> statementTables(
    completionScope& scope, tokenSpan tokens, std::optional<size_t> skip, const refKeep& keep,
    const std::vector<completionCTE>& ctes);

struct refColumns {
  std::vector<completionColumn> columns;
  bool partial = false;  // the read was cut by a limit
};

// The columns of one reference: a CTE's own, or the catalog table's through "schema".
[[nodiscard]] Result<refColumns> columnsOf(completionScope& scope, const completionRef& ref);

// "left.a = right.b AND ..." for as many column pairs as the shorter list has.
[[nodiscard]] std::string joinOn(const completionScope& scope, std::string_view left,
                                 const std::vector<std::string>& leftColumns,
                                 std::string_view right,
                                 const std::vector<std::string>& rightColumns);

}  // namespace vantel::db
