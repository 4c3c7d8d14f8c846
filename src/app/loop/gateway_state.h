// The MCP gateway's state as the driver's run record holds it: the running server, the status
// line, the timeline and the read grants. The gateway area keeps it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/chan.h"
#include "base/clock.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/records.h"
#include "sqlagent/write_proposal.h"

namespace vantel::app {

// Timeline statuses.
enum gatewayStatus : int {
  kGatewayRunning = 0,    // answered and running, or finished without failure
  kGatewayFailed = 1,     // refused, or failed
  kGatewayProposed = 2,   // finished with a proposed write that waits for the user's review
  kGatewayRanByUser = 3,  // the user ran the proposed write from the write confirmation
  kGatewayWaiting = 4,    // waiting for the user
};

// One entry of the gateway timeline.
struct gatewayEvent {
  SystemTime time{};
  std::string client;  // the client's name, or its id once it is gone
  std::string profile;
  std::uint64_t session = 0;
  agent::Step step;
  int status = kGatewayRunning;
  agent::GatewayCall call;  // the tool call it belongs to; its reply queue is its identity
  std::shared_ptr<Chan<agent::Decision>> answer;  // a waiting approval's; null once answered
  std::shared_ptr<agent::WriteApproval> write;    // null for reads
  std::uint64_t revision = 0;
  bool production = false;
  std::string message;  // what a waiting question says on its tab's message line
};

// Whether two records speak of the same tool call.
[[nodiscard]] inline bool sameCall(const agent::GatewayCall& a, const agent::GatewayCall& b) {
  return a.Reply && a.Reply == b.Reply;
}

// A grant's key: (client id, profile id).
using grantKey = std::pair<std::string, std::string>;

// The controller's state, one record on the driver.
struct gatewayState {
  std::shared_ptr<agent::Gateway> server;  // the running gateway, or none
  agent::gatewayLimits limits;             // the server's time limits; tests shorten them
  std::string status;                      // the status line
  bool ok = true;                          // the status line tells of a success
  std::deque<gatewayEvent> timeline;       // in time order, at most 200
  std::map<grantKey, SystemTime> grants;   // read grants and their expiry
  std::vector<grantKey> shownGrants;       // the sorted keys last shown
  std::uint64_t revisions = 0;
  std::string shownClients;  // what the client rows were last pushed with (clientRowsKey)
};

}  // namespace vantel::app
