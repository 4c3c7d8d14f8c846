// The connect area: the connection form and lists, profile actions and their completions, connects,
// the database switch and the secrets file. Nothing of it is called by another area; the loop calls
// it through loop/connect_calls.h.
#pragma once

#include "app/loop/connect_calls.h"
