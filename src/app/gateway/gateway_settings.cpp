/*
 * Keeps the MCP gateway's settings, its local server, its read grants and its timeline in step
 * with each other and with the window. A window event arrives as a code in gatewayAction, which
 * reads the selected row and hands it to one handler; the handler changes the driver's state and
 * then redraws from that state. Rows travel as plain positions, so the functions that draw a list
 * and those that look up a row must agree on its order. Changes to clients or their hashes must
 * also reach the running server through refreshTokens. A question from a call is settled through
 * the answer queue on its timeline entry, and a null queue means there is nothing left to answer.
 */
#include "app/gateway/gateway_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/agent/agent.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "base/text.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "sqlagent/mcp/agent_setup.h"
#include "sqlagent/text.h"
#include "stores/workspace_validate.h"

namespace vantel::app {
namespace {

// Indexed by the access value, 0 to 3, so the order is part of the meaning.
constexpr const char* kAccessNames[] = {"Nothing", "Schema", "Ask each query", "Queries"};
// Indexed by the agent choice that also goes to SetUpAgent. The name doubles as the client's name,
// by which a repeated setup finds the client it made before.
constexpr const char* kAgentNames[] = {"Claude Code", "Codex", "Cursor"};
// Added to a label in gatewayOptions and cut off again in setClientConnection, so both must use
// this same text.
constexpr std::string_view kClosedSuffix = " (closed)";

SystemTime now(const driver& d) { return d.services.clock->Now(); }

std::tm localTime(SystemTime t) {
  std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm out{};
  localtime_r(&s, &out);
  return out;
}

// "Jan 2, 15:04" and "15:04:05" in local time.
std::string dayAndMinute(SystemTime t) {
  std::tm tm = localTime(t);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%b %e, %H:%M", &tm);
  std::string out(buf, n);
  // The %e field pads a one-digit day with a space, giving "Jan  2, 15:04"; one of the two spaces
  // is removed. A two-digit day has no double space and stays as it is.
  if (auto space = out.find("  "); space != std::string::npos) out.erase(space, 1);
  return out;
}
std::string timeOfDay(SystemTime t) {
  std::tm tm = localTime(t);
  char buf[16];
  std::size_t n = std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return std::string(buf, n);
}

// Null when no row is selected or the row is past the end. The pointer goes into the client
// vector, so adding or erasing a client invalidates it.
store::gatewayClient* clientAt(driver& d, int selected) {
  auto& list = d.state.Gateway.Clients;
  if (selected < 0 || static_cast<std::size_t>(selected) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(selected)];
}

// Grants are keyed by client and profile together; this removes the client's grants on every
// profile.
void dropGrantsOf(driver& d, const std::string& client) {
  std::erase_if(d.gateway.grants, [&](const auto& g) { return g.first.first == client; });
}

// A revoked client's questions end at once: approving one later would run a call for a client
// that no longer exists. Their answer queues are closed, which tells the waiting call that its
// client was revoked; their entries go with them.
void refuseWaitingOf(driver& d, const std::string& client) {
  // Entries without an answer queue are kept as history, even for this client. Only the write card
  // is redrawn here, so the caller has to redraw the event list.
  auto n = std::erase_if(d.gateway.timeline, [&](const gatewayEvent& e) {
    if (!e.answer || e.call.Client != client) return false;
    e.answer->Close();
    return true;
  });
  if (n > 0) gatewayWriteToC(d);
}

// Sends the whole token map again. With the gateway off there is nothing to update, since
// turnGatewayOn sends the current map itself.
void refreshTokens(driver& d) {
  if (d.gateway.server) d.gateway.server->SetClients(tokens(d.state.Gateway));
}

// Only stores the text; it reaches the window with the next gatewayToC.
void setStatus(driver& d, std::string text, bool ok) {
  d.gateway.status = std::move(text);
  d.gateway.ok = ok;
}

// Position `p` of the view counts from the newest event.
gatewayEvent* eventAt(driver& d, int position) {
  auto n = static_cast<int>(d.gateway.timeline.size());
  if (position < 0 || position >= n) return nullptr;
  // New events are pushed at the back, so with 5 events position 0 is index 4 and position 4 is
  // index 0.
  return &d.gateway.timeline[static_cast<std::size_t>(n - position - 1)];
}

// The code handed to the write card; 0 stands for a dialect not listed here and also for a closed
// connection.
int dialectCode(std::string_view dialect) {
  if (dialect == "postgres" || dialect == "postgresql") return 1;
  if (dialect == "mysql" || dialect == "mariadb") return 2;
  if (dialect == "sqlserver" || dialect == "mssql") return 3;
  return 0;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// The profile of the connection shown in the window, when it is open.
std::string shownProfile(driver& d) {
  if (!d.shown || gui_conn_status(d.shown->slot) != kStatusOpen) return {};
  return d.shown->profileID;
}

std::string homeShortened(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  std::string h = home;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  // The character after the home part must be a slash, so with a home of /home/a the path
  // /home/a/x becomes ~/x while /home/ab/x stays whole. Trailing slashes were dropped from the
  // home path first, or this test would look one character too far.
  if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
    return "~" + path.substr(h.size());
  return path;
}

}  // namespace

// Turns the saved minutes into a position in kReadWindows. A saved value that matches no choice
// falls back to the default position, so callers can index the table with the result.
int readWindow(const store::gatewaySettings& s) {
  for (int i = 0; i < 4; ++i)
    if (kReadWindows[i] == s.Reads) return i;
  return kDefaultReadWindow;
}

// Maps each token's hash to its client id, the form the server takes. The settings hold no plain
// token.
std::map<std::string, std::string> tokens(const store::gatewaySettings& s) {
  std::map<std::string, std::string> out;
  for (const auto& c : s.Clients) out[c.Hash] = c.ID;
  return out;
}

// Builds the id from the current second and a number starting one above the client count, for
// example client-1000-3 for the third client at second 1000. Removing and adding clients within
// one second can produce an id in use, so the number rises until the id is free.
std::string gatewayID(const std::vector<store::gatewayClient>& clients, const Clock& clock) {
  for (std::size_t n = clients.size() + 1;; ++n) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch());
    std::string id = fmt::format("client-{}-{}", secs.count(), n);
    if (std::none_of(clients.begin(), clients.end(), [&](const auto& c) { return c.ID == id; }))
      return id;
  }
}

// The pointer is valid only until the client list changes.
store::gatewayClient* findClient(driver& d, const std::string& id) {
  for (auto& c : d.state.Gateway.Clients)
    if (c.ID == id) return &c;
  return nullptr;
}

// Falls back to the id itself, so a row still has a label when the client is not in the list.
std::string clientName(driver& d, const std::string& id) {
  const store::gatewayClient* c = findClient(d, id);
  return c ? c->Name : id;
}

// An empty time, one that does not parse and the zero time all read as "never".
std::string lastUseText(const std::string& used) {
  Result<SystemTime> t = used.empty() ? Result<SystemTime>(SystemTime{}) : ParseRFC3339(used);
  if (!t || *t == SystemTime{}) return "never";
  return dayAndMinute(*t);
}

// With several open tabs on one profile, the first in slot order is taken. An empty profile
// matches none, so tabs without a saved profile are not mistaken for it.
conn* openConnFor(driver& d, const std::string& profile) {
  if (profile.empty()) return nullptr;
  for (const auto& c : d.slots)
    if (c && c->profileID == profile && gui_conn_status(c->slot) == kStatusOpen) return c.get();
  return nullptr;
}

store::connectionWorkspace connectionWorkspaceFor(const driver& d, const std::string& profile) {
  // An open tab's own settings are the ones its agent works with now: a level chosen in the
  // agent settings reaches the tab at once, and the saved copy only later.
  for (const auto& c : d.slots)
    if (c && !profile.empty() && c->profileID == profile && gui_conn_status(c->slot) == kStatusOpen)
      return c->ws;
  // The state itself serves as the workspace of its current profile, so it comes before the saved
  // map. A profile found nowhere gets default settings.
  if (profile == d.state.ProfileID) return d.state;
  auto it = d.state.Workspaces.find(profile);
  return it != d.state.Workspaces.end() ? it->second : store::connectionWorkspace{};
}

// The effective access is the lower of what the connection allows its agent and what the client's
// limit allows: a connection level of 3 under a limit of 1 gives 1. The production rule applies
// only while a tab is open, because the environment and the raised flag are read from the tab.
agent::Access clientAccess(driver& d, const store::gatewayClient& client) {
  agent::Access level = accessOfWord(connectionWorkspaceFor(d, client.Profile).AgentAccess);
  if (const conn* c = openConnFor(d, client.Profile))
    level = productionAccess(level, c->env == kEnvProduction, c->raised);
  // The limit comes from saved settings, so it is clamped to 0 to 2 before it indexes the table.
  int limit = kClientLimits[std::clamp<std::int64_t>(client.Limit, 0, 2)];
  return std::min(level.value, limit);
}

std::string gatewayAccessText(driver& d, const store::gatewayClient& client) {
  if (client.Profile.empty()) return "none chosen";
  return kAccessNames[std::clamp(clientAccess(d, client).value, 0, 3)];
}

// Open tabs come first, then the profiles that clients point to but no open tab has, so such a
// client still has a row to show as its choice. Two clients on the same closed profile share one
// row. The order matters, because the window reports a choice by position.
std::vector<gatewayOption> gatewayOptions(driver& d) {
  std::vector<gatewayOption> out;
  auto listed = [&](const std::string& p) {
    return std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.profile == p; });
  };
  for (const auto& c : d.slots)
    if (c && !c->profileID.empty() && gui_conn_status(c->slot) == kStatusOpen)
      out.push_back({c->profileID, c->name});
  for (const auto& cl : d.state.Gateway.Clients)
    if (!cl.Profile.empty() && !listed(cl.Profile))
      out.push_back({cl.Profile, cl.Label + std::string(kClosedSuffix)});
  return out;
}

namespace {

// What the client rows show that the window can change: the connection choices and each
// client's access.
std::string clientRowsKey(driver& d, const std::vector<gatewayOption>& options) {
  std::string key;
  for (const gatewayOption& o : options) key += o.profile + '\n' + o.label + '\n';
  // Separates the options from the access texts, so lines cannot shift from one list to the other
  // and still give an equal key.
  key += '\0';
  for (const store::gatewayClient& cl : d.state.Gateway.Clients)
    key += gatewayAccessText(d, cl) + '\n';
  return key;
}

}  // namespace

// Compares the key of what would be drawn with the one stored at the last draw and redraws only on
// a difference, which makes a call without changes cheap for the window.
void gatewayFollowWindow(driver& d) {
  std::vector<gatewayOption> options = gatewayOptions(d);
  if (clientRowsKey(d, options) != d.gateway.shownClients) gatewayToC(d, options);
}

void gatewayToC(driver& d, const std::vector<gatewayOption>& options) {
  // Stored with each draw, whoever asked for it, so gatewayFollowWindow compares against what is
  // really on screen.
  d.gateway.shownClients = clientRowsKey(d, options);
  const gatewayState& g = d.gateway;
  withString(g.status, [&](const char* s) {
    gui_gateway_state(g.server ? 1 : 0, static_cast<int>(d.state.Gateway.Port), s, g.ok ? 1 : 0);
  });
  gui_gateway_read_window(readWindow(d.state.Gateway));
  gui_gateway_reset();
  for (const auto& o : options)
    withString(o.label, [](const char* l) { gui_gateway_option_add(l); });
  for (const auto& cl : d.state.Gateway.Clients) {
    // Stays -1 for a client with no connection chosen.
    int option = -1;
    for (std::size_t i = 0; i < options.size(); ++i)
      if (!cl.Profile.empty() && options[i].profile == cl.Profile) option = static_cast<int>(i);
    withString(cl.Name, [&](const char* name) {
      withString(gatewayAccessText(d, cl), [&](const char* access) {
        withString(lastUseText(cl.Used), [&](const char* used) {
          gui_gateway_client_add(name, option, static_cast<int>(cl.Limit), boolC(cl.Write), access,
                                 used);
        });
      });
    });
  }
}

void gatewayEventsToC(const driver& d) {
  gui_gateway_events_reset();
  const auto& t = d.gateway.timeline;
  // Goes from newest to oldest, which gives each row the position that eventAt expects back.
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    withString(timeOfDay(it->time), [&](const char* time) {
      withString(it->client, [&](const char* client) {
        withString(it->step.Tool, [&](const char* tool) {
          // The cuts apply only to the text shown; the timeline entry keeps its full input and
          // summary.
          withString(agent::cutMarked(it->step.Input, 1000), [&](const char* input) {
            withString(agent::cutMarked(it->step.Summary, 240), [&](const char* summary) {
              gui_gateway_event_add(time, client, tool, input, summary, it->status,
                                    boolC(it->production));
            });
          });
        });
      });
    });
  }
}

int minutesLeft(SystemTime expiry, SystemTime now) {
  // The cast drops the started minute and the added one brings it back: 90 seconds left shows 2,
  // and 20 seconds shows 1. The result is at least 1.
  auto whole = std::chrono::duration_cast<std::chrono::minutes>(expiry - now).count();
  return static_cast<int>(std::max<std::int64_t>(whole + 1, 1));
}

void gatewayGrantsToC(driver& d) {
  gatewayState& g = d.gateway;
  const SystemTime t = now(d);
  std::erase_if(g.grants, [&](const auto& e) { return e.second <= t; });
  // Remembers the keys in row order, since revokeReadGrants gets only a row number. Expired grants
  // are removed first, so they take no row.
  g.shownGrants.clear();
  for (const auto& [key, expiry] : g.grants) g.shownGrants.push_back(key);  // map order: sorted
  gui_gateway_grants_reset();
  for (const grantKey& key : g.shownGrants) {
    std::string connection = key.second;
    // The label is the open tab's name, else the saved profile's name, else the profile id.
    if (const conn* c = openConnFor(d, key.second)) {
      connection = c->name;
    } else if (foundProfile p = findProfile(d, key.second); p.found) {
      connection = p.profile.Name;
    }
    withString(clientName(d, key.first), [&](const char* client) {
      withString(connection, [&](const char* label) {
        gui_gateway_grant_add(client, label, minutesLeft(g.grants[key], t));
      });
    });
  }
}

// The event's time in nanoseconds. Unlike a position, it does not shift when newer events arrive,
// so markGatewayWriteRun can find the same entry later.
std::uint64_t gatewayIdentity(SystemTime time) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

std::optional<gatewayProposal> waitingGatewayWrite(driver& d) {
  auto& t = d.gateway.timeline;
  // Searches from the front, so the oldest waiting write is shown first and the others follow as
  // each is settled.
  auto it = std::find_if(t.begin(), t.end(),
                         [](const auto& e) { return e.write && e.status == kGatewayWaiting; });
  if (it == t.end()) return std::nullopt;
  const conn* c = openConnFor(d, it->profile);
  // Converts the index into a position counted from the newest: with 5 events and the write at
  // index 1, the distance to the end is 4 and the position 3, which eventAt turns back into index
  // 1.
  return gatewayProposal{static_cast<int>(t.end() - it) - 1,
                         gatewayIdentity(it->time),
                         it->revision,
                         c ? c->slot : -1,
                         it->client,
                         it->write};
}

// Returns false when the entry has left the timeline. The new status takes the write out of
// waitingGatewayWrite, so the redraw moves the card to the next waiting write or empties it.
bool markGatewayWriteRun(driver& d, std::uint64_t identity, const std::string& message) {
  for (gatewayEvent& e : d.gateway.timeline) {
    if ((!e.write && e.step.Write.empty()) || gatewayIdentity(e.time) != identity) continue;
    e.status = kGatewayRanByUser;
    e.step.Summary = "You ran it in the write confirmation: " + message;
    gatewayEventsToC(d);
    gatewayWriteToC(d);
    return true;
  }
  return false;
}

void gatewayWriteToC(driver& d) {
  std::optional<gatewayProposal> p = waitingGatewayWrite(d);
  if (!p) {
    // Position -1 with empty texts tells the window that no write is waiting.
    gui_gateway_write(-1, 0, 0, 0, -1, 0, "", "", "", "", "", "", "", "", "", "");
    return;
  }
  const conn* c = p->slot >= 0 ? d.slots[static_cast<std::size_t>(p->slot)].get() : nullptr;
  const bool production = c && c->env == kEnvProduction;
  std::string label = c ? c->name : "connection closed";
  const agent::WriteApproval& w = *p->write;
  std::string phrase = w.Review.Phrase;
  // In production the phrase is the connection's name, whatever the review set. Elsewhere "ALL
  // ROWS" is blanked and any other phrase is kept.
  if (phrase == "ALL ROWS" && !production) phrase.clear();
  if (production) phrase = c->name;
  const int position = p->position;
  const auto identity = static_cast<unsigned long long>(p->identity);
  // The order must match the text parameters of gui_gateway_write. The calls below are nested so
  // that all ten C strings are still alive when it runs.
  const std::string texts[] = {p->client,        label,         w.Reason, w.Review.Message,
                               w.Review.Warning, w.Review.Note, phrase,   joined(w.Masked),
                               w.Review.SQL,     w.Script};
  withString(texts[0], [&](const char* t0) {
    withString(texts[1], [&](const char* t1) {
      withString(texts[2], [&](const char* t2) {
        withString(texts[3], [&](const char* t3) {
          withString(texts[4], [&](const char* t4) {
            withString(texts[5], [&](const char* t5) {
              withString(texts[6], [&](const char* t6) {
                withString(texts[7], [&](const char* t7) {
                  withString(texts[8], [&](const char* t8) {
                    withString(texts[9], [&](const char* t9) {
                      gui_gateway_write(position, identity, static_cast<int>(p->revision),
                                        c ? dialectCode(c->dialect) : 0, c ? c->slot : -1,
                                        boolC(production), t0, t1, t2, t3, t4, t5, t6, t7, t8, t9);
                    });
                  });
                });
              });
            });
          });
        });
      });
    });
  });
  // The first argument matches the one writeParams gets in gatewayAction when the values are read
  // back.
  writeParamsToC(1, w);
}

// Leaves the write card alone; code that changes a waiting write calls gatewayWriteToC as well.
void gatewayPanelToC(driver& d) {
  gatewayToC(d, gatewayOptions(d));
  gatewayGrantsToC(d);
  gatewayEventsToC(d);
}

// Takes the entry over and drops the oldest ones above the length limit. Positions of existing
// entries shift by one, hence both redraws.
void addGatewayEvent(driver& d, gatewayEvent e) {
  auto& t = d.gateway.timeline;
  t.push_back(std::move(e));
  while (t.size() > kGatewayTimelineLength) t.pop_front();
  gatewayEventsToC(d);
  gatewayWriteToC(d);
}

// Counts entries that still hold an answer queue and belong to the tab's current session; those of
// an ended session no longer match.
int gatewayWaiting(const driver& d, const conn& c) {
  int n = 0;
  for (const auto& e : d.gateway.timeline) n += e.answer && e.session == c.gwSession;
  return n;
}

void gatewayCounts(driver& d) {
  for (const auto& c : d.slots)
    if (c) gui_conn_gateway_waiting(c->slot, gatewayWaiting(d, *c));
}

void turnGatewayOn(driver& d) {
  store::gatewaySettings& s = d.state.Gateway;
  Result<std::shared_ptr<agent::Gateway>> started =
      agent::StartGateway(static_cast<int>(s.Port), d.gateway.limits);
  if (!started) {
    setStatus(d,
              fmt::format("Could not listen on 127.0.0.1:{}: {}. Close what uses that port, then "
                          "turn the gateway on again.",
                          s.Port, db::ErrorText(started.error())),
              false);
    // The setting follows the outcome, so a failed start is not kept as on.
    s.On = false;
    return;
  }
  setStatus(d, "", true);
  d.gateway.server = *started;
  // The callback only wakes the UI; the calls themselves stay in the server's Calls queue, which
  // the driver shares below.
  d.gateway.server->OnCall = [] { wakeUI(); };
  s.On = true;
  // Read back from the server, so the settings hold the port it actually uses.
  s.Port = d.gateway.server->Port;
  d.gateway.server->SetClients(tokens(s));
  d.q.gatewayCalls = d.gateway.server->Calls;
}

// Leaves the On setting as it is, so closing the server alone does not stop startGateway from
// starting it next time; toggleGateway clears the setting itself. A null server is what the other
// functions take as off.
void closeGateway(driver& d) {
  if (!d.gateway.server) return;
  d.gateway.server->Close();
  d.gateway.server = nullptr;
  d.q.gatewayCalls = nullptr;
}

void startGateway(driver& d) {
  if (d.state.Gateway.On) turnGatewayOn(d);
  gatewayPanelToC(d);
}

void endGatewaySession(driver& d, conn& c, const std::string& reason) {
  // Kept before the number changes, because the waiting entries to remove carry the old one.
  const std::uint64_t old = c.gwSession;
  if (c.gw.cancel) c.gw.cancel(Error(reason));
  // The running calls of the old session are cancelled with the reason, then the tab gets a fresh
  // number and context, so later calls are not born cancelled.
  c.gwSession = ++d.gwSessions;
  c.gw = WithCancelCause(Context::Background(d.services.clock));
  auto n = std::erase_if(d.gateway.timeline, [&](const gatewayEvent& e) {
    return e.answer && e.status == kGatewayWaiting && e.session == old;
  });
  if (n == 0) return;
  gatewayEventsToC(d);
  gatewayWriteToC(d);
}

void toggleGateway(driver& d) {
  if (d.gateway.server) {
    closeGateway(d);
    d.state.Gateway.On = false;
    // Turning the gateway off ends the read grants, so turning it on again starts without any.
    d.gateway.grants.clear();
  } else {
    turnGatewayOn(d);
  }
  gatewayPanelToC(d);
}

// A client is stored only for a non-blank name, below the client limit and with a token made. The
// plain token goes to the window and to the caller, who has to wipe it; the settings get only its
// hash. The connection is filled in only when the given profile is open.
std::string addGatewayClient(driver& d, const std::string& name, const std::string& profile) {
  std::string trimmed(agent::trimSpace(name));
  auto& clients = d.state.Gateway.Clients;
  Result<agent::gatewayToken> token = trimmed.empty() || clients.size() >= store::kMaxGatewayClients
                                          ? Result<agent::gatewayToken>(agent::gatewayToken{})
                                          : agent::NewToken();
  if (!token || trimmed.empty() || clients.size() >= store::kMaxGatewayClients) {
    setStatus(
        d, "Could not create the client: " + (token ? std::string() : db::ErrorText(token.error())),
        false);
  } else {
    store::gatewayClient c;
    c.ID = gatewayID(clients, *d.services.clock);
    c.Name = clip(trimmed, kGatewayClientNameBytes);
    c.Hash = token->hash;
    if (const conn* open = openConnFor(d, profile)) {
      c.Profile = open->profileID;
      c.Label = open->name;
    }
    clients.push_back(c);
    withString(c.Name, [&](const char* n) {
      withString(token->token, [&](const char* t) { gui_gateway_token(n, t); });
    });
    setStatus(d, "", true);
  }
  refreshTokens(d);
  gatewayPanelToC(d);
  return token ? std::move(token->token) : std::string();
}

void removeGatewayClient(driver& d, int selected) {
  auto& clients = d.state.Gateway.Clients;
  if (const store::gatewayClient* c = clientAt(d, selected)) {
    // Grants and questions go first, since both need the id and the erase below invalidates the
    // pointer. The refreshed token map then no longer holds the client's hash.
    dropGrantsOf(d, c->ID);
    refuseWaitingOf(d, c->ID);
    clients.erase(clients.begin() + selected);
  }
  refreshTokens(d);
  gatewayPanelToC(d);
}

void setClientConnection(driver& d, int selected, int option) {
  // Built again in the same order as the rows, so the window's option number can be used as an
  // index.
  std::vector<gatewayOption> options = gatewayOptions(d);
  store::gatewayClient* c = clientAt(d, selected);
  if (c && option >= 0 && static_cast<std::size_t>(option) < options.size()) {
    const gatewayOption& o = options[static_cast<std::size_t>(option)];
    c->Profile = o.profile;
    c->Label = o.label;
    // Saves the plain name: "shop (closed)" is stored as "shop", or the suffix would be added a
    // second time when the options are next built.
    if (c->Label.ends_with(kClosedSuffix)) c->Label.resize(c->Label.size() - kClosedSuffix.size());
  }
  refreshTokens(d);
  gatewayPanelToC(d);
}

// Turns the user's answer into a decision and puts it on the waiting call's queue. The queue is
// then let go, so a second answer to the same entry returns at the first check.
void answerGatewayCall(driver& d, const gatewayAnswer& a) {
  gatewayEvent* e = eventAt(d, a.position);
  if (!e || !e->answer) return;
  agent::Decision decision;
  decision.Verdict = a.verdict;
  // A review counts as approval here because it also carries the user's values for the write.
  const bool approved = a.verdict == agent::kVerdictApprove || a.verdict == agent::kVerdictReview;
  if (e->write && approved) {
    if (a.params) decision.Params = *a.params;
  } else {
    decision.Feedback = a.feedback;
  }
  if (!e->write && a.verdict == agent::kVerdictApprove) decision.ReadsThisTurn = a.readsAllowed;
  conn* c = openConnFor(d, e->profile);
  // With the tab closed, the flag recorded on the event decides.
  const bool production = c ? c->env == kEnvProduction : e->production;
  // An approved call is about to use the tab: kept open only by the wait, the tab would
  // otherwise be closed as idle before the call reaches its worker.
  if (c && approved) c->used = d.now();
  // A standing grant needs an approved read with the reads option set, outside production; a write
  // cannot create one.
  if (!e->write && a.verdict == agent::kVerdictApprove && a.readsAllowed && !production) {
    const std::string client = e->call.Client;
    const std::string profile = e->profile;
    // Replaces any earlier grant for the pair. With a window of 15 minutes, an approval at 15:00
    // lasts until 15:15.
    d.gateway.grants[{client, profile}] =
        now(d) + std::chrono::minutes(kReadWindows[readWindow(d.state.Gateway)]);
    // The new grant also covers reads this client already has waiting on the profile, so they are
    // approved now instead of each asking again. Writes are skipped and keep their own question.
    for (gatewayEvent& other : d.gateway.timeline) {
      if (&other == e || !other.answer || other.write || other.call.Client != client ||
          other.profile != profile)
        continue;
      agent::Decision yes;
      yes.Verdict = agent::kVerdictApprove;
      (void)other.answer->TrySend(std::move(yes));
      other.answer = nullptr;
      other.status = kGatewayRunning;
      other.step.Summary = "Answered; running";
    }
    gatewayGrantsToC(d);
  }
  (void)e->answer->TrySend(std::move(decision));
  e->answer = nullptr;
  e->status = kGatewayRunning;
  e->step.Summary = "Answered; running";
  // A review sets the entry back to waiting, which keeps its write on the card, as
  // waitingGatewayWrite goes by status. Its queue is already gone, so gatewayWaiting does not
  // count it.
  if (a.verdict == agent::kVerdictReview) {
    e->status = kGatewayWaiting;
    e->step.Summary = "Counting again with your values";
  } else if (!approved) {
    e->status = kGatewayFailed;
    e->step.Summary = "Refused";
  }
  gatewayEventsToC(d);
  gatewayWriteToC(d);
}

void setUpOutsideAgent(driver& d, int agentChoice, const std::string& profile) {
  if (agentChoice < 0 || agentChoice > 2) return;
  const std::string name = kAgentNames[agentChoice];
  // The agent's configuration needs the port, so the server must run first. If it cannot start,
  // the status set by turnGatewayOn stays and nothing else is changed.
  if (!d.gateway.server) turnGatewayOn(d);
  if (d.gateway.server) {
    auto& clients = d.state.Gateway.Clients;
    auto it =
        std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c.Name == name; });
    Result<agent::gatewayToken> token = agent::NewToken();
    if (it == clients.end() && clients.size() >= store::kMaxGatewayClients) {
      setStatus(d, "Could not set up " + name + ": too many clients; revoke one first", false);
    } else if (!token) {
      setStatus(d, "Could not set up " + name + ": " + db::ErrorText(token.error()), false);
    } else {
      const std::string address = fmt::format("http://127.0.0.1:{}/mcp", d.gateway.server->Port);
      auto [path, written] = agent::SetUpAgent(agentChoice, address, token->token);
      // The plain token has been handed to SetUpAgent and only its hash is needed from here on, so
      // it is wiped whether or not the setup succeeded.
      wipeText(token->token);
      if (!written) {
        setStatus(d, "Could not set up " + name + ": " + db::ErrorText(written.error()), false);
      } else {
        if (it == clients.end()) {
          store::gatewayClient c;
          c.ID = gatewayID(clients, *d.services.clock);
          c.Name = name;
          clients.push_back(c);
          // Adding to the vector may move its elements, so the iterator is taken again.
          it = clients.end() - 1;
        }
        // Replaced only after the setup succeeded: a failure leaves an existing client's old token
        // working, while success makes the new one take its place.
        it->Hash = token->hash;
        // A connection chosen earlier is kept when the agent is set up again.
        if (it->Profile.empty()) {
          if (const conn* open = openConnFor(d, profile)) {
            it->Profile = open->profileID;
            it->Label = open->name;
          }
        }
        refreshTokens(d);
        std::string text =
            fmt::format("Added to {}. Restart {} to connect.", homeShortened(path), name);
        if (it->Profile.empty()) text += " Choose its connection below.";
        setStatus(d, text, true);
      }
    }
  }
  gatewayPanelToC(d);
}

// A limit outside 0 to 2 is ignored, and the redraw puts the saved value back in the window.
void setClientLimit(driver& d, int selected, int limit) {
  if (store::gatewayClient* c = clientAt(d, selected); c && limit >= 0 && limit <= 2)
    c->Limit = limit;
  gatewayPanelToC(d);
}

void setClientWrite(driver& d, int selected, int option) {
  if (store::gatewayClient* c = clientAt(d, selected)) c->Write = option != 0;
  gatewayPanelToC(d);
}

void setReadWindow(driver& d, int choice) {
  if (choice >= 0 && choice <= 3) {
    d.state.Gateway.Reads = kReadWindows[choice];
    const SystemTime cap = now(d) + std::chrono::minutes(kReadWindows[choice]);
    // A new window can shorten running grants but not extend them: with a choice of 15 minutes, a
    // grant with 50 left drops to 15 and one with 5 left keeps 5.
    for (auto& [key, expiry] : d.gateway.grants) expiry = std::min(expiry, cap);
  }
  gatewayPanelToC(d);
}

// A negative selection revokes all grants. A row is resolved through the keys stored at the last
// draw, so it means the grant the user saw there.
void revokeReadGrants(driver& d, int selected) {
  gatewayState& g = d.gateway;
  if (selected < 0) {
    g.grants.clear();
  } else if (static_cast<std::size_t>(selected) < g.shownGrants.size()) {
    g.grants.erase(g.shownGrants[static_cast<std::size_t>(selected)]);
  }
  gatewayGrantsToC(d);
}

// Returns true when the code belongs to the gateway, even if the selected row no longer exists,
// and false to let the caller treat it as something else.
bool gatewayAction(driver& d, int code) {
  switch (code) {
    case 76:
      gatewayPanelToC(d);
      return true;
    case 77:
      toggleGateway(d);
      return true;
    case 78: {
      std::string token = addGatewayClient(d, gui_gateway_name(), shownProfile(d));
      // The window already has the token from addGatewayClient, so this copy is wiped at once.
      wipeText(token);
      return true;
    }
    case 79:
      removeGatewayClient(d, gui_gateway_selected());
      return true;
    case 80:
      setClientConnection(d, gui_gateway_selected(), gui_gateway_option());
      return true;
    case 82: {
      gatewayAnswer a;
      a.position = gui_gateway_selected();
      a.verdict = gui_gateway_approved();
      a.readsAllowed = gui_gateway_reads_allowed() != 0;
      const gatewayEvent* e = eventAt(d, a.position);
      // Checked before the fields are read, so an answer to a settled entry does not clear
      // feedback the user has typed.
      if (!e || !e->answer) return true;
      const bool approved =
          a.verdict == agent::kVerdictApprove || a.verdict == agent::kVerdictReview;
      if (e->write && approved) {
        a.params = writeParams(1, e->write->Params);
      } else if (e->write) {
        a.feedback = gui_gateway_write_feedback();
        // Cleared after reading, so the text does not go along with the next refusal.
        gui_gateway_write_feedback_clear();
      } else {
        a.feedback = gui_gateway_feedback();
        gui_gateway_feedback_clear();
      }
      answerGatewayCall(d, a);
      return true;
    }
    case 83:
      setUpOutsideAgent(d, gui_gateway_option(), shownProfile(d));
      return true;
    case 84:
      setClientLimit(d, gui_gateway_selected(), gui_gateway_option());
      return true;
    case 85:
      setClientWrite(d, gui_gateway_selected(), gui_gateway_option());
      return true;
    case 86:
      setReadWindow(d, gui_gateway_read_window_choice());
      return true;
    case 87:
      revokeReadGrants(d, gui_gateway_selected());
      return true;
    default:
      return false;
  }
}

}  // namespace vantel::app
