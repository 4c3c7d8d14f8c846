// The Explorer of a whole run, headless, against the PostgreSQL test server: once connected it
// fills its object tree by itself, one request at a time and one reply a frame, groups first
// and then each list, and describes the object the user selects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/explorer/object_browser.h"
#include "app/loop/startup.h"
#include "base/context.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "dbclient/engine_cli.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "query_fixture.h"
#include "server_sql.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

void exec(const std::string& url, const std::vector<std::string>& statements) {
  execOnServer(url, statements);
}

// What the run saw of the Explorer, frame by frame.
struct seen {
  int groupsFrame = -1;      // the frame the groups arrived in
  int listsAtOnce = 0;       // most lists that arrived in one frame
  int outstanding = 0;       // most requests out at once (the layer's flag)
  int listBeforeGroups = 0;  // a list that arrived before the groups
  std::vector<std::string> functions;
  bool view = false;  // the view is among the catalog tables
  std::string detail, error;
};

// Adds up the loaded flags over all kinds. The caller compares the sum with the previous frame's
// to see how many lists arrived in between.
int loadedLists(const gui_explorer& e) {
  int n = 0;
  for (const auto& l : e.lists) n += l.loaded;
  return n;
}

// Gives the group's index, or -1 while the group has not arrived. Callers look it up afresh
// instead of keeping an index from an earlier frame.
int groupOf(const gui_explorer& e, const std::string& schema, int kind) {
  for (int g = 0; g < e.group_count; ++g)
    if (schema == e.groups[g].schema && e.groups[g].kind == kind) return g;
  return -1;
}

// Tab c's reply to one request, as the frame loop would take it (a guard against hangs).
objectReply replyOf(driver& d) {
  // 5000 tries with 2 ms between them wait for about ten seconds at least. After that the test is
  // marked failed, but an empty reply is still returned and the caller runs on.
  for (int i = 0; i < 5000; ++i) {
    if (auto r = d.q.objectReplies->TryRecv()) return std::move(*r);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "no object reply";
  return {};
}

// Runs the program on url until the Explorer has shown the schema's lists and the selected
// function's detail; 0 when it saw what it should.
int runExplorer(const std::string& url, const std::string& schema,
                const std::filesystem::path& config, const std::filesystem::path& shot) {
  // Set before the run starts, so the program finds its configuration in the test's temporary
  // directory and not in the user's own.
  testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
  runOptions options;
  options.args = {url};
  seen s;
  // phase 0 waits for the groups and lists, phase 1 for the detail of the selected function, and
  // from 2 on it counts frames up to the end.
  int frame = 0, lists = 0, phase = 0;
  options.onFrame = [&](hob_app*, hob_ctx*) {
    ++frame;
    gui_conn* c = g_gui.shown;
    // Returning false ends the run. Without a shown connection, or after 3000 frames, it stops
    // early and the checks at the end fail on what is still unseen.
    if (!c || frame > 3000) return false;
    gui_explorer& e = c->explorer;
    s.outstanding = std::max(s.outstanding, e.request_out + 0);
    if (e.objects_started && s.groupsFrame < 0) s.groupsFrame = frame;
    const int now = loadedLists(e);
    // The groups' frame is noted just above, so a list that arrives in the same frame as the
    // groups does not count as early.
    if (now > 0 && s.groupsFrame < 0) s.listBeforeGroups = 1;
    // With two lists loaded a frame ago and three now, the difference is 1. Two arriving together
    // would give 2 and fail the final check.
    s.listsAtOnce = std::max(s.listsAtOnce, now - lists);
    lists = now;
    const int functions = groupOf(e, schema, db::kKindFunctions);
    const int sequences = groupOf(e, schema, db::kKindSequences);
    if (phase == 0 && functions >= 0 && sequences >= 0 && e.lists[0].loaded &&
        e.lists[db::kKindSequences].loaded) {
      // The server may hold functions of other schemas, so only the names in this test's schema
      // are collected.
      for (int i = 0; i < e.lists[0].count; ++i)
        if (schema == e.lists[0].schemas[i]) s.functions.push_back(e.lists[0].names[i]);
      for (int t = 0; t < c->explorer_table_count; ++t)
        s.view = s.view ||
                 (schema == e.tables[t].schema && std::string(e.tables[t].name) == "big_orders");
      for (int i = 0; i < e.lists[0].count; ++i)
        if (schema == e.lists[0].schemas[i] &&
            std::string(e.lists[0].names[i]).starts_with("double_it")) {
          gui_conn_use(-1);
          gui_object_open_detail(functions, i);
        }
      // Both groups are expanded so that their lists can be drawn by the time the screenshot is
      // taken.
      e.groups[functions].expanded = 1;
      e.groups[sequences].expanded = 1;
      phase = 1;
    } else if (phase == 1 && e.detail.loaded_kind == 0 && e.detail.loaded_index == e.detail.index) {
      // Reached only when the loaded index equals the selected one, so the text belongs to the
      // function just opened.
      s.detail = e.detail.definition;
      s.error = e.detail.error;
      // From here each frame adds one to phase. It passes 3 to 8 while the run goes on and ends it
      // at 9, which leaves six more frames to draw the detail.
      phase = 2;
    } else if (phase >= 2 && ++phase > 8) {
      return false;
    }
    return true;
  };
  // After a frame is built, so the picture holds it.
  options.onPostFrame = [&](hob_app* app, hob_ctx*) {
    // phase is 8 in exactly one frame, the last before the run ends, so a single picture is taken.
    if (phase == 8) gui_save_screenshot(app, shot.c_str());
  };
  runServices services;
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  const bool ran = static_cast<bool>(runWithOptions(options, services));
  // These values live in the child process and are gone when it exits, so they are printed for
  // whoever reads a failed run.
  std::fprintf(stderr,
               "ran=%d view=%d groups=%d listsAtOnce=%d outstanding=%d early=%d functions=%zu "
               "error=%s\ndetail=%s\n",
               ran, s.view, s.groupsFrame, s.listsAtOnce, s.outstanding, s.listBeforeGroups,
               s.functions.size(), s.error.c_str(), s.detail.c_str());
  // Both maxima must be exactly 1: a 0 would mean that nothing was seen, a 2 that requests or
  // replies overlapped. The functions come sorted as add_one, double_it, negate, which puts
  // double_it at index 1.
  const bool ok = ran && s.groupsFrame > 0 && s.listsAtOnce == 1 && s.outstanding == 1 &&
                  !s.listBeforeGroups && s.view && s.functions.size() == 3 &&
                  s.functions[1].starts_with("double_it") &&
                  s.detail.find("x * 2") != std::string::npos && s.error.empty();
  return ok ? 0 : 1;
}

TEST(ObjectBrowserServer, TheExplorerFillsByItselfAndDescribesTheSelectedFunction) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  // The process id in the name keeps test runs on one server apart. The schema is still dropped
  // first, in case an earlier run with the same id left it behind.
  const std::string schema = "app_" + std::to_string(getpid());
  exec(url, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema,
             "CREATE TABLE " + schema + ".orders (id int PRIMARY KEY, total numeric)",
             "CREATE VIEW " + schema + ".big_orders AS SELECT * FROM " + schema +
                 ".orders WHERE total > 100",
             "CREATE SEQUENCE " + schema + ".order_numbers",
             "CREATE FUNCTION " + schema +
                 ".add_one(x int) RETURNS int LANGUAGE sql AS "
                 "'SELECT x + 1'",
             "CREATE FUNCTION " + schema +
                 ".double_it(x int) RETURNS int LANGUAGE sql AS "
                 "'SELECT x * 2'",
             "CREATE FUNCTION " + schema +
                 ".negate(x int) RETURNS int LANGUAGE sql AS "
                 "'SELECT -x'"});
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::filesystem::path shot = tmp / "explorer.png";
  const char* keep = std::getenv("VANTEL_TEST_SHOT");  // where to keep the screenshot
  // EXPECT_EXIT runs the program in a child process, and _Exit ends that child at once with the
  // result as its exit code. Nothing the child stored in memory reaches this process; the
  // screenshot file does.
  EXPECT_EXIT(std::_Exit(runExplorer(url, schema, tmp / "config", shot)),
              ::testing::ExitedWithCode(0), "");
  // A missing file counts as 0 bytes, so the check fails cleanly instead of file_size throwing.
  EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0u, 10'000u);
  if (keep && std::filesystem::exists(shot))
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
  exec(url, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE"});
}

class ObjectBrowserPostgres : public QueryCompletionTest {};

TEST_F(ObjectBrowserPostgres, AFunctionCreatedWithPsqlWhileTheListLoadsIsListedAfterTheChange) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  const std::string schema = "fresh_" + std::to_string(getpid());
  exec(url, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema,
             "CREATE FUNCTION " + schema + ".one() RETURNS int LANGUAGE sql AS 'SELECT 1'"});
  conn& c = tab(kStatusNew);
  // The fixture's file takes the server's URL, and it has to be set before the open action is
  // posted.
  file = url;
  post(c, GUI_ACTION_OPEN_CONNECTION);
  const connRef ref = d.slots[static_cast<size_t>(c.slot)];
  // Requests are started directly here, not by the Explorer, so the test decides what happens
  // between a read and the moment its reply is applied.
  startObjectRequest(d, ref, kObjectList, db::kKindFunctions, 0);
  objectReply stale = replyOf(d);  // read before the new function exists
  // psql is a separate client, so the tab is not told about the new function by anything it ran
  // itself.
  auto made = testing::RunPsql(
      url, "CREATE FUNCTION " + schema + ".two() RETURNS int LANGUAGE sql AS 'SELECT 2';\n",
      tmp.path());
  ASSERT_EQ(made.status, 0) << made.output;
  applyCatalogChange(d, c);
  // The order matters: the catalog change comes first, so this reply belongs to the state before
  // it and must not mark the list as loaded.
  applyObjectReply(d, stale);
  gui_explorer& e = gui_slot(c.slot)->explorer;
  EXPECT_EQ(e.lists[db::kKindFunctions].loaded, 0);
  gui_conn_use(c.slot);
  int a = 0, b = 0;
  // After a change the Explorer starts over with the groups. Taking the request only reads what it
  // wants; the test then starts it by hand.
  ASSERT_EQ(gui_take_object_request(&a, &b), kObjectGroups);
  startObjectRequest(d, ref, kObjectGroups, 0, 0);
  applyObjectReply(d, replyOf(d));
  startObjectRequest(d, ref, kObjectList, db::kKindFunctions, 0);
  applyObjectReply(d, replyOf(d));
  std::vector<std::string> listed;
  for (int i = 0; i < e.lists[db::kKindFunctions].count; ++i)
    if (schema == e.lists[db::kKindFunctions].schemas[i])
      listed.push_back(e.lists[db::kKindFunctions].names[i]);
  EXPECT_EQ(listed, (std::vector<std::string>{"one()", "two()"}));
  ASSERT_GE(groupOf(e, schema, db::kKindFunctions), 0);
  // The count comes from the groups reply and the names from the list reply, so this checks that
  // the two agree.
  EXPECT_EQ(e.groups[groupOf(e, schema, db::kKindFunctions)].count, 2);
  exec(url, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE"});
}

}  // namespace
}  // namespace vantel::app
