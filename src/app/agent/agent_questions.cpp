#include "app/agent/agent_questions.h"

#include <utility>

#include "app/agent/agent_chats.h"
#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "app/loop/driver.h"
#include "app/loop/requests.h"
#include "app/results/results.h"
#include "base/json.h"
#include "dbclient/core/shared_origins.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/gui_drafts.h"
#include "sqlagent/prompt.h"

namespace vantel::app {
namespace {

// The stored view of a result tab; null outside the table.
db::Response* resultView(conn& c, int tab, int view) {
  if (tab < 0 || tab >= kResultTabs || view < 0 || view >= kResultViews) return nullptr;
  return &c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
}

int screenInt(const std::function<int()>& get, int otherwise) { return get ? get() : otherwise; }

// The selected cell of a Data view with its column, row 0 and column 0 of their own; null
// outside the result. A large result is not copied on the UI thread.
std::shared_ptr<db::Response> sharedCell(const db::Response& r, int row, int column) {
  if (column < 0 || static_cast<size_t>(column) >= r.Columns.size()) return nullptr;
  if (row < 0 || static_cast<size_t>(row) >= r.Rows.size()) return nullptr;
  const db::Row& cells = r.Rows[static_cast<size_t>(row)];
  if (static_cast<size_t>(column) >= cells.size()) return nullptr;
  auto cell = std::make_shared<db::Response>();
  cell->SessionID = r.SessionID;
  cell->Table = r.Table;
  cell->Query = r.Query;
  cell->Columns = {r.Columns[static_cast<size_t>(column)]};
  cell->Rows = {{cells[static_cast<size_t>(column)]}};
  return cell;
}

// Whether the rules of the tab follow the cell's column to the table column the engine traced
// it to, whose names are read first.
bool followsOrigin(const conn& c, const db::Response& cell) {
  const agent::Privacy rules = connectionPrivacy(c);
  if (rules.Mask.empty() && rules.Deny.empty()) return false;
  const db::ColumnOrigin& o = cell.Columns.front().Origin;
  if (c.dialect == "postgres") return o.TableID != 0 && o.ColumnNumber > 0;
  return c.dialect == "mysql" && !o.Table.empty();
}

std::string cellContext(const conn& c, const db::Response& cell) {
  return agent::ContextText(selectedCellText(cell, 0, 0, connectionPrivacy(c), c.dialect),
                            kContextCellBytes);
}

// The prepared question goes to the send preview when its terms need review, else it is sent.
void offerQuestion(driver& d, conn& c) {
  const agent::Access access = connectionAccess(&c);
  std::unique_ptr<agent::Provider> p = provider(d.state.Agent);
  if (!p || c.conversation->NeedsReview(*p, access)) {
    previewAgentQuestion(d, c, access);
  } else {
    gui_agent_send();
  }
}

// The shared cell's column is named by the tab's worker, off the UI thread, and the question is
// offered when that completes; true when the worker took it. A worker busy with another request
// is not interrupted: the column's origin then counts as unknown.
bool nameOnWorker(driver& d, conn& c, std::shared_ptr<db::Response>& cell, int tab, int view) {
  if (!followsOrigin(c, *cell)) return false;
  if (c.cancel || c.hold) {
    db::LeaveOriginsUnknown(cell->Columns);
    return false;
  }
  auto r = std::make_shared<request>();
  r->action = GUI_ACTION_AGENT_PROMPT;
  r->run = c.runID;
  r->tab = tab;
  r->mode = view;
  r->inspect = std::move(cell);
  if (d.hooks.startWorker) {
    d.hooks.startWorker(d, c, std::move(r));
  } else {
    startWorker(d, c, std::move(r));
  }
  return true;
}

// Code 13: the question in the box and, when the user shares them, the editor and the result.
void prepareQuestion(driver& d, conn& c) {
  c.preparedPlan = 0;
  c.preparedQuestion = gui_question();
  c.preparedContext = {};
  if (gui_agent_share() == 1) {
    agent::WorkspaceContext& x = c.preparedContext;
    const screenPort& s = d.screens;
    const int tab = screenInt(s.activeTab, gui_active_tab());
    const int view = screenInt(s.viewMode, 0);
    x.SQL = agent::ContextText(gui_agent_sql(), kContextSQLBytes);
    if (const db::Response* r = resultView(c, tab, view)) x.Table = r->Table;
    x.Where = s.filter ? s.filter() : std::string();
    x.ErrorSQL = agent::ContextText(c.failedSQL, kContextSQLBytes);
    x.Error = c.lastError;
    if (const db::Response* r = resultView(c, tab, view); r && view == kViewData) {
      std::shared_ptr<db::Response> cell =
          sharedCell(*r, screenInt(s.selectedRow, -1), screenInt(s.selectedColumn, -1));
      if (cell && nameOnWorker(d, c, cell, tab, view)) return;
      if (cell) x.SelectedCell = cellContext(c, *cell);
    }
  }
  offerQuestion(d, c);
}

// Code 32: the fixed question about the plan of the active tab's Data view; always previewed.
void preparePlanQuestion(driver& d, conn& c) {
  const db::Response* r = resultView(c, screenInt(d.screens.activeTab, gui_active_tab()), 0);
  if (!r || r->Plan.Nodes.empty()) return;
  c.preparedPlan = r->DatasetID;
  c.preparedQuestion = std::string(kPlanQuestion);
  c.preparedContext = {};
  c.preparedContext.SQL = agent::ContextText(r->Query, kContextSQLBytes);
  c.preparedContext.ExplainPlan = agent::ContextText(planJSON(r->Plan), kContextPlanBytes);
  previewAgentQuestion(d, c, connectionAccess(&c));
}

// Code 11: the chat is saved with the question pending, then the turn starts.
void askAgent(driver& d, conn& c) {
  const connRef self =
      c.slot >= 0 && c.slot < kSlotCount ? d.slots[static_cast<size_t>(c.slot)] : connRef();
  // One turn at a time: the screens drop a second ask while a turn runs.
  if (self.get() != &c || c.runsAgent()) return;
  saveAgentChat(d, c, c.preparedQuestion);
  agentAsk ask = prepareAgentTurn(d, c);
  ask.tab = gui_query_tab();
  ask.plan = c.preparedPlan;
  startAgentTurn(d, self, std::move(ask));
}

// Code 51: the result a finished step read, shown in the active draft's result tab.
void showAgentItem(driver& d, conn& c) {
  const int i = gui_agent_selected();
  if (i < 0 || static_cast<size_t>(i) >= c.agentSteps.size()) return;
  const agent::Step& step = *c.agentSteps[static_cast<size_t>(i)];
  if (!step.Result) return;
  const int tab = gui_query_tab();
  db::Response* target = resultView(c, tab, kViewData);
  if (!target) return;
  c.scripts[static_cast<size_t>(tab)].clear();
  gui_script_reset(tab, 0, 0);
  c.planAnswers[static_cast<size_t>(tab)] = {};
  *target = *step.Result;
  target->Database = c.database;
  gui_agent_show();
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(tab);
  showDataset(d, c, GUI_ACTION_RUN_STATEMENT, 1, 0, *target);
}

}  // namespace

void nameSharedCell(db::Workspace& w, const Context& ctx, const request& r, completion& out) {
  if (!r.inspect) return;
  auto cell = std::make_shared<db::Response>(*r.inspect);
  db::NameSharedOrigins(w, ctx, cell->SessionID, cell->Columns);
  out.sharedCell = std::move(cell);
}

void applySharedCell(driver& d, conn& c, const completion& done) {
  if (!done.sharedCell) return;
  c.preparedContext.SelectedCell = cellContext(c, *done.sharedCell);
  offerQuestion(d, c);
}

bool agentQuestionCode(int code) {
  switch (code) {
    case GUI_ACTION_ASK_AGENT:
    case GUI_ACTION_AGENT_PROMPT:
    case GUI_ACTION_NEW_CHAT:
    case GUI_ACTION_AGENT_CONTEXT:
    case GUI_ACTION_SHOW_AGENT_ITEM:
      return true;
    default:
      return false;
  }
}

void runAgentQuestion(driver& d, int code, conn& c) {
  switch (code) {
    case GUI_ACTION_ASK_AGENT:
      return askAgent(d, c);
    case GUI_ACTION_AGENT_PROMPT:
      return prepareQuestion(d, c);
    case GUI_ACTION_NEW_CHAT:
      newAgentChat(d, c);
      c.preparedPlan = 0;
      return;
    case GUI_ACTION_AGENT_CONTEXT:
      return preparePlanQuestion(d, c);
    case GUI_ACTION_SHOW_AGENT_ITEM:
      return showAgentItem(d, c);
    default:
      return;
  }
}

std::string selectedCellText(const db::Response& r, int row, int column,
                             const agent::Privacy& privacy, std::string_view dialect) {
  if (column < 0 || static_cast<size_t>(column) >= r.Columns.size()) return "";
  if (row < 0 || static_cast<size_t>(row) >= r.Rows.size()) return "";
  const db::Row& cells = r.Rows[static_cast<size_t>(row)];
  if (static_cast<size_t>(column) >= cells.size()) return "";
  const db::Cell& cell = cells[static_cast<size_t>(column)];
  const std::string& name = r.Columns[static_cast<size_t>(column)].Name;
  // The mask the tab promises covers the cell a question shares, as it covers the rows a tool
  // reads: a masked column or a denied table never sends its value.
  const bool hidden = privacy.hides(r.Columns[static_cast<size_t>(column)]) ||
                      (!r.Table.empty() && privacy.denied("", r.Table)) ||
                      (!r.Query.empty() && !privacy.scan(r.Query, {}, dialect).denied.empty());
  const std::string value = hidden ? std::string(agent::kMaskedText) : cell.Display();
  return name + " (" + std::string(db::KindText(cell.Kind)) + "): " + value;
}

std::string planJSON(const db::Plan& plan) {
  Json nodes = Json::array();
  for (const db::PlanNode& n : plan.Nodes)
    nodes.push_back({{"parent", n.Parent}, {"title", n.Title}, {"detail", n.Detail}});
  Json out = Json::object();
  out["nodes"] = std::move(nodes);
  if (!plan.Notice.empty()) out["notice"] = plan.Notice;
  return out.dump(2);
}

void agentStartsOver(conn& c) {
  resetAgentChat(c);
  c.chatID.clear();
  c.preparedPlan = 0;
  c.lastError.clear();
  c.failedSQL.clear();
  gui_agent_reset();
}

void reopenOpenChat(driver& d, conn& c) {
  if (!d.chats) return;
  Result<std::vector<store::savedChat>> chats = d.chats->list(connectionKey(c));
  if (!chats || chats->empty() || !chats->front().Open) return;
  restoreAgentChat(d, c, chats->front());
}

void installAgentQuestions(driver& d) { installAgentBridge(d); }

}  // namespace vantel::app
