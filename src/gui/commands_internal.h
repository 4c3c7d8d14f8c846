// Command helpers shared by the dispatcher, the shortcuts and the sheet (internal).
#pragma once
#include "gui/conn_record.h"

extern const char* const gui_copy_format_words[4];
extern const char* const gui_copy_format_names[4];
