// The reviews of proposed writes (the tab's agent, 52, and a gateway client, 81), of a CSV
// import (63) and of a restore (111), and the structure editor's live preview. Each checks that
// the write may be reviewed now, keeps its plan in the tab's `conn`, ends the busy state and
// hands the review to the screens, or shows why not. UI thread only; the caller has chosen the
// tab in the screens (gui_conn_use).
#pragma once

#include <string>

#include "app/loop/tab_parts.h"
#include "app/loop/writes_calls.h"
#include "base/clock.h"

namespace vantel::app {

struct driver;
struct conn;

// Codes 52, 81, 63 and 111, whose reviews start here from dispatch.
[[nodiscard]] bool writeReviewCode(int code);
void dispatchWriteReview(driver& d, conn& c, int code);

// The write of the gateway event at `pick` in the gateway view (newest first); an empty one
// when there is no such event or its step proposed no write.
[[nodiscard]] proposedWrite gatewayProposalAt(const driver& d, int pick);

// The review of a proposed write: refused on the tab message line, or split and sent to the
// worker as a script review whose confirmation runs it. The gateway side calls this for 81
// with the event the user picked.
void reviewProposedWrite(driver& d, conn& c, const proposedWrite& p);

}  // namespace vantel::app
