// The open-connection dialog driven through the headless app: opening, the secrets it drops,
// the profile buttons and the body height.
#include <string>

#include "connect_fixture.h"

namespace vantel::testing {
namespace {

using OpenConnDialog = ConnUi;

// Opening closes the dialog and posts action 1, while the form keeps the typed values for the
// driver to read. The leaving snapshot is handed out once: a second call returns 0 and leaves its
// argument untouched.
TEST_F(OpenConnDialog, OpenReadOnlyHandsTheFormAndItsLeavingSnapshotToTheDriver) {
  Frames(3);
  EXPECT_TRUE(Has("Open database connection"));
  EXPECT_TRUE(Has("SQLite"));  // the one Engine item without engines added
  EXPECT_TRUE(Has("SQLite file"));
  EXPECT_TRUE(Has("/path/to/database.sqlite"));
  // Fields are found by their placeholder text, so a changed hint in the dialog breaks these
  // calls.
  ASSERT_TRUE(Type("Needed to save", "local"));
  ASSERT_TRUE(Type("/path/to/database.sqlite", "/data/app.db"));
  ASSERT_TRUE(Click("Open read-only"));
  EXPECT_EQ(g_gui.shown->modal[GUI_MODAL_OPEN_CONN], 0);
  EXPECT_EQ(gui_take_action(), 1);
  gui_connection_form f = Form();
  EXPECT_STREQ(f.name, "local");
  EXPECT_STREQ(f.path, "/data/app.db");
  gui_connection_form left{};
  EXPECT_EQ(gui_connection_leaving(&left), 1);
  EXPECT_STREQ(left.name, "local");
  EXPECT_STREQ(left.path, "/data/app.db");
  gui_connection_form again{};
  EXPECT_EQ(gui_connection_leaving(&again), 0);
  EXPECT_STREQ(again.name, "");  // nothing written
}

// Secrets sit in three places here: the typed password, the passphrase set through the form and
// the URL in start_target. Cancel must empty them all and leave no snapshot behind that could
// still carry them.
TEST_F(OpenConnDialog, PasswordNeverReachesTheScreenAndADismissalWipesEverySecret) {
  AddBuiltinEngines();
  gui_connection_form f{};
  f.structured = 1;
  f.engine = 1;  // PostgreSQL
  // The byte counts include the terminating zero: 3 for "db" and 9 for "key-pass".
  memcpy(f.name, "db", 3);
  memcpy(f.passphrase, "key-pass", 9);
  gui_connection_set(&f);
  gui_copy_text(g_gui.shown->start_target, sizeof(g_gui.shown->start_target),
                "postgres://u:urlsecret@h/db");
  Frames(3);
  ASSERT_TRUE(Type("Asked each time unless remembered", "hunter2secret"));
  EXPECT_STREQ(Form().password, "hunter2secret");
  // Further frames are drawn so that the typed text would have appeared by now if the field showed
  // it.
  Frames(2);
  EXPECT_FALSE(HasPart("hunter2secret"));
  ASSERT_TRUE(Click("Cancel"));
  EXPECT_EQ(g_gui.shown->modal[GUI_MODAL_OPEN_CONN], 0);
  gui_connection_form after = Form();
  EXPECT_STREQ(after.password, "");
  EXPECT_STREQ(after.passphrase, "");
  EXPECT_STREQ(g_gui.shown->start_target, "");
  EXPECT_EQ(gui_connection_leaving(&after), 0);
}

TEST_F(OpenConnDialog, UrlFieldIsMaskedAndItsTextStaysWithTheConnection) {
  Frames(2);
  ASSERT_TRUE(Click("Use a connection URL"));
  EXPECT_TRUE(Has("Connection URL or SQLite path"));
  ASSERT_TRUE(Type("postgres://reader@host/db?sslmode=verify-full", "mysql://u:pw@h/d"));
  // The text is stored exactly as typed, password included. Only the drawing is masked, which the
  // next check covers by looking for a part of it on screen.
  EXPECT_STREQ(g_gui.shown->start_target, "mysql://u:pw@h/d");
  EXPECT_FALSE(HasPart("pw@h"));
  EXPECT_EQ(Form().structured, 0);
  EXPECT_TRUE(Click("Import safe fields into form"));
  EXPECT_EQ(gui_take_action(), 30);
}

// Duplicating needs a personal profile selected and fewer than 512 personal ones. Deleting and the
// AWS button stay available at that limit, but not while a shared profile is selected.
TEST_F(OpenConnDialog, SharedSelectionAndProfileCountsGateTheButtons) {
  const std::string kDuplicate = "\xee\x82\x9e", kDelete = "\xee\x86\x8e";
  struct Case {
    int personal;
    bool shared_selected;
    bool duplicate, remove, aws;
  } cases[] = {
      {1, false, true, true, true},
      {512, false, false, true, true},  // the personal limit
      {1, true, false, false, false},   // a shared profile belongs to the repository
  };
  for (const Case& c : cases) {
    gui_profiles_reset(1);
    gui_profile_add("shared-1", "Team DB", "", "", "", 0, 1);
    for (int i = 0; i < c.personal; ++i)
      gui_profile_add(("p" + std::to_string(i)).c_str(), ("Mine " + std::to_string(i)).c_str(), "",
                      "", "", 0, 0);
    Frames(3);
    // The shared profile was added first and so has index 0; the first personal one has index 1.
    g_connect.selected = c.shared_selected ? 0 : 1;
    // The last click of the previous case may have left this set, which would hide whether the
    // button works in this one.
    g_connect.aws_mode = 0;
    Frames(2);
    // Click succeeds even on a disabled button, so it only proves that the button was found.
    // Whether the button works is judged by the action it posts.
    ASSERT_TRUE(Click(kDuplicate));
    EXPECT_EQ(gui_take_action() == 59, c.duplicate) << c.personal;
    // No driver runs here to finish the request. Busy is lowered by hand, or the following posts
    // would be refused.
    g_gui.shown->busy = 0;
    ASSERT_TRUE(Click(kDelete));
    EXPECT_EQ(Has("Confirm delete"), c.remove);
    if (c.remove) {  // the second click deletes
      // The first click only arms the button and posts nothing.
      EXPECT_EQ(g_gui.shown->action, 0);
      ASSERT_TRUE(Click("Confirm delete"));
      EXPECT_EQ(gui_take_action(), 29);
      g_gui.shown->busy = 0;
      EXPECT_FALSE(Has("Confirm delete"));
    }
    ASSERT_TRUE(Click("From AWS..."));
    EXPECT_EQ(g_connect.aws_mode != 0, c.aws);
  }
}

TEST(OpenConnBody, HeightFollowsTheWindowAndItsExtraRows) {
  struct Case {
    float window;
    int alert, line, row;
    float body;
  } cases[] = {{900, 0, 0, 0, 640},
               {500, 0, 0, 0, 300},
               {800, 0, 0, 0, 564},
               {1000, 1, 1, 1, 576},
               {700, 1, 0, 0, 392}};
  // The plain rows agree with the window height less 236, held between 300 and 640: 800 gives 564,
  // 900 would give 664 and is cut to 640, and 500 would give 264 and is raised to 300. An alert
  // takes 72 more, so 700 gives 392. All three extras take 188 from 764, which leaves 576, so they
  // are subtracted before the upper limit applies.
  for (const Case& c : cases)
    EXPECT_EQ(gui_open_conn_body_height(c.window, c.alert, c.line, c.row), c.body) << c.window;
}

}  // namespace
}  // namespace vantel::testing

namespace vantel::testing {
namespace {

// Leaving a named profile posts 27 and keeps a snapshot under its old id, while the form itself is
// blanked, password included. Only structured stays at 1, and no list entry remains selected.
TEST_F(OpenConnDialog, NewProfileTakesTheSnapshotAndForgetsAnArmedDelete) {
  gui_profile_add("p1", "Mine", "", "", "", 0, 0);
  gui_connection_form f{};
  f.structured = 1;
  memcpy(f.id, "p1", 3);
  memcpy(f.name, "Mine", 5);
  memcpy(f.password, "pw", 3);
  gui_connection_set(&f);
  gui_profile_select_form();
  g_connect.auto_load = 0;
  Frames(3);
  ASSERT_TRUE(Click("\xee\x86\x8e"));  // Delete: armed
  ASSERT_TRUE(Has("Confirm delete"));
  ASSERT_TRUE(Click("\xee\x84\xbd"));  // New profile
  EXPECT_FALSE(Has("Confirm delete"));
  EXPECT_EQ(gui_take_action(), 27);  // a named profile was left
  gui_connection_form left{};
  ASSERT_EQ(gui_connection_leaving(&left), 1);
  EXPECT_STREQ(left.id, "p1");
  gui_connection_form now = Form();
  EXPECT_STREQ(now.id, "");
  EXPECT_STREQ(now.password, "");
  EXPECT_EQ(now.structured, 1);
  EXPECT_EQ(gui_profile_index(), -1);
  // An empty form left behind posts nothing.
  g_gui.shown->busy = 0;
  // The form is already blank after the first click, so there is no profile to hand over this
  // time.
  ASSERT_TRUE(Click("\xee\x84\xbd"));
  EXPECT_EQ(gui_take_action(), 0);
}

TEST_F(OpenConnDialog, ProjectExportWritesTheCheckedProfiles) {
  gui_profile_add("p1", "Mine", "", "", "", 0, 0);
  gui_project_set("shop", 2, 0);
  gui_project_export_add("Mine", "postgres", 1);
  gui_project_export_add("Local", "sqlite file", 0);  // cannot be exported
  Frames(3);
  EXPECT_TRUE(Has("Project shop: 2 shared profiles"));
  ASSERT_TRUE(Click("\xee\x85\x95"));  // Export personal profiles to the project
  EXPECT_TRUE(Has("Export to .vantel/project.json"));
  EXPECT_TRUE(Has("Write 0 profiles"));
  // "Mine" is drawn both in the profile list and in the export list. Passing true reaches the
  // export entry, as the count in the button's label confirms.
  ASSERT_TRUE(Click("Mine", true));
  ASSERT_TRUE(Click("Local", true));  // disabled: stays unchecked
  EXPECT_TRUE(Has("Write 1 profile"));
  EXPECT_EQ(gui_project_export_checked(0), 1);
  EXPECT_EQ(gui_project_export_checked(1), 0);
  ASSERT_TRUE(Click("Write 1 profile"));
  EXPECT_EQ(gui_take_action(), 73);
  g_gui.shown->busy = 0;
  // Changing the project opens the folder row; Open posts with a typed path.
  ASSERT_TRUE(Click("Change project"));
  ASSERT_TRUE(Type("/path/to/repo (with .vantel/, or one to export into)", "/srv/repo"));
  EXPECT_STREQ(gui_project_path(), "/srv/repo");
  ASSERT_TRUE(Click("Open project"));
  EXPECT_EQ(gui_take_action(), 72);
}

// The driver makes the actual changes; the dialog only posts 113 to create and 114 to delete, with
// the names left in the meta record.
TEST_F(OpenConnDialog, GroupsAreCreatedAndDeletedThroughTheDriver) {
  gui_profile_group_add("prod");
  gui_profile_add("p1", "Mine", "", "prod", "", 0, 0);
  Frames(3);
  ASSERT_TRUE(Click("Mine", false));
  EXPECT_EQ(gui_take_action(), 28);
  g_gui.shown->busy = 0;
  ASSERT_TRUE(Click("prod", true));  // the group select
  ASSERT_TRUE(Click("New group..."));
  ASSERT_TRUE(Type("New group name", "reports"));
  ASSERT_TRUE(Click("Create"));
  EXPECT_EQ(gui_take_action(), 113);
  g_gui.shown->busy = 0;
  gui_profile_meta_record m{};
  gui_profile_meta_get(&m);
  // While a new group is being asked for, its name travels in group_new and group is empty, so the
  // two cannot be confused.
  EXPECT_STREQ(m.group, "");
  EXPECT_STREQ(m.group_new, "reports");
  // Deleting the group takes a second click.
  ASSERT_TRUE(Click("\xee\x86\x8e", true));
  EXPECT_EQ(g_gui.shown->action, 0);
  ASSERT_TRUE(Click("Confirm"));
  EXPECT_EQ(gui_take_action(), 114);
  gui_profile_meta_get(&m);
  // The field that was empty after the create holds the old group again, and so names the one to
  // delete.
  EXPECT_STREQ(m.group, "prod");
}

}  // namespace
}  // namespace vantel::testing
