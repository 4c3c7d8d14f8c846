#include "app/bridge/agent_chats.h"

#include <chrono>

#include "app/bridge/agent_settings.h"
#include "app/driver.h"
#include "base/context.h"
#include "base/thread.h"
#include "dbclient/core/config.h"
#include "dbclient/core/text.h"
#include "hob/host/hob_app.h"
#include "sqlagent/providers/chatgpt.h"
#include "sqlagent/providers/openai.h"

namespace vantel::app {
namespace {

constexpr Duration kSignInTime = std::chrono::minutes(6);
constexpr Duration kSignOutTime = std::chrono::seconds(30);

}  // namespace

std::string connectionKey(const conn& c) {
  if (!c.profileID.empty()) return c.profileID;
  // A path that does not parse is kept out of the key rather than risk saving a secret in it.
  Result<std::string> saved = db::SavedLocator(c.connection.Path);
  return "locator:" + (saved ? *saved : std::string());
}

void signInTask(queue<std::string> addresses, queue<signInResult> results,
                std::shared_ptr<Signal> shutdown) {
  CancelableContext task = WithTimeout(Context::Background(), kSignInTime);
  agent::signInResult in = agent::SignInChatGPT(task.ctx, [&](const std::string& url) -> Status {
    (void)sendToUI(*addresses, *shutdown, url, task.ctx);
    return {};
  });
  signInResult out;
  if (in.Err)
    out.note = "Signed in with ChatGPT as " + in.Account.Email + ".";
  else
    out.error = in.Err.error();
  task.cancel();
  (void)sendToUI(*results, *shutdown, std::move(out));
}

void signOutTask(queue<signInResult> results, std::shared_ptr<Signal> shutdown) {
  CancelableContext task = WithTimeout(Context::Background(), kSignOutTime);
  Result<std::string> text = agent::SignOutChatGPT(task.ctx);
  signInResult out;
  if (text)
    out.note = *text;
  else
    out.error = text.error();
  task.cancel();
  (void)sendToUI(*results, *shutdown, std::move(out));
}

void applySignIn(driver& d, const signInResult& r) {
  // A failed browser launch leaves the sign-in running: the address is shown to open by hand.
  const bool waiting = !r.error && r.note.starts_with(kNoBrowser);
  agentSettingsToC(d, r.error ? db::ErrorText(*r.error) : r.note, waiting);
}

void signInAgentAccount(driver& d) {
  agentSettingsToC(d, "Finish signing in in your browser. Allow \"Use your ChatGPT plan\".", true);
  startThread("sign-in", [addresses = d.q.signInAddresses, results = d.q.signIns,
                          shutdown = d.q.shutdown] {
    signInTask(addresses, results, shutdown);
  }).detach();
}

void signOutAgentAccount(driver& d) {
  startThread("sign-out", [results = d.q.signIns, shutdown = d.q.shutdown] {
    signOutTask(results, shutdown);
  }).detach();
}

void openUsagePage(driver&) {
  (void)hob_app_open_url(std::string(agent::kChatGPTUsagePage).c_str());
}

}  // namespace vantel::app
