/*
 * Runs one agent turn on a detached thread and applies what it produces on the UI thread.
 * startAgentTurn fills a turnLine with the queues, signals and shared objects the thread needs,
 * and runTurn drives the conversation with callbacks that send through them. applyAgentUpdate
 * turns an update into panel entries and tab state; completeAgentTurn drains the updates still
 * queued, closes the answer and saves the chat. Each start raises the tab's turn number, by which
 * completeAgentTurn ignores the completion and leftover updates of an earlier turn.
 */
#include "app/agent/agent_turn.h"

#include <utility>

#include "app/agent/agent.h"
#include "app/agent/agent_chats.h"
#include "app/agent/agent_panel.h"
#include "app/agent/agent_settings.h"
#include "app/loop/driver.h"
#include "app/loop/requests.h"
#include "app/loop/with_string.h"
#include "app/results/results.h"
#include "base/thread.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/script_run.h"
#include "desktop/feedback/feedback.h"
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "gui/gui_driver.h"
#include "gui/gui_filters.h"
#include "sqlagent/providers/opencode.h"
#include "sqlagent/write_proposal.h"
#include "stores/agent_chats.h"

namespace vantel::app {
namespace {

// A kind of its own, so that a tab closing during the wait for its worker is told apart from a
// cancelled turn.
inline constexpr ErrorKind kConnectionClosed{"the connection closed"};

// What the task shares with the UI thread: only queues and signals.
struct turnLine {
  // Fixed at the start and stamped on what the task sends, while the tab's own agentTurn moves on
  // with the next turn.
  std::uint64_t turn = 0;
  connRef c;
  queue<agentEnvelope> updates;
  queue<Decision> approvals;
  queue<holdAsk> holds;
  queue<completion> completions;
  queue<FeedbackDraft> feedback;
  std::shared_ptr<Signal> shutdown;
  std::shared_ptr<Signal> closed;
  std::shared_ptr<agent::Conversation> conversation;
  // Shared ownership keeps the workspace alive for the task even if the tab lets go of it.
  std::shared_ptr<db::Workspace> w;
  // Both logs are borrowed from the driver, which must outlive the detached thread. Null means
  // there is no such log.
  desktop::audit::Log* audit = nullptr;
  desktop::applog::Log* diagnostics = nullptr;
  std::filesystem::path configDir;
  std::vector<std::string> dialects;
  std::shared_ptr<deltaJoiner> deltas;  // answer text waiting for room on `updates`
};

// Progress and approval requests both take this path, so they pass through the same joiner as the
// answer text it may be holding.
Status deliver(turnLine& t, const Context& ctx, agent::Update u) {
  Status sent = t.deltas->deliver(*t.updates, *t.shutdown, t.turn, std::move(u), ctx);
  if (!sent && ctx.Err()) return ctx.Err();
  return sent;
}

// Waits until the UI thread grants the tab's worker, the context ends or the tab closes.
Result<agent::ReleaseFunc> holdWorker(const turnLine& t, const Context& ctx, CancelFunc cancel) {
  // Shared with the UI thread through the holdAsk. This side must end it with either release() or
  // abandon().
  auto hold = std::make_shared<workerHold>();
  hold->cancel = std::move(cancel);
  if (Status asked = sendToUI(*t.holds, *t.shutdown, holdAsk{t.c, hold}, ctx); !asked)
    return std::unexpected(asked.error());
  // Three events besides the end of ctx can stop the wait: the grant, the tab's close and the
  // shutdown. Each cancels this derived context, so Wait() returns for all of them and the checks
  // below find out which one it was.
  CancelableContext wait = WithCancel(ctx);
  AfterCancelHandle granted = AfterCancel(hold->granted->ctx(), wait.cancel);
  AfterCancelHandle closed = AfterCancel(t.closed->ctx(), wait.cancel);
  AfterCancelHandle shutdown = AfterCancel(t.shutdown->ctx(), wait.cancel);
  wait.ctx.Wait();
  // Grant and close can both be signalled by now; the close wins. On success the returned function
  // owns the hold until it is called.
  if (hold->granted->IsClosed() && !t.closed->IsClosed())
    return agent::ReleaseFunc([hold] { hold->release(); });
  // From here on the hold is given up, including one granted just as the tab closed.
  hold->abandon();
  // The closed tab is reported ahead of a cancelled context. What is left after both checks is the
  // shutdown, which counts as cancelled.
  if (t.closed->IsClosed()) return Fail(Error::Of(kConnectionClosed));
  if (Status err = ctx.Err(); !err) return std::unexpected(err.error());
  return Fail(Error::Of(kCanceled));
}

// The callbacks capture the turnLine by shared pointer, so it lives as long as any of them does.
// `as` is copied as the identity that the turn's audit entries start from.
agent::Oversight oversight(const std::shared_ptr<turnLine>& t, const desktop::audit::Entry& as) {
  agent::Oversight o;
  // Sends the approval to the panel, then blocks until answerAgentApproval queues a decision or
  // the turn or the app ends. Old decisions are removed before the request goes out; removing them
  // afterwards could discard the real answer.
  o.Approve = [t](const Context& ctx, const agent::Approval& a) -> Result<agent::Decision> {
    (void)t->approvals->TryRecv();  // a decision left over from an earlier approval
    agent::Update u;
    // Copied because the update sits in a queue, where it must not depend on the caller's
    // reference.
    u.Approval = std::make_shared<agent::Approval>(a);
    if (Status sent = deliver(*t, ctx, std::move(u)); !sent) return std::unexpected(sent.error());
    CancelableContext wait = WithCancel(ctx);
    AfterCancelHandle stop = AfterCancel(t->shutdown->ctx(), wait.cancel);
    Result<Decision> d = t->approvals->Recv(wait.ctx);
    if (!d && ctx.Err()) return std::unexpected(ctx.Err().error());
    return d;
  };
  o.Hold = [t](const Context& ctx, CancelFunc cancel) { return holdWorker(*t, ctx, cancel); };
  o.Audit = [t, as](const agent::AuditEntry& a) {
    if (!t->audit) return;
    // toolAuditEntry works on a copy of the identity and leaves Actor alone, so Actor is set
    // afterwards.
    desktop::audit::Entry e = toolAuditEntry(as, a);
    e.Actor = "agent";
    (void)t->audit->Append(std::move(e));  // a failed append changes nothing for the turn
  };
  o.ReadDiagnostics = [t](int n) {
    return desktop::feedback::agentDiagnosticsSnapshot(t->configDir, t->dialects, t->diagnostics,
                                                       n);
  };
  o.DraftFeedback = [t](const agent::FeedbackDraft& f) {
    FeedbackDraft draft{f.kind, f.title, f.description, f.include_logs, f.include_crash};
    // A draft the queue does not take is dropped rather than making the agent wait, and the UI is
    // woken only for one that was queued.
    if (t->feedback->TrySend(std::move(draft))) wakeUI();
  };
  return o;
}

// The order at the end matters: the joiner is flushed before the completion is sent, because
// completeAgentTurn drains the updates once and then closes the answer. A completion goes out for
// failed turns too.
void runTurn(const std::shared_ptr<turnLine>& t, agentAsk ask, Context ctx, CancelFunc cancel) {
  agent::UpdateFunc progress = [t, ctx](const agent::Update& u) { return deliver(*t, ctx, u); };
  Status ran = t->conversation->Run(ctx, *ask.provider, t->w.get(), ask.question, ask.access,
                                    ask.privacy, oversight(t, ask.auditAs), ask.limit, ask.context,
                                    std::move(ask.memory), progress);
  (void)t->deltas->flush(*t->updates, *t->shutdown, t->turn, ctx);  // the answer's last text
  completion done;
  done.c = t->c;
  done.run = ask.run;
  done.action = kAgentTurnAction;
  done.tab = ask.tab;
  done.turn = t->turn;
  if (!ran) done.turnError = ran.error();
  (void)sendToUI(*t->completions, *t->shutdown, std::move(done));
  // Comes last because the flush above still sends under this context.
  cancel();
}

bool cancelled(const Error& e) { return e.Is(kCanceled); }

// Returns 0 for a tab outside 0 to kResultTabs - 1. Callers therefore test their own id for 0
// first, or two missing datasets would compare as equal.
std::uint64_t firstDataset(const conn& c, int tab) {
  if (tab < 0 || tab >= kResultTabs) return 0;
  return c.snapshots[static_cast<size_t>(tab)][kViewData].DatasetID;
}

std::string dialectOf(const conn& c) { return c.dialect; }

}  // namespace

// Only a mask list that was never set falls back to the default; a saved list is used even if it
// is empty.
agent::Privacy connectionPrivacy(const conn& c) {
  return agent::ParsePrivacy(c.ws.AgentMask ? *c.ws.AgentMask : store::kDefaultAgentMask,
                             c.ws.AgentDeny);
}

// Leaves `plan` at 0, which marks a turn that does not explain a query plan.
agentAsk prepareAgentTurn(driver& d, conn& c) {
  agentAsk ask;
  ask.run = c.runID;
  ask.tab = gui_active_tab();
  ask.question = c.preparedQuestion;
  ask.context = c.preparedContext;
  std::unique_ptr<agent::Provider> p = provider(d.state.Agent);
  // Only an OpenCode provider takes a session, and only once the tab has a chat: chat id "ab12"
  // gives "ses_ab12".
  if (auto* oc = dynamic_cast<agent::OpenCode*>(p.get()); oc && !c.chatID.empty())
    oc->Session = "ses_" + c.chatID;
  ask.provider = std::move(p);
  ask.providerLabel = std::string(providerInfo(d.state.Agent.Provider).label);
  ask.memory = agentMemory(d, c);
  ask.access = connectionAccess(&c);
  ask.privacy = connectionPrivacy(c);
  ask.auditAs = auditIdentity(c);
  ask.limit = static_cast<int>(d.state.Agent.MaxCalls);
  return ask;
}

void startAgentTurn(driver& d, const std::shared_ptr<conn>& c, agentAsk ask) {
  auto t = std::make_shared<turnLine>();
  t->turn = ++c->agentTurn;
  // Derived from the background context, so the turn ends by its own cancel function and not with
  // some request of the tab.
  CancelableContext turnCtx = WithCancel(Context::Background());
  c->agentCancel = turnCtx.cancel;
  // Ties the turn to this result tab, even if the user switches to another one while it runs.
  c->agentTab = ask.tab;
  c->agentPlan = ask.plan;
  // Marks where this turn's steps begin. With 5 steps already in the list, the turn owns those
  // from index 5 on.
  c->turnStart = c->agentSteps.size();
  t->c = c;
  t->updates = c->agentUpdates;
  // A new joiner for each turn, so text still held from the last one cannot run into this answer.
  t->deltas = c->agentDeltas = std::make_shared<deltaJoiner>();
  t->approvals = c->approvals;
  t->holds = d.q.holds;
  t->completions = d.q.completions;
  t->feedback = d.q.feedback;
  t->shutdown = d.q.shutdown;
  t->closed = c->closed;
  t->conversation = c->conversation;
  t->w = c->w;
  t->audit = d.audit.get();
  t->diagnostics = d.diagnostics.get();
  t->configDir = d.configDir;
  t->dialects = openDialects(d);
  // The thread owns the ask and its share of the turnLine. Nobody joins it; its outcome arrives
  // only through the queues.
  startThread("agent turn", [t, ask = std::move(ask), ctx = turnCtx.ctx,
                             cancel = turnCtx.cancel]() mutable {
    runTurn(t, std::move(ask), ctx, cancel);
  }).detach();
}

// The fields are independent: an update may carry several, and each one present is applied in the
// order below.
void applyAgentUpdate(driver& d, conn& c, const agent::Update& u) {
  if (!u.Status.empty()) agentAdd(kEntryStatus, -1, true, "", "", u.Status);
  if (!u.Thinking.empty()) withString(u.Thinking, [](const char* t) { gui_agent_thinking(t); });
  if (!u.Delta.empty()) withString(u.Delta, [](const char* t) { gui_agent_delta(t); });
  if (u.Usage) agentAdd(kEntryNote, -1, true, "", "", "This answer: " + u.Usage->String());
  if (const agent::Approval* a = u.Approval.get()) {
    // Nested so that both C strings are still valid when the panel is called.
    withString(a->Tool, [&](const char* tool) {
      withString(a->SQL,
                 [&](const char* sql) { gui_agent_approval(tool, sql, a->Call, a->Limit); });
    });
    if (const agent::WriteApproval* w = a->Write.get()) {
      // Kept for answerAgentApproval, which builds the decision from them.
      c.agentWriteParams = w->Params;
      writeParamsToC(0, *w);
      if (c.bgCancel) c.bgCancel();
      // On production the user must type the connection's name, whatever the review asks for.
      // Elsewhere the review's phrase applies, except that "ALL ROWS" is cleared: for a tab named
      // "orders" it becomes "orders" on production and no phrase on staging.
      std::string phrase = c.env == kEnvProduction ? c.name : w->Review.Phrase;
      if (c.env != kEnvProduction && phrase == "ALL ROWS") phrase.clear();
      std::string masked;
      for (const std::string& m : w->Masked) masked += (masked.empty() ? "" : ", ") + m;
      gui_agent_write_approval(w->Reason.c_str(), w->Review.Message.c_str(),
                               w->Review.Warning.c_str(), w->Review.Note.c_str(), phrase.c_str(),
                               masked.c_str(), w->Script.c_str());
    }
  }
  if (u.Step) {
    const agent::Step& s = *u.Step;
    // The flag makes completeAgentTurn refresh the catalog views. An empty table list leaves the
    // tab's present tables and catalog in place.
    if (s.Ran && s.Ran->Committed) {
      c.agentCommitted = true;
      if (!s.Ran->Tables.empty()) {
        c.tables = s.Ran->Tables;
        c.catalog = s.Ran->Catalog;
      }
    }
    c.agentSteps.push_back(u.Step);
    // The step is appended first, so size() - 1 is its own index.
    stepToC(static_cast<int>(c.agentSteps.size() - 1), s);
    if (!s.OK && d.diagnostics)
      d.diagnostics->Record(std::nullopt, "agent_tool", s.Tool, dialectOf(c),
                            providerInfo(d.state.Agent.Provider).label, s.Summary);
  }
  if (u.Started) agentAdd(kEntryRunning, -1, true, u.Started->Tool, u.Started->Input, "");
  // The answer is attached only while the tab still shows the dataset it explains. If the turn was
  // about dataset 42 and the tab now holds 43, it is not stored as a plan analysis.
  if (u.Answer && c.agentPlan != 0 && c.agentPlan == firstDataset(c, c.agentTab)) {
    planAnalysis& p = c.planAnswers[static_cast<size_t>(c.agentTab)];
    // Replaces the whole analysis, which also clears the steps and error of an earlier one.
    p = planAnalysis{c.agentPlan, *u.Answer, {}, ""};
    for (const agent::PlanStep& step : u.PlanSteps)
      p.steps.push_back({step.node, step.explanation});
    if (gui_active_tab() == c.agentTab) {
      if (d.grid.screens.sideUse) d.grid.screens.sideUse(c.agentTab);
      planToC(d, p, c.snapshots[static_cast<size_t>(c.agentTab)][kViewData]);
    }
  }
}

void completeAgentTurn(driver& d, conn& c, const completion& done) {
  if (done.action != kAgentTurnAction || done.turn != c.agentTurn) return;
  // Updates of an earlier turn are taken off the queue too, but not applied.
  while (auto e = c.agentUpdates->TryRecv())
    if (e->turn == c.agentTurn) applyAgentUpdate(d, c, e->update);
  // Stays empty when the turn succeeded. A cancelled turn gets a fixed text and, unlike other
  // errors, no diagnostics record.
  std::string text;
  if (done.turnError) {
    if (cancelled(*done.turnError)) {
      text = kAgentCancelled;
    } else {
      text = db::ErrorText(*done.turnError);
      if (d.diagnostics)
        d.diagnostics->Record(std::nullopt, "agent", "turn", dialectOf(c),
                              providerInfo(d.state.Agent.Provider).label, text);
    }
  }
  withString(text, [](const char* t) { gui_agent_finish(t); });
  // Only a successful turn adds a step list, even an empty one, to keep one list per exchange.
  if (!done.turnError) {
    std::vector<store::savedStep> steps;
    for (size_t i = c.turnStart; i < c.agentSteps.size(); ++i) {
      const agent::Step& s = *c.agentSteps[i];
      steps.push_back(store::compactStep(s.Tool, s.Input, s.Summary, s.OK));
    }
    c.turnSteps.push_back(std::move(steps));
  }
  // Drops the oldest lists when the transcript is shorter: 12 lists against 10 exchanges lose the
  // first 2. This must precede the save, which leaves the steps out when the counts differ.
  const size_t exchanges = c.conversation->Transcript().size();
  if (c.turnSteps.size() > exchanges)
    c.turnSteps.erase(
        c.turnSteps.begin(),
        c.turnSteps.begin() + static_cast<std::ptrdiff_t>(c.turnSteps.size() - exchanges));
  saveAgentChat(d, c, "");
  // From here cancelAgentTurn does nothing until another turn starts.
  c.agentCancel = nullptr;
  // A committed write refreshes the catalog views once no request of the tab runs; otherwise
  // the end of that request does.
  if (c.agentCommitted && !c.runsRequest()) {
    c.agentCommitted = false;
    if (d.grid.services.catalogChanged) d.grid.services.catalogChanged(c);
  }
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(c.agentTab);
  // Keeps the answer that applyAgentUpdate stored and sets only the dataset and the error, which
  // is empty after a success.
  if (c.agentPlan != 0 && c.agentPlan == firstDataset(c, c.agentTab)) {
    planAnalysis& p = c.planAnswers[static_cast<size_t>(c.agentTab)];
    p.dataset = c.agentPlan;
    p.error = text;
    if (gui_active_tab() == c.agentTab) withString(text, [](const char* t) { gui_plan_error(t); });
  }
}

// The update callback is stored inside the driver and refers back to it, so the driver must stay
// at the same address.
void installAgentBridge(driver& d) {
  d.grid.services.applyAgentUpdate = [&d](conn& c, agentEnvelope&& e) {
    applyAgentUpdate(d, c, e.update);
  };
  d.hooks.applySignIn = applySignIn;
  d.hooks.applyOpenCode = [](driver&, const openCodeModels& m) { openCodeModelsToC(m); };
}

void answerAgentApproval(conn& c) {
  // A decision already waiting keeps its place; the second answer is dropped.
  (void)c.approvals->TrySend(agentDecision(c.agentWriteParams));
}

// Only ends the context. The turn then finishes through its normal completion, which updates the
// panel and saves the chat.
void cancelAgentTurn(conn& c) {
  if (c.agentCancel) c.agentCancel();
}

// Leaves the turn's own context alone, so the turn itself is not cancelled here.
void cancelAgentStep(conn& c) {
  if (c.stepCancel) c.stepCancel();
}

}  // namespace vantel::app
