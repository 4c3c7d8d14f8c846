// The screens' entries bound to the app UI layer. Inputs the layer does not offer yet read as
// empty, so a request built without them behaves as though the user left them untouched.
#include "app/loop/screens.h"

#include <string.h>

#include "app/loop/driver.h"
#include "app/loop/grid_state.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"

namespace vantel::app {

// Binds each `screenPort` entry to a lambda that captures nothing and asks the UI layer when
// called, so an answer belongs to the slot targeted at that moment, not when the record was made.
// A field added to `screenPort` needs a line here, because calling an empty `std::function` throws
// `std::bad_function_call`.
screenPort guiScreens() {
  screenPort s;
  // The text is copied into a `std::string`, so the result stays valid whatever the UI layer later
  // does with its own buffer.
  s.path = [] { return std::string(gui_path()); };
  s.query = [] { return std::string(gui_query()); };
  s.refresh = [] { return gui_refresh(); };
  s.activeTab = [] { return gui_active_tab(); };
  s.actionTab = [] { return gui_action_tab(); };
  s.viewMode = [] { return gui_view_mode(); };
  s.editorAnchor = [] { return gui_editor_anchor(); };
  s.editorCursor = [] { return gui_editor_cursor(); };
  // Reads the same source as `editorCursor`; as separate entries, a test can replace one and leave
  // the other.
  s.sqlCursor = [] { return gui_editor_cursor(); };
  s.fetchAll = [] { return gui_fetch_all(); };
  s.txOpen = [] { return gui_tx_open(); };
  s.writeEnabled = [] { return gui_write_enabled(); };
  s.filter = [] { return std::string(gui_filter()); };
  s.page = [] { return gui_page(); };
  s.sortDescending = [] { return gui_database_sort_descending(); };
  s.sortColumn = [] { return gui_database_sort_column(); };
  // Looks the table up by the active tab's number, while `tableIndex` in `guiResultScreens` reads
  // `gui_table_index`, so the two are not interchangeable.
  s.tableIndex = [] { return gui_tab_table_index(gui_active_tab()); };
  s.selectedRow = [] { return gui_selected_row(); };
  s.selectedColumn = [] { return gui_selected_column(); };
  s.exploreMode = [] { return gui_explore_mode(); };
  s.writeModeText = [] { return std::string(gui_write_mode_text()); };
  s.writeModeTextClear = [] { gui_write_mode_text_clear(); };
  s.writeReview = [](const std::string& text) { gui_write_review("", text.c_str()); };
  s.queryLimit = [](int limit) { gui_query_limit(limit); };
  // Taking the confirmation also clears it, so a caller that needs the answer twice has to keep
  // the first result.
  s.paramsTakeConfirmed = [] { return gui_params_take_confirmed(); };
  s.writeRead = [] { gui_write_read(); };
  s.analyzeReview = [](const std::string& sql) { gui_analyze_review(sql.c_str()); };
  s.connection = [](gui_connection_form* out) { gui_connection_get(out); };
  s.clearSecrets = [] { gui_connection_clear_secrets(); };
  s.profileIndex = [] { return gui_profile_index(); };
  s.projectPath = [] { return std::string(gui_project_path()); };
  return s;
}

// Strings go to the UI layer as `c_str()` pointers, which hold only while the caller's string
// lives and is unchanged, and a text read through one ends at its first zero byte.
resultScreens guiResultScreens() {
  resultScreens s;
  s.sideUse = [](int tab) { gui_result_side_use(tab); };
  s.commitState = [](int committed) { gui_commit_state(committed); };
  // The plan id is the dataset id, cast as for gui_dataset_begin.
  s.planReset = [](std::uint64_t dataset, int nodes, const std::string& notice) {
    // The cast keeps the low 32 bits, so dataset 4294967301 arrives as 5; an id compared with this
    // one has to go through the same cast.
    gui_plan_reset(static_cast<int>(dataset), nodes, notice.c_str());
  };
  s.planNode = [](int index, int parent, const std::string& title, const std::string& detail) {
    gui_plan_node(index, parent, title.c_str(), detail.c_str());
  };
  s.planAnswer = [](const std::string& answer) { gui_plan_answer(answer.c_str()); };
  s.planStep = [](int node, const std::string& text) { gui_plan_step(node, text.c_str()); };
  s.planError = [](const std::string& error) { gui_plan_error(error.c_str()); };
  s.jsonView = [](const std::string& text, const std::string& error) {
    gui_json_view(text.c_str(), error.c_str());
  };
  s.tablesReset = [](int count) { gui_tables_reset(count); };
  s.tableSet = [](int index, const std::string& key) { gui_table_set(index, key.c_str()); };
  s.tableIdentity = [](int index, const std::string& schema, const std::string& name) {
    gui_table_identity(index, schema.c_str(), name.c_str());
  };
  s.catalogChanged = [] { gui_catalog_changed(); };
  s.tableIndex = [] { return gui_table_index(); };
  s.schemaColumns = [](int table, int rows) { gui_schema_columns(table, rows); };
  s.schemaColumn = [](int row, const std::string& name) { gui_schema_column(row, name.c_str()); };
  s.referenceSet = [](int row, int table, const std::string& column) {
    gui_reference_set(row, table, column.c_str());
  };
  s.exportProgress = [](std::int64_t rows, std::int64_t bytes, double seconds) {
    gui_export_progress(rows, bytes, seconds);
  };
  return s;
}

}  // namespace vantel::app
