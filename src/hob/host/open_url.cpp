// Opening a web address in the desktop's browser through xdg-open: http and https only, passed
// as one argument (no shell), the child reaped by a waiter thread of its own.
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "base/text.h"
#include "base/thread.h"
#include "hob/host/host_internal.h"

extern char** environ;

namespace {

// xdg-open takes the address as one argv item, so the limit is ours: long enough for a new-issue
// address whose every byte is escaped.
constexpr size_t kMaxUrlBytes = 16384;
// How long to wait for xdg-open to report a failure; one that is still running has handed the
// address on (it may stay until the browser it started exits).
constexpr auto kFailureWindow = std::chrono::seconds(2);

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An address a browser should open: http or https, with something after the scheme, no
// whitespace or control byte, within the length the platform takes.
bool Acceptable(std::string_view url) {
  if (url.empty() || url[0] == '-') return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  size_t scheme =
      StartsWithNoCase(url, "https://") ? 8 : (StartsWithNoCase(url, "http://") ? 7 : 0);
  if (scheme == 0 || url.size() == scheme) return false;
  return url.size() <= kMaxUrlBytes && vantel::ValidUTF8(url);
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace

uint8_t hob_app_open_url(const char* url) {
  if (!url || !Acceptable(url)) return 0;
  vantel::ProcessSpec spec;
  spec.argv = {"xdg-open", url};
  spec.env = CurrentEnvironment();
  auto started = vantel::Process::Start(spec);
  if (!started) return 0;
  // xdg-open may stay until the browser it started exits; wait for it off the UI thread, and
  // report a failure it gives at once.
  auto exited = std::make_shared<std::promise<bool>>();
  std::future<bool> succeeded = exited->get_future();
  vantel::startThread("open url", [p = std::move(*started), exited]() mutable {
    auto status = p.Wait(vantel::Context::Background());
    exited->set_value(status && status->success());
  }).detach();
  if (succeeded.wait_for(kFailureWindow) == std::future_status::ready && !succeeded.get()) return 0;
  return 1;
}
