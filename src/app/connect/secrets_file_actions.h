// The encrypted secrets file's dialog: its state at start-up and on request (code 96), and the
// unlock with the typed passphrase (code 97).
#pragma once

#include "app/loop/connect_calls.h"
#include "stores/secrets_file.h"

namespace vantel::app {

struct conn;

}  // namespace vantel::app
