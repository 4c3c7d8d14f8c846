// The few entry points of the app UI layer that the driver's frame loop calls beside the gui_
// setters: the frame itself, the end of an agent run and TARGET's message line, gathered here
// with the headers of the job dialogs and the agent that the loop reads together.
#pragma once
#include <stdint.h>
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "gui/gui_jobs.h"

void gui_frame(hob_ctx* ctx, void* unused);  // builds the whole user interface of one frame
void gui_agent_finish(const char* message);  // on TARGET
// TARGET's message line (256 bytes) and its kind (GUI_NOTICE_*).
void gui_workspace_message(const char* text, int kind);
