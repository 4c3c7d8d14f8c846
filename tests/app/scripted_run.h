// Whole runs of the driver on a headless app with the real screens and a temporary
// configuration folder, each in a child process (an ordinary run installs the crash log's
// fatal handlers, and two runs may hold one folder at once). A script steps through the frames.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/loop/startup.h"
#include "app/loop/termination.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_shell.h"
#include "support/test_env.h"

namespace vantel::app {

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One step of a scripted run: `frame` 0 is start-up's onReady, before the first frame saves;
// then frames from 1. True ends the run with a quit; `ok` false makes the child exit 1.
using script = std::function<bool(hob_ctx* ui, int frame, bool& ok)>;

struct runStart {
  std::vector<std::string> args;
  bool watchSIGTERM = false;  // the child takes SIGTERM as the executable does
};

// Starts a run in a child process; its pid.
inline pid_t StartRun(const std::filesystem::path& config, script step, runStart start = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (start.watchSIGTERM) watchTermination();
  testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
  runOptions options;
  options.args = std::move(start.args);
  bool ok = true;
  int frame = 0;
  options.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_conn_use(-1);
    g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 0;  // the keys go to the editor
    gui_focus_panel(ui, GUI_PANEL_SQL);
    (void)step(ui, 0, ok);
  };
  options.onFrame = [&](hob_app* app, hob_ctx* ui) {
    gui_conn_use(-1);
    if (step(ui, ++frame, ok) || !ok || frame > 2000) hob_app_quit(app);
    gui_conn_use(-1);
    return true;
  };
  runServices services;
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  const bool ran = static_cast<bool>(runWithOptions(options, services));
  std::_Exit(ran && ok && frame <= 2000 ? 0 : 1);
}

inline bool Finished(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunToEnd(const std::filesystem::path& config, script step,
                     std::vector<std::string> args = {}) {
  return Finished(StartRun(config, std::move(step), {std::move(args)}));
}

inline void Type(hob_ctx* ui, const char* text) {
  gui_focus_panel(ui, GUI_PANEL_SQL);
  gui_test_text(ui, text);
}

inline void Press(hob_ctx* ui, int key) {
  gui_test_key(ui, key, 1, 0);
  gui_test_key(ui, key, 0, 0);
}

// The shown tab is open and idle.
inline bool Connected() {
  return gui_conn_status(gui_conn_shown_slot()) == 1 && !g_gui.shown->busy;
}

// The text of the shown tab's draft `i`.
inline std::string DraftText(int i) {
  const char* q = g_gui.shown->drafts.rec[i].query;
  return q ? q : "";
}

}  // namespace vantel::app
