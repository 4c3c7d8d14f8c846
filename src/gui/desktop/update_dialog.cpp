// The process-wide Updates dialog and the top-bar badge that announces a release. The driver
// does the checking and installing; every click here becomes a one-shot request.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/desktop/desktop.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Shows the update status last given to gui_update_show, as a badge and as a modal, both drawn
// from g_update. The state number decides what appears: 3 to 5 show the badge, 2 shows progress, 4
// offers the installation and 5 the restart. Clicks store a code in one slot that gui_update_take
// reads and clears: 1 to check, 2 to install, 3 to restart, 4 when the automatic switch was
// flipped.
constexpr const char* kUpdateIcon = "\xee\x82\xb2";  // U+E0B2

struct UpdateState {
  uint8_t open, automatic;
  char title[768];
  char detail[1024];
  int32_t state, request;
  float progress;
};
UpdateState g_update;

void Request(int code) { g_update.request = code; }

hob_button_opts Footer(uint32_t variant, bool disabled) {
  hob_button_opts o{};
  o.variant = variant;
  o.disabled = disabled;
  return o;
}

}  // namespace

// Replaces everything shown, including the automatic flag, so the value passed here wins over a
// flip made in the dialog. It does not open the dialog.
void gui_update_show(const char* title, const char* detail, int state, float progress,
                     int automatic) {
  gui_copy_text(g_update.title, sizeof(g_update.title), title);
  gui_copy_text(g_update.detail, sizeof(g_update.detail), detail);
  g_update.state = state;
  g_update.progress = progress;
  g_update.automatic = automatic != 0;
}

int gui_update_take(void) {
  int r = g_update.request;
  g_update.request = 0;
  return r;
}

int gui_update_auto(void) { return g_update.automatic; }

// Opens the dialog in every case, but asks for no check in states 1, 2 and 5. The result is the
// state found on entry, not the outcome of the check.
int gui_update_check_now(void) {
  g_update.open = 1;
  int s = g_update.state;
  if (s != 1 && s != 2 && s != 5) Request(1);
  return s;
}

int gui_update_is_open(void) { return g_update.open; }
void gui_update_reset(void) { g_update = UpdateState{}; }

void gui_update_badge(hob_ctx* ctx) {
  int s = g_update.state;
  if (!ctx || s < 3 || s > 5) return;
  hob_button_opts o{};
  o.variant = HOB_BUTTON_OUTLINE;
  o.size = HOB_BUTTON_SMALL;
  o.leading_icon = kUpdateIcon;
  const char* label = s == 5   ? "Restart to update"
                      : s == 4 ? "Update available"
                               : "New version available";
  if (hob_button(ctx, hob_fmt(ctx, "%s##update-badge", label), &o)) {
    // Stored before the dialog is drawn, so that gui_update_dialog can hand the focus back when it
    // closes.
    if (gui_conn* c = g_gui.target) c->return_focus = hob_focused_id(ctx);
    g_update.open = 1;
  }
}

void gui_update_dialog(hob_ctx* ctx) {
  if (!ctx) return;
  UpdateState& u = g_update;
  bool open_at_start = u.open;
  if (u.open) {
    hob_modal_opts mo{};
    mo.width = 520;
    mo.description =
        "Checks send only the request for the signed release manifest: no identifiers or usage "
        "data.";
    if (hob_modal(ctx, "Updates", &u.open, &mo)) {
      hob_text_style ts{};
      ts.size = 13;
      (void)hob_text_styled(ctx, u.title, &ts);
      if (u.detail[0]) {
        ts.size = 12;
        ts.color = HOB_TOKEN(7);
        (void)hob_text_styled(ctx, u.detail, &ts);
      }
      if (u.state == 2) {
        hob_progress_opts po{};
        po.label = "##update-progress";
        po.show_percent = 1;
        // Zero or a negative progress means the amount is unknown: -1 gives an indeterminate bar
        // at 0, while 0.4 gives a plain bar at 0.4.
        po.indeterminate = u.progress <= 0;
        po.width.mode = HOB_SIZE_GROW;
        po.width.value = 1;
        hob_progress(ctx, u.progress > 0 ? u.progress : 0, &po);
      }
      // The switch has already written the new value to u.automatic; code 4 just announces it, and
      // gui_update_auto returns it.
      if (hob_switch(ctx, "Check automatically once a day", &u.automatic, nullptr)) Request(4);
      hob_modal_footer(ctx);
      if (hob_button(ctx, "Close##update", nullptr)) u.open = 0;
      if (u.state == 5) {
        hob_button_opts o = Footer(HOB_BUTTON_PRIMARY, false);
        if (hob_button(ctx, "Restart to update", &o)) Request(3);
      } else {
        // In state 4 the check button steps back to secondary, leaving Install update as the
        // primary one. It is disabled in states 1 and 2.
        hob_button_opts o = Footer(u.state == 4 ? HOB_BUTTON_SECONDARY : HOB_BUTTON_PRIMARY,
                                   u.state == 1 || u.state == 2);
        if (hob_button(ctx, "Check now", &o)) Request(1);
        if (u.state == 4) {
          o = Footer(HOB_BUTTON_PRIMARY, false);
          if (hob_button(ctx, "Install update", &o)) Request(2);
        }
      }
      hob_modal_footer_end(ctx);
      hob_modal_end(ctx);
    }
  }
  if (open_at_start && !u.open)
    if (gui_conn* c = g_gui.target; c && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
