// Screens that follow the tab's connection through the driver: the engine class the top bar,
// the write confirmation and the results toolbar read is set for every connection.
#include <string>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class ConnectionScreensTest : public QueryCompletionTest {
 protected:
  conn& opened(const std::string& target) {
    conn& c = tab(kStatusNew);
    file = target;
    post(c, GUI_ACTION_OPEN_CONNECTION);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen) << target;
    gui_conn_use(c.slot);
    return c;
  }
};

TEST_F(ConnectionScreensTest, EveryConnectionSetsItsEngineClass) {
  struct engineCase {
    const char* env;  // null: the fixture's SQLite file
    int engineClass;
  };
  for (const engineCase& k : {engineCase{nullptr, 0}, engineCase{"VANTEL_TEST_PG_URL", 1},
                              engineCase{"VANTEL_TEST_MARIADB_URL", 2}}) {
    std::string target = file.string();
    if (k.env != nullptr) {
      VANTEL_REQUIRE_SERVER(url, k.env);
      target = url;
    }
    (void)opened(target);  // each in a tab of its own
    EXPECT_EQ(g_gui.target->engine_class, k.engineClass) << target;
  }
}

}  // namespace
}  // namespace vantel::app
