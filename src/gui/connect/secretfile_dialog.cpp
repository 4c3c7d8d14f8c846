// The dialog that unlocks or creates the encrypted secrets file. It only checks that the fields
// are filled; the driver checks the passphrase on action 97 and answers with
// gui_secretfile_state. The typed passphrases are wiped on every close.
#include <string.h>

#include "gui/connect/picker_state.h"
#include "gui/form_field.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws a modal over the shared g_pick state and lets gui_secretfile_state open, close or annotate
// it from outside. Each frame gui_secretfile_dialog edits the two buffers in place and, on submit,
// posts an action on the target connection; the dialog then stays up until a state call with a
// negative open value closes it. The accessors hand out the live buffers, so they must be read
// before a close wipes them.
void Close() {
  g_pick.file_open = 0;
  gui_secretfile_clear();
}

// A masked field; true when Enter was pressed in it.
bool Passphrase(hob_ctx* ctx, const char* name, const char* label, char* buf) {
  return (gui_form_field(ctx, name, buf, 256, {label, nullptr, nullptr, 1, 0}) &
          HOB_TEXT_SUBMITTED) != 0;
}

}  // namespace

void gui_secretfile_state(int exists, int unlocked, int open, const char* error) {
  g_pick.file_exists = exists != 0;
  g_pick.file_unlocked = unlocked != 0;
  // Zero leaves the dialog as it is, so an error can be shown without opening or closing anything.
  if (open > 0) g_pick.file_open = 1;
  if (open < 0) Close();
  gui_copy_text(g_pick.file_error, sizeof(g_pick.file_error), error);
}

const char* gui_secretfile_passphrase(void) { return g_pick.passphrase; }
const char* gui_secretfile_repeat(void) { return g_pick.repeat; }

void gui_secretfile_clear(void) {
  gui_wipe(g_pick.passphrase, sizeof(g_pick.passphrase));
  gui_wipe(g_pick.repeat, sizeof(g_pick.repeat));
}

int gui_secretfile_is_open(void) { return g_pick.file_open; }

void gui_secretfile_dialog(hob_ctx* ctx) {
  if (!ctx) return;
  gui_picker_state& p = g_pick;
  bool open_at_start = p.file_open;
  // file_open_at_start holds the flag as the previous call left it, so this catches the first
  // frame of an opening, before the modal is drawn and while the focus is still the opener's.
  if (open_at_start && !p.file_open_at_start) p.file_return_focus = hob_focused_id(ctx);
  if (p.file_open) {
    bool exists = p.file_exists;
    hob_modal_opts mo{};
    mo.width = 520;
    mo.description =
        exists ? "Enter your passphrase to unlock Vantel's Argon2id + XChaCha20-Poly1305 secrets "
                 "file for this session."
               : "Choose a passphrase (at least 8 characters). Credentials saved with this option "
                 "are sealed locally and never stored in plaintext.";
    const char* title = exists ? "Unlock encrypted secrets file" : "Create encrypted secrets file";
    if (hob_modal(ctx, title, &p.file_open, &mo)) {
      bool enter = Passphrase(ctx, "secretfile-pass", "Passphrase", p.passphrase);
      // The compound assignment does not short-circuit, so the second field is drawn even when
      // Enter came from the first.
      if (!exists) enter |= Passphrase(ctx, "secretfile-repeat", "Repeat passphrase", p.repeat);
      if (p.file_error[0]) {
        hob_alert_opts ao{};
        ao.body = p.file_error;
        ao.kind = 4;
        (void)hob_alert(ctx, "Could not open encrypted file", &ao);
      }
      bool filled = p.passphrase[0] && (exists || p.repeat[0]);
      hob_modal_footer(ctx);
      if (hob_button(ctx, "Cancel##secretfile", nullptr)) Close();
      hob_button_opts b{};
      b.variant = HOB_BUTTON_PRIMARY;
      b.disabled = !filled;
      bool submit = hob_button(ctx, exists ? "Unlock" : "Create & unlock", &b) != 0;
      hob_modal_footer_end(ctx);
      hob_modal_end(ctx);
      // Enter in a half-filled form does nothing, because it passes the same filled test that
      // disables the button.
      if ((submit || enter) && filled && g_gui.target)
        g_gui.target->action = GUI_ACTION_UNLOCK_SECRETS_FILE;
    }
  }
  // The modal receives a pointer to file_open and can clear it without going through Close(), so
  // the wipe is repeated here for that path.
  if (open_at_start && !p.file_open) {
    gui_secretfile_clear();
    if (p.file_return_focus) hob_set_focus(ctx, p.file_return_focus);
  }
  p.file_open_at_start = p.file_open;
}
