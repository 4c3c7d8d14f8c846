// The import dialog as a person uses it, in a real window under X: xdotool types a CSV path into
// the path field and clicks Read file, and the read goes out with that path.
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "window_fixture.h"

namespace {

using vantel::testing::Tool;

class ImportDisplay : public vantel::testing::WindowApp {
 protected:
  // Small frames: each press comes in its own frame.
  ImportDisplay() : WindowApp(960, 640) {}
};

TEST_F(ImportDisplay, TypedPathIsReadByReadFile) {
  gui_conn_set(0, "local", 0, 1, "");
  gui_conn_set_database("main");
  gui_conn* c = g_gui.target;
  gui_tables_reset(1);  // a catalog of that many tables
  gui_write_state(1);
  gui_command_run(ctx_, 83);

  float x = 0, y = 0;
  ASSERT_TRUE(Pump([&] { return Tapped("/path/to/file.csv", &x, &y); }));
  Pump([] { return false; }, 0.3);  // mapped and exposed
  std::string window = Tool({"xdotool", "search", "--sync", "--pid", std::to_string(getpid())});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  Tool({"xdotool", "windowfocus", "--sync", window});
  Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
        std::to_string(static_cast<int>(y))});
  Pump([] { return false; }, 0.2);
  Act({"xdotool", "click", "1"});
  Act({"xdotool", "type", "--delay", "40", "/data/people.csv"});
  ASSERT_TRUE(Pump([&] { return strcmp(c->jobs.import.edit.path, "/data/people.csv") == 0; }))
      << c->jobs.import.edit.path;
  ASSERT_TRUE(Pump([&] { return Tapped("Read file", &x, &y); }));
  Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
        std::to_string(static_cast<int>(y))});
  Pump([] { return false; }, 0.2);
  Act({"xdotool", "click", "1"});
  ASSERT_TRUE(Pump([&] { return c->action == 62; })) << "no read posted";
  EXPECT_STREQ(gui_import_path(), "/data/people.csv");
}

}  // namespace
