/*
 * Moves SQL text, files and the audit log between the gui functions and the database and store
 * code. Formatting, file and export actions finish within their call and push the outcome straight
 * back. Completion runs in steps: completionGoesOn screens the request, completionFields copies
 * text, caret and snippets into it, runSQLCompletion computes an answer from that copy without
 * calling the gui, and applySQLCompletion shows it. The copy may be just one statement, so sqlBase
 * travels with it to turn positions in the copy back into positions in the draft.
 */
#include "app/editor/editor_assist.h"

#include "app/loop/conn.h"
#include "app/loop/with_string.h"
#include "dbclient/catalog/editor_tokens.h"
#include "dbclient/catalog/sql_completion.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/gui_completion.h"
#include "gui/gui_drafts.h"
#include "gui/gui_driver.h"
#include "stores/audit_download.h"
#include "stores/sql_file.h"

namespace vantel::app {
namespace {

constexpr const char* kCollapseSelection =
    "Collapse the text selection before completing; selection unchanged.";

void formatDraft(const conn& c) {
  std::string source = gui_sql_source();
  auto f = db::FormatSQL(source, c.dialect, gui_sql_anchor(), gui_sql_cursor());
  if (!f) {
    // The draft stays as it is; the screens show the error.
    std::string error = db::ErrorText(f.error());
    withString(source, [&](const char* text) {
      withString(error, [&](const char* note) {
        gui_sql_formatted(text, gui_sql_anchor(), gui_sql_cursor(), note);
      });
    });
    return;
  }
  // Offsets into the old text no longer fit, so the formatter's own anchor and caret are passed
  // along with the new text.
  withString(f->text, [&](const char* text) {
    gui_sql_formatted(text, static_cast<int>(f->anchor), static_cast<int>(f->caret), "");
  });
}

void sqlFileAction(bool save) {
  std::string path = gui_sql_path();
  // Opening and saving share this call: the draft is passed either way, and the text that comes
  // back goes to the screens even when there is a message.
  store::sqlFileResult r = store::sqlFile(path, gui_query(), save, gui_sql_overwrite() != 0);
  withString(r.text, [&](const char* text) {
    withString(path, [&](const char* p) {
      withString(r.message, [&](const char* m) { gui_sql_file_result(text, p, m, save ? 1 : 0); });
    });
  });
}

// The driver's audit log as the export reads it.
class auditLogSource final : public store::auditSource {
 public:
  // Keeps a reference, so the log must outlive this object; exportAuditLog needs it for one call.
  explicit auditLogSource(desktop::audit::Log& log) : log_(log) {}
  [[nodiscard]] std::filesystem::path Path() const override { return log_.Path(); }
  [[nodiscard]] Result<std::int64_t> Export(const std::filesystem::path& output,
                                            std::string_view format) override {
    return log_.Export(output, format);
  }

 private:
  desktop::audit::Log& log_;
};

}  // namespace

bool editorUICode(int code) {
  return code == GUI_ACTION_OPEN_SQL_FILE || code == GUI_ACTION_SAVE_SQL_FILE ||
         code == GUI_ACTION_FORMAT_SQL;
}

void runEditorAction(driver&, conn& c, int code) {
  if (code == GUI_ACTION_FORMAT_SQL) return formatDraft(c);
  // Any code other than format or save ends up as an open, so callers should filter with
  // editorUICode first.
  sqlFileAction(code == GUI_ACTION_SAVE_SQL_FILE);
}

bool completionGoesOn(conn& c) {
  bool automatic = gui_sql_auto() != 0;
  // Typing while another request runs: an empty popup, and the running request goes on.
  if (automatic && c.cancel && c.runningAction != GUI_ACTION_COMPLETE_SQL) {
    int caret = gui_sql_cursor();
    gui_sql_completions(caret, caret, "");
    return false;
  }
  if (gui_sql_anchor() != gui_sql_cursor()) {
    gui_request_finish();
    gui_sql_completions(0, 0, kCollapseSelection);
    return false;
  }
  return true;
}

void completionFields(const driver& d, request& r) {
  // The statement window when it holds the caret, else the whole source.
  const std::string_view source = gui_sql_source();
  const int start = gui_sql_window(0);
  const int end = gui_sql_window(1);
  r.sqlCursor = gui_sql_cursor();
  // A caret at either edge counts as inside. With a window of 40 to 70 and the caret at 55, Query
  // gets bytes 40 to 69 and sqlBase is 40; with the caret at 80 the whole source goes out with
  // base 0. A reversed window cannot hold the caret, so substr gets no negative length.
  const bool whole = start < 0 || end > static_cast<int>(source.size()) || r.sqlCursor < start ||
                     r.sqlCursor > end;
  r.req.Query = whole ? std::string(source) : std::string(source.substr(start, end - start));
  r.sqlBase = whole ? 0 : start;
  auto list = loadSnippets(d);
  if (!list) return;  // the catalog alone still completes
  r.snippets.reserve(list->size());
  for (const auto& s : *list) r.snippets.push_back({s.Name, s.SQL});
}

void runSQLCompletion(db::Workspace& w, const Context& ctx, const request& r, completion& out) {
  db::SQLCompletion answer;
  auto got = db::CompleteSQL(w, ctx, r.req.Query, r.sqlCursor - r.sqlBase, r.snippets);
  if (got) {
    answer = std::move(*got);
  } else {
    // A failure becomes an answer with an empty range at the caret, still relative to Query, so
    // the shift below suits both branches.
    answer.Start = answer.End = r.sqlCursor - r.sqlBase;
    answer.Notice = db::ErrorText(got.error());
  }
  // Back to draft positions: with base 40, a range of 12 to 15 becomes 52 to 55.
  answer.Start += r.sqlBase;
  answer.End += r.sqlBase;
  out.suggestions = std::move(answer);
}

void applySQLCompletion(const completion& done, bool current) {
  if (!current || !done.suggestions) return;
  const db::SQLCompletion& s = *done.suggestions;
  // Range and notice go first, since this call starts the popup that the suggestions are then
  // added to.
  withString(s.Notice, [&](const char* note) {
    gui_sql_completions(static_cast<int>(s.Start), static_cast<int>(s.End), note);
  });
  for (const db::SQLSuggestion& item : s.Items) {
    withString(db::DisplayText(item.Label), [&](const char* label) {
      withString(db::DisplayText(item.Detail), [&](const char* detail) {
        // Insert skips DisplayText because it is the text meant for the draft, not for display.
        withString(item.Insert,
                   [&](const char* insert) { gui_sql_suggestion(label, detail, insert); });
      });
    });
  }
}

void exportAuditLog(driver& d) {
  std::string format = gui_agent_export_format();
  std::optional<auditLogSource> source;
  // Without a log on disk, or in a demo run, the source stays empty and the export gets null; the
  // message is then information rather than an error.
  if (!d.options.demo && d.audit && !d.audit->Path().empty()) source.emplace(*d.audit);
  store::auditExport done = store::exportAudit(source ? &*source : nullptr, format);
  workspaceMessage(done.Text, done.Exported ? notice::success
                              : source      ? notice::error
                                            : notice::info);
}

}  // namespace vantel::app
