// The desktop area as the other areas reach it: nothing so far; the loop reaches it through
// loop/desktop_calls.h.
// The desktop area's header for the other areas; the area's other headers stay its own.
#pragma once

#include "app/loop/desktop_calls.h"
