#include "app/gateway/gateway_calls.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/agent/agent.h"
#include "app/explorer/explorer.h"
#include "app/gateway/gateway_settings.h"
#include "app/loop/driver.h"
#include "app/loop/requests.h"
#include "base/chan.h"
#include "base/thread.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/script_run.h"
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "sqlagent/text.h"

namespace vantel::app {
namespace {

void reply(const agent::GatewayCall& call, agent::GatewayReply r) {
  if (call.Reply) (void)call.Reply->TrySend(std::move(r));
}

void replyError(const agent::GatewayCall& call, std::string text) {
  agent::GatewayReply r;
  r.Err = Error(std::move(text));
  reply(call, std::move(r));
}

// What a call task shares with the UI thread: only queues, signals and the audit log, which
// lives for the run and guards itself.
struct callLine {
  connRef c;
  queue<gatewayAsk> questions;
  queue<holdAsk> holds;
  queue<completion> completions;
  std::shared_ptr<Signal> shutdown;
  std::shared_ptr<Signal> closed;
  std::shared_ptr<db::Workspace> w;
  desktop::audit::Log* audit = nullptr;
  std::string profile, label;
  std::uint64_t session = 0;
  Context sessionContext;
  // The client's read grant on this tab when the call started (none on a production tab): a
  // read approved by it is answered here, as the UI thread would answer it, without a frame.
  std::optional<SystemTime> readGrant;
  std::shared_ptr<Clock> clock;

  std::mutex mu;                    // guards last
  std::optional<agent::Step> last;  // the last step the toolbox reported
};

// Waits for the hold's grant, the context's end or the tab's close, after handing it over.
Result<agent::ReleaseFunc> waitForWorker(const queue<holdAsk>& holds, const Signal& shutdown,
                                         const connRef& c, const std::shared_ptr<Signal>& closed,
                                         const Context& ctx, std::shared_ptr<workerHold> hold) {
  CancelableContext asking = WithCancel(ctx);
  AfterCancelHandle closing = AfterCancel(closed->ctx(), asking.cancel);
  if (Status sent = sendToUI(*holds, shutdown, holdAsk{c, hold}, asking.ctx); !sent) {
    if (closed->IsClosed()) return Fail(kGatewayConnectionClosed);
    if (Status err = ctx.Err(); !err) return std::unexpected(err.error());
    return std::unexpected(sent.error());
  }
  CancelableContext wait = WithCancel(ctx);
  AfterCancelHandle granted = AfterCancel(hold->granted->ctx(), wait.cancel);
  AfterCancelHandle close = AfterCancel(closed->ctx(), wait.cancel);
  AfterCancelHandle stop = AfterCancel(shutdown.ctx(), wait.cancel);
  wait.ctx.Wait();
  if (hold->granted->IsClosed() && !closed->IsClosed() && !ctx.IsDone())
    return agent::ReleaseFunc([hold] { hold->release(); });
  // Granted in the same moment the wait ended: abandon releases it at once.
  hold->abandon();
  if (closed->IsClosed()) return Fail(kGatewayConnectionClosed);
  if (Status err = ctx.Err(); !err) return std::unexpected(err.error());
  return Fail(kCanceled);
}

agent::Oversight oversight(
    const std::shared_ptr<callLine>& t, const gatewayRequest& r,
    std::function<Result<agent::ReleaseFunc>(const Context&, CancelFunc)> hold) {
  agent::Oversight o;
  o.Approve = [t, call = r.call](const Context& ctx,
                                 const agent::Approval& a) -> Result<agent::Decision> {
    if (!a.Write && t->readGrant && *t->readGrant > t->clock->Now()) {
      agent::Decision yes;
      yes.Verdict = agent::kVerdictApprove;
      return yes;
    }
    auto answer = std::make_shared<Chan<agent::Decision>>(1);
    gatewayAsk ask{t->profile, t->label, t->session, call, a, answer, ctx};
    if (Status sent = sendToUI(*t->questions, *t->shutdown, std::move(ask), ctx); !sent) {
      if (Status err = ctx.Err(); !err) return std::unexpected(err.error());
      return std::unexpected(sent.error());
    }
    CancelableContext wait = WithCancel(ctx);
    AfterCancelHandle stop = AfterCancel(t->shutdown->ctx(), wait.cancel);
    Result<agent::Decision> got = answer->Recv(wait.ctx);
    if (!got) {
      if (Status err = ctx.Err(); !err) return std::unexpected(err.error());
      // Nobody answers a closed queue: the client was revoked while its question waited.
      if (got.error().Is(kChanClosed)) return Fail(Error(std::string(kClientRevoked)));
      return Fail(kCanceled);
    }
    return got;
  };
  o.Hold = std::move(hold);
  o.Audit = [t, as = r.auditAs](const agent::AuditEntry& a) {
    if (!t->audit) return;
    // A failed append changes nothing for the call.
    (void)t->audit->Append(toolAuditEntry(as, a));
  };
  return o;
}

void runCall(const std::shared_ptr<callLine>& t, gatewayRequest r,
             std::function<Result<agent::ReleaseFunc>(const Context&, CancelFunc)> hold) {
  CancelableContext life = WithTimeout(t->sessionContext, kGatewayCallLife);
  completion done;
  done.c = t->c;
  done.run = r.run;
  done.action = kGatewayCallAction;
  auto emit = [t](const agent::Update& u) -> Status {
    if (u.Step) {
      std::lock_guard lock(t->mu);
      t->last = *u.Step;
    }
    return Ok();
  };
  agent::Toolbox box = agent::GatewayToolbox(
      t->w.get(), r.access, r.write, r.access == agent::kAccessNone ? agent::Privacy{} : r.privacy,
      oversight(t, r, std::move(hold)), emit);
  Result<std::string> out = Fail(kCanceled);
  {
    CancelableContext running = WithCancel(life.ctx);
    AfterCancelHandle gone = AfterCancel(r.call.Ctx, running.cancel);
    out = box.Call(running.ctx, r.call.Tool, r.call.Arguments);
    running.cancel();
  }
  std::optional<Error> err;
  if (!out) {
    err = out.error();
    // The session ended meanwhile: its cause tells the client why.
    if (Status cause = t->sessionContext.Err(); !cause) err = cause.error();
  }
  auto outcome = std::make_shared<gatewayOutcome>();
  outcome->call = r.call;
  {
    std::lock_guard lock(t->mu);
    outcome->step = t->last;
  }
  outcome->err = err;
  agent::GatewayReply answer;
  if (out) answer.Text = std::move(*out);
  answer.Err = err;
  // A read that failed, a cut one included, answers as a failed call: its result object still
  // goes out whole, with the error and the rows that are no result.
  if (out && !err && outcome->step && outcome->step->Result &&
      !outcome->step->Result->Error.empty())
    answer.Err = Error(answer.Text);
  reply(r.call, std::move(answer));
  done.gateway = std::move(outcome);
  (void)sendToUI(*t->completions, *t->shutdown, std::move(done));
  life.cancel();
}

// The message line of the tab the question is about.
void tabMessage(conn* c, const std::string& text) {
  if (c) gui_conn_use(c->slot);
  workspaceMessage(text, notice::info);
  if (c) {
    c->gwMessage = gui_message();
    gui_conn_use(-1);
  }
}

// A tab's question message stays while a question of its session waits: once the last one is
// answered or ends it gives way to the newest still waiting, else goes. A message put up since
// is left alone.
void tabQuestionMessage(const driver& d, conn& c) {
  if (c.gwMessage.empty()) return;
  gui_conn_use(c.slot);
  const gatewayEvent* newest = nullptr;
  bool stays = false;
  for (const gatewayEvent& e : d.gateway.timeline) {
    const bool waits = e.answer || e.status == kGatewayWaiting;  // or counting again
    if (!waits || e.session != c.gwSession || e.message.empty()) continue;
    if (!newest || e.revision > newest->revision) newest = &e;
    stays = stays || std::string_view(e.message).starts_with(c.gwMessage);
  }
  if (c.gwMessage != gui_message()) {
    c.gwMessage.clear();
  } else if (!stays) {
    workspaceMessage(newest ? newest->message : std::string(), notice::info);
    c.gwMessage = newest ? gui_message() : "";
  }
  gui_conn_use(-1);
}

}  // namespace

void applyGatewayCall(driver& d, const agent::GatewayCall& call) {
  store::gatewayClient* client = findClient(d, call.Client);
  if (!client) return replyError(call, std::string(kClientRevoked));
  if (call.Tool.empty()) {
    agent::GatewayReply r;
    if (!client->Profile.empty())
      r.Tools =
          agent::GatewayToolbox(nullptr, clientAccess(d, *client), client->Write, {}, {}, nullptr)
              .Tools();
    return reply(call, std::move(r));
  }
  client->Used = FormatRFC3339(d.services.clock->Now());
  if (conn* c = openConnFor(d, client->Profile)) {
    c->gwCalls.push_back(call);
    return;
  }
  std::string text = client->Profile.empty()
                         ? std::string(kChooseConnection)
                         : "the connection " + agent::quoteText(client->Label) +
                               " is not open in Vantel; ask the user to open it";
  replyError(call, text);
  gatewayEvent e;
  e.time = d.services.clock->Now();
  e.client = client->Name;
  e.profile = client->Profile;
  e.status = kGatewayFailed;
  e.call = call;
  e.step.Tool = call.Tool;
  e.step.Summary = text;
  addGatewayEvent(d, std::move(e));
}

void applyGatewayQuestion(driver& d, const gatewayAsk& ask) {
  // A question whose call ended while it waited in the queue (its client went away, its life
  // ran out, it was cancelled) has nobody to answer to: an entry of it would wait for ever.
  if (ask.asking.IsDone() || ask.call.Ctx.IsDone()) return;
  // A question of a session that ended meanwhile stays unanswered: its call ends with the
  // session's cause, and an entry of it could never be answered.
  if (std::none_of(d.slots.begin(), d.slots.end(),
                   [&](const connRef& s) { return s && s->gwSession == ask.session; }))
    return;
  gatewayEvent e;
  e.time = d.services.clock->Now();
  e.client = clientName(d, ask.call.Client);
  e.profile = ask.profile;
  e.session = ask.session;
  e.status = kGatewayWaiting;
  e.answer = ask.answer;
  e.call = ask.call;
  e.step.Tool = ask.approval.Tool;
  e.step.Input = ask.approval.SQL;
  e.step.Summary = "Waiting for your approval on " + ask.label;
  conn* c = openConnFor(d, ask.profile);
  e.production = c && c->env == kEnvProduction;
  const bool write = static_cast<bool>(ask.approval.Write);
  e.message = write ? e.client + " asks to change data on " + ask.label +
                          ": approve or refuse it in the MCP gateway timeline."
                    : e.client + " asks to read data on " + ask.label +
                          ": Run once or Refuse in the MCP gateway timeline.";
  if (!write && !e.production) {
    auto g = d.gateway.grants.find({ask.call.Client, ask.profile});
    if (g != d.gateway.grants.end() && g->second > e.time) {
      agent::Decision yes;
      yes.Verdict = agent::kVerdictApprove;
      (void)ask.answer->TrySend(std::move(yes));
      return;
    }
  }
  if (write) {
    e.write = ask.approval.Write;
    e.step.Summary = "Waiting for your approval to change data on " + ask.label;
    if (c && c->bgCancel) c->bgCancel();
  }
  e.revision = ++d.gateway.revisions;
  auto& t = d.gateway.timeline;
  if (write) {
    auto again = std::find_if(t.begin(), t.end(), [&](const gatewayEvent& old) {
      return sameCall(old.call, ask.call) && old.write && old.status == kGatewayWaiting &&
             !old.answer;
    });
    if (again != t.end()) {
      e.time = again->time;  // the review keeps its identity; only the revision changes
      *again = std::move(e);
      gatewayEventsToC(d);
      gatewayWriteToC(d);
      return;
    }
  }
  const std::string message = e.message;
  addGatewayEvent(d, std::move(e));
  gui_gateway_attention();
  tabMessage(c, message);
}

std::optional<gatewayRequest> gatewayRequestFor(driver& d, conn& c,
                                                const agent::GatewayCall& call) {
  // The client may have been removed while its call waited: it gets no rights.
  const store::gatewayClient* client = findClient(d, call.Client);
  if (!client) return std::nullopt;
  gatewayRequest r;
  r.run = c.runID;
  r.call = call;
  r.access = clientAccess(d, *client);
  r.write = client->Write;
  r.privacy = agent::ParsePrivacy(c.ws.AgentMask ? *c.ws.AgentMask : store::kDefaultAgentMask,
                                  c.ws.AgentDeny);
  r.auditAs = auditIdentity(c);
  r.auditAs.Actor = "mcp:" + client->Name;
  return r;
}

void startGatewayCalls(driver& d, const connRef& c) {
  std::vector<agent::GatewayCall> calls = std::move(c->gwCalls);
  c->gwCalls.clear();
  for (agent::GatewayCall& call : calls) {
    if (call.Ctx.IsDone()) continue;  // its client went away
    std::optional<gatewayRequest> r = gatewayRequestFor(d, *c, call);
    if (!r) {
      replyError(call, std::string(kClientRevoked));
      continue;
    }
    runGatewayCall(d, c, std::move(*r));
  }
}

std::function<Result<agent::ReleaseFunc>(const Context&, CancelFunc)> holdWorker(driver& d,
                                                                                 const connRef& c,
                                                                                 bool gateway) {
  return [holds = d.q.holds, shutdown = d.q.shutdown, c, closed = c->closed, gateway](
             const Context& ctx, CancelFunc cancel) -> Result<agent::ReleaseFunc> {
    auto hold = std::make_shared<workerHold>();
    hold->cancel = std::move(cancel);
    hold->gateway = gateway;
    return waitForWorker(holds, *shutdown, c, closed, ctx, std::move(hold));
  };
}

void runGatewayCall(driver& d, const connRef& c, gatewayRequest r) {
  auto t = std::make_shared<callLine>();
  t->c = c;
  t->questions = d.q.gatewayQuestions;
  t->holds = d.q.holds;
  t->completions = d.q.completions;
  t->shutdown = d.q.shutdown;
  t->closed = c->closed;
  t->w = c->w;
  t->audit = d.audit.get();
  t->profile = c->profileID;
  t->label = c->name;
  t->session = c->gwSession;
  t->sessionContext = c->gw.ctx;
  t->clock = d.services.clock;
  if (c->env != kEnvProduction) {
    auto g = d.gateway.grants.find({r.call.Client, c->profileID});
    if (g != d.gateway.grants.end()) t->readGrant = g->second;
  }
  auto hold = holdWorker(d, c, true);
  startThread("gateway call", [t, r = std::move(r), hold = std::move(hold)]() mutable {
    runCall(t, std::move(r), std::move(hold));
  }).detach();
}

void completeGatewayCall(driver& d, conn& c, const completion& done) {
  if (done.action != kGatewayCallAction || !done.gateway) return;
  const gatewayOutcome& o = *done.gateway;
  std::erase_if(d.gateway.timeline,
                [&](const gatewayEvent& e) { return sameCall(e.call, o.call); });
  gatewayEvent e;
  e.time = d.services.clock->Now();
  e.client = clientName(d, o.call.Client);
  e.profile = c.profileID;
  e.session = c.gwSession;
  e.call = o.call;
  if (o.step) {
    e.step = *o.step;
  } else {
    e.step.Tool = o.call.Tool;
    if (o.err) e.step.Summary = db::ErrorText(*o.err);
  }
  const db::ScriptResult* ran = e.step.Ran.get();
  // A proposal that did not run waits for the user's review; a write that ran is done with.
  if ((o.step && !o.step->OK) || o.err) {
    e.status = kGatewayFailed;
  } else if (!ran && !e.step.Write.empty()) {
    e.status = kGatewayProposed;
  }
  // A revoked client's refused or failed call leaves nothing behind.
  if (e.status == kGatewayFailed && !findClient(d, o.call.Client)) return;
  if (ran && ran->Committed) {
    if (!ran->Tables.empty()) {
      c.tables = ran->Tables;
      c.catalog = ran->Catalog;
      ++c.catalogGeneration;
    }
    c.agentCommitted = true;
    if (!c.runsRequest()) applyPendingCatalogChange(d, c);
  }
  addGatewayEvent(d, std::move(e));
}

void dropGatewayCalls(conn& c, const std::string& reason) {
  for (const agent::GatewayCall& call : c.gwCalls) replyError(call, reason);
  c.gwCalls.clear();
}

void installGatewayBridge(driver& d) {
  d.hooks.applyGatewayQuestion = applyGatewayQuestion;
  d.hooks.applyGatewayCall = applyGatewayCall;
  d.hooks.gatewayCounts = [](driver& dr) {
    gatewayCounts(dr);
    gatewayFollowWindow(dr);
    for (const connRef& c : dr.slots)
      if (c) tabQuestionMessage(dr, *c);
  };
  d.hooks.closeGateway = closeGateway;
  d.hooks.gatewayWriteRan = [](driver& dr, const proposedWrite& p, const std::string& outcome) {
    (void)markGatewayWriteRun(dr, gatewayIdentity(p.at), outcome);
  };
}

}  // namespace vantel::app
