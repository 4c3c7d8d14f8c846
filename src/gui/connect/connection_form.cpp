// The connection form record, its leaving snapshot, the engine list, the field rules and the
// fields a native file pick fills.
#include <sodium.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"

// Owns the single connect record and the operations that load, empty, snapshot and adjust its
// form. Data handed in is copied, then cut at its buffers' ends, so the drawing code can treat
// every text as terminated. The form's password and passphrase are wiped before a new form
// replaces them. A named form being left is kept as a snapshot that gui_connection_leaving hands
// out once.
gui_connect_state g_connect = {};

namespace {

// The descriptor an empty engine list answers with: a local file engine.
const gui_engine_info kBuiltinSqlite = [] {
  // The zeroed fields matter: remote is 0, so the form offers a file path and no host, sign-in or
  // TLS. The 7 bytes are six letters and the terminator.
  gui_engine_info e{};
  memcpy(e.label, "SQLite", 7);
  return e;
}();

void WipeForm(gui_connection_form* f) {
  gui_wipe(f->password, sizeof(f->password));
  gui_wipe(f->passphrase, sizeof(f->passphrase));
}

// The form's field a file pick of this kind fills (each holds 1024 bytes); null for other kinds.
char* PickField(int kind) {
  gui_connection_form& f = g_connect.form;
  switch (kind) {
    case 1:
      return f.path;
    case 6:
      // This one is not part of the form record, so replacing or emptying the form leaves it
      // alone.
      return g_connect.project_path;
    case 7:
      return f.ssh_key;
    case 8:
      return f.ca;
    case 9:
      return f.cert;
    case 10:
      return f.key;
    default:
      return nullptr;
  }
}

}  // namespace

void gui_format(char* out, size_t cap, const char* format, ...) {
  if (!out || cap == 0) return;
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so formatting a second time needs its own copy.
  va_copy(again, args);
  int n = vsnprintf(out, cap, format, args);
  va_end(args);
  if (n < 0) out[0] = 0;
  // n is the length the whole text needs, without its terminator. With cap 32, a text of 31 bytes
  // fits and one of 32 is already cut. A format error leaves an empty text instead.
  if (n >= 0 && static_cast<size_t>(n) >= cap) {
    // Cut whole: format in full, then copy back to a character boundary.
    std::string full(static_cast<size_t>(n) + 1, '\0');
    (void)vsnprintf(full.data(), full.size(), format, again);
    gui_copy_text(out, cap, full.c_str());
  }
  va_end(again);
}

void gui_wipe(void* p, size_t n) {
  if (p && n) sodium_memzero(p, n);
}

void gui_connect_wipe(void) {
  gui_wipe(&g_connect, sizeof(g_connect));  // form, saved copy and snapshot carry secrets
}

// The wipe comes first as it clears the whole record, engine list included; engines must be added
// after a reset. The two indexes then become -1, because 0 would name a real entry.
void gui_connect_reset(int structured_form) {
  gui_connect_wipe();
  g_connect.form.structured = structured_form ? 1 : 0;
  g_connect.selected = -1;
  g_connect.key_row = -1;
}

// Never returns null. With three engines, index 7 gives the first; with none, the built-in
// descriptor.
const gui_engine_info* gui_engine_at(int index) {
  if (g_connect.engine_count == 0) return &kBuiltinSqlite;
  if (index < 0 || index >= g_connect.engine_count) index = 0;
  return &g_connect.engines[index];
}

void gui_engine_add(const gui_engine_info* e) {
  // Engines beyond the array's capacity are dropped silently.
  if (!e || g_connect.engine_count >= GUI_ENGINES_MAX) return;
  gui_engine_info* slot = &g_connect.engines[g_connect.engine_count++];
  *slot = *e;
  // A descriptor from outside may lack terminators; cut every text at its size.
  slot->label[sizeof(slot->label) - 1] = 0;
  slot->port[sizeof(slot->port) - 1] = 0;
  slot->preview_short[sizeof(slot->preview_short) - 1] = 0;
  slot->preview_detail[sizeof(slot->preview_detail) - 1] = 0;
  for (auto& l : slot->tls_labels) l[sizeof(l) - 1] = 0;
  if (slot->tls_count < 0) slot->tls_count = 0;
  // TlsRow copies this many labels into an array of the same size, so a larger count would write
  // past it.
  if (slot->tls_count > GUI_TLS_LABELS_MAX) slot->tls_count = GUI_TLS_LABELS_MAX;
}

void gui_engines_reset(void) {
  memset(g_connect.engines, 0, sizeof(g_connect.engines));
  g_connect.engine_count = 0;
}

void gui_connection_get(gui_connection_form* out) {
  // The copy carries the password and passphrase, so the caller holds secrets of its own to wipe.
  if (out) *out = g_connect.form;
}

void gui_connection_set(const gui_connection_form* in) {
  if (!in) return;
  WipeForm(&g_connect.form);
  g_connect.form = *in;
  gui_connection_form& f = g_connect.form;
  // Terminate every text the driver handed in, so drawing never reads past a buffer.
  char* texts[] = {f.id,         f.name,       f.path,     f.host,      f.port,      f.database,
                   f.username,   f.password,   f.ca,       f.cert,      f.key,       f.aws_profile,
                   f.aws_region, f.ssm_target, f.ssh_host, f.ssh_port,  f.ssh_user,  f.ssh_key,
                   f.ssh_jump,   f.passphrase, f.timeout,  f.row_limit, f.aws_secret};
  // Paired with texts by position. A new text field belongs in both lists at the same place, or a
  // terminator lands at the wrong offset.
  size_t sizes[] = {
      sizeof f.id,         sizeof f.name,       sizeof f.path,      sizeof f.host,
      sizeof f.port,       sizeof f.database,   sizeof f.username,  sizeof f.password,
      sizeof f.ca,         sizeof f.cert,       sizeof f.key,       sizeof f.aws_profile,
      sizeof f.aws_region, sizeof f.ssm_target, sizeof f.ssh_host,  sizeof f.ssh_port,
      sizeof f.ssh_user,   sizeof f.ssh_key,    sizeof f.ssh_jump,  sizeof f.passphrase,
      sizeof f.timeout,    sizeof f.row_limit,  sizeof f.aws_secret};
  for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i) texts[i][sizes[i] - 1] = 0;
  g_connect.ssh_trust = 0;
  g_connect.ssh_manual = 0;
  // The dialog's mode follows the loaded form: structured 0 opens it in URL mode.
  g_gui.open_dialog_url_mode = f.structured == 0;
  g_connect.delete_confirm = 0;
  // Shows the certificate rows at once when the profile names at least one such file.
  g_connect.cert_rows = f.ca[0] || f.cert[0] || f.key[0];
}

int gui_connection_leaving(gui_connection_form* out) {
  // A snapshot can be taken once; later calls return 0 until another is noted. Passing null still
  // discards it.
  if (!g_connect.leaving_set) return 0;
  if (out) *out = g_connect.leaving;
  g_connect.leaving_set = 0;
  gui_wipe(&g_connect.leaving, sizeof(g_connect.leaving));
  return 1;
}

void gui_connection_note_leaving(void) {
  const gui_connection_form& f = g_connect.form;
  // A snapshot is made only when the profile store is available and the form is structured and
  // named. A new one replaces an earlier one nobody took.
  if (!g_connect.store_available || g_gui.open_dialog_url_mode || f.structured != 1 || !f.name[0])
    return;
  gui_wipe(&g_connect.leaving, sizeof(g_connect.leaving));
  g_connect.leaving = f;
  g_connect.leaving_set = 1;
}

void gui_connection_saved_id(const char* name, const char* id) {
  gui_connection_form& f = g_connect.form;
  // The form may have moved on before the id arrives: it is stored only if the name still matches
  // and the form has no id yet.
  if (!name || f.id[0] || strcmp(f.name, name) != 0) return;
  gui_copy_text(f.id, sizeof(f.id), id);
}

void gui_connection_status(const char* text) {
  gui_copy_text(g_connect.status, sizeof(g_connect.status), text);
  g_connect.status_tab = g_gui.target;
  // The answer of a look-up the user cancelled by closing the dialog does not bring it back.
  if (g_pick.dismissed) {
    // Spent on one message: the text is already stored above, and the next status opens the dialog
    // again.
    g_pick.dismissed = 0;
    return;
  }
  if (g_gui.target) g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 1;
}

void gui_connection_label(const char* text) {
  gui_copy_text(g_connect.env_label, sizeof(g_connect.env_label), text);
}

const char* gui_connection_env_label(void) { return g_connect.env_label; }

void gui_connection_clear_secrets(void) {
  WipeForm(&g_connect.form);
  // The typed connection URL can hold credentials as well, so it goes with the form's secrets.
  if (g_gui.target) gui_wipe(g_gui.target->start_target, sizeof(g_gui.target->start_target));
  g_connect.selected = -1;
}

void gui_form_empty(void) {
  gui_wipe(&g_connect.form, sizeof(g_connect.form));
  g_connect.form.structured = 1;
  // Must change together with structured, or the dialog would draw the other mode.
  g_gui.open_dialog_url_mode = 0;
}

void gui_form_engine_changed(gui_connection_form* f) {
  // Everything that describes how to reach the old engine goes; the profile's identity, its
  // secret reference and its limits stay.
  gui_wipe(f->password, sizeof(f->password));
  gui_wipe(f->passphrase, sizeof(f->passphrase));
  char* texts[] = {f->username,   f->database,   f->port,        f->host,
                   f->path,       f->key,        f->cert,        f->ca,
                   f->ssm_target, f->aws_region, f->aws_profile, f->ssh_jump,
                   f->ssh_key,    f->ssh_user,   f->ssh_port,    f->ssh_host};
  size_t sizes[] = {
      sizeof f->username,   sizeof f->database,   sizeof f->port,        sizeof f->host,
      sizeof f->path,       sizeof f->key,        sizeof f->cert,        sizeof f->ca,
      sizeof f->ssm_target, sizeof f->aws_region, sizeof f->aws_profile, sizeof f->ssh_jump,
      sizeof f->ssh_key,    sizeof f->ssh_user,   sizeof f->ssh_port,    sizeof f->ssh_host};
  for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i) memset(texts[i], 0, sizes[i]);
  // tls is an index into the old engine's labels and would mean something else for the new one.
  // auth is not touched here; gui_form_auth_fallback corrects it.
  f->tls = f->keychain = f->tunnel = f->ssh_agent = f->ssh_keychain = f->ssh_keep_alive = 0;
}

void gui_form_auth_fallback(gui_connection_form* f, const gui_engine_info* e) {
  if ((f->auth == 1 && !e->aws_iam) || (f->auth == 2 && !e->aws_secret)) f->auth = 0;
}

int gui_form_number_store(int chosen, int default_value) {
  // Storing 0 lets the field follow the default: with default 4, choosing 4 stores 0 and choosing
  // 6 stores 6.
  return chosen == default_value ? 0 : chosen;
}

int gui_connect_pick_fill(int kind, const char* path) {
  char* field = PickField(kind);
  if (!field) return 0;
  // The fixed 1024 relies on each field PickField returns having that size.
  gui_copy_text(field, 1024, path);
  return 1;
}

int gui_connect_pick_failed(int kind, const char* error) {
  if (!PickField(kind)) return 0;
  // Sets the text alone; unlike gui_connection_status it neither opens the dialog nor changes
  // status_tab.
  gui_copy_text(g_connect.status, sizeof(g_connect.status), error);
  return 1;
}
