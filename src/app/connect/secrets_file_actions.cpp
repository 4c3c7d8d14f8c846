/*
 * Answers the secrets file's two action codes and pushes the file's state to the dialog, with 1
 * when it was asked for and 0 otherwise.
 */
#include "app/connect/secrets_file_actions.h"

#include "app/connect/connection_form.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {

bool secretsFileCode(int code) {
  return code == GUI_ACTION_SECRETS_FILE_STATE || code == GUI_ACTION_UNLOCK_SECRETS_FILE;
}

void runSecretsFileAction(int code, const conn& c, store::SecretFile& file) {
  if (!c.runsRequest()) gui_request_finish();
  if (code == GUI_ACTION_SECRETS_FILE_STATE) {
    secretFileStateToC(file, 1, "");
    return;
  }
  std::string unlocked = unlockSecretsFile(file);
  // The file's own state decides, so the returned text is shown as a success only after a real
  // unlock.
  if (file.Unlocked()) workspaceMessage(unlocked, notice::success);
}

void pushSecretsFileState(store::SecretFile& file) { secretFileStateToC(file, 0, ""); }

}  // namespace vantel::app
