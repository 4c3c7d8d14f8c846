// The ChatGPT access token on its fast path (a stored token far from its expiry: one read of the
// record, its decoding, no request), against one bare read of the same item from the Secret
// Service. Needs a keyring: run under scripts/servers/up with keyring.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "sqlagent/providers/chatgpt.h"

namespace vantel::agent {
namespace {

bool storeAccount(benchmark::State& state) {
  if (std::getenv("VANTEL_TEST_KEYRING") == nullptr) {
    state.SkipWithError("VANTEL_TEST_KEYRING is not set; start the keyring of scripts/servers");
    return false;
  }
  ChatGPTAccount a;
  a.ClientID = "app_client";
  a.HostID = "urn:uuid:bench";
  a.AccessToken = std::string(2048, 'a');
  a.RefreshToken = std::string(512, 'r');
  a.IDToken = std::string(1024, 'i');
  a.Scopes = {"openid", std::string(kPlanScope)};
  a.ExpiresAt = std::chrono::system_clock::now() + std::chrono::hours(1);
  if (!saveChatGPT(a)) {
    state.SkipWithError("the keyring refused the record");
    return false;
  }
  return true;
}

void BM_ChatGPTTokenFastPath(benchmark::State& state) {
  if (!storeAccount(state)) return;
  for (auto _ : state) {
    auto token = ChatGPTToken(Context::Background());
    if (!token) state.SkipWithError(token.error().message().c_str());
    benchmark::DoNotOptimize(token);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatGPTTokenFastPath)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareReadOfTheRecord(benchmark::State& state) {
  if (!storeAccount(state)) return;
  platform::CredentialStore& store = platform::secretServiceStore();
  for (auto _ : state) {
    auto read = store.Read(kKeyService, kChatGPTAccount);
    if (!read) state.SkipWithError(read.error().message().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareReadOfTheRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
