// The profile list: rows by group and favourite, search, limits, rebuilds, picks, metadata
// requests and the project export list.
#include <string>
#include <vector>

#include "connect_fixture.h"

namespace vantel::testing {
namespace {

using ProfileList = ConnUi;

// The rows as "F" (Favorites), "G:name", "N" (No group) and profile labels.
std::vector<std::string> Rows() {
  std::vector<std::string> out;
  int n = gui_profile_rows();
  for (int i = 0; i < n; ++i) {
    const gui_profile_row& r = g_connect.rows[i];
    if (r.kind == GUI_ROW_FAVORITES) out.push_back("F");
    if (r.kind == GUI_ROW_NO_GROUP) out.push_back("N");
    if (r.kind == GUI_ROW_GROUP) out.push_back("G:" + std::string(g_connect.groups[r.index].name));
    if (r.kind == GUI_ROW_PROFILE) out.push_back(g_connect.profiles[r.index].label);
  }
  return out;
}

void Fill() {
  gui_profiles_reset(1);
  gui_profile_group_add("prod");
  gui_profile_group_add("dev");
  gui_profile_add("1", "orders", "postgres orders-db", "prod", "red", 1, 0);
  gui_profile_add("2", "billing", "mysql billing-host", "prod", "", 0, 0);
  gui_profile_add("3", "scratch", "local file", "", "", 0, 0);
  gui_profile_add("4", "legacy", "old box", "gone", "", 0, 0);  // a group never listed
}

TEST_F(ProfileList, RowsListFavoritesGroupsAndTheRest) {
  Fill();
  using V = std::vector<std::string>;
  EXPECT_EQ(Rows(),
            (V{"F", "orders", "G:prod", "orders", "billing", "G:dev", "N", "scratch", "legacy"}));
  g_connect.groups[0].collapsed = 1;
  g_connect.favorites_collapsed = 1;
  EXPECT_EQ(Rows(), (V{"F", "G:prod", "G:dev", "N", "scratch", "legacy"}));
  // A search drops the headers and finds profiles of collapsed groups.
  gui_copy_text(g_connect.search, sizeof(g_connect.search), "billing");
  EXPECT_EQ(Rows(), (V{"billing"}));
  gui_copy_text(g_connect.search, sizeof(g_connect.search), "prod");  // by group name
  EXPECT_EQ(Rows(), (V{"orders", "billing"}));
  gui_copy_text(g_connect.search, sizeof(g_connect.search), "zzzz");
  EXPECT_EQ(Rows(), V{});
  g_connect.search[0] = 0;
  // Collapsed groups survive a rebuild by name; the Favorites flag always.
  Fill();
  EXPECT_EQ(g_connect.groups[0].collapsed, 1);
  EXPECT_EQ(g_connect.groups[1].collapsed, 0);
  EXPECT_EQ(g_connect.favorites_collapsed, 1);
  gui_profile_toggle_header(0, GUI_ROW_GROUP);
  gui_profile_toggle_header(-1, GUI_ROW_FAVORITES);
  gui_profile_toggle_header(5, GUI_ROW_PROFILE);  // not a header: nothing
  EXPECT_EQ(Rows()[1], "orders");
}

TEST_F(ProfileList, ListsStopAtTheirCapacity) {
  gui_profiles_reset(1);
  for (int g = 0; g < 65; ++g) gui_profile_group_add(("g" + std::to_string(g)).c_str());
  EXPECT_EQ(g_connect.group_count, GUI_GROUPS_MAX);
  for (int i = 0; i < 577; ++i) {
    std::string id = "p" + std::to_string(i);
    // The first profile sits in the 65th group, which was not listed.
    gui_profile_add(id.c_str(), id.c_str(), "", i == 0 ? "g64" : "g1", "", 1, 0);
  }
  EXPECT_EQ(g_connect.profile_count, GUI_PROFILES_MAX);
  EXPECT_STREQ(g_connect.profiles[GUI_PROFILES_MAX - 1].id, "p575");
  // Every profile a favourite and in a group: 576 + 1 + 64 + 575 rows, and the first one is
  // listed under "No group" because its group is not listed... only while it is no favourite.
  int n = gui_profile_rows();
  EXPECT_EQ(n, 576 + 1 + 64 + 575);
  g_connect.profiles[0].favorite = 0;
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.back(), "p0");
  EXPECT_EQ(rows[rows.size() - 2], "N");
  gui_project_reset();
  for (int i = 0; i < 65; ++i) gui_project_export_add("e", "", 1);
  EXPECT_EQ(g_connect.export_count, GUI_EXPORTS_MAX);
  g_connect.exports[3].checked = 1;
  EXPECT_EQ(gui_project_export_checked(3), 1);
  EXPECT_EQ(gui_project_export_checked(-1), 0);
  EXPECT_EQ(gui_project_export_checked(GUI_EXPORTS_MAX), 0);
}

TEST_F(ProfileList, FullListStaysWithinTheRowCapacity) {
  gui_profiles_reset(1);
  for (int g = 0; g < GUI_GROUPS_MAX; ++g) gui_profile_group_add(("g" + std::to_string(g)).c_str());
  for (int i = 0; i < GUI_PROFILES_MAX; ++i)
    gui_profile_add(std::to_string(i).c_str(), "p", "", "g3", "", 1, 0);
  EXPECT_EQ(gui_profile_rows(), 1 + 576 + 64 + 576);
  EXPECT_LE(gui_profile_rows(), GUI_PROFILE_ROWS_MAX);
}

TEST_F(ProfileList, DrawnListShowsHeadersAndPicksLoadTheProfile) {
  Fill();
  Frames(3);
  EXPECT_TRUE(Has("Favorites (1)"));
  EXPECT_TRUE(Has("prod (2)"));
  EXPECT_TRUE(Has("No group (2)"));
  EXPECT_FALSE(Has("gone (1)"));
  ASSERT_TRUE(Click("billing"));
  EXPECT_EQ(gui_profile_index(), 1);
  EXPECT_EQ(gui_take_action(), 28);
  g_gui.shown->busy = 0;
  // Clicking a header collapses it.
  ASSERT_TRUE(Click("prod (2)"));
  EXPECT_EQ(g_connect.groups[0].collapsed, 1);
  EXPECT_FALSE(Has("billing"));
  // A search shows the match from the collapsed group, without headers.
  ASSERT_TRUE(Type("Search name, host or group...", "bill"));
  EXPECT_TRUE(HasPart("bill"));
  EXPECT_FALSE(Has("prod (2)"));
  EXPECT_FALSE(Has("Favorites (1)"));
  // Enter in the search moves to the list; Down and Enter pick the match.
  Key(HOB_KEY_ENTER, 0);
  Key(HOB_KEY_DOWN, 0);
  Key(HOB_KEY_ENTER, 0);
  EXPECT_EQ(gui_take_action(), 28);
  EXPECT_EQ(gui_profile_index(), 1);
}

TEST_F(ProfileList, KeysToggleHeadersFromTheList) {
  Fill();
  Frames(3);
  Key(HOB_KEY_ENTER, 0);  // from the search field into the list
  Key(HOB_KEY_DOWN, 0);   // the Favorites header
  Key(HOB_KEY_ENTER, 0);
  EXPECT_EQ(g_connect.favorites_collapsed, 1);
  Key(HOB_KEY_RIGHT, 0);
  EXPECT_EQ(g_connect.favorites_collapsed, 0);
  Key(HOB_KEY_DOWN, 0);
  Key(HOB_KEY_DOWN, 0);  // "prod"
  Key(HOB_KEY_LEFT, 0);
  EXPECT_EQ(g_connect.groups[0].collapsed, 1);
  EXPECT_EQ(g_gui.shown->action, 0);                  // headers load nothing
  for (int i = 0; i < 20; ++i) Key(HOB_KEY_DOWN, 0);  // clamped to the last row
  EXPECT_EQ(g_connect.key_row, gui_profile_rows() - 1);
}

TEST_F(ProfileList, MetadataChangesAndFormSelection) {
  Fill();
  gui_profile_meta_change(1, "teal", "dev", "");
  gui_profile_meta_record m{};
  gui_profile_meta_get(&m);
  EXPECT_EQ(m.favorite, 1);
  EXPECT_STREQ(m.color, "teal");
  EXPECT_STREQ(m.group, "dev");
  EXPECT_EQ(gui_take_action(), 113);
  g_gui.shown->busy = 0;
  struct Case {
    const char* name;
    int index;
  } tags[] = {{"", 0}, {"red", 1}, {"rose", 7}, {"purple", 0}, {nullptr, 0}};
  for (const Case& c : tags) EXPECT_EQ(gui_color_tag_index(c.name), c.index);
  // The form's profile is selected when the list is rebuilt or the dialog opens.
  gui_connection_form f{};
  memcpy(f.id, "3", 2);
  f.structured = 1;
  gui_connection_set(&f);
  Fill();
  EXPECT_EQ(gui_profile_index(), 2);
  gui_profile_select_form();
  EXPECT_EQ(g_connect.auto_load, 1);
  f.id[0] = 0;
  gui_connection_set(&f);
  gui_profile_select_form();
  EXPECT_EQ(gui_profile_index(), -1);
  EXPECT_EQ(g_connect.auto_load, 0);
}

}  // namespace
}  // namespace vantel::testing
