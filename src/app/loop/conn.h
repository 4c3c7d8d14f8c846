// The driver's record of one connection tab (`conn`), owned by the UI thread.
//
// A record lives in one slot of the slot array from makeSlot until closeSlot; it is never
// reused afterwards (retireSlot puts a new record in the slot), so anything a task delivers for
// an old record is recognised as stale by comparing records. Background tasks reach a record
// only through its queues and signals.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/loop/queues.h"
#include "app/loop/request.h"
#include "app/loop/result_snapshots.h"
#include "app/loop/signal.h"
#include "app/loop/tab_parts.h"
#include "base/clock.h"
#include "base/context.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/edit_plan.h"
#include "dbclient/writes/structure.h"
#include "sqlagent/conversation.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/records.h"
#include "stores/agent_chats.h"
#include "stores/workspace_state.h"

namespace vantel::app {

// Status codes of a tab in the screens.
enum slotStatus : int { kStatusNew = 0, kStatusOpen = 1, kStatusClosed = 2, kStatusConnecting = 3 };
// Environment codes of a tab.
enum envCode : int { kEnvDevelopment = 0, kEnvStaging = 1, kEnvProduction = 2 };

inline constexpr int kSlotCount = 10;
inline constexpr Duration kDefaultIdleAfter = std::chrono::minutes(30);

// One update of a tab's agent turn, numbered by the turn it belongs to.
struct agentEnvelope {
  std::uint64_t turn = 0;
  agent::Update update{};
};
class deltaJoiner;  // answer text of the running turn waiting for room on agentUpdates
// The user's answer to an agent approval: verdict, feedback, params and readsThisTurn.
using Decision = agent::Decision;
// A sort or value filter of the loaded rows being ordered off the UI thread (loaded_order.h).
struct loadedOrder;
// A reviewed restore and its progress (transfer/restore_job.h).
struct restoreJob;
// The dataset and stale time (Unix seconds) a results panel last showed the age of.
struct markedView {
  std::uint64_t dataset = 0;
  std::int64_t staleAt = 0;
};

struct conn {
  int slot = 0;
  // The tab's database side; closed in the background once its running request has ended.
  std::shared_ptr<db::Workspace> w;
  queue<envelope> events;
  queue<agentEnvelope> agentUpdates;
  std::shared_ptr<deltaJoiner> agentDeltas;  // the running or last turn's
  std::shared_ptr<Signal> done;              // the running or last request's; null before the first
  CancelFunc cancel;                         // set exactly while a request runs
  Context requestContext;                    // the running or last request's, with its deadline
  std::uint64_t runID = 0;
  std::uint64_t sessionID = 0;
  int runningTab = 0;
  int runningAction = 0;
  std::int64_t queryTimeout = 0;  // seconds, from the last answer that carried one; 0 for none
  int rowLimit = 0;               // the tab's row limit; 0 for the default
  db::Response data;              // the tab's Data view
  // While this names a result tab, `data` holds no rows of its own: they are that tab's Data
  // view snapshot's (the same rows, which a large read would otherwise hold twice). -1: its own.
  int dataRowsTab = -1;
  // The newest sort or value filter of a large result, until its order reaches the grid.
  std::shared_ptr<loadedOrder> ordering;
  // The last confirmed explain-analyze review's statement and values, run by code 116.
  std::string analyzeSQL;
  db::ParamValues analyzeParams;
  std::shared_ptr<request> pending;
  std::shared_ptr<request> connecting;
  std::shared_ptr<request> open;  // the last successful connect's; null when never connected
  std::vector<std::string> tables;
  std::string database, dialect;
  bool restoring = false;
  bool restoringTable = false;  // the restore's saved table is being reopened
  std::string profileID;
  store::connectionWorkspace ws;
  store::savedConnection connection;
  std::string label, name;
  int env = kEnvDevelopment;
  // The user confirmed, by typing the connection's name, that the agent may ask for data reads
  // on this production connection; cleared by every new session, so a reconnect asks again.
  bool raised = false;
  int prevStatus = kStatusNew;
  std::string prevNote;
  Duration idleAfter = kDefaultIdleAfter;  // zero or less: never closed for idleness
  SteadyTime used{};
  bool fresh = false;
  queue<Decision> approvals;
  CancelFunc agentCancel;  // set exactly while an agent turn runs
  std::shared_ptr<workerHold> hold;
  std::vector<std::shared_ptr<workerHold>> holds;
  CancelFunc stepCancel;
  // The current gateway session: its context (cancelled with the reason when the session
  // ends), its number, and the gateway calls waiting to start on this tab.
  CauseCancelableContext gw;
  std::uint64_t gwSession = 0;
  std::vector<agent::GatewayCall> gwCalls;
  // The message line a waiting gateway question put up, as the line shows it; empty when the
  // line shows none.
  std::string gwMessage;
  // The writes run in the open transaction since Begin, and those a server's implicit commit at
  // a schema change made permanent while it stayed open; both end with the transaction.
  std::vector<std::string> txRan, txCommitted;
  std::shared_ptr<Signal> closed = std::make_shared<Signal>();
  queue<db::Request> bgUrgent, bgQueue;
  CancelFunc bgCancel;
  // Reads ahead: the background twin (none before the first connect), the view keys queued
  // or running, the task's generation, the last failure's time, and what each results panel
  // last showed of its view's age.
  std::shared_ptr<db::Workspace> bg;
  std::set<std::string> bgQueued;
  std::uint64_t bgRun = 0;
  std::optional<SteadyTime> bgFailed;
  std::array<markedView, 2> marked{};
  objectState objects;  // the Explorer's object tree

  // The grid bridge's part: the driver's copy of every view of every result tab, the agent's
  // plan analysis per result tab, the catalog and its last synchronisation, the agent turn
  // whose updates apply, and the counters of a running export.
  resultSnapshots snapshots;
  std::array<planAnalysis, kResultTabs> planAnswers{};
  std::vector<db::TableIdentity> catalog;
  // Bumped when a response brings another table list; the screens get the list again only then.
  std::uint64_t catalogGeneration = 0, catalogShown = 0;
  SystemTime syncedAt{};
  std::uint64_t agentTurn = 0;
  bool agentCommitted = false;

  // The agent's chat: the conversation, every finished step (a panel entry's index points
  // here), the proposed write taken to the write review and the values of the one waiting for
  // approval, the saved steps per answered question, where the running turn's steps start, the
  // chat's id in the chat store, the result tab and plan the turn was asked from, and the
  // question and editor context prepared for the next turn.
  std::shared_ptr<agent::Conversation> conversation = std::make_shared<agent::Conversation>();
  std::vector<std::shared_ptr<const agent::Step>> agentSteps;
  std::string agentWrite;
  db::ParamValues agentWriteParams;
  std::vector<std::vector<store::savedStep>> turnSteps;
  size_t turnStart = 0;
  std::string chatID;
  std::vector<std::string> listedChats;  // the ids of the saved chats the panel lists, in order
  int agentTab = 0;
  std::uint64_t agentPlan = 0;
  std::string preparedQuestion;
  agent::WorkspaceContext preparedContext;
  std::shared_ptr<db::ExportProgress> exportProgress;
  SteadyTime exportStarted{};
  csvImport csv;                        // the CSV import dialog's last preview and review
  std::shared_ptr<restoreJob> restore;  // the reviewed restore; null before a review

  // Scripts under review and their results: the statements and source a confirmation runs,
  // per result tab the results of the last script kept (the agent's proposal under review is
  // `agentWrite` above).
  std::vector<db::ScriptStatement> scriptPlan;
  std::string scriptSource;
  std::array<std::vector<db::Response>, kResultTabs> scripts{};
  db::EditPlan editPlan;            // the grid edits under review, run by their confirmation
  db::TableStructure structure;     // the structure editor's loaded table
  db::StructurePlan structurePlan;  // the reviewed structure change its confirmation runs
  // The gateway client's proposal under review, which its confirmed run reports back to; and
  // the text of the tab's last failed statement and that statement (both empty after a
  // success).
  std::optional<proposedWrite> gatewayWrite;
  std::string lastError, failedSQL;

  // The question about a plan: the dataset id of the result whose plan the prepared question
  // asks about (0 for an ordinary question). A shared question attaches lastError and failedSQL.
  std::uint64_t preparedPlan = 0;

  // The rows of the Data view.
  [[nodiscard]] const std::vector<db::Row>& dataRows() const {
    return dataRowsTab >= 0 && dataRowsTab < kResultTabs
               ? snapshots[static_cast<size_t>(dataRowsTab)][kViewData].Rows
               : data.Rows;
  }
  [[nodiscard]] bool runsRequest() const { return static_cast<bool>(cancel); }
  [[nodiscard]] bool runsAgent() const { return static_cast<bool>(agentCancel); }
};

}  // namespace vantel::app
