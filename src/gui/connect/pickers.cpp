// The app-wide picker lists of the connection form, the AWS sign-in state and the AWS profile
// and Region selects. The driver lists and signs in on action codes and fills the lists back.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/connect/picker_state.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

// Holds the one g_pick record and the functions that fill and read it. For each list the driver
// calls a reset, then one add per entry; entries beyond the array's capacity are dropped. Texts
// are copied into fixed buffers, and gui_aws_sso ends a look-up. The drawing functions read the
// record every frame, write choices into g_connect.form, and post look-ups through gui_pick_post
// so that closing the dialog can cancel them.
gui_picker_state g_pick;
const char* const gui_rds_finding_text = "Finding databases...";

// GUI_AWS_REGIONS must equal the number of names here: a larger value would leave null entries,
// which gui_aws_region_items passes to strcmp.
const char* const gui_aws_regions[GUI_AWS_REGIONS] = {
    "us-east-1",      "us-east-2",      "us-west-1",      "us-west-2",      "ca-central-1",
    "ca-west-1",      "mx-central-1",   "sa-east-1",      "eu-west-1",      "eu-west-2",
    "eu-west-3",      "eu-central-1",   "eu-central-2",   "eu-north-1",     "eu-south-1",
    "eu-south-2",     "ap-southeast-1", "ap-southeast-2", "ap-southeast-3", "ap-southeast-4",
    "ap-southeast-5", "ap-southeast-7", "ap-northeast-1", "ap-northeast-2", "ap-northeast-3",
    "ap-east-1",      "ap-south-1",     "ap-south-2",     "me-south-1",     "me-central-1",
    "il-central-1",   "af-south-1"};

void gui_pickers_reset(void) {
  // Runs before the record is zeroed, while the secrets-file state is still in place.
  gui_secretfile_clear();
  memset(&g_pick, 0, sizeof(g_pick));
}

void gui_pick_post(int code) {
  g_pick.lookup = code;
  gui_post_action(code);
}

// Cancels only when the connection is busy, a picker look-up is noted and no action is waiting.
// The last test keeps the cancel from taking the place of an action just posted, such as opening
// the connection. The note is cleared in every case.
void gui_pick_dialog_closed(const gui_conn* c) {
  if (c->busy && g_pick.lookup && c->action == GUI_ACTION_NONE) {
    gui_post_action(GUI_ACTION_CANCEL_REQUEST);
    g_pick.dismissed = 1;
  }
  g_pick.lookup = 0;
}

void gui_aws_key(char* out, size_t cap) {
  // Profile "dev" in us-east-1 gives "dev|us-east-1"; with both empty it is "|", which still
  // differs from a cleared key.
  gui_format(out, cap, "%s|%s", g_connect.form.aws_profile, g_connect.form.aws_region);
}

void gui_aws_profiles_reset(void) { g_pick.profile_count = 0; }

void gui_aws_profile_add(const char* name, const char* region, int sso) {
  if (g_pick.profile_count >= GUI_AWS_PROFILES_MAX) return;
  gui_aws_profile_entry& p = g_pick.profiles[g_pick.profile_count++];
  gui_copy_text(p.name, sizeof(p.name), name);
  gui_copy_text(p.region, sizeof(p.region), region);
  // Gives "dev - us-east-1 (SSO)", or just "dev" without a region or SSO.
  gui_format(p.label, sizeof(p.label), "%s%s%s%s", p.name, p.region[0] ? " - " : "", p.region,
             sso ? " (SSO)" : "");
}

// A non-zero code names the action that needs a sign-in and makes the SSM section offer the
// button; zero withdraws it.
void gui_aws_sso(int code) {
  g_pick.sso_code = code;
  g_pick.sso_running = 0;
  g_pick.lookup = 0;  // every look-up's answer ends with the sign-in state
}

int gui_aws_login_then(void) { return g_pick.sso_then; }

void gui_db_secrets_reset(int loaded) {
  g_pick.secret_count = 0;
  g_pick.secrets_loaded = loaded != 0;
  // Forgets the matched host, so the secret picker tries the new list against a host that has not
  // changed.
  g_pick.secret_host[0] = 0;
}

// hosts is read as words separated by spaces when the picker looks for the form's host.
void gui_db_secret_add(const char* arn, const char* label, const char* hosts) {
  if (g_pick.secret_count >= GUI_DB_SECRETS_MAX) return;
  gui_db_secret_entry& s = g_pick.secrets[g_pick.secret_count++];
  gui_copy_text(s.arn, sizeof(s.arn), arn);
  gui_copy_text(s.label, sizeof(s.label), label);
  gui_copy_text(s.hosts, sizeof(s.hosts), hosts);
}

// Only the count is reset. Old entries stay in the array until overwritten, so readers must stop
// at ssh_count.
void gui_ssh_hosts_reset(void) { g_pick.ssh_count = 0; }

void gui_ssh_host_add(const char* alias, const char* label, const char* user, const char* port,
                      const char* proxy_jump, const char* identity_file) {
  if (g_pick.ssh_count >= GUI_SSH_HOSTS_MAX) return;
  gui_ssh_host_entry& h = g_pick.ssh[g_pick.ssh_count++];
  gui_copy_text(h.alias, sizeof(h.alias), alias);
  gui_copy_text(h.label, sizeof(h.label), label);
  gui_copy_text(h.user, sizeof(h.user), user);
  gui_copy_text(h.port, sizeof(h.port), port);
  gui_copy_text(h.proxy_jump, sizeof(h.proxy_jump), proxy_jump);
  gui_copy_text(h.identity_file, sizeof(h.identity_file), identity_file);
}

void gui_ssh_trust(int show) { g_connect.ssh_trust = show != 0; }

void gui_ssm_targets_reset(int loaded) {
  g_pick.ssm_count = 0;
  g_pick.ssm_loaded = loaded != 0;
  // A new list is shown as a select even if the user was typing a target before.
  g_connect.ssm_manual = 0;
}

void gui_ssm_target_add(const char* id, const char* label, int suggested) {
  if (g_pick.ssm_count >= GUI_SSM_TARGETS_MAX) return;
  gui_ssm_target_entry& t = g_pick.ssm[g_pick.ssm_count++];
  gui_copy_text(t.id, sizeof(t.id), id);
  gui_copy_text(t.label, sizeof(t.label), label);
  // A suggestion fills an empty field only, so the first suggested target wins and a saved one
  // stays. Copying t.id, not id, makes the form match the stored entry exactly.
  if (suggested && !g_connect.form.ssm_target[0])
    gui_copy_text(g_connect.form.ssm_target, sizeof(g_connect.form.ssm_target), t.id);
}

void gui_rds_reset(int loaded) {
  g_pick.rds_count = 0;
  g_pick.rds_finding = 0;
  g_pick.rds_loaded = loaded != 0;
  // The answer ends the search the status line announced.
  if (strcmp(g_connect.status, gui_rds_finding_text) == 0) g_connect.status[0] = 0;
}

void gui_rds_add(const gui_rds_row* row) {
  // A null row or a full list is ignored.
  if (!row || g_pick.rds_count >= GUI_RDS_MAX) return;
  gui_rds_row& r = g_pick.rds[g_pick.rds_count++];
  r = *row;
  // Every text ends inside its buffer, whatever the driver handed in.
  char* texts[] = {r.label,    r.detail,   r.name,       r.host,       r.port,
                   r.database, r.username, r.aws_secret, r.ssm_target, r.aws_region};
  // Must list the same fields in the same order as texts. The sizes are taken from the arrays
  // themselves, since sizeof on a texts entry would give the size of a pointer.
  size_t caps[] = {sizeof(r.label),     sizeof(r.detail),     sizeof(r.name),
                   sizeof(r.host),      sizeof(r.port),       sizeof(r.database),
                   sizeof(r.username),  sizeof(r.aws_secret), sizeof(r.ssm_target),
                   sizeof(r.aws_region)};
  for (size_t i = 0; i < sizeof(caps) / sizeof(caps[0]); ++i) texts[i][caps[i] - 1] = 0;
}

// items needs room for 34 pointers: the default, 32 regions and one stored region that is not
// listed. The last one points at stored itself, so stored must outlive the array.
int gui_aws_region_items(const char* stored, const char** items, int* shown) {
  int n = 0;
  *shown = 0;
  items[n++] = "Profile default";
  for (int i = 0; i < GUI_AWS_REGIONS; ++i) {
    if (strcmp(gui_aws_regions[i], stored) == 0) *shown = n;
    items[n++] = gui_aws_regions[i];
  }
  // Listed regions start at row 1, so shown still being 0 means the stored region was not found.
  if (stored[0] && *shown == 0) {
    *shown = n;
    items[n++] = stored;
  }
  return n;
}

void gui_aws_profile_fields(hob_ctx* ctx) {
  gui_connection_form* f = &g_connect.form;
  hob_box_desc row{};
  row.gap = 8;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_END;
  (void)hob_row_begin(ctx, &row);
  if (g_pick.profile_count > 0) {
    const char* items[GUI_AWS_PROFILES_MAX + 2];
    int n = 0, shown = 0;
    items[n++] = "Default credential chain";
    for (int i = 0; i < g_pick.profile_count; ++i) {
      if (f->aws_profile[0] && strcmp(g_pick.profiles[i].name, f->aws_profile) == 0) shown = n;
      items[n++] = g_pick.profiles[i].label;
    }
    int extra = -1;
    // A profile missing from the AWS config keeps its own row; choosing it changes nothing.
    if (f->aws_profile[0] && shown == 0) {
      extra = shown = n;
      items[n++] = hob_fmt(ctx, "%s (not in AWS config)", f->aws_profile);
    }
    gui_select_opts s{};
    s.label = "AWS profile";
    if (gui_select(ctx, "profile-aws-profile", items, n, &shown, &s) && shown != extra) {
      if (shown == 0) {
        f->aws_profile[0] = 0;
      } else {
        // Row 0 is the default chain, so row 3 is profiles[2].
        const gui_aws_profile_entry& p = g_pick.profiles[shown - 1];
        gui_copy_text(f->aws_profile, sizeof(f->aws_profile), p.name);
        // The profile's own region replaces the form's; a profile without one leaves the region as
        // it is. The Region select below is built afterwards and shows the result at once.
        if (p.region[0]) gui_copy_text(f->aws_region, sizeof(f->aws_region), p.region);
      }
    }
  } else {
    hob_text_field_opts t{};
    t.label = "AWS profile";
    t.placeholder = "default (none found in ~/.aws)";
    (void)hob_text_field(ctx, "profile-aws-profile", f->aws_profile, sizeof(f->aws_profile), &t);
  }
  const char* regions[GUI_AWS_REGIONS + 2];
  int shown = 0;
  int n = gui_aws_region_items(f->aws_region, regions, &shown);
  gui_select_opts s{};
  s.label = "Region";
  s.width = hob_size{HOB_SIZE_FIXED, 190};
  // Compares addresses, not text: an unlisted region's row is the form's own buffer, and this
  // avoids copying the buffer onto itself. Row 0 stores an empty region.
  if (gui_select(ctx, "profile-aws-region", regions, n, &shown, &s) && shown >= 0 && shown < n &&
      regions[shown] != f->aws_region)
    gui_copy_text(f->aws_region, sizeof(f->aws_region), shown == 0 ? "" : regions[shown]);
  hob_close(ctx);
}

void gui_aws_sso_button(hob_ctx* ctx) {
  hob_button_opts b{};
  b.variant = HOB_BUTTON_PRIMARY;
  if (!hob_button(ctx, "Sign in with AWS SSO", &b)) return;
  g_pick.sso_running = 1;
  // Saves the code of the look-up to resume before the next line clears it; gui_aws_login_then
  // hands it out later.
  g_pick.sso_then = g_pick.sso_code;
  g_pick.sso_code = 0;
  // The sign-in resumes one look-up. If that is not the secrets listing, the cleared key makes the
  // secret picker ask again once the connection is idle.
  if (g_pick.sso_then != GUI_ACTION_LIST_AWS_SECRETS) g_pick.secrets_key[0] = 0;
  gui_copy_text(g_connect.status, sizeof(g_connect.status),
                "Approve the AWS SSO sign-in in your browser; this continues automatically.");
  // Posted as a look-up, so closing the dialog also cancels a running sign-in.
  gui_pick_post(GUI_ACTION_AWS_SSO_SIGN_IN);
}
