// The desktop area: the updater, the feedback dialog's requests, the automation hooks and the
// release walk-through. Nothing of it is called by another area; the loop calls it through
// loop/desktop_calls.h.
#pragma once

#include "app/loop/desktop_calls.h"
