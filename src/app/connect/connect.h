// The connect area as the other areas reach it: nothing so far; the loop reaches it through
// loop/connect_calls.h.
// The connect area's header for the other areas; the area's other headers stay its own.
#pragma once

#include "app/loop/connect_calls.h"
