#include "app/editor/run_flows.h"
#include "gui/gui_action_codes.h"

#include "app/editor/params.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"

namespace vantel::app {
namespace {

constexpr const char* kTransactionRefusal = "Switch to Writing to use transactions. Nothing ran.";
constexpr const char* kOneStatement =
    "Run executes one statement; use Run All for scripts. Nothing was run";

// Every refusal ends the busy state first, then shows its one message.
void refuse(const driver& d, const std::string& text) {
  gui_request_finish();
  d.screens.writeReview(text);
}

Result<db::StatementAt> statementText(const driver& d, const conn& c) {
  const screenPort& s = d.screens;
  return db::SQLAtExecution(s.query(), c.dialect, s.editorAnchor(), s.editorCursor());
}

// A typed BEGIN, COMMIT or ROLLBACK: none when the statement is none of them, else the
// transaction code, or 0 after the refusal outside Writing mode.
std::optional<int> transactionWord(const driver& d, const conn& c) {
  Result<db::StatementAt> at = statementText(d, c);
  if (!at) return std::nullopt;
  std::string word = db::TransactionControl(at->sql, c.dialect);
  if (word.empty()) return std::nullopt;
  if (d.screens.writeEnabled() == 0) {
    refuse(d, kTransactionRefusal);
    return 0;
  }
  if (word == "begin") return 69;
  return word == "commit" ? 70 : 71;
}

// Code 35 as posted, after the parameter step: a plain read continues as a Run, anything else
// must be one statement and goes to the worker's review.
std::optional<runStep> reviewPreparation(driver& d, const conn& c, db::ParamValues params) {
  Result<db::StatementAt> at = statementText(d, c);
  if (!at) {
    refuse(d, db::ErrorText(at.error()));
    return std::nullopt;
  }
  if (db::PlainRead(at->sql, c.dialect)) {
    d.screens.writeRead();
    return runStep{3, std::move(params)};
  }
  Result<std::vector<db::ScriptStatement>> split = db::SplitScript(at->sql, c.dialect, 0, 0);
  if (!split) {
    refuse(d, db::ErrorText(split.error()));
    return std::nullopt;
  }
  if (split->size() != 1) {
    refuse(d, kOneStatement);
    return std::nullopt;
  }
  return runStep{35, std::move(params)};
}

// Code 115: checks the statement and opens the review; its Run once posts 116, which runs
// what is kept here even when the draft changes in between.
void analyzeReview(driver& d, conn& c, db::ParamValues params) {
  Result<db::StatementAt> at = statementText(d, c);
  Status verdict = Ok();
  if (!at) {
    verdict = std::unexpected(at.error());
  } else if (Result<std::string> wrapped = db::ExplainAnalyzeSQL(at->sql, c.dialect); !wrapped) {
    verdict = std::unexpected(wrapped.error());
  }
  gui_request_finish();
  if (!verdict) {
    d.screens.writeReview(db::ErrorText(verdict.error()));
    return;
  }
  c.analyzeSQL = at->sql;
  c.analyzeParams = std::move(params);
  d.screens.analyzeReview(c.analyzeSQL);
}

}  // namespace

bool statementRunCode(int code) {
  return code == GUI_ACTION_RUN_STATEMENT || code == GUI_ACTION_EXPLAIN_QUERY ||
         code == GUI_ACTION_REVIEW_STATEMENT || code == GUI_ACTION_REVIEW_EXPLAIN_ANALYZE;
}

std::optional<db::ParamValues> paramStep(driver& d, int action, const std::string& text,
                                         const std::string& dialect) {
  std::vector<std::string> names = db::Params(text, dialect);
  // Taken on every run so that one confirmation counts for exactly one action.
  bool confirmed = d.screens.paramsTakeConfirmed() != 0;
  if (names.empty()) return db::ParamValues{};
  if (!confirmed) {
    gui_request_finish();
    askParams(action, names, text, dialect);
    return std::nullopt;
  }
  runParams filled = readRunParams(names);
  if (!filled.unfilled.empty()) {
    refuse(d, "Fill in a value for :" + filled.unfilled + " to run. Nothing was run.");
    return std::nullopt;
  }
  return std::move(filled.values);
}

std::optional<runStep> prepareStatementRun(driver& d, conn& c, int code) {
  if (code == GUI_ACTION_RUN_STATEMENT || code == GUI_ACTION_REVIEW_STATEMENT) {
    if (std::optional<int> tx = transactionWord(d, c)) {
      if (*tx == 0) return std::nullopt;
      return runStep{*tx, {}};
    }
  }
  // A draft that gives no statement has no parameters; the request reports its failure.
  Result<db::StatementAt> at = statementText(d, c);
  std::optional<db::ParamValues> params = paramStep(d, code, at ? at->sql : "", c.dialect);
  if (!params) return std::nullopt;
  if (code == GUI_ACTION_REVIEW_STATEMENT) return reviewPreparation(d, c, std::move(*params));
  if (code == GUI_ACTION_REVIEW_EXPLAIN_ANALYZE) {
    analyzeReview(d, c, std::move(*params));
    return std::nullopt;
  }
  return runStep{code, std::move(*params)};
}

}  // namespace vantel::app
