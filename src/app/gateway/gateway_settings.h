// The MCP gateway's controller on the UI thread: the saved settings and their clients, turning
// the gateway's server on and off, the gateway view (state line, clients, connection choices,
// read grants, timeline and the review of a write proposed through the gateway), each tab's
// gateway session, and the user's gateway actions.
//
// Everything here runs on the UI thread. The server's tasks see only the token map handed to
// SetClients; calls and questions reach this state through the driver's queues.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/loop/gateway_calls.h"
#include "app/loop/gateway_state.h"
#include "app/loop/queues.h"
#include "base/clock.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/records.h"
#include "sqlagent/write_proposal.h"
#include "stores/workspace_state.h"

namespace vantel::app {

struct conn;
struct driver;

// The read windows (minutes) of "allow_reads_minutes"; index 1 is the default.
inline constexpr std::int64_t kReadWindows[] = {5, 15, 60, 480};
inline constexpr int kDefaultReadWindow = 1;
// The highest access level of a client per limit index.
inline constexpr int kClientLimits[] = {3, 2, 1};
inline constexpr std::size_t kGatewayTimelineLength = 200;
inline constexpr std::size_t kGatewayClientNameBytes = 60;

// One connection a client may use.
struct gatewayOption {
  std::string profile;
  std::string label;
};

// ---- Settings ----------------------------------------------------------------------------------
// The index of "allow_reads_minutes" in the read windows; 1 when it is not one of them.
[[nodiscard]] int readWindow(const store::gatewaySettings& s);
// Each client's token hash to its id, for SetClients.
[[nodiscard]] std::map<std::string, std::string> tokens(const store::gatewaySettings& s);
// A client id no client has: "client-<Unix seconds>-<n>", n from the client count plus one.
[[nodiscard]] std::string gatewayID(const std::vector<store::gatewayClient>& clients,
                                    const Clock& clock);
// The client with this id, or null.
[[nodiscard]] store::gatewayClient* findClient(driver& d, const std::string& id);
// The client's name, or the id when no client has it.
[[nodiscard]] std::string clientName(driver& d, const std::string& id);
// "never" when unset, else the local time as "Jan 2, 15:04".
[[nodiscard]] std::string lastUseText(const std::string& used);

// ---- Connections -------------------------------------------------------------------------------
// The open tab that has this profile open, or none.
[[nodiscard]] conn* openConnFor(driver& d, const std::string& profile);
// The per-connection workspace of a profile: the open tab's own when the profile is open, else
// the saved one (the main one for the workspace's own profile, else its entry, or an empty one).
[[nodiscard]] store::connectionWorkspace connectionWorkspaceFor(const driver& d,
                                                                const std::string& profile);
// The access level a client's calls get now (saved word, production cap, client limit).
[[nodiscard]] agent::Access clientAccess(driver& d, const store::gatewayClient& client);
// The access name of the client's level, or "none chosen" without a profile.
[[nodiscard]] std::string gatewayAccessText(driver& d, const store::gatewayClient& client);
// The connection choices: open tabs with a profile in slot order, then clients' closed ones.
[[nodiscard]] std::vector<gatewayOption> gatewayOptions(driver& d);

// ---- The view ----------------------------------------------------------------------------------
void gatewayToC(driver& d, const std::vector<gatewayOption>& options);
void gatewayEventsToC(const driver& d);
// The minutes a grant shows as left: the whole minutes until its expiry plus one, at least 1.
[[nodiscard]] int minutesLeft(SystemTime expiry, SystemTime now);
// Prunes expired grants, keeps the sorted keys and pushes the rest.
void gatewayGrantsToC(driver& d);
// Shows the oldest waiting gateway write in the write review, or hides the review.
void gatewayWriteToC(driver& d);
void gatewayPanelToC(driver& d);
// Appends one event (200 kept), pushes the timeline and refreshes the write review.
void addGatewayEvent(driver& d, gatewayEvent e);
// The number of waiting entries of the tab's current session (the tab strip's badge).
[[nodiscard]] int gatewayWaiting(const driver& d, const conn& c);
// The badge of every open tab.
void gatewayCounts(driver& d);
// Pushes the client rows again when what they show changed with the window: a tab opened or
// closed a saved connection, or a connection's agent access changed. Run every frame.
void gatewayFollowWindow(driver& d);

// ---- Server and sessions -----------------------------------------------------------------------
// Starts the server at the saved port; a failure leaves the gateway off with the error shown.
void turnGatewayOn(driver& d);

// ---- The user's actions (their inputs as the gateway view gives them) ---------------------------
void toggleGateway(driver& d);  // 77
// 78; returns the new client's token, which the view shows once (empty on failure): the caller
// wipes it.
[[nodiscard]] std::string addGatewayClient(driver& d, const std::string& name,
                                           const std::string& shownProfile);
void removeGatewayClient(driver& d, int selected);              // 79
void setClientConnection(driver& d, int selected, int option);  // 80
// 82: the event at `position` from the newest.
struct gatewayAnswer {
  int position = -1;
  int verdict = 0;
  bool readsAllowed = false;
  std::string feedback{};                   // the read's or the write's feedback field
  std::optional<db::ParamValues> params{};  // a write's edited values (verdict 1 or 3)
};
void answerGatewayCall(driver& d, const gatewayAnswer& a);
void setUpOutsideAgent(driver& d, int agentChoice, const std::string& shownProfile);  // 83
void setClientLimit(driver& d, int selected, int limit);                              // 84
void setClientWrite(driver& d, int selected, int option);                             // 85
void setReadWindow(driver& d, int choice);                                            // 86
void revokeReadGrants(driver& d, int selected);                                       // 87

// The waiting gateway write the write review shows (the oldest), as the review of a proposed
// write takes it over: its position from the newest, its identity (the event's time in
// nanoseconds since the Unix epoch), revision, the tab it runs on (-1 when closed), client and
// the approval.
struct gatewayProposal {
  int position = -1;
  std::uint64_t identity = 0;
  std::uint64_t revision = 0;
  int slot = -1;
  std::string client;
  std::shared_ptr<const agent::WriteApproval> write;
};
[[nodiscard]] std::optional<gatewayProposal> waitingGatewayWrite(driver& d);
// The identity of the event recorded at `time`: nanoseconds since the Unix epoch.
[[nodiscard]] std::uint64_t gatewayIdentity(SystemTime time);
// Marks the event of identity `identity` that the user ran from the write confirmation: status
// 3 with the run's message. False when no event has that identity.
bool markGatewayWriteRun(driver& d, std::uint64_t identity, const std::string& message);

}  // namespace vantel::app
