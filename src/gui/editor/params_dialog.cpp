// The "Query parameters" modal: one value field per :name with Empty and NULL checkboxes; Run
// posts the remembered action again once every parameter is filled.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Edits the connection's parameter block in place, so typed values outlive the dialog. Rows change
// states and values and pass focus to one another through b->focus; the dialog then checks the
// whole block, and a successful submit closes it, raises the confirmed flag and posts the stored
// action.
constexpr float kRowHeight = 76;
constexpr int kRowsShown = 6;

int FirstUnfilled(const gui_params_block* b) {
  for (int i = 0; i < b->count; ++i)
    if (gui_params_unfilled(b, i)) return i;
  return -1;
}

// One parameter's row; returns true when Enter asks to submit.
bool ParamRow(hob_ctx* ctx, gui_params_block* b, int i) {
  // Rows reuse the same widget names, so the row index has to separate their ids.
  hob_push_id_int(ctx, i);
  hob_box_desc row{};
  row.gap = 8;
  row.min_height = kRowHeight;
  row.width.mode = HOB_SIZE_GROW;
  (void)hob_row_begin(ctx, &row);
  char label[80];
  snprintf(label, sizeof(label), ":%s", b->names[i]);
  hob_text_field_opts fo{};
  fo.label = label;
  fo.size = 1;
  fo.placeholder = b->states[i] == 3 ? "NULL" : b->states[i] == 2 ? "empty text" : nullptr;
  // Same limit as in gui_params_unfilled, so a value shown as cut also blocks Run.
  bool cut = strnlen(b->values[i], GUI_PARAM_VALUE) > GUI_PARAM_VALUE - 2;
  if (cut)
    fo.error = "At most 4 KiB; longer text is cut here";
  else
    fo.helper = b->context[i][0] ? b->context[i] : nullptr;
  fo.disabled = b->states[i] == 3;
  uint32_t flags = hob_text_field(ctx, "value", b->values[i], GUI_PARAM_VALUE, &fo);
  // One-time request; clearing it lets the user move the focus freely afterwards.
  if (b->focus == i + 1) {
    hob_set_focus(ctx, hob_id(ctx, "value"));
    b->focus = 0;
  }
  // Deleting all the text also gives state 1, which counts as unfilled while the value is empty.
  if (flags & HOB_TEXT_CHANGED) b->states[i] = 1;
  bool submit = false;
  if (flags & HOB_TEXT_SUBMITTED) {
    // Enter in a blank field accepts empty text, unless NULL is checked.
    if (!b->values[i][0] && b->states[i] != 3) b->states[i] = 2;
    // Enter moves to the next unfilled row, wrapping to earlier ones, and submits when none is
    // left.
    int next = gui_params_next_unfilled(i);
    if (next >= 0)
      b->focus = next + 1;
    else
      submit = true;
  }
  uint8_t empty = b->states[i] == 2;
  if (hob_checkbox(ctx, "Empty", &empty, nullptr)) {
    b->states[i] = empty ? 2 : 0;
    // Toggling Empty in either direction discards the typed text.
    b->values[i][0] = 0;
  }
  uint8_t null = b->states[i] == 3;
  // NULL keeps the text, so unchecking it brings "paid" back as typed.
  if (hob_checkbox(ctx, "NULL", &null, nullptr)) b->states[i] = null ? 3 : b->values[i][0] ? 1 : 0;
  hob_close(ctx);
  hob_pop_id(ctx);
  return submit;
}

}  // namespace

void gui_params_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_params_block* b = &c->params;
  if (!b->open) {
    c->modal[GUI_MODAL_PARAMS] = 0;
    return;
  }
  bool submit = false, was_open = true;
  hob_modal_opts mo{};
  mo.width = 560;
  mo.description =
      "Sent as bound values, never pasted into the SQL. Type without quotes: paid, 500, "
      "2026-01-31.";
  if (hob_modal(ctx, "Query parameters", &b->open, &mo)) {
    hob_scroll_opts so{};
    so.name = "run-params";
    so.height.mode = HOB_SIZE_FIXED;
    // Two parameters give a height of 152; from six on it stays at 456 and the list scrolls.
    so.height.value = kRowHeight * (b->count < kRowsShown ? b->count : kRowsShown);
    (void)hob_scroll_begin(ctx, &so);
    for (int i = 0; i < b->count; ++i) submit |= ParamRow(ctx, b, i);
    hob_scroll_end(ctx);
    // Checked after the rows, so that this frame's edits count.
    int unfilled = FirstUnfilled(b);
    if (unfilled >= 0) {
      char hint[160];
      snprintf(hint, sizeof(hint), "Fill in :%s, or check Empty or NULL.", b->names[unfilled]);
      gui_hint_text(ctx, hint);
      submit = false;
    }
    hob_modal_footer(ctx);
    if (hob_button(ctx, "Cancel##params", nullptr)) b->open = 0;
    hob_button_opts run{};
    run.variant = HOB_BUTTON_PRIMARY;
    run.disabled = unfilled >= 0 || c->busy;
    if (hob_button(ctx, "Run##params", &run)) submit = true;
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
  }
  // Enter does not pass through the Run button's disabled state, so both conditions are tested
  // again here.
  if (submit && FirstUnfilled(b) < 0 && !c->busy) {
    b->open = 0;
    // Set before posting, so the repeated action can find the confirmation.
    b->confirmed = 1;
    gui_post_action(b->action);
  }
  // Carries over a close made by Cancel, by submitting or by the modal itself.
  c->modal[GUI_MODAL_PARAMS] = b->open;
  if (was_open && !b->open && !c->modal[GUI_MODAL_EXPORT]) c->focus_request = GUI_PANEL_SQL;
}
