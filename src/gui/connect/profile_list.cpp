// The profile list: profiles and groups from the driver, the visible rows, picks and metadata
// requests, and the project with its export list.
#include <string.h>
#include "gui/connect/connect_state.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr int kLoadProfile = 28;
constexpr int kMoveProfileToGroup = 113;

// Returns false and stores nothing once GUI_PROFILE_ROWS_MAX rows are in place. For a profile row,
// index points into profiles; for a group header, into groups; the Favorites and No group headers
// carry -1, so check kind before using index.
bool AddRow(int index, int kind) {
  if (g_connect.row_count >= GUI_PROFILE_ROWS_MAX) return false;
  g_connect.rows[g_connect.row_count++] = gui_profile_row{index, kind};
  return true;
}

// A fuzzy score of zero or more is a match, and one matching field is enough. The group is tried
// only when the profile has one.
bool Matches(const gui_profile_entry& p, const char* q) {
  return hob_fuzzy_match(p.label, q) >= 0 || hob_fuzzy_match(p.detail, q) >= 0 ||
         (p.group[0] && hob_fuzzy_match(p.group, q) >= 0);
}

// Whether the profile sits in one of the listed groups; a group name the driver never listed
// leaves the profile under "No group" rather than nowhere.
bool InListedGroup(const gui_profile_entry& p) {
  if (!p.group[0]) return false;
  for (int g = 0; g < g_connect.group_count; ++g)
    if (strcmp(g_connect.groups[g].name, p.group) == 0) return true;
  return false;
}

// Lays out Favorites, then the listed groups, then the profiles left over. A favorite that belongs
// to a listed group gets two rows, one under each header, so a line is identified by its row
// number and not by its profile index. Rows past the limit are dropped.
void GroupedRows() {
  gui_connect_state& s = g_connect;
  bool any_favorite = false, any_loose = false;
  // This pass decides whether the Favorites and No group headers appear at all, so neither stands
  // over an empty section. A listed group keeps its header even with no profiles in it.
  for (int i = 0; i < s.profile_count; ++i) {
    any_favorite |= s.profiles[i].favorite != 0;
    any_loose |= !s.profiles[i].favorite && !InListedGroup(s.profiles[i]);
  }
  if (any_favorite) {
    AddRow(-1, GUI_ROW_FAVORITES);
    // The flag is tested in the loop condition, after the header was added, so a collapsed section
    // can still be opened again.
    for (int i = 0; i < s.profile_count && !s.favorites_collapsed; ++i)
      if (s.profiles[i].favorite) AddRow(i, GUI_ROW_PROFILE);
  }
  for (int g = 0; g < s.group_count; ++g) {
    AddRow(g, GUI_ROW_GROUP);
    if (s.groups[g].collapsed) continue;
    for (int i = 0; i < s.profile_count; ++i)
      if (strcmp(s.profiles[i].group, s.groups[g].name) == 0) AddRow(i, GUI_ROW_PROFILE);
  }
  if (any_loose) {
    AddRow(-1, GUI_ROW_NO_GROUP);
    for (int i = 0; i < s.profile_count && !s.no_group_collapsed; ++i)
      if (!s.profiles[i].favorite && !InListedGroup(s.profiles[i])) AddRow(i, GUI_ROW_PROFILE);
  }
}

}  // namespace

// These three tables share one index, with 0 for no tag, and must be changed together. The tone
// differs from the index: "amber" is index 2 but tone 3.
const char* const gui_color_tag_names[8] = {"",     "red",    "amber", "green",
                                            "blue", "violet", "teal",  "rose"};
const char* const gui_color_tag_labels[8] = {"None", "Red",    "Amber", "Green",
                                             "Blue", "Violet", "Teal",  "Rose"};
const int gui_color_tag_tones[8] = {0, 4, 3, 2, 1, 5, 6, 7};

// The search starts at 1, so a null or unlisted name falls back to 0 and is drawn as untagged.
int gui_color_tag_index(const char* name) {
  if (!name) return 0;
  for (int i = 1; i < 8; ++i)
    if (strcmp(name, gui_color_tag_names[i]) == 0) return i;
  return 0;
}

// Begins a reload that gui_profile_group_add and gui_profile_add then fill. The groups are copied
// to remembered before they are cleared, because their collapsed flags would be lost otherwise.
// The search text and the collapsed flags of the two fixed sections are left alone.
void gui_profiles_reset(int store_available) {
  gui_connect_state& s = g_connect;
  memcpy(s.remembered, s.groups, sizeof(s.groups));
  s.remembered_count = s.group_count;
  memset(s.groups, 0, sizeof(s.groups));
  s.group_count = 0;
  memset(s.profiles, 0, sizeof(s.profiles));
  s.profile_count = 0;
  s.row_count = 0;
  s.selected = -1;
  s.store_available = store_available != 0;
}

// Groups past GUI_GROUPS_MAX are ignored, and their non-favorite profiles then show under "No
// group". The lookup uses the stored copy of the name, the same form the remembered names were
// saved in.
void gui_profile_group_add(const char* name) {
  gui_connect_state& s = g_connect;
  if (s.group_count >= GUI_GROUPS_MAX) return;
  gui_profile_group& g = s.groups[s.group_count++];
  gui_copy_text(g.name, sizeof(g.name), name);
  g.collapsed = 0;
  for (int i = 0; i < s.remembered_count; ++i)
    if (strcmp(s.remembered[i].name, g.name) == 0) g.collapsed = s.remembered[i].collapsed;
}

void gui_profile_add(const char* id, const char* label, const char* detail, const char* group,
                     const char* color, int favorite, int shared) {
  gui_connect_state& s = g_connect;
  if (s.profile_count >= GUI_PROFILES_MAX) return;
  int index = s.profile_count++;
  gui_profile_entry& p = s.profiles[index];
  gui_copy_text(p.id, sizeof(p.id), id);
  gui_copy_text(p.label, sizeof(p.label), label);
  gui_copy_text(p.detail, sizeof(p.detail), detail);
  gui_copy_text(p.group, sizeof(p.group), group);
  gui_copy_text(p.color, sizeof(p.color), color);
  p.favorite = favorite != 0;
  p.shared = shared != 0;
  // Brings the selection back after a reset: the profile whose id is in the form takes it again.
  // The check for an empty id keeps a form that was never saved from selecting an entry without an
  // id.
  if (p.id[0] && strcmp(p.id, s.form.id) == 0) s.selected = index;
}

int gui_profile_index(void) { return g_connect.selected; }

void gui_profile_meta_get(gui_profile_meta_record* out) {
  if (out) *out = g_connect.meta;
}

// Rebuilds the rows from nothing, so row numbers from an earlier call may now mean other lines.
// With a search text the result is flat: no headers, each matching profile once, in profile order,
// and collapsed flags have no effect.
int gui_profile_rows(void) {
  g_connect.row_count = 0;
  const char* q = g_connect.search;
  if (q[0]) {
    for (int i = 0; i < g_connect.profile_count; ++i)
      if (Matches(g_connect.profiles[i], q) && !AddRow(i, GUI_ROW_PROFILE)) break;
  } else {
    GroupedRows();
  }
  return g_connect.row_count;
}

// Only the flag changes here; the rows follow at the next gui_profile_rows call. The index matters
// for group headers alone, and one out of range changes nothing.
void gui_profile_toggle_header(int index, int kind) {
  gui_connect_state& s = g_connect;
  if (kind == GUI_ROW_GROUP && index >= 0 && index < s.group_count)
    s.groups[index].collapsed ^= 1;
  else if (kind == GUI_ROW_FAVORITES)
    s.favorites_collapsed ^= 1;
  else if (kind == GUI_ROW_NO_GROUP)
    s.no_group_collapsed ^= 1;
}

// A bad index returns before any state is touched. Otherwise armed confirmations and the side
// views are dropped, so a delete armed for one profile can't be confirmed on another. key_row
// takes the picked row, so the arrow keys continue from there. A null ctx only skips the focus
// change.
void gui_profile_pick(hob_ctx* ctx, int profile, int row) {
  gui_connect_state& s = g_connect;
  if (profile < 0 || profile >= s.profile_count) return;
  s.delete_confirm = 0;
  s.export_mode = s.aws_mode = 0;
  s.group_delete_confirm = s.new_group_open = 0;
  s.key_row = row;
  s.selected = profile;
  gui_connection_note_leaving();
  gui_post_action(kLoadProfile);
  if (ctx) hob_set_focus(ctx, hob_id(ctx, "profile-list-nav"));
}

// Replaces the whole shared record, so callers pass the current value of whatever they don't want
// to change. The record is zeroed before the texts are copied, so no argument may point into
// g_connect.meta. It has to be complete before the action is posted.
void gui_profile_meta_change(int favorite, const char* color, const char* group,
                             const char* group_new) {
  gui_profile_meta_record& m = g_connect.meta;
  m = gui_profile_meta_record{};
  m.favorite = favorite != 0;
  gui_copy_text(m.color, sizeof(m.color), color);
  gui_copy_text(m.group, sizeof(m.group), group);
  gui_copy_text(m.group_new, sizeof(m.group_new), group_new);
  g_connect.group_delete_confirm = 0;
  gui_post_action(kMoveProfileToGroup);
}

// Finds the form's profile in the list and stops at the first match. auto_load ends up set only if
// one was found, so an empty or unknown id clears it.
void gui_profile_select_form(void) {
  gui_connect_state& s = g_connect;
  s.selected = -1;
  if (s.form.id[0])
    for (int i = 0; i < s.profile_count && s.selected < 0; ++i)
      if (strcmp(s.profiles[i].id, s.form.id) == 0) s.selected = i;
  s.auto_load = s.selected >= 0;
}

int gui_profile_personal_count(void) {
  int n = 0;
  for (int i = 0; i < g_connect.profile_count; ++i) n += !g_connect.profiles[i].shared;
  return n;
}

// Clearing the name is what marks the project as closed: ProjectToggle then offers the folder row
// in place of the export view. project_path is kept.
void gui_project_reset(void) {
  gui_connect_state& s = g_connect;
  s.project_name[0] = 0;
  s.project_shared = 0;
  s.project_context = 0;
  memset(s.exports, 0, sizeof(s.exports));
  s.export_count = 0;
}

// A negative count is stored as 0. Both the folder row and the export view are closed, so the new
// project starts without either.
void gui_project_set(const char* name, int shared_count, int has_context) {
  gui_connect_state& s = g_connect;
  gui_copy_text(s.project_name, sizeof(s.project_name), name);
  s.project_shared = shared_count > 0 ? shared_count : 0;
  s.project_context = has_context != 0;
  s.project_row = 0;
  s.export_mode = 0;
}

const char* gui_project_path(void) { return g_connect.project_path; }

// Entries past GUI_EXPORTS_MAX are ignored, and a new entry starts unchecked.
void gui_project_export_add(const char* label, const char* detail, int exportable) {
  gui_connect_state& s = g_connect;
  if (s.export_count >= GUI_EXPORTS_MAX) return;
  gui_export_entry& e = s.exports[s.export_count++];
  gui_copy_text(e.label, sizeof(e.label), label);
  gui_copy_text(e.detail, sizeof(e.detail), detail);
  e.exportable = exportable != 0;
  e.checked = 0;
}

int gui_project_export_checked(int i) {
  if (i < 0 || i >= g_connect.export_count) return 0;
  return g_connect.exports[i].checked;
}
