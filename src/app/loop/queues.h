// The driver's queues: what background tasks deliver to the UI thread, with the capacities of
// the queue table, and sendToUI, the one blocking send onto them.
//
// Made once by start-up and shared (std::shared_ptr) with every task that sends; the UI thread
// is the only receiver and never waits on one, except for the fallback-font list at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/completion.h"
#include "app/loop/signal.h"
#include "app/loop/wake.h"
#include "app/loop/worker_hold.h"
#include "base/chan.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/catalog/catalog_objects.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/providers/opencode.h"
#include "sqlagent/records.h"

namespace vantel::app {

// The object browser's answer to one request of a tab; the browser applies it.
struct objectReply {
  connRef c;
  std::uint64_t session = 0;  // the browser's generation when the request was taken
  int request = 0;            // 1 groups, 2 list, 3 detail, 4 columns
  int kind = 0;               // the object kind (list and detail)
  int index = 0;              // the object's index in its list, or the table's in the catalog
  std::vector<db::ObjectGroup> groups;
  std::vector<db::SchemaObject> objects;
  std::vector<std::string> columns;
  bool limited = false;
  db::ObjectDetail detail;
  std::optional<Error> err;
};
// One record of a tab's prefetch task.
struct bgResult {
  connRef c;
  std::uint64_t run = 0;
  db::Request req;
  db::Response result;  // empty when the request was not wanted or failed
  bool done = false;    // the task's last record
  std::optional<Error> err;
};
// A file picker's answer; `error` is absent when a path was chosen.
struct pickResult {
  int slot = -1;
  int target = 0;
  std::string path;
  std::optional<Error> error;
};
struct backupEvent {
  bool running = false;
  std::int64_t bytes = 0;
  double elapsed = 0;
  std::string message;
  bool failed = false;
  bool done = false;
};
struct signInResult {
  std::string note;
  std::optional<Error> error;
};
struct openCodeModels {
  std::uint64_t generation = 0;
  int provider = 0;
  bool keyed = false;
  std::vector<agent::OpenCodeModel> models;
  std::optional<Error> error;
};
// An approval question of a gateway call task to the UI thread: where and in which gateway
// session the call runs, the call, what waits for the user, and where the answer goes.
struct gatewayAsk {
  std::string profile;  // the slot's saved profile id
  std::string label;    // the connection's label
  std::uint64_t session = 0;
  agent::GatewayCall call;
  agent::Approval approval;
  std::shared_ptr<Chan<agent::Decision>> answer;  // capacity 1
  Context asking;  // the asking step's context: done once the call has ended, answered or not
};
struct FeedbackDraft {
  std::string kind, title, description;
  bool includeLogs = false;
  bool includeCrash = false;
};
struct holdAsk {
  connRef c;
  std::shared_ptr<workerHold> hold;
};

template <typename T>
using queue = std::shared_ptr<Chan<T>>;

template <typename T>
queue<T> makeQueue(std::size_t capacity) {
  return std::make_shared<Chan<T>>(capacity);
}

struct driverQueues {
  queue<std::vector<std::string>> fonts = makeQueue<std::vector<std::string>>(1);
  queue<objectReply> objectReplies = makeQueue<objectReply>(4);
  queue<bgResult> prefetch = makeQueue<bgResult>(64);
  queue<pickResult> picks = makeQueue<pickResult>(4);
  queue<backupEvent> backups = makeQueue<backupEvent>(16);
  queue<signInResult> signIns = makeQueue<signInResult>(1);
  queue<std::string> signInAddresses = makeQueue<std::string>(1);
  queue<openCodeModels> openCode = makeQueue<openCodeModels>(4);
  // A hand-over: the asking task waits for the frame that takes its question. Chan holds at
  // least one value, so the asker also waits on its own answer queue, which the UI thread
  // answers only after it took the question; a question whose asker gave up while it sat here
  // is dropped when taken (its `asking` context is done).
  queue<gatewayAsk> gatewayQuestions = makeQueue<gatewayAsk>(1);
  queue<agent::GatewayCall> gatewayCalls;  // the gateway's Calls; null while none runs
  queue<FeedbackDraft> feedback = makeQueue<FeedbackDraft>(4);
  queue<holdAsk> holds = makeQueue<holdAsk>(64);
  queue<completion> completions = makeQueue<completion>(40);
  queue<completion> profileCompletions = makeQueue<completion>(10);
  // Closed once by closeAllSlots; every blocking send below gives up on it.
  std::shared_ptr<Signal> shutdown = std::make_shared<Signal>();
};

// Waits for room on `q`, queues `value` and wakes the UI thread. Gives up with an error when
// the shutdown signal closes first (the way out no longer reads the queue, and a task stuck
// here would keep it waiting for ever) or when `task` ends.
template <typename T>
Status sendToUI(Chan<T>& q, const Signal& shutdown, T value,
                const Context& task = Context::Background()) {
  CancelableContext both = WithCancel(task);
  AfterCancelHandle stop = AfterCancel(shutdown.ctx(), both.cancel);
  Status sent = q.Send(both.ctx, std::move(value));
  both.cancel();
  if (sent) wakeUI();
  return sent;
}

}  // namespace vantel::app
