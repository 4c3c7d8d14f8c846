// Drawing the connection form: URL mode's one field, or the structured fields the engine offers.
#include <string.h>
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/form_field.h"
#include "gui/transfer/transfer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the form anew each frame and writes edits straight into g_connect.form, or in URL mode
// into the target tab's start_target. In structured mode the chosen engine's descriptor decides
// which sections appear, so the engine select runs before the descriptor is fetched and the
// sign-in method is corrected before it is drawn. A shared profile locks fields through pushed
// disabled states, which open and close around single groups because some fields stay the user's
// own.
constexpr int kImportUrl = 30;

const char* const kEnvironments[] = {"Development", "Staging", "Production"};
// The position is the stored value: the code below tests tunnel for 1 (SSH) and 2 (SSM), so the
// order must not change.
const char* const kTunnels[] = {"Direct", "SSH", "AWS SSM"};
const char* const kIdleLabels[] = {"30 min (default)", "Never", "10 min", "1 hour", "4 hours"};
// Paired with kIdleLabels by position, in minutes; 0 stands for the default and -1 for never.
const int kIdleValues[] = {0, -1, 10, 60, 240};

// Opens a row the caller must end with hob_close.
void Row(hob_ctx* ctx) {
  hob_box_desc d = gui_form_row_desc();
  hob_row_begin(ctx, &d);
}

// "Browse..." asks for the system's file dialog of its kind; absent in demo mode and in runs
// without one.
void Browse(hob_ctx* ctx, const char* label, int kind, const char* current) {
  if (g_gui.target) gui_browse_button(ctx, label, kind, current);
}

void Warning(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(HOB_COL_WARNING);
  (void)hob_text_styled(ctx, text, &s);
}

// A number input over an int field where 0 stands for the default value.
void DefaultedNumber(hob_ctx* ctx, const char* name, const char* label, int32_t* field, int def,
                     int lo, int hi, const char* unit) {
  // A stored 0 is shown as the default: keep-alive 0 appears as 30. The field is written only when
  // the input changes, so just drawing it never turns the default into a fixed number.
  double v = *field ? *field : def;
  hob_number_opts o{};
  o.label = label;
  o.unit = unit;
  o.width = hob_size{HOB_SIZE_FIXED, 150};
  if (hob_number_input(ctx, name, &v, lo, hi, &o))
    *field = gui_form_number_store(static_cast<int>(v), def);
}

void UrlMode(hob_ctx* ctx) {
  // The text belongs to the target tab, not to the form, so without a target there is nothing to
  // draw.
  gui_conn* c = g_gui.target;
  if (!c) return;
  // A one-time request. It is cleared after use, or the focus would be pulled back here every
  // frame.
  if (g_connect.focus_form) {
    hob_set_focus(ctx, hob_id(ctx, "database-path"));
    g_connect.focus_form = 0;
  }
  gui_form_field(ctx, "database-path", c->start_target, sizeof(c->start_target),
                 {"Connection URL or SQLite path", "postgres://reader@host/db?sslmode=verify-full",
                  nullptr, 1, 0});
  Row(ctx);
  hob_button_opts b{};
  b.disabled = c->start_target[0] == 0;
  // Posts the action only; the URL is not parsed here.
  if (hob_button(ctx, "Import safe fields into form", &b)) gui_post_action(kImportUrl);
  gui_hint_text(ctx,
                "Percent-encode credentials. Import refuses unknown, duplicate or secret-bearing "
                "options. URLs are never saved as reconnect settings.");
  hob_close(ctx);
}

void NameRow(hob_ctx* ctx, gui_connection_form* f, const char* const* labels, int count) {
  Row(ctx);
  gui_form_field(ctx, "profile-name", f->name, sizeof(f->name),
                 {"Name", "Needed to save", nullptr, 0, 0});
  gui_select_opts s{};
  s.label = "Environment";
  (void)gui_select(ctx, "profile-environment", kEnvironments, 3, &f->environment, &s);
  s.label = "Engine";
  // The select has already stored the new index when this runs, and the fields for reaching the
  // old engine are cleared in the same frame.
  if (gui_select(ctx, "profile-engine", labels, count, &f->engine, &s)) gui_form_engine_changed(f);
  hob_close(ctx);
}

void SignIn(hob_ctx* ctx, gui_connection_form* f, const gui_engine_info* e, bool locked) {
  const char* items[3] = {"Password"};
  // Maps the list position to the stored auth value, as engines offer different methods. With
  // Secrets Manager but no IAM, values is {0, 2}, so choosing position 1 stores auth 2.
  int values[3] = {0};
  int n = 1;
  if (e->aws_iam) values[n] = 1, items[n++] = "AWS IAM";
  if (e->aws_secret) values[n] = 2, items[n++] = "Secrets Manager";
  int shown = 0;
  for (int i = 0; i < n; ++i)
    if (values[i] == f->auth) shown = i;
  Row(ctx);
  // Locks the choice of method but not the password field after it, which stays open in a shared
  // profile.
  hob_push_disabled(ctx, locked);
  gui_select_opts s{};
  s.label = "Sign in";
  s.width = hob_size{HOB_SIZE_FIXED, 160};
  if (gui_select(ctx, "profile-auth", items, n, &shown, &s)) f->auth = values[shown];
  hob_pop_disabled(ctx);
  if (f->auth == 0)
    gui_form_field(ctx, "profile-password", f->password, sizeof(f->password),
                   {"Password", "Asked each time unless remembered", nullptr, 1, 0});
  hob_close(ctx);
  if (f->auth != 0) {
    // Runs on each frame without password sign-in, so a password typed earlier is gone when the
    // user switches back.
    gui_wipe(f->password, sizeof(f->password));
    f->keychain = 0;
    if (f->auth == 2) {
      hob_push_disabled(ctx, locked);
      gui_form_secret_picker(ctx, f);
      hob_pop_disabled(ctx);
    }
    // A pending sign-in takes the hint's place. A code from RDS discovery does not count here, and
    // neither does one under the SSM tunnel.
    if (g_pick.sso_code && g_pick.sso_code != GUI_ACTION_DISCOVER_RDS && f->tunnel != 2) {
      gui_aws_sso_button(ctx);
      return;
    }
    gui_hint_text(ctx, f->auth == 1
                           ? "A fresh IAM token is made for each new connection with your AWS "
                             "profile. Nothing is saved."
                           : "The username and password come from the secret on each new "
                             "connection, so rotation just works. Nothing is saved.");
    return;
  }
  uint8_t remember = f->keychain != 0;
  if (hob_checkbox(ctx, "Remember", &remember, nullptr)) {
    f->keychain = remember;
    // The encrypted-file choice serves the password and the SSH key passphrase alike, so it is
    // dropped here only when neither is remembered.
    if (!remember && !f->ssh_keychain) f->secret_file = 0;
  }
  gui_hint_text(ctx,
                "The profile keeps the password in the OS keychain when it is saved, which may "
                "prompt for access. If it is unavailable or denied, the password stays "
                "prompt-only; it is never saved in plaintext.");
}

void SecretFile(hob_ctx* ctx, gui_connection_form* f) {
  // The choice of where to keep secrets appears only when one is to be kept: a remembered password
  // under password sign-in, or a remembered key passphrase. Demo mode never offers it.
  if (g_gui.demo || !((f->auth == 0 && f->keychain == 1) || f->ssh_keychain == 1)) return;
  uint8_t v = f->secret_file != 0;
  if (hob_checkbox(ctx, "Save in Vantel's encrypted file instead", &v, nullptr)) f->secret_file = v;
  gui_hint_text(ctx, "Sealed locally with Argon2id + XChaCha20-Poly1305; no OS keyring required.");
  if (f->secret_file) gui_form_secretfile_button(ctx);
}

void TlsRow(hob_ctx* ctx, gui_connection_form* f, const gui_engine_info* e) {
  const char* labels[GUI_TLS_LABELS_MAX] = {""};
  // An engine without TLS labels still gets one empty entry, so the select has an item and index 0
  // is valid.
  int n = e->tls_count > 0 ? e->tls_count : 1;
  for (int i = 0; i < e->tls_count; ++i) labels[i] = e->tls_labels[i];
  // A stored index can exceed this engine's list: 3 with two labels falls back to 0.
  if (f->tls >= n || f->tls < 0) f->tls = 0;
  Row(ctx);
  gui_select_opts s{};
  s.label = "TLS";
  (void)gui_select(ctx, "profile-tls", labels, n, &f->tls, &s);
  if (e->cert_files) {
    hob_button_opts b{};
    b.selected = g_connect.cert_rows;
    b.tooltip =
        "CA, client certificate and key filenames, never key contents. Hiding them does not "
        "clear them.";
    // Flips the visibility alone; the filenames stay in the form and are still in effect while
    // hidden.
    if (hob_button(ctx, "Certificates", &b)) g_connect.cert_rows ^= 1;
  }
  s.label = "Tunnel";
  s.tooltip = "SSH, or AWS SSM Session Manager (needs the aws CLI and session-manager-plugin)";
  (void)gui_select(ctx, "profile-tunnel", kTunnels, 3, &f->tunnel, &s);
  hob_close(ctx);
  // Entry 0 is taken as full verification. The test follows the select, so the warning appears in
  // the frame of the change.
  if (f->tls != 0)
    Warning(ctx, "Not full server-identity verification; use verified TLS for production.");
  if (!e->cert_files || !g_connect.cert_rows) return;
  // Each kind must match PickField's case for the same buffer, or a picked file would land in
  // another field. The three buffers hold 1024 bytes each, the size passed below.
  struct {
    const char *name, *label, *browse;
    char* buf;
    int kind;
  } rows[] = {{"profile-ca", "CA certificate", "Browse...##ca", f->ca, 8},
              {"profile-cert", "Client certificate", "Browse...##cert", f->cert, 9},
              {"profile-key", "Client private key", "Browse...##key", f->key, 10}};
  for (auto& r : rows) {
    Row(ctx);
    gui_form_field(ctx, r.name, r.buf, 1024, {r.label, "Optional filename", nullptr, 0, 0});
    Browse(ctx, r.browse, r.kind, r.buf);
    hob_close(ctx);
  }
}

// The private key file goes to the SSH host alone; jump hosts take their keys elsewhere.
constexpr const char* kJumpHostSignIn =
    "Jump hosts sign in with ssh-agent (when ticked) and the IdentityFile of their ~/.ssh/config "
    "entry (else ~/.ssh/id_ed25519, id_ecdsa or id_rsa); the private key file above is for the "
    "SSH host only.";

void SshSection(hob_ctx* ctx, gui_connection_form* f, bool locked) {
  Row(ctx);
  hob_push_disabled(ctx, locked);
  // May be null. Its values serve as placeholders and are not written into the form, so an empty
  // field shows what the SSH config supplies.
  const gui_ssh_host_entry* h = gui_form_ssh_host(ctx, f);
  gui_form_field(ctx, "profile-ssh-port", f->ssh_port, sizeof(f->ssh_port),
                 {"SSH port", h && h->port[0] ? h->port : "22", nullptr, 0, 110});
  // The lock ends here and starts again at the jump hosts: user, key file, agent and passphrase
  // stay editable in a shared profile.
  hob_pop_disabled(ctx);
  gui_form_field(ctx, "profile-ssh-user", f->ssh_user, sizeof(f->ssh_user),
                 {"SSH user", h && h->user[0] ? h->user : "login name", nullptr, 0, 0});
  hob_close(ctx);
  Row(ctx);
  gui_form_field(ctx, "profile-ssh-key", f->ssh_key, sizeof(f->ssh_key),
                 {"Private key file",
                  h && h->identity_file[0] ? hob_fmt(ctx, "~/.ssh/config: %s", h->identity_file)
                                           : "~/.ssh/id_ed25519, id_ecdsa or id_rsa",
                  "Optional; a filename, never key contents", 0, 0});
  Browse(ctx, "Browse...##sshkey", 7, f->ssh_key);
  // The checkbox works on a byte of its own, made 0 or 1 from the form's field, and writes back
  // only on a change.
  uint8_t agent = f->ssh_agent != 0;
  if (hob_checkbox(ctx, "Use ssh-agent", &agent, nullptr)) f->ssh_agent = agent;
  hob_close(ctx);
  Row(ctx);
  gui_form_field(ctx, "profile-ssh-passphrase", f->passphrase, sizeof(f->passphrase),
                 {"Key passphrase", "Only for an encrypted key not in ssh-agent", nullptr, 1, 0});
  uint8_t remember = f->ssh_keychain != 0;
  if (hob_checkbox(ctx, "Remember##ssh", &remember, nullptr)) f->ssh_keychain = remember;
  hob_close(ctx);
  gui_hint_text(ctx,
                "The profile keeps the key passphrase in the OS keychain when it is saved. If the "
                "keychain is unavailable or denied, it stays prompt-only.");
  hob_push_disabled(ctx, locked);
  Row(ctx);
  gui_form_field(ctx, "profile-ssh-jump", f->ssh_jump, sizeof(f->ssh_jump),
                 {"Jump hosts",
                  h && h->proxy_jump[0] ? hob_fmt(ctx, "~/.ssh/config: %s", h->proxy_jump)
                                        : "[user@]host[:port], comma-separated",
                  nullptr, 0, 0});
  DefaultedNumber(ctx, "profile-ssh-keep-alive", "Keep-alive", &f->ssh_keep_alive, 30, 1, 3600,
                  " s");
  gui_form_ssh_trust(ctx);
  hob_close(ctx);
  hob_pop_disabled(ctx);
  gui_hint_text(ctx, kJumpHostSignIn);
}

void Limits(hob_ctx* ctx, gui_connection_form* f) {
  // When folded, nothing was opened, so hob_collapsible_end must not be called.
  if (!hob_collapsible(ctx, "Query and pool limits", &g_connect.limits_open)) return;
  Row(ctx);
  hob_text_field_opts t{};
  t.label = "Query timeout";
  // An example of the value in an empty field, not stored in the form. This limit and the row
  // limit are texts, while the pool limits below are numbers with 0 as default.
  t.placeholder = "15";
  t.suffix = "s";
  (void)hob_text_field(ctx, "profile-timeout", f->timeout, sizeof(f->timeout), &t);
  gui_form_field(ctx, "profile-row-limit", f->row_limit, sizeof(f->row_limit),
                 {"Row limit", "1000", nullptr, 0, 0});
  hob_close(ctx);
  gui_hint_text(ctx,
                "Queries stop after the timeout (1 to 3600 s) and show up to the row limit (1 to "
                "100,000, and at most 128 MiB in memory); Fetch more gets the rest. Pool size is "
                "how many database sessions this connection may hold (2 to 8); the pool limits "
                "apply while it is open.");
  Row(ctx);
  DefaultedNumber(ctx, "profile-pool-max", "Pool size", &f->pool_max, 4, 2, 8, nullptr);
  DefaultedNumber(ctx, "profile-pool-timeout", "Connect timeout", &f->pool_timeout, 5, 1, 60, " s");
  // A value not in the list shows as the default but is not overwritten: 25 stays 25 until the
  // user picks an entry. Picking position 3 stores 60.
  int idle = 0;
  for (int i = 0; i < 5; ++i)
    if (kIdleValues[i] == f->pool_idle) idle = i;
  gui_select_opts s{};
  s.label = "Close after idle";
  if (gui_select(ctx, "profile-pool-idle", kIdleLabels, 5, &idle, &s))
    f->pool_idle = kIdleValues[idle];
  hob_close(ctx);
  hob_collapsible_end(ctx);
}

void RemoteFields(hob_ctx* ctx, gui_connection_form* f, const gui_engine_info* e, bool locked) {
  // Leaves the AWS mode when the chosen engine has no RDS support, so it cannot carry over from
  // the engine before.
  if (!e->rds) g_connect.aws_mode = 0;
  if (e->preview && e->preview_short[0]) {
    Warning(ctx, e->preview_short);
    if (e->preview_detail[0]) gui_hint_text(ctx, e->preview_detail);
  }
  Row(ctx);
  hob_push_disabled(ctx, locked);
  gui_form_field(ctx, "profile-host", f->host, sizeof(f->host),
                 {"Host", nullptr,
                  f->tunnel == 1 ? "As seen from the SSH host"
                                 : (f->tunnel == 2 ? "As seen from the SSM target" : nullptr),
                  0, 0});
  // The engine's own port is a placeholder, so an empty field stays empty in the profile.
  gui_form_field(ctx, "profile-port", f->port, sizeof(f->port), {"Port", e->port, nullptr, 0, 110});
  hob_pop_disabled(ctx);
  hob_close(ctx);
  Row(ctx);
  hob_push_disabled(ctx, locked);
  gui_form_field(ctx, "profile-database", f->database, sizeof(f->database),
                 {"Database", e->optional_database ? "Optional" : nullptr, nullptr, 0, 0});
  // Ends the lock before the username, which each user of a shared profile fills in.
  hob_pop_disabled(ctx);
  gui_form_field(ctx, "profile-user", f->username, sizeof(f->username),
                 {"Username", nullptr, nullptr, 0, 0});
  hob_close(ctx);
  // Takes locked as a parameter because it locks only part of its fields.
  SignIn(ctx, f, e, locked);
  SecretFile(ctx, f);
  // AWS sign-in needs an AWS profile. With tunnel 2 these fields are left out here, and the SSM
  // section is drawn further down.
  if (f->auth != 0 && f->tunnel != 2) gui_aws_profile_fields(ctx);
  hob_push_disabled(ctx, locked);
  TlsRow(ctx, f, e);
  hob_pop_disabled(ctx);
  // Read after TlsRow, whose select can change the tunnel, so the matching section appears in the
  // same frame.
  if (f->tunnel == 1) SshSection(ctx, f, locked);
  if (f->tunnel == 2) gui_form_ssm_section(ctx, f, locked);
}

void StructuredMode(hob_ctx* ctx) {
  gui_connection_form* f = &g_connect.form;
  // At least one entry, because gui_engine_at answers an empty list with the built-in engine.
  int count = g_connect.engine_count > 0 ? g_connect.engine_count : 1;
  const char* labels[GUI_ENGINES_MAX];
  for (int i = 0; i < count; ++i) labels[i] = gui_engine_at(i)->label;
  // Corrects the form itself, so a profile naming an engine that is not in the list is switched to
  // the first one.
  if (f->engine < 0 || f->engine >= count) f->engine = 0;
  if (g_connect.focus_form) {
    hob_set_focus(ctx, hob_id(ctx, "profile-name"));
    g_connect.focus_form = 0;
  }
  bool locked = f->shared == 1;
  if (locked) {
    hob_label_muted(ctx, "Shared profile: locked fields change in the repository.");
    gui_hint_text(ctx,
                  "From .vantel/project.json. Username, password and keychain choice are yours; "
                  "they are saved on this computer when you open the connection or switch "
                  "profiles.");
  }
  hob_push_disabled(ctx, locked);
  NameRow(ctx, f, labels, count);
  hob_pop_disabled(ctx);
  // Fetched after NameRow, which may just have changed the engine; an earlier descriptor would
  // draw the old engine's fields.
  const gui_engine_info* e = gui_engine_at(f->engine);
  if (e->no_transactions) {
    hob_label_muted(ctx, "This engine has no transactions: reads are checked but not rolled back.");
  }
  // Must come before the sign-in fields. With auth 1 on an engine without IAM, the select would
  // show Password while SignIn skipped the password field and wiped its contents.
  gui_form_auth_fallback(f, e);
  // A local engine needs just its file: host, sign-in, TLS and tunnel are not drawn.
  if (!e->remote) {
    Row(ctx);
    hob_push_disabled(ctx, locked);
    gui_form_field(ctx, "profile-path", f->path, sizeof(f->path),
                   {"SQLite file", "/path/to/database.sqlite", nullptr, 0, 0});
    Browse(ctx, "Browse...##sqlite", 1, f->path);
    hob_pop_disabled(ctx);
    hob_close(ctx);
  } else {
    RemoteFields(ctx, f, e, locked);
  }
  // The limits are locked as a whole for a shared profile, unlike the connection fields above.
  hob_push_disabled(ctx, locked);
  Limits(ctx, f);
  hob_pop_disabled(ctx);
}

}  // namespace

void gui_connection_dialog(hob_ctx* ctx) {
  // Follows the flag in g_gui, not the form's structured field; gui_connection_set and
  // gui_form_empty set the two together.
  if (g_gui.open_dialog_url_mode)
    UrlMode(ctx);
  else
    StructuredMode(ctx);
}
