// Entry points of the app UI layer that the application driver calls and that later screens
// fill in (frame, status line, backup dialog, file picker, agent panel). Until each
// screen lands, driver_stubs.cpp keeps its state only.
#pragma once
#include <stdint.h>
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "gui/gui_jobs.h"

void gui_frame(hob_ctx* ctx, void* unused);    // builds the whole user interface of one frame
void gui_agent_finish(const char* message);    // on TARGET
void gui_workspace_message(const char* text);  // TARGET's message line (256 bytes)
