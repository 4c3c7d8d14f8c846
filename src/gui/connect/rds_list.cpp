// The AWS database list that replaces the connection form while it is open: the databases the
// driver found for the form's AWS profile and region, filtered and ranked, one click filling
// the form.
#include <string.h>

#include <algorithm>

#include "gui/connect/picker_state.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// A missing target counts as not idle, so no search is posted without a connection to carry it.
bool Idle() {
  const gui_conn* c = g_gui.target;
  return c && !c->busy && c->action == GUI_ACTION_NONE;
}

// Names only the first thing still missing, in the order tunnel target, database, user. A row
// lacking both its SSM target and its database asks for the target.
const char* FillStatus(const gui_rds_row& r) {
  if (r.tunnel != 0 && !r.ssm_target[0]) return "choose an SSM target that can reach it, then Open";
  if (!r.database[0]) return "enter the database name, then Open";
  if (!r.username[0]) return "enter the database user, then Open";
  if (r.auth != 0) return "Open read-only to connect";
  return "enter the password, then Open";
}

}  // namespace

// Orders the shown databases into out by descending score, ties in list order; returns count.
int gui_rds_ranked(const char* filter, int* out) {
  // out needs room for GUI_RDS_MAX entries. A row stays if its label or its detail matches, and
  // takes the better score. Scores of 5, -1, 8 and 5 drop the second row and give 2, 0, 3.
  struct Scored {
    int index, score;
  } scored[GUI_RDS_MAX];
  int n = 0;
  for (int i = 0; i < g_pick.rds_count; ++i) {
    const gui_rds_row& r = g_pick.rds[i];
    int score = std::max(hob_fuzzy_match(r.label, filter), hob_fuzzy_match(r.detail, filter));
    if (score >= 0) scored[n++] = {i, score};
  }
  std::stable_sort(scored, scored + n,
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  for (int i = 0; i < n; ++i) out[i] = scored[i].index;
  return n;
}

void gui_rds_fill(const gui_rds_row* row) {
  gui_connection_form* f = &g_connect.form;
  const gui_rds_row& r = *row;
  // The name is kept only when the form has both an id and a name, so picking a database does not
  // rename a saved profile.
  if (!f->id[0] || !f->name[0]) gui_copy_text(f->name, sizeof(f->name), r.name);
  f->engine = r.engine;
  f->environment = r.environment;
  gui_copy_text(f->host, sizeof(f->host), r.host);
  gui_copy_text(f->port, sizeof(f->port), r.port);
  gui_copy_text(f->database, sizeof(f->database), r.database);
  gui_copy_text(f->username, sizeof(f->username), r.username);
  gui_copy_text(f->aws_secret, sizeof(f->aws_secret), r.aws_secret);
  gui_copy_text(f->ssm_target, sizeof(f->ssm_target), r.ssm_target);
  f->auth = r.auth;
  f->tunnel = r.tunnel;
  if (r.aws_region[0]) {
    gui_copy_text(f->aws_region, sizeof(f->aws_region), r.aws_region);
    // The region just written is part of the form's search key. Storing the new key keeps
    // gui_connection_rds_list from taking the change as a reason to search again.
    gui_aws_key(g_pick.rds_key, sizeof(g_pick.rds_key));
    gui_copy_text(g_pick.ssm_key, sizeof(g_pick.ssm_key), g_pick.rds_key);
  }
  f->tls = 0;
  // The secrets the row replaces are wiped, not just cut short.
  gui_wipe(f->password, sizeof(f->password));
  gui_wipe(f->passphrase, sizeof(f->passphrase));
  // The row has no values for these fields, so they are emptied; leftovers from the previous
  // connection would otherwise mix with the new host.
  f->path[0] = 0;
  f->ssh_jump[0] = 0;
  f->ssh_key[0] = 0;
  f->ssh_user[0] = 0;
  f->ssh_port[0] = 0;
  f->ssh_host[0] = 0;
  f->keychain = 0;
  f->ssh_agent = 0;
  f->ssh_keychain = 0;
  f->ssh_keep_alive = 0;
  g_connect.aws_mode = 0;
  gui_format(g_connect.status, sizeof(g_connect.status), "Filled in from AWS; %s.", FillStatus(r));
}

void gui_connection_rds_list(hob_ctx* ctx) {
  gui_picker_state& p = g_pick;
  char key[192];
  gui_aws_key(key, sizeof(key));
  // A change of profile or region during a running action is noticed once the connection is idle
  // again. The new key is stored before the search is posted, so the next pass finds it equal and
  // posts no second one.
  if (Idle()) {
    p.rds_finding = 0;
    if (strcmp(key, p.rds_key) != 0) {
      gui_copy_text(p.rds_key, sizeof(p.rds_key), key);
      gui_copy_text(p.ssm_key, sizeof(p.ssm_key), key);
      p.rds_count = 0;
      p.rds_loaded = 0;
      p.rds_finding = 1;
      p.sso_code = 0;
      gui_copy_text(g_connect.status, sizeof(g_connect.status), gui_rds_finding_text);
      gui_pick_post(GUI_ACTION_DISCOVER_RDS);
    }
  }
  gui_aws_profile_fields(ctx);
  hob_box_desc row{};
  row.gap = 8;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  hob_text_field_opts t{};
  t.placeholder = "Filter databases...";
  (void)hob_search_field(ctx, "rds-search", p.rds_filter, sizeof(p.rds_filter), &t);
  if (p.sso_code == GUI_ACTION_DISCOVER_RDS) {
    gui_aws_sso_button(ctx);
  } else {
    // With the stored key cleared, the next idle pass sees a difference and searches again, unless
    // the form's key is empty too.
    if (hob_button(ctx, "Refresh##rds", nullptr)) p.rds_key[0] = 0;
  }
  hob_close(ctx);

  // A viewport 700 high gives 280; one of 500 would give 80 and is raised to 140.
  float h = hob_viewport_size(ctx).y - 420;
  hob_scroll_opts so{};
  so.name = "rds-list";
  so.height = hob_size{HOB_SIZE_FIXED, std::clamp(h, 140.0f, 380.0f)};
  (void)hob_scroll_begin(ctx, &so);
  int order[GUI_RDS_MAX];
  int n = gui_rds_ranked(p.rds_filter, order);
  (void)hob_highlight_push(ctx, p.rds_filter);
  const gui_rds_row* chosen = nullptr;
  for (int i = 0; i < n; ++i) {
    const gui_rds_row& r = p.rds[order[i]];
    // The id uses the database's place in the full list, not its rank, so an item keeps its id
    // while the filter reorders the rows.
    hob_push_id_int(ctx, order[i]);
    hob_list_item_opts lo{};
    lo.subtitle = r.detail;
    if (hob_list_item(ctx, r.label, &lo)) chosen = &r;
    hob_pop_id(ctx);
  }
  (void)hob_highlight_pop(ctx);
  if (n == 0) {
    // A running search comes first, then a filter that hides all the rows, then a finished search
    // that found none.
    const char* line = p.rds_finding     ? gui_rds_finding_text
                       : p.rds_count > 0 ? "No matching databases."
                       : p.rds_loaded    ? "No databases found."
                                         : "Choose an AWS profile and region.";
    (void)hob_label_muted(ctx, line);
  }
  hob_scroll_end(ctx);
  if (g_connect.status[0]) gui_hint_text(ctx, g_connect.status);
  // Filling waits until everything is drawn, since it rewrites the form and the status and closes
  // this view.
  if (chosen) gui_rds_fill(chosen);
}
