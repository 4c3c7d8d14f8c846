// The left column of the open-connection dialog: search, profile buttons, the grouped list and
// the selected profile's organisation row.
#include <stdio.h>
#include <string.h>
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr int kNewProfile = 27;
constexpr int kDeleteProfile = 29;
constexpr int kDuplicateProfile = 59;
constexpr int kDeleteGroup = 114;

const char* const kPlus = "\xee\x84\xbd";          // U+E13D
const char* const kCopy = "\xee\x82\x9e";          // U+E09E
const char* const kTrash = "\xee\x86\x8e";         // U+E18E
const char* const kStar = "\xee\x85\xb6";          // U+E176
const char* const kFolder = "\xee\x83\x97";        // U+E0D7
const char* const kExport = "\xee\x85\x95";        // U+E155
const char* const kClose = "\xee\x86\xb2";         // U+E1B2
const char* const kChevronDown = "\xee\x81\xad";   // U+E06D
const char* const kChevronRight = "\xee\x81\xaf";  // U+E06F

// Makes the open row a hit region, so a click anywhere on it reaches its behaviour.
void HitRegion(hob_ctx* ctx) {
  if (hob_node* n = hob_node_at(ctx, hob_open_parent(ctx))) n->flags |= HOB_NODE_HIT_REGION;
}

// False with no selection, and so is SelectedShared, so neither can stand in for the negation of
// the other. With nothing selected, Duplicate and Delete are disabled, while SelectedShared does
// not block "From AWS...".
bool SelectedPersonal() {
  const gui_connect_state& s = g_connect;
  return s.selected >= 0 && s.selected < s.profile_count && !s.profiles[s.selected].shared;
}

bool SelectedShared() {
  const gui_connect_state& s = g_connect;
  return s.selected >= 0 && s.selected < s.profile_count && s.profiles[s.selected].shared;
}

void NewProfile(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  s.load_request = 0;
  // leaving_set is read right after this call and before gui_form_empty, and the action is posted
  // only when it is set. Keep these steps in this order.
  gui_connection_note_leaving();
  if (s.leaving_set) gui_post_action(kNewProfile);
  gui_form_empty();
  if (gui_conn* c = g_gui.target) gui_wipe(c->start_target, sizeof(c->start_target));
  s.delete_confirm = 0;
  // Without a selection no profile is marked as current, and OrganiseRow and NewGroupRow draw
  // nothing.
  s.selected = -1;
  s.message[0] = 0;
  s.aws_mode = s.export_mode = 0;
  s.new_profile = 1;
  (void)ctx;
}

// With a project open: the export view's toggle; otherwise the project folder row's.
void ProjectToggle(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  hob_button_opts b{};
  if (s.project_name[0]) {
    bool any = false;
    // One exportable entry is enough to enable the button; with none, the view can't be opened
    // from here.
    for (int i = 0; i < s.export_count; ++i) any |= s.exports[i].exportable != 0;
    b.selected = s.export_mode;
    b.disabled = !any;
    b.tooltip = "Export personal profiles to the project";
    if (hob_icon_button(ctx, kExport, &b)) {
      s.export_mode ^= 1;
      // The export and AWS views exclude each other. The "From AWS..." button clears export_mode
      // in the same way.
      if (s.export_mode) s.aws_mode = 0;
    }
  } else {
    b.selected = s.project_row;
    b.tooltip = "Project folder: shared profiles from a repository's .vantel/";
    if (hob_icon_button(ctx, kFolder, &b)) s.project_row ^= 1;
  }
}

void ProfileButtons(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  gui_conn* c = g_gui.target;
  // With no target connection, nothing counts as busy and New stays enabled.
  bool busy = c && c->busy;
  hob_box_desc row{};
  row.gap = 4;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  hob_row_begin(ctx, &row);
  hob_button_opts b{};
  b.disabled = busy;
  b.tooltip = "New profile";
  if (hob_icon_button(ctx, kPlus, &b)) NewProfile(ctx);
  // The options are reset before each button, since a disabled flag, tooltip or variant would
  // otherwise carry over to the next one.
  b = hob_button_opts{};
  b.tooltip = "Duplicate the saved profile";
  // Only personal profiles count toward the 512, so the shared ones in the list don't use up the
  // limit.
  b.disabled = !SelectedPersonal() || gui_profile_personal_count() >= 512;
  if (hob_icon_button(ctx, kCopy, &b)) {
    s.delete_confirm = 0;
    gui_connection_note_leaving();
    gui_post_action(kDuplicateProfile);
  }
  b = hob_button_opts{};
  b.disabled = !SelectedPersonal();
  // Deleting takes two clicks: the first arms delete_confirm, which swaps the icon for this
  // button, and the second posts the action. Picking, creating or duplicating a profile disarms
  // it.
  if (s.delete_confirm) {
    b.variant = HOB_BUTTON_DANGER;
    if (hob_button(ctx, "Confirm delete", &b)) {
      s.delete_confirm = 0;
      gui_post_action(kDeleteProfile);
    }
  } else {
    b.tooltip = "Delete profile";
    if (hob_icon_button(ctx, kTrash, &b)) s.delete_confirm = 1;
  }
  hob_spacer(ctx);
  const gui_engine_info* e = gui_engine_at(s.form.engine);
  b = hob_button_opts{};
  b.selected = s.aws_mode;
  b.tooltip = "Find RDS, Aurora and RDS Proxy databases in your AWS accounts";
  // Blocked for a shared profile, and for a remote engine that has no RDS support.
  b.disabled = SelectedShared() || (e->remote && !e->rds);
  if (hob_button(ctx, "From AWS...", &b)) {
    s.aws_mode ^= 1;
    s.export_mode = 0;
    // Opening the view for a non-remote engine also leaves URL mode. structured and
    // open_dialog_url_mode are set as a pair here, just as the URL checkbox sets them.
    if (s.aws_mode && !e->remote) {
      s.form.structured = 1;
      g_gui.open_dialog_url_mode = 0;
    }
  }
  ProjectToggle(ctx);
  hob_close(ctx);
}

void HeaderRow(hob_ctx* ctx, const gui_profile_row& r, int row) {
  gui_connect_state& s = g_connect;
  // Only a group row may index s.groups; the other two kinds carry -1, which is why they are
  // tested first here and for the collapsed flag below.
  const char* name = r.kind == GUI_ROW_FAVORITES  ? "Favorites"
                     : r.kind == GUI_ROW_NO_GROUP ? "No group"
                                                  : s.groups[r.index].name;
  int n = 0;
  // The Favorites and group totals come from the profiles and not from the rows, so they hold
  // while the section is collapsed. A favorite in a group is counted in both. Summing favorite
  // works because gui_profile_add stores it as 0 or 1.
  for (int i = 0; i < s.profile_count; ++i) {
    const gui_profile_entry& p = s.profiles[i];
    if (r.kind == GUI_ROW_FAVORITES) n += p.favorite;
    if (r.kind == GUI_ROW_GROUP) n += strcmp(p.group, name) == 0;
  }
  if (r.kind == GUI_ROW_NO_GROUP)
    for (int k = row + 1; k < s.row_count && s.rows[k].kind == GUI_ROW_PROFILE; ++k) ++n;
  bool collapsed = r.kind == GUI_ROW_FAVORITES  ? s.favorites_collapsed
                   : r.kind == GUI_ROW_NO_GROUP ? s.no_group_collapsed
                                                : s.groups[r.index].collapsed;
  hob_box_desc d{};
  d.name = "profile-header-row";
  d.gap = 6;
  d.padding = 6;
  d.width = hob_size{HOB_SIZE_GROW, 1};
  d.height = hob_size{HOB_SIZE_FIXED, 35};
  d.cross_align = HOB_ALIGN_CENTER;
  if (row == s.key_row && s.navigating) d.background = HOB_TOKEN(HOB_COL_SELECTED);
  hob_interaction in = hob_behavior_ex(ctx, hob_id(ctx, d.name), 0);
  (void)hob_row_begin(ctx, &d);
  HitRegion(ctx);
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = "Expand / collapse";
  bool toggle = hob_icon_button(ctx, collapsed ? kChevronRight : kChevronDown, &b);
  char text[128];
  gui_format(text, sizeof(text), "%s (%d)", name, n);
  (void)hob_label(ctx, text);
  hob_close(ctx);
  // The arrow button lies inside the clickable row. Joining both results in one test means a click
  // reported by both toggles once, not twice and back again.
  if (toggle || in.clicked) {
    gui_profile_toggle_header(r.index, r.kind);
    hob_set_focus(ctx, hob_id(ctx, "profile-list-nav"));
  }
}

void ProfileRow(hob_ctx* ctx, int profile, int row) {
  gui_connect_state& s = g_connect;
  const gui_profile_entry& p = s.profiles[profile];
  // While the keys are in use, only the row at key_row is marked. Otherwise the selected profile
  // is, and a favorite that also sits in an open group is then marked in both places.
  bool selected = s.navigating ? row == s.key_row : profile == s.selected;
  hob_box_desc d{};
  d.name = "profile-row";
  d.gap = 6;
  d.padding = 6;
  d.width = hob_size{HOB_SIZE_GROW, 1};
  d.height = hob_size{HOB_SIZE_FIXED, 35};
  d.cross_align = HOB_ALIGN_CENTER;
  d.radius = 6;
  if (selected) d.background = HOB_TOKEN(HOB_COL_SELECTED);
  uint32_t id = hob_id(ctx, d.name);
  hob_interaction in = hob_behavior_ex(ctx, id, 0);
  (void)hob_row_begin(ctx, &d);
  HitRegion(ctx);
  int tag = gui_color_tag_index(p.color);
  hob_chip_opts chip{};
  chip.tone = static_cast<uint32_t>(gui_color_tag_tones[tag]);
  chip.dot = 1;
  chip.size = 1;
  chip.hidden = tag == 0;
  hob_chip(ctx, "", &chip);
  // The push and the pop below test the same text, which doesn't change in between, so they stay
  // balanced.
  if (s.search[0]) hob_highlight_push(ctx, s.search);
  hob_text_style t{};
  t.no_wrap = 1;
  t.width = hob_size{HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, p.label, &t);
  if (s.search[0]) hob_highlight_pop(ctx);
  if (p.favorite) hob_icon(ctx, kStar, 14, HOB_TOKEN(HOB_COL_WARNING));
  // "Personal" is shown only with a project open, where the list can mix both kinds; without one
  // the label would tell nothing.
  if (p.shared)
    hob_label_muted(ctx, "Shared");
  else if (s.project_name[0])
    hob_label_muted(ctx, "Personal");
  hob_close(ctx);
  if (p.detail[0]) hob_tooltip_for(ctx, id, p.detail);
  // A click ends key navigation, so the mark goes back to following the selected profile.
  if (in.clicked) {
    s.navigating = 0;
    gui_profile_pick(ctx, profile, row);
  }
}

// Arrow keys, Enter, Left and Right while the list has the focus.
void ListKeys(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  // ProfileList calls this before it rebuilds the rows, so row_count and rows still describe the
  // previous build, the one the user was looking at.
  if (hob_focused_id(ctx) != hob_id(ctx, "profile-list-nav") || s.row_count == 0) return;
  int down = hob_key_consume_count(ctx, HOB_KEY_DOWN, 0);
  int up = hob_key_consume_count(ctx, HOB_KEY_UP, 0);
  if (down || up) {
    // With no current row, Down starts before the first row and Up after the last. In a list of
    // 10, one Down gives -1 + 1 = 0 and one Up gives 10 - 1 = 9. Several presses in one frame add
    // up, and the next line clamps the result: row 8 plus three Downs would be 11 and becomes 9.
    int next = (s.key_row < 0 ? (down ? -1 : s.row_count) : s.key_row) + down - up;
    s.key_row = next < 0 ? 0 : (next >= s.row_count ? s.row_count - 1 : next);
    s.navigating = 1;
  }
  // The list may have shrunk since key_row was set, through a search or a collapsed section, so
  // the range is checked again before the row is read.
  if (s.key_row < 0 || s.key_row >= s.row_count) return;
  const gui_profile_row r = s.rows[s.key_row];
  bool enter = hob_key_consume(ctx, HOB_KEY_ENTER, 0);
  // Moving through the list loads nothing; a profile is picked only on Enter. On a header, Enter,
  // Left and Right all toggle, and on a profile Left and Right are not consumed.
  if (r.kind == GUI_ROW_PROFILE) {
    if (enter) gui_profile_pick(ctx, r.index, s.key_row);
  } else if (enter || hob_key_consume(ctx, HOB_KEY_LEFT, 0) ||
             hob_key_consume(ctx, HOB_KEY_RIGHT, 0)) {
    gui_profile_toggle_header(r.index, r.kind);
  }
}

void ProfileList(hob_ctx* ctx, float height) {
  gui_connect_state& s = g_connect;
  // Keys go first, so a section toggled by key is already open or closed in the rows built on the
  // next line.
  ListKeys(ctx);
  int count = gui_profile_rows();
  hob_box_desc nav{};
  nav.name = "profile-list-nav";
  nav.width = hob_size{HOB_SIZE_GROW, 1};
  hob_column_begin(ctx, &nav);
  // The row height of 35 passed to the list has to match the fixed heights in HeaderRow and
  // ProfileRow. The list returns the range of rows to draw in first and end.
  int first = 0, end = 0;
  hob_virtual_list_begin(ctx, "profiles", count, 35, hob_size{HOB_SIZE_FIXED, height}, &first,
                         &end);
  for (int i = first; i < end && i < count; ++i) {
    // The rows share fixed names, so the row number keeps their ids apart. A profile index would
    // not do, since a favorite can appear twice.
    hob_push_id_int(ctx, i);
    if (s.rows[i].kind == GUI_ROW_PROFILE)
      ProfileRow(ctx, s.rows[i].index, i);
    else
      HeaderRow(ctx, s.rows[i], i);
    hob_pop_id(ctx);
  }
  hob_virtual_list_end(ctx);
  hob_close(ctx);
}

void OrganiseRow(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  // The selection is checked against the current count because p below refers straight into the
  // profile array.
  if (s.selected < 0 || s.selected >= s.profile_count) return;
  const gui_profile_entry& p = s.profiles[s.selected];
  hob_box_desc row{};
  row.gap = 6;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  hob_row_begin(ctx, &row);
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.tooltip = p.favorite ? "Remove from favorites" : "Add to favorites";
  b.selected = p.favorite;
  // Each control here sends the favorite flag, color and group together and alters just one,
  // because gui_profile_meta_change replaces the whole record.
  if (hob_icon_button(ctx, kStar, &b)) gui_profile_meta_change(!p.favorite, p.color, p.group, "");
  int tag = gui_color_tag_index(p.color);
  gui_select_opts so{};
  so.width = hob_size{HOB_SIZE_FIXED, 100};
  so.tooltip = "Color tag";
  if (gui_select(ctx, "profile-color", gui_color_tag_labels, 8, &tag, &so))
    gui_profile_meta_change(p.favorite, gui_color_tag_names[tag], p.group, "");
  // Two extra places hold the fixed first and last choices. Group g sits at g + 1: with 3 groups,
  // 0 is "No group", 1 to 3 are the groups and 4 is "New group...". A profile whose group isn't
  // listed keeps choice 0.
  const char* groups[GUI_GROUPS_MAX + 2];
  int n = 0, group = 0;
  groups[n++] = "No group";
  for (int g = 0; g < s.group_count; ++g) {
    if (strcmp(s.groups[g].name, p.group) == 0) group = n;
    groups[n++] = s.groups[g].name;
  }
  groups[n++] = "New group...";
  so = gui_select_opts{};
  so.tooltip = "Group";
  so.width = hob_size{HOB_SIZE_FIXED, 130};
  if (gui_select(ctx, "profile-group", groups, n, &group, &so)) {
    // The last choice changes nothing yet; it opens NewGroupRow and asks for the focus there. The
    // profile moves only once a name is submitted.
    if (group == n - 1) {
      s.new_group_open = 1;
      s.focus_new_group = 1;
    } else {
      gui_profile_meta_change(p.favorite, p.color, group == 0 ? "" : groups[group], "");
    }
  }
  if (p.group[0]) {
    b = hob_button_opts{};
    // Two clicks again, with a flag separate from the profile's own delete_confirm. Picking a
    // profile or changing its metadata disarms it.
    if (s.group_delete_confirm) {
      b.variant = HOB_BUTTON_DANGER;
      b.tooltip = "Delete this group; its profiles stay";
      if (hob_button(ctx, "Confirm##group", &b)) {
        // The record is filled here directly, since gui_profile_meta_change would post a move.
        // Only the group name is set; the other fields stay zero.
        s.meta = gui_profile_meta_record{};
        gui_copy_text(s.meta.group, sizeof(s.meta.group), p.group);
        s.group_delete_confirm = 0;
        gui_post_action(kDeleteGroup);
      }
    } else {
      b.tooltip = "Delete group";
      if (hob_icon_button(ctx, kTrash, &b)) s.group_delete_confirm = 1;
    }
  }
  hob_close(ctx);
}

void NewGroupRow(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  if (!s.new_group_open || s.selected < 0 || s.selected >= s.profile_count) return;
  const gui_profile_entry& p = s.profiles[s.selected];
  hob_box_desc row{};
  row.gap = 6;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_END;
  hob_row_begin(ctx, &row);
  // The request is used once and cleared. Left set, it would pull the focus back to this field
  // each time the row is drawn.
  if (s.focus_new_group) {
    hob_set_focus(ctx, hob_id(ctx, "profile-new-group"));
    s.focus_new_group = 0;
  }
  hob_text_field_opts t{};
  t.placeholder = "New group name";
  uint32_t r = hob_text_field(ctx, "profile-new-group", s.new_group, sizeof(s.new_group), &t);
  hob_button_opts b{};
  b.disabled = s.new_group[0] == 0;
  // Disabling the button doesn't stop Enter in the field, so the empty name is ruled out a second
  // time for the submitted case.
  bool create = hob_button(ctx, "Create", &b) || ((r & HOB_TEXT_SUBMITTED) && s.new_group[0]);
  b = hob_button_opts{};
  b.tooltip = "Cancel";
  bool cancel = hob_icon_button(ctx, kClose, &b);
  hob_close(ctx);
  // The name has to be copied into the metadata record before the lines below clear new_group.
  if (create) gui_profile_meta_change(p.favorite, p.color, "", s.new_group);
  if (create || cancel) {
    s.new_group_open = 0;
    s.new_group[0] = 0;
  }
}

}  // namespace

// The left column; height is the dialog's body height.
void gui_open_conn_profiles(hob_ctx* ctx, float body_h) {
  gui_connect_state& s = g_connect;
  hob_box_desc col{};
  col.gap = 8;
  col.width = hob_size{HOB_SIZE_FIXED, 300};
  hob_column_begin(ctx, &col);
  if (s.profile_count > 0) {
    // The flag is cleared only where the search field is drawn, so a request made while the list
    // is empty waits until there are profiles.
    if (s.focus_search) {
      hob_set_focus(ctx, hob_id(ctx, "profiles-search"));
      s.focus_search = 0;
    }
    hob_text_field_opts t{};
    t.placeholder = "Search name, host or group...";
    uint32_t r = hob_search_field(ctx, "profiles-search", s.search, sizeof(s.search), &t);
    // A changed search rebuilds the rows, and key_row may then point at another line, so the mark
    // returns to the selected profile.
    if (r & HOB_TEXT_CHANGED) s.navigating = 0;
    if (r & HOB_TEXT_SUBMITTED) hob_set_focus(ctx, hob_id(ctx, "profile-list-nav"));
  }
  ProfileButtons(ctx);
  if (s.profile_count > 0) {
    // 132 for the search, the buttons and the URL switch, and 64 more for the URL hint, which
    // wraps to four lines in this column.
    float h = body_h - 196 - (s.selected >= 0 ? 44 : 0) - (s.new_group_open ? 44 : 0);
    // With a body height of 600 and a profile selected, the list gets 600 - 196 - 44 = 360, and
    // 316 while the new-group row is open. It never drops below 35, the height of one row.
    ProfileList(ctx, h > 35 ? h : 35);
    OrganiseRow(ctx);
    NewGroupRow(ctx);
  } else if (s.store_available) {
    hob_label_muted(ctx, "No saved profiles yet.");
    hob_spacer(ctx);
  }
  // The checkbox works on a copy, so the old mode is still there to compare when it changes.
  uint8_t url = g_gui.open_dialog_url_mode;
  hob_toggle_opts to{};
  to.disabled = s.aws_mode || s.export_mode;
  if (hob_checkbox(ctx, "Use a connection URL", &url, &to)) {
    s.message[0] = 0;
    // Read before the mode is overwritten on the next line: turning the URL on sets new_profile to
    // 1, and turning it off sets it to 0.
    s.new_profile = !g_gui.open_dialog_url_mode;
    g_gui.open_dialog_url_mode = url;
    s.form.structured = url ? 0 : 1;
  }
  gui_hint_text(ctx,
                "Open a SQLite path or a postgres://, mysql:// or mariadb:// URL directly. URLs "
                "are not saved; unknown options apply to this connection only.");
  hob_close(ctx);
}
