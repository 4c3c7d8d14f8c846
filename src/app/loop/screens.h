// The screens' inputs and answers that dispatch and request building use, as one record of
// functions. guiScreens binds them to the app UI layer (on its current target slot); tests
// replace single entries. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "gui/gui_connections.h"

namespace vantel::app {

struct screenPort {
  std::function<std::string()> path;   // the path or URL typed to open
  std::function<std::string()> query;  // the active draft
  std::function<int()> refresh;
  std::function<int()> activeTab, actionTab, viewMode;
  std::function<int()> editorAnchor, editorCursor, sqlCursor;
  std::function<int()> fetchAll, txOpen, writeEnabled;
  std::function<std::string()> filter;
  std::function<int()> page, sortDescending, sortColumn, tableIndex;
  std::function<int()> selectedRow, selectedColumn, exploreMode;
  std::function<std::string()> writeModeText;
  std::function<void()> writeModeTextClear;
  std::function<void(const std::string&)> writeReview;
  std::function<void(int)> queryLimit;
  std::function<int()> paramsTakeConfirmed;  // clears the parameter dialog's confirmation
  std::function<void()> writeRead;           // prepares the draft's result tab for a run
  std::function<void(const std::string&)> analyzeReview;  // opens the explain-analyze review
  std::function<void(gui_connection_form*)> connection;
  std::function<void()> clearSecrets;
  std::function<int()> profileIndex;
  std::function<std::string()> projectPath;
};

[[nodiscard]] screenPort guiScreens();

}  // namespace vantel::app
