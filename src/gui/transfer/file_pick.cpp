// Native file picking: the request the driver answers with the system's dialog, where each
// answer lands, and the shared pieces of the job dialogs.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/connect/connect.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/transfer/job_widgets.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Carries one file choice at a time from a dialog's button to the system's file dialog and back. A
// browse button stores the kind and the starting path in g_pick and puts GUI_ACTION_PICK_FILE on
// the target connection. The answer comes back through gui_pick_done, which frees the slot and
// sends the path or the error to the fields that belong to the kind. The remaining functions are
// small layout, text and review helpers for the job dialogs.
struct PickState {
  uint8_t native, pending;
  int32_t kind;
  char path[4096];
} g_pick;

void FillPath(gui_conn* c, int kind, const char* path) {
  // The connection form is offered the answer first; a nonzero return means it took it, and the
  // switch is skipped.
  if (gui_connect_pick_fill(kind, path)) return;
  gui_draft_block& drafts = c->drafts;
  switch (kind) {
    case 3:  // a new path to save to: replacing a file there is asked again
      drafts.file_overwrite = 0;
      [[fallthrough]];
    case 2:
      gui_copy_text(drafts.file_path, sizeof(drafts.file_path), path);
      drafts.file_message[0] = 0;
      break;
    case 4:
      gui_import_pick_path(c, path);
      break;
    case 5:
      gui_copy_text(c->jobs.export_.path, sizeof(c->jobs.export_.path), path);
      c->jobs.export_.outcome[0] = 0;
      break;
    case 11:
      gui_backup_pick_path(path);
      break;
    case 12:
      gui_copy_text(c->jobs.restore.path, sizeof(c->jobs.restore.path), path);
      c->jobs.restore.error[0] = 0;
      break;
    default:
      break;
  }
}

void FillError(gui_conn* c, int kind, const char* error) {
  if (gui_connect_pick_failed(kind, error)) return;
  switch (kind) {
    case 2:
    case 3:
      gui_copy_text(c->drafts.file_message, sizeof(c->drafts.file_message), error);
      break;
    case 4:
      gui_copy_text(c->jobs.import.error, sizeof(c->jobs.import.error), error);
      break;
    case 5:
      gui_copy_text(c->jobs.export_.outcome, sizeof(c->jobs.export_.outcome), error);
      // The export state has no error field of its own, so a failed pick is recorded as a
      // finished, failed export with the error as its outcome.
      c->jobs.export_.failed = c->jobs.export_.finished = 1;
      c->jobs.export_.saved = 0;
      break;
    case 11:
      gui_backup_pick_failed(error);
      break;
    case 12:
      gui_copy_text(c->jobs.restore.error, sizeof(c->jobs.restore.error), error);
      break;
    default:
      // A kind with no case above still shows its error, as the connection's notice, whereas
      // FillPath drops a path of unknown kind.
      gui_copy_text(c->message, sizeof(c->message), error);
      c->message_kind = GUI_NOTICE_ERROR;
      break;
  }
}

}  // namespace

void gui_native_dialogs(int available) { g_pick.native = available != 0; }
int gui_native_dialogs_available(void) { return g_pick.native; }
void gui_pick_reset(void) {
  uint8_t native = g_pick.native;  // reported once by the driver at start-up
  g_pick = PickState{};
  g_pick.native = native;
}

void gui_pick_request(int kind, const char* initial_path) {
  gui_conn* c = g_gui.target;
  // gui_job_store_action overwrites the pending action without looking, so this test is what keeps
  // a pick from replacing an action that still waits.
  if (!c || !g_pick.native || g_pick.pending || c->action) return;
  g_pick.kind = kind;
  gui_copy_text(g_pick.path, sizeof(g_pick.path), initial_path ? initial_path : "");
  g_pick.pending = 1;
  c->action_arg = kind;
  gui_job_store_action(GUI_ACTION_PICK_FILE);
}

int gui_pick_target(void) { return g_pick.kind; }
const char* gui_pick_current(void) { return g_pick.path; }
int gui_pick_pending(void) { return g_pick.pending; }

void gui_pick_done(int kind, const char* path, const char* error) {
  // Cleared before the target is checked, so an answer that finds no connection still frees the
  // buttons. An answer with neither path nor error changes nothing else.
  g_pick.pending = 0;
  gui_conn* c = g_gui.target;
  if (!c) return;
  if (path && path[0]) FillPath(c, kind, path);
  // Errors go second because FillPath empties the message fields; in the other order an error sent
  // along with a path would be wiped.
  if (error && error[0]) FillError(c, kind, error);
}

void gui_browse_button(hob_ctx* ctx, const char* label, int kind, const char* initial_path) {
  if (!g_pick.native || g_gui.demo) return;
  hob_button_opts o{};
  // There is one slot for all kinds, so a waiting request disables every browse button, not just
  // the one pressed.
  o.disabled = g_pick.pending;
  if (hob_button(ctx, label, &o)) gui_pick_request(kind, initial_path);
}

void gui_job_row(hob_ctx* ctx) {
  hob_box_desc d{};
  d.gap = 8;
  d.width = hob_size{HOB_SIZE_GROW, 1};
  d.cross_align = HOB_ALIGN_END;
  hob_row_begin(ctx, &d);
}

void gui_job_muted(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

void gui_job_alert(hob_ctx* ctx, const char* title, const char* body, int kind) {
  hob_alert_opts o{};
  o.body = body;
  o.kind = kind;
  (void)hob_alert(ctx, title, &o);
}

void gui_job_store_action(int code) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->action = code;
  c->action_tab = c->active_tab;
}

void gui_job_fill_review(gui_conn* c, const char* sql, const char* message, const char* warning,
                         const char* phrase, int kind) {
  // The two write calls take no connection, so the target is switched to c around them and put
  // back afterwards.
  gui_conn* keep = g_gui.target;
  g_gui.target = c;
  gui_write_review(sql, "");
  gui_write_impact(message, "", warning, phrase, "");
  g_gui.target = keep;
  c->write.kind = static_cast<uint8_t>(kind);
}
