// The Agent panel's actions that need no database round trip: the ChatGPT account, API keys and
// settings, saved chats and notes, the answer to a waiting approval and the cancel buttons. All
// run on the UI thread in the frame that takes them and never end a busy state, since the
// screens do not mark the tab busy for them. Also the agent's part of a new session on a tab.
#pragma once

#include "app/agent/agent.h"
#include "app/loop/agent_calls.h"

namespace vantel::app {

struct conn;
struct driver;

}  // namespace vantel::app
