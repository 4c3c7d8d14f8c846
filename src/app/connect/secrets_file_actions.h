// The encrypted secrets file's dialog: its state at start-up and on request (code 96), and the
// unlock with the typed passphrase (code 97).
#pragma once

#include "stores/secrets_file.h"

namespace vantel::app {

// Codes 96 and 97.
[[nodiscard]] bool secretsFileCode(int code);

struct conn;

// Runs `code` for tab c on `file` (the process-wide encrypted file in the program).
void runSecretsFileAction(int code, const conn& c, store::SecretFile& file);

// Start-up: whether the file exists and is unlocked, without opening the dialog.
void pushSecretsFileState(store::SecretFile& file);

}  // namespace vantel::app
