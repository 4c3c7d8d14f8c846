// The Agent panel as the main frame draws it, the question a post of ask_agent starts and the
// record's teardown.
// The agent area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "gui/conn_record.h"

void gui_agent_panel(hob_ctx* ctx);
void gui_agent_record_free(gui_conn* c);  // items and the key field, wiped
void gui_gateway_free(void);              // wipes the token and empties the lists
// Posting ask_agent: the question joins the chat and the last turn's message goes.
void gui_agent_turn_start(gui_conn* c);
