// The pickers of the connection form: the Secrets Manager secret, the ~/.ssh/config host, the
// SSM target and the encrypted-file button. Each falls back to a plain field while its list is
// empty, not loaded or the user chose to type the value.
#include <ctype.h>
#include <string.h>

#include "gui/connect/picker_state.h"
#include "gui/form_field.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws four controls of the connection form anew each frame. The lists are read from g_pick, the
// values live in the form, and the flags that switch a select to typing sit in g_connect. The
// secret and SSM pickers build a "profile|region" key and post a listing when it differs from the
// last one asked for; the answer fills g_pick later, and a later frame shows it. Each select puts
// its list entries first, so a chosen row is also the index into the list, and adds its special
// rows after them.
constexpr const char* kRefreshIcon = "\xee\x85\x85";  // U+E145
constexpr const char* kListIcon = "\xee\x84\x86";     // U+E106
constexpr const char* kRdsSuffix = ".rds.amazonaws.com";

// Gate for the automatic listings and the secret refresh buttons: there must be a target
// connection, not busy and with no action waiting. Without a target it is false.
bool Idle() {
  const gui_conn* c = g_gui.target;
  return c && !c->busy && c->action == GUI_ACTION_NONE;
}

bool IconButton(hob_ctx* ctx, const char* glyph, const char* tooltip, bool disabled) {
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.tooltip = tooltip;
  b.disabled = disabled;
  return hob_icon_button(ctx, glyph, &b) != 0;
}

// The region label just before the public RDS endpoint suffix of host ("" without one).
void HostRegion(const char* host, char* out, size_t cap) {
  out[0] = 0;
  // The suffix has to end the host: anything after it, as in "x.rds.amazonaws.com.cn", leaves out
  // empty.
  const char* end = strstr(host, kRdsSuffix);
  if (!end || end[strlen(kRdsSuffix)] != 0) return;
  // Walks back to the dot before the label: "db.abc.us-east-1.rds.amazonaws.com" stops at the "u"
  // and yields "us-east-1".
  const char* start = end;
  while (start > host && start[-1] != '.') --start;
  if (start == host) return;  // no label before the region
  gui_format(out, cap, "%.*s", static_cast<int>(end - start), start);
}

// host as a whole word of the secret's host text, case-insensitively.
bool NamesHost(const char* hosts, const char* host) {
  size_t n = strlen(host);
  // A zero-length host would otherwise match where two spaces meet.
  if (!n) return false;
  for (const char* p = hosts; *p; ++p) {
    // A match may begin only at the start of the text or after a space, and must end at a space or
    // the terminator: "db1" does not match the word "db1.example" or "db10".
    if (p != hosts && p[-1] != ' ') continue;
    if (strncasecmp(p, host, n) == 0 && (p[n] == 0 || p[n] == ' ')) return true;
  }
  return false;
}

// Posts a listing when the key moved; true when it did.
bool ListWhenKeyMoved(char* last_key, size_t cap, const char* key, int code) {
  // When the connection is not idle, last_key stays as it was, so the next frame tries again and
  // the change is not lost.
  if (g_pick.profile_count == 0 || !Idle() || strcmp(last_key, key) == 0) return false;
  // Storing the key before the answer arrives limits this to one post per key, even if the listing
  // fails. A key contains "|" and so is never empty; clearing last_key therefore forces a new
  // listing.
  gui_copy_text(last_key, cap, key);
  // A sign-in request left by an earlier listing no longer applies; the new answer can set it
  // again.
  g_pick.sso_code = 0;
  gui_pick_post(code);
  return true;
}

}  // namespace

void gui_form_secret_picker(hob_ctx* ctx, gui_connection_form* f) {
  gui_picker_state& p = g_pick;
  char region[32], key[192];
  // A region typed in the form wins over the one read from the host name.
  if (f->aws_region[0])
    gui_copy_text(region, sizeof(region), f->aws_region);
  else
    HostRegion(f->host, region, sizeof(region));
  // Profile "dev", no region and a host in eu-west-1 give "dev|eu-west-1", so editing the host can
  // also trigger a listing.
  gui_format(key, sizeof(key), "%s|%s", f->aws_profile, region);
  // The old list belongs to another profile or region. Dropping it shows the text field until the
  // answer comes, and clearing secret_manual lets the new list appear as a select.
  if (ListWhenKeyMoved(p.secrets_key, sizeof(p.secrets_key), key, GUI_ACTION_LIST_AWS_SECRETS)) {
    p.secret_count = 0;
    p.secrets_loaded = 0;
    g_connect.secret_manual = 0;
  }
  // Matches once per host and loaded list, so a secret the user clears is not filled in again
  // while the host stays the same. gui_db_secrets_reset empties secret_host to allow a new match.
  if (p.secrets_loaded && strcmp(p.secret_host, f->host) != 0) {
    gui_copy_text(p.secret_host, sizeof(p.secret_host), f->host);
    char lower[256];
    size_t i = 0;
    // Copies at most 255 characters. The unsigned char cast keeps tolower defined for bytes above
    // 127.
    for (; f->host[i] && i + 1 < sizeof(lower); ++i)
      lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(f->host[i])));
    lower[i] = 0;
    // The loop ends as soon as the form has a secret: the first match wins and an existing choice
    // is not replaced.
    for (int k = 0; k < p.secret_count && !f->aws_secret[0]; ++k)
      if (NamesHost(p.secrets[k].hosts, lower))
        gui_copy_text(f->aws_secret, sizeof(f->aws_secret), p.secrets[k].arn);
  }
  const char* refresh_tip = "Refresh secrets list";
  hob_box_desc row = gui_form_row_desc();
  (void)hob_row_begin(ctx, &row);
  if (p.secrets_loaded && !g_connect.secret_manual) {
    // Two spare slots: the saved secret that is not listed, and the manual entry.
    const char* items[GUI_DB_SECRETS_MAX + 2];
    int n = 0, shown = -1;
    for (int i = 0; i < p.secret_count; ++i) {
      if (f->aws_secret[0] && strcmp(p.secrets[i].arn, f->aws_secret) == 0) shown = n;
      items[n++] = p.secrets[i].label;
    }
    int extra = -1;
    // A saved secret missing from the list gets its own row. With 3 secrets it is row 3 and the
    // manual entry row 4; choosing row 3 changes nothing, as p.secrets[3] is not its entry.
    if (f->aws_secret[0] && shown < 0) extra = shown = n, items[n++] = f->aws_secret;
    int manual = n;
    items[n++] = "Enter an ARN or name manually...";
    gui_select_opts s{};
    s.label = "Secret";
    s.placeholder = p.secret_count ? "Choose a secret" : "No secrets found";
    if (gui_select(ctx, "profile-aws-secret", items, n, &shown, &s)) {
      if (shown == manual)
        g_connect.secret_manual = 1;
      else if (shown >= 0 && shown != extra)
        gui_copy_text(f->aws_secret, sizeof(f->aws_secret), p.secrets[shown].arn);
    }
    // An empty key makes ListWhenKeyMoved post on a later idle frame; until then the current list
    // stays on screen.
    if (p.profile_count > 0 && IconButton(ctx, kRefreshIcon, refresh_tip, !Idle()))
      p.secrets_key[0] = 0;
  } else {
    gui_form_field(
        ctx, "profile-aws-secret", f->aws_secret, sizeof(f->aws_secret),
        {"Secret ARN or name", "arn:aws:secretsmanager:...:secret:rds!db-...", nullptr, 0, 0});
    hob_push_id(ctx, "secret");
    if (p.secrets_loaded && IconButton(ctx, kListIcon, "Choose from Secrets Manager list", false))
      g_connect.secret_manual = 0;
    // Also drops the loaded flag, so the field stays until the new list arrives. The posting frame
    // clears secret_manual, which brings the select back.
    if (p.profile_count > 0 && IconButton(ctx, kRefreshIcon, refresh_tip, !Idle())) {
      p.secrets_loaded = 0;
      p.secrets_key[0] = 0;
    }
    hob_pop_id(ctx);
  }
  hob_close(ctx);
}

// The match is made before drawing, so a host chosen in this frame is returned from the next frame
// on. The pointer refers into g_pick.ssh and must not be kept across a refill.
const gui_ssh_host_entry* gui_form_ssh_host(hob_ctx* ctx, gui_connection_form* f) {
  gui_picker_state& p = g_pick;
  const gui_ssh_host_entry* listed = nullptr;
  int index = -1;
  for (int i = 0; i < p.ssh_count && f->ssh_host[0]; ++i)
    if (strcmp(p.ssh[i].alias, f->ssh_host) == 0) {
      listed = &p.ssh[i];
      index = i;
      break;
    }
  // A host that is not in the list also forces the text field, which keeps it visible and
  // editable.
  if (p.ssh_count == 0 || g_connect.ssh_manual || (f->ssh_host[0] && !listed)) {
    gui_form_field(
        ctx, "profile-ssh-host", f->ssh_host, sizeof(f->ssh_host),
        {"SSH host",
         p.ssh_count ? "Alias or hostname" : "bastion.example.com (no hosts in ~/.ssh/config)",
         nullptr, 0, 0});
    if (p.ssh_count && IconButton(ctx, kListIcon, "Choose from ~/.ssh/config", false)) {
      g_connect.ssh_manual = 0;
      // Without clearing it, an unlisted host would bring the text field straight back.
      f->ssh_host[0] = 0;
    }
    return listed;
  }
  const char* items[GUI_SSH_HOSTS_MAX + 1];
  for (int i = 0; i < p.ssh_count; ++i) items[i] = p.ssh[i].label;
  items[p.ssh_count] = "Enter a hostname manually...";
  gui_select_opts s{};
  s.label = "SSH host";
  s.placeholder = "Choose a host";
  if (gui_select(ctx, "profile-ssh-host", items, p.ssh_count + 1, &index, &s)) {
    // The manual row follows the hosts, so its index equals ssh_count.
    if (index == p.ssh_count) {
      g_connect.ssh_manual = 1;
      f->ssh_host[0] = 0;
    } else if (index >= 0) {
      gui_copy_text(f->ssh_host, sizeof(f->ssh_host), p.ssh[index].alias);
    }
  }
  return listed;
}

void gui_form_ssh_trust(hob_ctx* ctx) {
  if (!g_connect.ssh_trust) return;
  hob_button_opts b{};
  b.variant = HOB_BUTTON_PRIMARY;
  if (hob_button(ctx, "Trust host key", &b)) gui_post_action(GUI_ACTION_TRUST_SSH_HOST_KEY);
}

void gui_form_ssm_section(hob_ctx* ctx, gui_connection_form* f, bool locked) {
  gui_picker_state& p = g_pick;
  char key[192];
  gui_aws_key(key, sizeof(key));
  // ssm_manual is left alone here; gui_ssm_targets_reset clears it when the answer arrives.
  if (ListWhenKeyMoved(p.ssm_key, sizeof(p.ssm_key), key, GUI_ACTION_LIST_SSM_TARGETS)) {
    p.ssm_count = 0;
    p.ssm_loaded = 0;
  }
  hob_push_disabled(ctx, locked);
  gui_aws_profile_fields(ctx);
  hob_box_desc row = gui_form_row_desc();
  (void)hob_row_begin(ctx, &row);
  if (!p.ssm_loaded || g_connect.ssm_manual) {
    gui_form_field(ctx, "profile-ssm-target", f->ssm_target, sizeof(f->ssm_target),
                   {"SSM target instance", "i-0123456789abcdef0", nullptr, 0, 0});
    if (p.ssm_loaded && IconButton(ctx, kListIcon, "Choose from online instances", false))
      g_connect.ssm_manual = 0;
  } else {
    const char* items[GUI_SSM_TARGETS_MAX + 2];
    int n = 0, shown = -1;
    for (int i = 0; i < p.ssm_count; ++i) {
      if (f->ssm_target[0] && strcmp(p.ssm[i].id, f->ssm_target) == 0) shown = n;
      items[n++] = p.ssm[i].label;
    }
    int extra = -1;
    // A saved target that is not online keeps its own row, and choosing that row leaves the form
    // unchanged.
    if (f->ssm_target[0] && shown < 0) {
      extra = shown = n;
      items[n++] = hob_fmt(ctx, "%s (saved; not online now)", f->ssm_target);
    }
    int manual = n;
    items[n++] = "Enter an instance ID manually...";
    gui_select_opts s{};
    s.label = "SSM target";
    s.placeholder = p.ssm_count ? "Choose an online instance" : "No online instances found";
    if (gui_select(ctx, "profile-ssm-target", items, n, &shown, &s)) {
      if (shown == manual)
        g_connect.ssm_manual = 1;
      else if (shown >= 0 && shown != extra)
        gui_copy_text(f->ssm_target, sizeof(f->ssm_target), p.ssm[shown].id);
    }
  }
  // While a look-up reports that it needs a sign-in, the sign-in button takes the place of the
  // refresh button.
  if (p.sso_code) {
    gui_aws_sso_button(ctx);
  } else {
    if (hob_button(ctx, "Refresh targets", nullptr)) {
      // Recording the key stops ListWhenKeyMoved from posting the same listing again. This button
      // also works with no AWS profiles, when the automatic listing does not run.
      gui_copy_text(p.ssm_key, sizeof(p.ssm_key), key);
      gui_pick_post(GUI_ACTION_LIST_SSM_TARGETS);
    }
  }
  hob_close(ctx);
  hob_pop_disabled(ctx);
}

void gui_form_secretfile_button(hob_ctx* ctx) {
  if (g_pick.file_unlocked) {
    hob_chip_opts o{};
    o.size = 1;
    o.tone = 2;
    hob_chip(ctx, "Unlocked", &o);
    return;
  }
  const char* label = g_pick.file_exists ? "Unlock encrypted file..." : "Set passphrase...";
  // Sets the action on the target directly, so a click without a target has no effect.
  if (hob_button(ctx, label, nullptr) && g_gui.target)
    g_gui.target->action = GUI_ACTION_SECRETS_FILE_STATE;
}
