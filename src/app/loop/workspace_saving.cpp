/*
 * Connects the driver to the workspace writer. A save first updates the table fields that capture
 * does not fill, then passes the state to the writer with hooks for capturing, fitting and waking.
 * These hooks hold the driver by reference, so it must outlive their use. Until
 * startWorkspaceSaving has created a writer, a save request does nothing.
 */
#include "app/loop/workspace_saving.h"

#include "app/loop/driver.h"
#include "app/loop/wake.h"
#include "app/loop/workspace_capture.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"
#include "stores/workspace_writer.h"

namespace vantel::app {
namespace {

store::readerFit fitOf(const driver& d) {
  store::readerFit fit;
  for (const auto& c : d.slots)
    if (c && !c->fresh) fit.openTabs.insert(connectionKey(*c));
  if (d.profiles.present()) {
    // Set only when profiles are present; otherwise the function stays empty.
    fit.profileExists = [&d](const std::string& id) { return findProfile(d, id).found; };
  }
  fit.shownThisRun = d.shownProfiles;
  return fit;
}

store::saveHooks hooksOf(driver& d) {
  store::saveHooks h;
  h.capture = [&d](store::workspaceState& state) {
    // Capture comes first: forgetTexts keeps only the revisions found in the state, so it needs
    // the new drafts.
    capture(state, d.app);
    forgetTexts(state);
  };
  h.fit = [&d](store::workspaceState& copy) { store::fitForReader(copy, fitOf(d)); };
  h.wakeAfter = [&d](double seconds) {
    if (d.ui) hob_request_wakeup(d.ui, static_cast<float>(seconds));
  };
  h.message = [](std::string_view text) { workspaceMessage(std::string(text), notice::warning); };
  h.wakeUI = [] { wakeUI(); };
  return h;
}

// The table each Results panel of the shown tab shows: the main side's stored view names the
// saved table, the second panel's table and view the saved split.
void sideTables(driver& d) {
  conn* c = d.shown.get();
  // With no tab shown, or a fresh one, the saved table and split stay as they were.
  if (!c || c->fresh) return;
  gui_conn_use(c->slot);
  int tab = gui_side_tab(0), view = gui_side_mode(0, 0);
  d.state.Table.clear();
  // Both indexes are checked before the snapshot lookup; outside the ranges the table stays empty.
  if (tab >= 0 && tab < kResultTabs && view >= 0 && view < kResultViews)
    d.state.Table = c->snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)].Table;
  d.state.Split.clear();
  d.state.SplitTab = 0;
  int split = gui_side_tab(1);
  // No second panel gives -1, which leaves the split cleared.
  int index = split >= 0 ? gui_tab_table_index(split) : -1;
  if (index >= 0 && static_cast<size_t>(index) < c->tables.size()) {
    d.state.Split = c->tables[static_cast<size_t>(index)];
    d.state.SplitTab = gui_side_mode(1, 0);
  }
  gui_conn_use(-1);
}

void askSave(driver& d, bool sync) {
  if (!d.writer) return;
  sideTables(d);
  // Recorded before the save, so that a fit made for it already counts this workspace as shown.
  d.shownProfiles.insert(store::workspaceKey(d.state));
  const bool fresh = d.shown && d.shown->fresh;
  d.writer->save(d.state, sync, !fresh, hooksOf(d));
}

}  // namespace

void startWorkspaceSaving(driver& d, std::unique_ptr<store::workspaceFileStore> file, bool off) {
  d.workspaceFile = std::move(file);
  if (!d.workspaceFile) return;
  // The writer gets a plain pointer, so workspaceFile must stay alive as long as it.
  d.writer = std::make_unique<store::workspaceWriter>(d.workspaceFile.get(), d.services.clock);
  // The writer still exists when off, and the hooks below are installed all the same.
  if (off) d.writer->disable();
  d.hooks.saveWorkspace = [](driver& dd) { saveWorkspace(dd); };
  d.hooks.saveWorkspaceAtExit = [](driver& dd) { saveWorkspaceAtExit(dd); };
}

void saveWorkspace(driver& d) { askSave(d, false); }

void saveWorkspaceAtExit(driver& d) {
  // Clears any tab selection still in force before the last save.
  gui_conn_use(-1);
  askSave(d, true);
}

}  // namespace vantel::app
