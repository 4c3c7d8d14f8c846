// The process-wide "Report a bug / Request a feature" dialog. Nothing is sent from here: the
// driver composes the report from the draft and opens it on the issue tracker or copies it.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/desktop/desktop.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Keeps one report draft in g_fb and draws a modal that edits it in place. User actions leave a
// code in a single request slot, which gui_feedback_take empties; the answers come back through
// gui_feedback_set_meta and gui_feedback_notice and are drawn on later frames. Opening goes
// through gui_feedback_open, which applies the defaults of a kind, or gui_feedback_prefill, which
// takes the caller's choices; both end in Opened.
constexpr const char* kCopyIcon = "\xee\x82\x9e";  // U+E09E
constexpr const char* kTrackerHost = "https://github.com/";

struct FeedbackState {
  uint8_t open, include_system, include_logs, include_crash, crash_available;
  // Whether the crash report is to be attached once the driver says one is available: the
  // kind's default, the prefilled choice or the user's own tick.
  uint8_t crash_wanted;
  uint8_t tracker, preview, notice_error;
  int32_t kind, log_entries, request;
  char title[256];
  char description[4096];
  char repository[128];
  char report[8192];
  char notice[384];
  char target[192];
};
FeedbackState g_fb;

// There is one slot and the last code wins. The footer is drawn after Body, so a click on Copy
// report (2) or Open on GitHub (1) replaces a code 3 raised by an option changed in the same
// frame.
void Request(int code) { g_fb.request = code; }

// The include flags a kind starts with.
void KindDefaults(int kind) {
  g_fb.include_logs = kind == 0;
  g_fb.crash_wanted = kind == 0;
  g_fb.include_crash = g_fb.crash_wanted && g_fb.crash_available;
}

// Leaves the title, description and log and crash choices alone, so the caller must have set them.
// Any kind other than 1 counts as 0.
void Opened(int kind) {
  g_fb.open = 1;
  g_fb.kind = kind == 1 ? 1 : 0;
  g_fb.include_system = 1;
  g_fb.notice[0] = 0;
  Request(3);
}

void Body(hob_ctx* ctx) {
  FeedbackState& f = g_fb;
  static const char* const kKinds[] = {"Bug report", "Feature request"};
  int kind = f.kind;
  // The comparison with f.kind keeps a click on the segment already chosen from resetting the
  // user's include choices.
  if (hob_segmented(ctx, "fb-kind", kKinds, 2, &kind, nullptr) && kind != f.kind) {
    f.kind = kind;
    f.notice[0] = 0;
    KindDefaults(kind);
    Request(3);
  }
  bool bug = f.kind == 0;
  hob_text_field_opts to{};
  to.label = "Title";
  to.placeholder =
      bug ? "Short summary of what went wrong" : "Short summary of the feature you'd like";
  bool edited = hob_text_field(ctx, "fb-title", f.title, sizeof(f.title), &to) & HOB_TEXT_CHANGED;
  hob_text_field_opts da{};
  da.label = bug ? "What happened & steps to reproduce" : "Description & use case";
  da.placeholder = bug ? "What were you doing, what happened, and what did you expect?"
                       : "Describe the problem you're trying to solve and how you'd like it to "
                         "work.";
  da.height = 140;
  edited |= (hob_text_area(ctx, "fb-desc", f.description, sizeof(f.description), &da) &
             HOB_TEXT_CHANGED) != 0;
  // Typing asks for a new report just while the preview shows it; with the preview hidden, the
  // request waits until the preview is turned on.
  if (edited && f.preview) Request(3);

  bool changed = hob_checkbox(ctx, "Include version & system info", &f.include_system, nullptr);
  const char* logs =
      f.log_entries == 1
          ? "Include recent error log (1 entry; no SQL or data)"
          : hob_fmt(ctx, "Include recent error log (%d entries; no SQL or data)", f.log_entries);
  changed |= hob_checkbox(ctx, hob_fmt(ctx, "%s##fb-logs", logs), &f.include_logs, nullptr);
  if (f.crash_available &&
      hob_checkbox(ctx, "Include last crash report (crash-previous.log; review before sharing)",
                   &f.include_crash, nullptr)) {
    // The tick is stored as the wish too. Otherwise the next gui_feedback_set_meta would recompute
    // include_crash from the old crash_wanted and undo the user's choice.
    f.crash_wanted = f.include_crash;
    changed = true;
  }
  if (changed) Request(3);

  hob_box_desc row{};
  row.gap = 12;
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  if (hob_button(ctx, f.preview ? "Hide preview##fb" : "Preview report##fb", nullptr)) {
    f.preview ^= 1;
    // The text on screen is the last report received, so showing the preview asks for a fresh one.
    if (f.preview) Request(3);
  }
  if (f.tracker)
    (void)hob_textf(ctx, "Target: %s", gui_feedback_target());
  else
    (void)hob_label_muted(ctx, "No GitHub issue repo configured in this build (use Copy report).");
  hob_close(ctx);

  if (f.preview) {
    hob_scroll_opts so{};
    so.name = "fb-preview-scroll";
    so.height.mode = HOB_SIZE_FIXED;
    so.height.value = 150;
    (void)hob_scroll_begin(ctx, &so);
    hob_text_style ts{};
    ts.size = 11;
    (void)hob_text_styled(ctx, f.report[0] ? f.report : "(empty)", &ts);
    hob_scroll_end(ctx);
  }
  if (f.notice[0]) {
    hob_alert_opts ao{};
    ao.body = f.notice;
    ao.kind = f.notice_error ? 4 : 2;
    (void)hob_alert(ctx, f.notice_error ? "Could not open report" : "Report ready", &ao);
  }
}

}  // namespace

void gui_feedback_open(int kind) {
  // The kind is normalised before KindDefaults sees it: a kind of 7 becomes 0 and gets the bug
  // report defaults. The title and description of an earlier draft are kept.
  g_fb.kind = kind == 1 ? 1 : 0;
  KindDefaults(g_fb.kind);
  Opened(kind);
}

// Skips KindDefaults so that the caller's choices stand; a crash report that is wanted but not
// available yet is remembered in crash_wanted.
void gui_feedback_prefill(int kind, const char* title, const char* description, int include_logs,
                          int include_crash) {
  gui_copy_text(g_fb.title, sizeof(g_fb.title), title);
  gui_copy_text(g_fb.description, sizeof(g_fb.description), description);
  g_fb.include_logs = include_logs != 0;
  g_fb.crash_wanted = include_crash != 0;
  g_fb.include_crash = g_fb.crash_wanted && g_fb.crash_available;
  Opened(kind);
}

void gui_feedback_set_meta(const char* repository, int log_entries, int crash_available,
                           const char* report) {
  gui_copy_text(g_fb.repository, sizeof(g_fb.repository), repository);
  // An empty repository means no tracker, which disables Open on GitHub. The target always fits:
  // the host is 19 characters and the repository at most 127, so 146 plus the terminator go into
  // 192 bytes.
  g_fb.tracker = g_fb.repository[0] != 0;
  if (g_fb.tracker)
    snprintf(g_fb.target, sizeof(g_fb.target), "%s%s", kTrackerHost, g_fb.repository);
  else
    g_fb.target[0] = 0;
  g_fb.log_entries = log_entries;
  g_fb.crash_available = crash_available != 0;
  // Recomputed from the wish at every call, so availability may come and go without losing the
  // choice.
  g_fb.include_crash = g_fb.crash_wanted && g_fb.crash_available;
  gui_copy_text(g_fb.report, sizeof(g_fb.report), report);
}

void gui_feedback_notice(const char* text, int is_error) {
  gui_copy_text(g_fb.notice, sizeof(g_fb.notice), text);
  g_fb.notice_error = is_error != 0;
}

// Returns the pending code and clears it, so each request is seen once; 0 means there is none.
int gui_feedback_take(void) {
  int r = g_fb.request;
  g_fb.request = 0;
  return r;
}

int gui_feedback_kind(void) { return g_fb.kind; }
const char* gui_feedback_title(void) { return g_fb.title; }
const char* gui_feedback_desc(void) { return g_fb.description; }
int gui_feedback_include_system(void) { return g_fb.include_system; }
int gui_feedback_include_logs(void) { return g_fb.include_logs; }
int gui_feedback_include_crash(void) { return g_fb.include_crash && g_fb.crash_available; }
int gui_feedback_is_open(void) { return g_fb.open; }
const char* gui_feedback_target(void) { return g_fb.target; }

// Also closes the dialog and drops a pending request. System info is the one option that starts
// on.
void gui_feedback_reset(void) {
  g_fb = FeedbackState{};
  g_fb.include_system = 1;
}

void gui_feedback_dialog(hob_ctx* ctx) {
  if (!ctx) return;
  FeedbackState& f = g_fb;
  bool open_at_start = f.open;
  if (f.open) {
    hob_modal_opts mo{};
    mo.width = 620;
    mo.description =
        "Nothing is sent automatically. Review the report below, then open it on GitHub or copy "
        "it to your clipboard.";
    if (hob_modal(ctx, "Report a bug / Request a feature", &f.open, &mo)) {
      Body(ctx);
      hob_modal_footer(ctx);
      if (hob_button(ctx, "Close##fb", nullptr)) f.open = 0;
      hob_button_opts copy{};
      copy.leading_icon = kCopyIcon;
      if (hob_button(ctx, "Copy report", &copy)) Request(2);
      hob_button_opts gh{};
      gh.variant = HOB_BUTTON_PRIMARY;
      gh.disabled = !f.tracker;
      if (hob_button(ctx, "Open on GitHub", &gh)) Request(1);
      hob_modal_footer_end(ctx);
      hob_modal_end(ctx);
    }
  }
  // Covers the Close button and the modal clearing the flag itself. The focus goes back to what
  // the target connection recorded in return_focus, if anything.
  if (open_at_start && !f.open)
    if (gui_conn* c = g_gui.target; c && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
