// Profile actions of the connection dialog on a headless app with real stores: loading, leaving
// an edited profile, new, delete, duplicate, URL import, organisation and export.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "gui/gui_action_codes.h"
#include "profile_fixture.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

// Runs the dialog's profile actions against real stores and checks the notice, the form and the
// stored data after each. run() carries out one action on a dialog row and gives back its notice.
// Editing and leaving a form saves nothing by itself: the next action does that, by comparing the
// form with d.formBaseline. SetUp saves Alpha and then Beta, and the tests count on that order:
// Alpha is row 0 and Beta row 1, unless an open project puts its shared profiles in front.
class ProfileActionsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    enginesToC();
    a = save(sqliteProfile("Alpha", "/data/alpha.sqlite"));
    b = save(sqliteProfile("Beta", "/data/beta.sqlite"));
  }
  std::string a, b;
};

TEST_F(ProfileActionsTest, LeavingAnEditedProfileSavesItBeforeTheNextLoads) {
  run(GUI_ACTION_LOAD_PROFILE, 0);
  ASSERT_EQ(shown().profile.ID, a);
  EXPECT_EQ(d.formBaseline.profile.ID, a);

  editAndLeave("Alpha", "/data/alpha2.sqlite");
  // The action that follows the edit saves Alpha first and then loads Beta. A clean save adds
  // nothing in front of the load's notice.
  std::string notice = run(GUI_ACTION_LOAD_PROFILE, 1);
  EXPECT_EQ(shown().profile.ID, b);
  EXPECT_EQ(notice.rfind("Edits to", 0), std::string::npos) << notice;
  EXPECT_EQ(d.profiles.Profiles[0].Path, "/data/alpha2.sqlite");

  // A save that fails puts its reason before the load's notice.
  editAndLeave("Alpha", "/data/beta2.sqlite");
  // The form now shows Beta, renamed to "Alpha", which the other profile already has. The save is
  // refused, yet the load still goes ahead and Beta keeps its old path.
  notice = run(GUI_ACTION_LOAD_PROFILE, 0);
  const std::string failed =
      "Edits to Alpha not saved: that profile name already exists; load it to update it. ";
  EXPECT_EQ(notice.substr(0, failed.size()), failed) << notice;
  EXPECT_EQ(shown().profile.ID, a);
  EXPECT_EQ(d.profiles.Profiles[1].Path, "/data/beta.sqlite");
}

TEST_F(ProfileActionsTest, AnOpenSavesTheLeftFormFirstOnTheProfileQueue) {
  const std::string shop = (tmp / "shop.sqlite").string();
  // Leaves an empty file, which SQLite opens as an empty database.
  std::ofstream(shop).flush();
  run(GUI_ACTION_LOAD_PROFILE, 0);
  editAndLeave("Alpha", shop);
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  auto wait = WithTimeout(Context::Background(), std::chrono::minutes(1));
  auto saved = d.q.profileCompletions->Recv(wait.ctx);
  ASSERT_TRUE(saved.has_value());
  // The save's completion belongs to no tab, unlike that of the open, which follows separately
  // through next().
  EXPECT_FALSE(saved->c);
  ASSERT_TRUE(saved->autosaved.has_value());
  applyCompletion(d, std::move(*saved));
  EXPECT_EQ(d.profiles.Profiles[0].Path, shop);
  // The baseline moves to what was saved, so the same edit is not taken for unsaved a second time.
  EXPECT_EQ(d.formBaseline.profile.Path, shop);
  completion opened = next();
  EXPECT_EQ(opened.result.Error, "");
  EXPECT_EQ(opened.workspaceID, a);
  applyCompletion(d, std::move(opened));
  EXPECT_EQ(c->profileID, a);
}

TEST_F(ProfileActionsTest, NewProfileOnAnUnchangedFormStartsNoWorker) {
  run(GUI_ACTION_LOAD_PROFILE, 0);
  // Puts text in the status first, so the empty status at the end shows that the action cleared
  // it.
  gui_connection_status("something earlier");
  g_connect.store_available = 1;
  gui_connection_note_leaving();  // left, but not edited
  post(*c, GUI_ACTION_NEW_PROFILE);
  // Checked straight after the post, with no completion applied: a worker would have left `cancel`
  // set.
  EXPECT_FALSE(c->cancel);
  EXPECT_FALSE(busy(*c));
  EXPECT_STREQ(g_connect.status, "");
}

TEST_F(ProfileActionsTest, DialogRowsCountSharedProfilesFirst) {
  openProjectWith({"one", "two"});
  EXPECT_EQ(run(GUI_ACTION_LOAD_PROFILE, 0),
            "Shared profile loaded. Enter credentials, then Test or Open; nothing connected.");
  EXPECT_EQ(shown().profile.Name, "one");
  EXPECT_EQ(g_connect.form.shared, 1);
  // The two shared profiles take rows 0 and 1, so Alpha moves from row 0 to row 2.
  run(GUI_ACTION_LOAD_PROFILE, 2);
  EXPECT_EQ(shown().profile.ID, a);
  EXPECT_EQ(g_connect.form.shared, 0);
}

TEST_F(ProfileActionsTest, ImportedURLFillsTheFormButKeepsTheBaseline) {
  run(GUI_ACTION_LOAD_PROFILE, 0);
  // A copy by value, compared after the import. With the baseline unchanged, the imported fields
  // still count as an unsaved edit.
  profileForm before = d.formBaseline;
  d.screens.path = [] { return std::string("postgres://app:pw@db.internal:5433/shop"); };
  EXPECT_EQ(run(GUI_ACTION_IMPORT_CONNECTION_URL),
            "Safe fields imported. Review TLS and credentials before Test or Open.");
  EXPECT_EQ(shown().profile.Host, "db.internal");
  EXPECT_EQ(shown().profile.Port, "5433");
  EXPECT_TRUE(d.formBaseline == before);
}

TEST_F(ProfileActionsTest, DeletingTheShownProfileForgetsItsSavedState) {
  c->profileID = a;
  d.state.ProfileID = a;
  // Both profiles get a workspace, and notes below, so the test shows that the delete removes
  // Alpha's and leaves Beta's.
  d.state.Workspaces[a].AgentAccess = "schema";
  d.state.Workspaces[b].AgentAccess = "schema";
  // Only Alpha gets history, which is why the history folder must be empty again after the delete.
  ASSERT_TRUE(d.history->add(a, SystemTime{}, "ok", 1, 1.0, "SELECT 1"));
  ASSERT_TRUE(d.notes->set(a, {"keep it short"}));
  ASSERT_TRUE(d.notes->set(b, {"other"}));
  store::savedChat chat;
  chat.ID = "0123456789abcdef";
  chat.Title = "t";
  chat.Pending = "question";
  ASSERT_TRUE(d.chats->save(a, chat));
  // These two checks prove that there is something to remove; without them the empty results below
  // would prove nothing.
  ASSERT_FALSE(d.chats->list(a)->empty());
  ASSERT_FALSE(fs::is_empty(d.history->dir()));

  EXPECT_EQ(run(GUI_ACTION_DELETE_PROFILE, 0),
            "Profile, saved workspace, saved agent chats and opted-in credential removed. Active "
            "connection and drafts unchanged.");
  ASSERT_EQ(d.profiles.Profiles.size(), 1u);
  EXPECT_EQ(c->profileID, "");
  EXPECT_EQ(d.state.ProfileID, "");
  EXPECT_FALSE(d.state.Workspaces.contains(a));
  EXPECT_TRUE(d.state.Workspaces.contains(b));
  EXPECT_TRUE(d.chats->list(a)->empty());
  EXPECT_TRUE(d.notes->get(a)->empty());
  EXPECT_EQ(*d.notes->get(b), std::vector<std::string>{"other"});
  EXPECT_TRUE(d.history->log(a).entries.empty());
  EXPECT_TRUE(fs::is_empty(d.history->dir()));
  EXPECT_EQ(shown().profile.Name, "");
}

TEST_F(ProfileActionsTest, ADuplicateInheritsOnlyTheAgentSettings) {
  d.state.Workspaces[a].AgentAccess = "results";
  d.state.Workspaces[a].Table = "orders";
  run(GUI_ACTION_DUPLICATE_PROFILE, 0);
  ASSERT_EQ(d.profiles.Profiles.size(), 3u);
  const std::string copy = d.profiles.Profiles[2].ID;
  EXPECT_EQ(shown().profile.ID, copy);
  // Asked before the lookups below, because operator[] would create a missing workspace and hide
  // its absence.
  ASSERT_TRUE(d.state.Workspaces.contains(copy));
  EXPECT_EQ(d.state.Workspaces[copy].AgentAccess, "results");
  EXPECT_EQ(d.state.Workspaces[copy].Table, "");

  // The first copy went to the end of the list, so Beta is still row 1 and the new copy lands at
  // index 3.
  run(GUI_ACTION_DUPLICATE_PROFILE, 1);  // Beta has no saved screens
  ASSERT_EQ(d.profiles.Profiles.size(), 4u);
  EXPECT_FALSE(d.state.Workspaces.contains(d.profiles.Profiles[3].ID));
}

TEST_F(ProfileActionsTest, OrganisationNoticesFollowWhatChanged) {
  // Beta starts in "dev", so the third step, which names "dev" again, changes only its color and
  // favorite mark.
  ASSERT_TRUE(d.profiles.setMeta(b, "dev", "", false));
  struct step {
    int row;
    const char* group;
    const char* color;
    int favorite;
    const char* notice;
  };
  // The steps build on each other. The second repeats the first and gives no notice; the third
  // sets a color and a favorite mark, but only the favorite is announced; the fifth changes red to
  // blue and nothing else; row 7 does not exist.
  const step steps[] = {
      {0, "ops", "", 0, "Moved to ops. Nothing connected."},
      {0, "ops", "", 0, ""},
      {1, "dev", "red", 1, "Added to favorites. Nothing connected."},
      {1, "", "red", 1, "Removed from its group. Nothing connected."},
      {1, "", "blue", 1, "Color tag set. Nothing connected."},
      {7, "ops", "", 0, "choose a saved profile first"},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.notice);
    gui_connection_status("before");
    // Each step states the whole record again, so an empty group means no group, not "leave it as
    // it is".
    g_connect.meta = {};
    g_connect.meta.favorite = s.favorite;
    snprintf(g_connect.meta.group_new, sizeof g_connect.meta.group_new, "%s", s.group);
    snprintf(g_connect.meta.color, sizeof g_connect.meta.color, "%s", s.color);
    EXPECT_EQ(run(GUI_ACTION_MOVE_PROFILE_TO_GROUP, s.row), s.notice);
  }
  EXPECT_EQ(d.profiles.Meta[a].Group, "ops");
}

TEST_F(ProfileActionsTest, ExportWithoutAProjectWritesNothing) {
  EXPECT_EQ(run(GUI_ACTION_EXPORT_PROFILES_TO_PROJECT), "open a project folder first");
  EXPECT_FALSE(fs::exists(tmp / ".vantel"));
  EXPECT_FALSE(busy(*c));
}

TEST_F(ProfileActionsTest, AnOpenedProjectTakesTheCheckedProfiles) {
  db::Profile orders;
  orders.Name = "Orders";
  orders.Environment = "development";
  orders.Engine = "postgres";
  orders.Host = "orders.internal";
  orders.TLS = "verify-full";
  save(orders);
  openProjectWith({"one", "two"});
  // Copied before the reset below, which destroys the project that holds the path.
  const fs::path dir = d.project->dir;
  d.project.reset();
  snprintf(g_connect.project_path, sizeof g_connect.project_path, "%s", dir.c_str());
  EXPECT_EQ(run(GUI_ACTION_OPEN_PROJECT),
            "Project shop opened with 2 shared profiles. Nothing connected.");
  ASSERT_TRUE(d.project.has_value());
  // One row for each saved profile in saving order: Alpha, Beta and then Orders at index 2.
  ASSERT_EQ(g_connect.export_count, 3);
  g_connect.exports[2].checked = 1;  // Orders; the two files lie outside the project
  EXPECT_EQ(run(GUI_ACTION_EXPORT_PROFILES_TO_PROJECT),
            "Wrote 1 profile(s) to " + (dir / ".vantel" / "project.json").string() +
                " without credentials or personal fields. Review and commit the file.");
  // The two shared profiles are kept and Orders is added to them.
  EXPECT_EQ(d.project->profiles().size(), 3u);
}

// A profile's connect and test run under the profile's own timeouts; a tunnel's start may take
// the connect timeout before the database connect takes it again.
TEST(ProfileDeadline, ConnectAndTestFollowTheProfile) {
  struct deadlineCase {
    const char* name;
    int action;
    bool structured;
    std::int64_t queryTimeout, connectTimeout;
    const char* tunnel;
    int seconds;
  };
  // Without a structured form the profile's values are ignored: 25 s despite a connect timeout of
  // 30. With it, 30 gives 50 s, and SSH adds another 30 to make 80. SSM with no timeout set gives
  // 30 s against 25 without a tunnel. A query timeout of 120 gives 130 s, but only for a connect
  // or a test: loading a profile stays at 25.
  const deadlineCase cases[] = {
      {"a path", GUI_ACTION_OPEN_CONNECTION, false, 0, 30, "ssh", 25},
      {"defaults", GUI_ACTION_OPEN_CONNECTION, true, 0, 0, "", 25},
      {"connect timeout", GUI_ACTION_TEST_CONNECTION, true, 0, 30, "", 50},
      {"through SSH", GUI_ACTION_OPEN_CONNECTION, true, 0, 30, "ssh", 80},
      {"through SSM", GUI_ACTION_TEST_CONNECTION, true, 0, 0, "aws-ssm", 30},
      {"query timeout", GUI_ACTION_OPEN_CONNECTION, true, 120, 0, "", 130},
      {"another action", GUI_ACTION_LOAD_PROFILE, true, 120, 30, "ssh", 25},
  };
  conn c;
  for (const deadlineCase& k : cases) {
    request r;
    r.action = k.action;
    r.structured = k.structured;
    r.profile.QueryTimeout = k.queryTimeout;
    r.profile.ConnectTimeout = k.connectTimeout;
    r.profile.Tunnel = k.tunnel;
    EXPECT_EQ(requestDeadline(c, r), std::chrono::seconds(k.seconds)) << k.name;
  }
}

}  // namespace
}  // namespace vantel::app
