/*
 * Runs the statements of a script and turns what happened into one response and label per
 * statement plus an outcome sentence. runScript prepares a scriptRun, whose per-statement vectors
 * share one index, then sends a read-only script statement by statement through the reader, or a
 * write script as a whole through the writer. The order afterwards matters: decide settles the
 * provisional statuses, finish formats them into text, and refresh re-reads the catalog before it
 * is copied into the responses.
 */
#include "dbclient/writes/script_run.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "dbclient/core/dataset_cache.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/explain.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/sql_lexer.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

constexpr Duration kDeadlineStep = std::chrono::seconds(300);
constexpr Duration kCatalogTimeout = std::chrono::seconds(15);

// Ends in a blank because the database's error text is appended directly.
constexpr const char* kNeedsWritePrefix =
    "This read needs write access; turn on write mode and Run All again to confirm it. ";
constexpr const char* kShowplanDenied =
    "This account has no SHOWPLAN permission, so the server-side one-SELECT parse is off. "
    "Read-only enforcement stands on the app's statement check, the nested wrapper transaction "
    "and its rollback. SECURITY.md has the details.";

// Keeps the fraction, so 250 microseconds become 0.25 rather than 0.
double millis(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Whether the run's context was cancelled (not ended by its deadline).
bool cancelledBy(const Context& ctx) {
  // Err() tests false once the context has ended, and the error code then separates a cancel from
  // an expired deadline.
  Status err = ctx.Err();
  return !err && err.error().Is(kCanceled);
}

// The state of one run while it goes.
struct scriptRun {
  scriptRun(Workspace& workspace, const std::vector<ScriptStatement>& list)
      : w(workspace), statements(list) {}

  // Both references are borrowed, so the workspace and the statement list must outlive the run.
  Workspace& w;
  const std::vector<ScriptStatement>& statements;
  std::string dialect;
  int rowLimit = kDefaultRowLimit;
  // Statements, status and affected must already have one entry per statement before the other
  // methods are called, as these index them without checks.
  ScriptResult out;
  std::vector<std::string> status;
  // -1 means that no count is known, and the summary line then leaves the count out.
  std::vector<int64_t> affected;
  // Shared by all statements of the run, so whether a large result is kept depends on those before
  // it.
  scriptBudget budget;
  // Counts from 0, with -1 for none; the messages add 1.
  int failed = -1;             // the failed statement
  // Covers every statement up to and including this index: 2 means that the first three are
  // committed. It stays -1 when there was no such commit.
  int committedUpTo = -1;      // the last statement a MySQL schema change committed
  std::optional<Error> error;  // what failed around the statements

  // Fills a statement's response from its result and summary; applies the budget.
  void fill(size_t i, std::vector<Column> columns, std::vector<Row> rows,
            const QuerySummary& summary, Duration elapsed) {
    Response& r = out.Statements[i];
    r.Columns = std::move(columns);
    r.Rows = std::move(rows);
    r.Summary = summary;
    r.DurationMS = millis(elapsed);
    r.LimitNote = LimitNote(summary, rowLimit, "script");
    // Over budget only the rows go. The columns stay, so finish can still pick this statement as
    // the one to show.
    if (!budget.keep(summary.EncodedBytes)) {
      r.Rows.clear();
      r.Summary.Rows = 0;
      r.Summary.Truncated = true;
      // The size is spelled out here while the note below computes it from the constant, so a new
      // budget has to be written here too.
      r.MetadataNote = "Rows not kept: this script's results exceed 32 MiB. ";
      r.LimitNote = fmt::format(
          "Rows not kept: one Run All keeps up to {} MiB of results. Run the statement on its "
          "own to see them.",
          kScriptResultBudgetBytes / (1024 * 1024));
    }
  }

  // Marks statement i as the failed one.
  void fail(size_t i, const Error& err, bool cancelled, bool mayNeedWrite) {
    failed = static_cast<int>(i);
    status[i] = "error";
    Response& r = out.Statements[i];
    const ScriptStatement& s = statements[i];
    r.QueryAt = s.At;
    // A position is worked out only for a statement without parameters. ErrorOffset counts within
    // the statement and s.At moves it into the draft: At 120 and offset 7 give 127. A negative
    // offset leaves ErrorAt unset.
    if (s.At > 0 && s.Params.empty()) {
      const int at = ErrorOffset(err, s.SQL);
      if (at >= 0) r.ErrorAt = s.At + at;
    }
    // decide compares against the exact text "Query cancelled", so both places must change
    // together.
    r.Error = cancelled ? std::string("Query cancelled") : ErrorText(err);
    // Only read-only runs pass mayNeedWrite; advice to turn on write mode would be pointless in a
    // write run.
    if (mayNeedWrite && readOnlyRefusal(err)) {
      r.NeedsWrite = true;
      out.NeedsWrite = true;
      r.Error = kNeedsWritePrefix + r.Error;
    }
  }

  void readOnly(const Context& ctx) {
    // The whole script is checked before its first statement runs, which is what makes "Nothing
    // was run" true. The refusal goes into error, not failed, because no statement was tried.
    for (size_t i = 0; i < statements.size(); ++i) {
      const ScriptStatement& s = statements[i];
      if (s.Kind == "read") continue;
      error = Error(fmt::format(
          "Statement {} (line {}, {}) changes data or schema; turn on write mode to run it. "
          "Nothing was run",
          i + 1, s.Line, s.Label));
      return;
    }
    for (size_t i = 0; i < statements.size(); ++i) {
      const ScriptStatement& s = statements[i];
      std::shared_ptr<Session> reader = w.reader();
      // Declared inside the loop so that each statement collects into an empty set.
      ResultSet set;
      EventHandler collect = [&set](const Context&, const Event& e) -> Status {
        // Result sets are numbered from 0, so any event of a second one ends the query with this
        // error.
        if (e.Set > 0) return Fail("this editor displays one result set only");
        set.Apply(e.Kind, e.Set, e.Columns, e.Rows);
        return Ok();
      };
      Statement st;
      st.SQL = s.SQL;
      st.Params = s.Params;
      st.Limit = rowLimit;
      st.Freeform = true;
      const auto started = std::chrono::steady_clock::now();
      // All statements share ctx, so the script's deadline covers their total time, not each one.
      auto summary = reader->query(ctx, false, Duration::zero(), collect, st);
      const Duration elapsed = std::chrono::steady_clock::now() - started;
      if (!summary) {
        // fill is skipped on failure, so the time is recorded here. Returning leaves the later
        // statements at "not run".
        out.Statements[i].DurationMS = millis(elapsed);
        fail(i, summary.error(), cancelledBy(ctx), true);
        return;
      }
      fill(i, std::move(set.Columns), std::move(set.Rows), *summary, elapsed);
      status[i] = "ok";
    }
  }

  void writeRun(const Context& ctx, Session& writer, bool rebuild) {
    scriptCallback each = [&](const scriptStep& step) {
      const size_t i = step.index;
      // The step is const, so its columns and rows are copied before being moved into the
      // response.
      std::vector<Column> columns = step.columns;
      std::vector<Row> rows = step.rows;
      // Filled before the error is looked at, so a failed step also keeps its timing and whatever
      // it returned.
      fill(i, std::move(columns), std::move(rows), step.summary, step.elapsed);
      affected[i] = step.affected;
      if (step.error) {
        fail(i, *step.error, cancelledBy(ctx), false);
        return;
      }
      // Provisional: the statement ran, but whether its work lasts is known only at the end.
      // decide replaces it with "committed", "in transaction", "rolled back" or one of the unknown
      // states.
      status[i] = "done";
      if (implicitCommit(statements[i], dialect)) committedUpTo = static_cast<int>(i);
    };
    Status ran = writer.execScript(ctx, statements, rebuild, each);
    // Holds a failure around the statements, such as a refused commit; a statement's own failure
    // arrives through the callback.
    if (!ran) error = std::move(ran).error();
    // Cleared after a failed run as well, since a schema change may have committed part of the
    // work.
    if (auto cache = w.cache()) cache->clear();
  }

  // Statuses, Committed and Outcome from what happened (the run's error already explained).
  void decide(bool write, bool inTransaction, bool showplanDenied) {
    // The cases below exclude one another by order, each returning: write success, write failing
    // around its statements, write failing in a statement, read failing, nothing run, read
    // success.
    const size_t n = statements.size();
    const std::string errorText = error ? ErrorText(*error) : std::string();
    if (write && failed < 0 && !error) {
      out.Committed = true;
      for (size_t i = 0; i < n; ++i) {
        // With four statements in an open transaction and a schema change second, the first two
        // become "committed" and the last two "in transaction".
        const bool byServer = static_cast<int>(i) <= committedUpTo;
        status[i] = inTransaction && !byServer ? "in transaction" : "committed";
      }
      if (!inTransaction) {
        out.Outcome = fmt::format(
            "Committed {} statement(s). Retained table previews may be stale; refresh them to "
            "read current data.",
            n);
      } else if (committedUpTo >= 0) {
        out.Outcome = fmt::format(
            "Ran {} statement(s). MySQL/MariaDB committed the transaction at the schema change "
            "in statement {}, with all earlier work; later statements are in a new open "
            "transaction.",
            n, committedUpTo + 1);
      } else {
        out.Outcome = fmt::format(
            "Ran {} statement(s) in the open transaction; nothing is committed until you press "
            "Commit. Retained table previews may be stale; refresh them.",
            n);
      }
      return;
    }
    // A first status of "done" shows that statements ran; an error raised before that leaves "not
    // run" and falls through to the general error case below. Reading status[0] relies on
    // runScript having returned early for an empty script.
    if (write && failed < 0 && error && status[0] == "done") {
      // A commit the database refused on a deferred constraint undid the whole run.
      const bool refused = error->Is(errCommitRefused);
      // After a refused commit, only what an earlier schema change committed remains. With any
      // other error the commit may have gone through, so the run counts as committed while its
      // remaining statements read "outcome unknown".
      out.Committed = !refused || committedUpTo >= 0;
      for (size_t i = 0; i < n; ++i) {
        if (static_cast<int>(i) <= committedUpTo) {
          status[i] = "committed";
        } else if (status[i] == "done") {
          status[i] = refused ? "rolled back" : "outcome unknown";
        }
      }
      out.Outcome = "Every statement ran, but " + errorText;
      return;
    }
    if (write && failed >= 0) {
      // The implicit commit comes before the schema change executes, so even a failed one may have
      // made earlier statements permanent; these then read "commit unknown" instead of "rolled
      // back".
      const bool failedCommits = implicitCommit(statements[failed], dialect);
      for (int i = 0; i < failed; ++i) {
        if (i <= committedUpTo) {
          status[i] = "committed";
        } else {
          status[i] = failedCommits ? "commit unknown" : "rolled back";
        }
      }
      out.Committed = committedUpTo >= 0 || failedCommits;
      const int f = failed + 1;
      // The general sentence comes first and the more specific cases below overwrite it, so the
      // last one that applies wins.
      out.Outcome =
          fmt::format("Statement {} of {} failed; nothing was committed (rolled back).", f, n);
      if (inTransaction) {
        out.Outcome = fmt::format(
            "Statement {} of {} failed; this run was undone. The transaction stays open with "
            "its earlier work.",
            f, n);
      }
      if (out.Committed) {
        // committedUpTo 0 gives "statement 1" and 2 gives "statements 1-3". At -1 the wording does
        // not matter, because the failedCommits case replaces the sentence.
        const std::string which = committedUpTo <= 0
                                      ? std::string("statement 1")
                                      : fmt::format("statements 1-{}", committedUpTo + 1);
        out.Outcome = fmt::format(
            "Statement {} of {} failed. MySQL/MariaDB had committed {} at a schema change; later "
            "statements rolled back.",
            f, n, which);
      }
      if (failedCommits) {
        out.Outcome = fmt::format(
            "Statement {} of {} (a schema change) failed. MySQL/MariaDB commits before a schema "
            "change, so statements before it may be committed; check the database.",
            f, n);
      }
      if (error) out.Outcome += " " + errorText;
      return;
    }
    if (!write && failed >= 0) {
      const Response& r = out.Statements[failed];
      if (r.Error == "Query cancelled") {
        out.Outcome = fmt::format(
            "Query cancelled at statement {} of {}; later statements were "
            "not run.",
            failed + 1, n);
      } else {
        out.Outcome =
            fmt::format("Statement {} of {} failed; later statements were not run.", failed + 1, n);
      }
      return;
    }
    // No statement ran, so the error is put on the first response, and failed is set to 0 to make
    // finish show that one.
    if (error) {
      out.Outcome = errorText;
      out.Statements[0].Error = errorText;
      failed = 0;
      return;
    }
    out.Outcome = fmt::format("Ran {} read-only statement(s).", n);
    if (showplanDenied) out.Outcome += std::string(" ") + kShowplanDenied;
  }

  // Shown, the responses' statuses and summary lines, and the labels.
  void finish() {
    const size_t n = statements.size();
    // The last statement is the default; a failed one takes precedence, and otherwise the last one
    // that returned columns.
    out.Shown = static_cast<int>(n) - 1;
    if (failed >= 0) {
      out.Shown = failed;
    } else {
      // The test comes before the decrement, so index 0 is visited and the unsigned counter does
      // not wrap inside the loop.
      for (size_t i = n; i-- > 0;) {
        if (!out.Statements[i].Columns.empty()) {
          out.Shown = static_cast<int>(i);
          break;
        }
      }
    }
    // One buffer serves every line: a run of 10,000 statements formats 20,000 of them.
    std::string line;
    line.reserve(160);
    out.Labels.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      Response& r = out.Statements[i];
      const ScriptStatement& s = statements[i];
      r.Committed = status[i] == "committed";
      r.Status = status[i];
      r.Affected = affected[i];
      statementLine(line, i, r, s);
      // The note set by fill, if there is one, follows the summary line, and the joined text then
      // replaces it.
      if (!r.MetadataNote.empty()) {
        line += ". ";
        line += r.MetadataNote;
      }
      r.MetadataNote = line;
      // Clearing keeps the capacity, so the same buffer serves the label, for example "3 INSERT /
      // OK".
      line.clear();
      const fmt::format_int number(i + 1);
      line.append(number.data(), number.size());
      line += ' ';
      line += s.Label;
      line += " / ";
      line += statusWord(status[i]);
      out.Labels.push_back(line);
      line.clear();
    }
  }

  // Statement i's summary line into `line`: "Statement 3 of 9 / line 4 / INSERT / committed /
  // 1 row(s) affected / 0.2 ms".
  // Appended piece by piece: the line is made for every statement of a long run.
  void statementLine(std::string& line, size_t i, const Response& r,
                     const ScriptStatement& s) const {
    auto text = [&line](std::string_view piece) { line += piece; };
    auto number = [&line](int64_t n) {
      const fmt::format_int digits(n);
      line.append(digits.data(), digits.size());
    };
    const std::string& st = status[i];
    text("Statement ");
    number(static_cast<int64_t>(i) + 1);
    text(" of ");
    number(static_cast<int64_t>(statements.size()));
    text(" / line ");
    number(s.Line);
    text(" / ");
    text(s.Label);
    text(" / ");
    text(st);
    // Only statements after the failed one name it as the reason they did not run.
    if (st == "not run" && failed >= 0 && failed < static_cast<int>(i)) {
      text(" (statement ");
      number(failed + 1);
      text(" failed)");
    }
    if (st != "not run" && st != "error") {
      // A write with a known count shows rows affected even if it returned rows; with -1 it falls
      // back to the returned rows, provided it has columns.
      if (affected[i] >= 0 && s.Kind == "write") {
        text(" / ");
        number(affected[i]);
        text(" row(s) affected");
      } else if (!r.Columns.empty()) {
        text(" / ");
        number(r.Summary.Rows);
        text(" row(s) returned");
      }
      char ms[64];
      const auto written =
          fmt::format_to_n(ms, sizeof ms, FMT_COMPILE(" / {:.1f} ms"), r.DurationMS);
      // format_to_n reports the full length even when it had to cut the text, so a size above 64
      // means that the buffer holds only a part and the number is formatted again straight into
      // the line.
      if (written.size <= sizeof ms) {
        line.append(ms, written.size);
      } else {
        fmt::format_to(std::back_inserter(line), " / {:.1f} ms", r.DurationMS);
      }
    }
  }

  // Re-reads the table list when the script may have changed it, with a context of its own.
  void refresh() {
    // DO and CALL count as possible changes because the code they run cannot be seen from the
    // statement.
    const bool changes = std::any_of(statements.begin(), statements.end(), [&](const auto& s) {
      return changesSchema(s) || firstTokenIn(s.SQL, dialect, {"DO", "CALL"});
    });
    if (!changes || !w.client()) return;
    // The run's own context may already be cancelled or past its deadline, yet the catalog must
    // still be brought in line with what ran.
    auto [ctx, cancel] = WithTimeout(Context::Background(), kCatalogTimeout);
    const std::vector<std::string> before = w.tables();
    if (Status read = w.refreshCatalog(ctx); !read) {
      // Only adds to the outcome: a failed refresh does not alter the result of the script.
      out.Outcome += " The Explorer could not be refreshed: " + ErrorText(read.error());
      return;
    }
    // Set only when the list of tables differs, so a schema change that leaves the list equal does
    // not raise it.
    out.CatalogChanged = w.tables() != before;
  }
};

}  // namespace

// Only the bytes above the free size are charged: 10 bytes over it add 10 to the total. Results
// within the free size are kept even when the budget is spent. A refused result stays charged, so
// later results above the free size are refused as well.
bool scriptBudget::keep(int64_t encodedBytes) {
  if (encodedBytes <= kScriptResultFreeBytes) return true;
  total_ += encodedBytes - kScriptResultFreeBytes;
  return total_ <= kScriptResultBudgetBytes;
}

// Allows 300 seconds per started thousand: 1,000 statements get 300 seconds, 1,001 get 600. Zero
// is handled apart because 0 - 1 would wrap around in size_t. A longer query timeout wins, so a
// script never gets less time than a single query.
Duration scriptDeadline(size_t statements, Duration queryTimeout) {
  const size_t steps = statements == 0 ? 1 : (statements - 1) / 1000 + 1;
  return std::max(kDeadlineStep * static_cast<int64_t>(steps), queryTimeout);
}

// Reduces the detailed status to a word for the label; "outcome unknown", "commit unknown" and any
// status not named here become "Unknown".
std::string_view statusWord(std::string_view status) {
  if (status == "not run") return "Not run";
  if (status == "ok" || status == "done" || status == "committed" || status == "in transaction") {
    return "OK";
  }
  if (status == "error") return "Error";
  if (status == "rolled back") return "Rolled back";
  return "Unknown";
}

// Failures are reported inside the result, through its outcome and per-statement errors. Without a
// client the default limits apply and the catalog fields are not filled.
ScriptResult runScript(Workspace& w, const Context& parent,
                       const std::vector<ScriptStatement>& statements, bool write, bool rebuild) {
  scriptRun run(w, statements);
  run.dialect = w.Dialect();
  std::shared_ptr<Client> client = w.client();
  const size_t n = statements.size();
  const Duration queryTimeout = client ? client->QueryTimeout() : kDefaultQueryTimeout;
  auto [ctx, cancel] = WithTimeout(parent, scriptDeadline(n, queryTimeout));
  if (client) run.rowLimit = client->RowLimit();
  run.status.assign(n, "not run");
  run.affected.assign(n, -1);
  run.out.Statements.resize(n);
  // Query text and parameters are set before anything runs, so statements that are never reached
  // still carry them.
  for (size_t i = 0; i < n; ++i) {
    Response& r = run.out.Statements[i];
    r.Query = statements[i].SQL;
    r.Params = statements[i].Params;
    r.SessionID = w.id();
    r.DatasetID = DatasetID();
  }
  // Returns ahead of decide and finish, which need at least one statement.
  if (n == 0) {
    run.out.Outcome = "query is empty";
    return run.out;
  }
  std::shared_ptr<Session> writer = w.writer();
  // Read before the run, because the run itself may commit or open a transaction and the wording
  // depends on the state it started in.
  const bool inTransaction = write && writer && writer->Transaction().first;
  bool showplanDenied = false;
  if (!w.reader()) {
    run.error = Error("open a SQLite file or PostgreSQL/MySQL connection first");
  } else if (!write) {
    run.readOnly(ctx);
    // Asked only after a read-only run without failure, the one outcome that mentions it.
    if (run.dialect == "sqlserver" && !run.error && run.failed < 0) {
      std::shared_ptr<Session> reader = w.reader();
      showplanDenied =
          reader->sqlserverShowplanDenied() || (writer && writer->sqlserverShowplanDenied());
    }
  } else if (!writer) {
    run.error = Error("write mode is off; enable it and confirm the statements first");
  } else {
    run.writeRun(ctx, *writer, rebuild);
  }
  // Must come before decide, which copies the error's text into the outcome.
  if (run.error && client) run.error = client->explain(std::move(*run.error));
  run.decide(write, inTransaction, showplanDenied);
  run.finish();
  // Runs before the tables and catalog are copied below, so the responses carry the refreshed
  // lists.
  if (write) run.refresh();
  if (client) {
    run.out.Tables = w.tables();
    run.out.Catalog = w.catalog();
    run.out.CatalogLimited = w.catalogLimited();
    for (Response& r : run.out.Statements) {
      r.Tables = run.out.Tables;
      r.Catalog = run.out.Catalog;
      r.CatalogLimited = run.out.CatalogLimited;
      r.Database = client->Database();
      r.Dialect = run.dialect;
      r.WriteMode = writer != nullptr;
      if (auto plan = ExplainPlan(r.Dialect, r)) r.Plan = std::move(*plan);
    }
  }
  // A member of a local object is not moved implicitly on return; without the move every row of
  // the results would be copied.
  return std::move(run.out);
}

}  // namespace vantel::db
