// Shared pieces of the agent panel's files (internal).
#pragma once
#include "gui/agent/agent.h"
#include "gui/conn_record.h"
#include "gui/connect/connect.h"
#include "gui/gui_agent.h"
#include "gui/gui_driver.h"

void gui_agent_text_append(gui_agent_item* it, const char* text);
const gui_agent_item* gui_agent_item_get(int i);
int gui_agent_x_limit(int kind);
void gui_gateway_show(int shown);  // the gateway view in place of the panel body
// The action code is stored as the connection's pending action, without the busy rules.
void gui_agent_store(int code);
// The flat card a chat item, a gateway section or the production guard opens.
void gui_agent_card(hob_ctx* ctx);
// A small button of the panel; a disabled one's tooltip says which state holds it back.
int gui_agent_button(hob_ctx* ctx, const char* label, uint32_t variant, bool disabled,
                     const char* tooltip);
// Why a proposed write's review cannot open on c now, or null when it can.
const char* gui_agent_review_held(const gui_conn* c);
void gui_agent_text(hob_ctx* ctx, const char* text, float size, uint32_t color);
void gui_agent_open_proposal(gui_conn* c, const char* sql);  // "Review SQL draft", the agent's
// The panel asked for an action code while the settings form shows: 50 first, the code deferred.
void gui_agent_ask(int code);
