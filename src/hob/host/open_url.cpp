// Opening a web address in the desktop's browser through xdg-open: http and https only, passed
// as one argument (no shell), never waited for on the caller's thread; the child is reaped by a
// waiter thread of its own, which leaves an early failure for the caller to poll.
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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
// How long a running xdg-open may still report a failure; one still running after it has handed
// the address on (it may stay until the browser it started exits).
constexpr auto kFailureWindow = std::chrono::seconds(2);

// One watched opener: its exit as its waiter thread saw it.
struct Opener {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::atomic<int> exit{-1};  // -1 running, 0 succeeded, 1 failed
};

std::mutex g_openers_mu;
std::map<uint32_t, std::shared_ptr<Opener>> g_openers;
uint32_t g_last_ticket = 0;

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

uint32_t hob_app_open_url_watched(const char* url) {
  if (!url || !Acceptable(url)) return 0;
  vantel::ProcessSpec spec;
  spec.argv = {"xdg-open", url};
  spec.env = CurrentEnvironment();
  auto started = vantel::Process::Start(spec);
  if (!started) return 0;
  // xdg-open may stay until the browser it started exits: its waiter thread reaps it whenever it
  // ends and leaves its exit for the caller to read on a later frame.
  auto opener = std::make_shared<Opener>();
  vantel::startThread("open url", [p = std::move(*started), opener]() mutable {
    auto status = p.Wait(vantel::Context::Background());
    opener->exit.store(status && status->success() ? 0 : 1);
  }).detach();
  std::lock_guard lock(g_openers_mu);
  uint32_t ticket = ++g_last_ticket;
  if (ticket == 0) ticket = ++g_last_ticket;
  g_openers[ticket] = std::move(opener);
  return ticket;
}

uint8_t hob_app_open_url(const char* url) {
  uint32_t ticket = hob_app_open_url_watched(url);
  if (ticket == 0) return 0;
  std::lock_guard lock(g_openers_mu);
  g_openers.erase(ticket);  // nobody reads its outcome; the waiter thread still reaps it
  return 1;
}

int32_t hob_app_open_url_outcome(uint32_t ticket) {
  std::lock_guard lock(g_openers_mu);
  auto it = g_openers.find(ticket);
  if (it == g_openers.end()) return HOB_OPEN_UNKNOWN;
  int exit = it->second->exit.load();
  if (exit < 0 && std::chrono::steady_clock::now() - it->second->started < kFailureWindow)
    return HOB_OPEN_PENDING;
  g_openers.erase(it);
  return exit > 0 ? HOB_OPEN_FAILED : HOB_OPEN_OPENED;
}
