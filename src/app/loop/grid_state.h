// The grid bridge's state in the driver: the program's one cell batch, the streamed flag, and
// the entry points the bridge calls that belong to other parts of the program or to setters the
// app UI layer does not offer yet. An empty entry does nothing (getters answer 0 or -1), so the
// bridge runs before they exist and tests record through them. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/loop/cell_batch.h"
#include "dbclient/drivers/records.h"

namespace vantel::app {

struct conn;
struct agentEnvelope;

struct resultScreens {
  std::function<void(int tab)> sideUse;  // the result view that shows result tab `tab`
  std::function<void(int committed)> commitState;
  std::function<void(int count)> tablesReset;
  std::function<void(int index, const std::string& name)> tableSet;
  std::function<void(int index, const std::string& schema, const std::string& name)> tableIdentity;
  std::function<int()> tableIndex;       // the table selected in the screens; -1 for none
  std::function<void()> catalogChanged;  // after a new table list
  std::function<void(int table, int rows)> schemaColumns;
  std::function<void(int row, const std::string& name)> schemaColumn;
  std::function<void(int row, int table, const std::string& column)> referenceSet;
  std::function<void(std::uint64_t dataset, int nodes, const std::string& notice)> planReset;
  std::function<void(int index, int parent, const std::string& title, const std::string& detail)>
      planNode;
  std::function<void(const std::string& answer)> planAnswer;
  std::function<void(int node, const std::string& explanation)> planStep;
  std::function<void(const std::string& error)> planError;
  std::function<void(std::int64_t rows, std::int64_t bytes, double seconds)> exportProgress;
  std::function<void(const std::string& text, const std::string& error)> jsonView;
};

// What later parts of the driver do for the bridge.
struct bridgeServices {
  std::function<void(conn&, agentEnvelope&&)> applyAgentUpdate;
  std::function<void(conn&)> catalogChanged;
  std::function<void(conn&)> csvProgress;
  std::function<void(conn&)> restoreProgress;
  std::function<void(const std::vector<db::Reference>&)> referencesToC;
};

// The entries bound to the app UI layer (screens.cpp); later screens fill the rest.
[[nodiscard]] resultScreens guiResultScreens();

struct gridBridge {
  cellBatch batch;
  // Set by the completion of a statement run only around its showDataset: the grid may hold
  // the rows streamed for this result already.
  bool streamed = false;
  resultScreens screens = guiResultScreens();
  bridgeServices services;
};

}  // namespace vantel::app
