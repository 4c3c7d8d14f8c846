// The UI thread's part of asking the agent (the chat saved with its question pending, the turn
// prepared and its task started) for a chat of nine exchanges with 50 chats under the
// connection's key, so the whole agent-chats.json is rewritten; against the workspace store's
// atomic write of the same bytes. The turn itself is cancelled at once and waited for outside
// the measurement.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/agent/agent_questions.h"
#include "app/agent/agent_chats.h"
#include "app/agent/agent_settings.h"
#include "app/loop/driver.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "stores/private_file.h"

namespace {

using namespace vantel;
using namespace vantel::app;

constexpr int kChats = 50;
constexpr int kExchanges = 9;

// A loopback port nothing listens on: the cancelled turn's request fails at once.
int closedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  (void)bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  (void)getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

std::vector<agent::Exchange> exchanges(int chat) {
  std::vector<agent::Exchange> out;
  for (int i = 0; i < kExchanges; ++i) {
    agent::Exchange e;
    e.Question = "Question " + std::to_string(i) + " of chat " + std::to_string(chat) +
                 ": which customers ordered most last month, and from which regions?";
    e.Answer = std::string(600, 'a' + static_cast<char>(i));
    out.push_back(std::move(e));
  }
  return out;
}

struct askSetup {
  std::filesystem::path dir;
  driver d;
  conn* c = nullptr;

  askSetup() {
    dir = std::filesystem::temp_directory_path() / ("agent-ask-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("ANTHROPIC_API_KEY", "sk-bench", 1);
    setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str(), 1);
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    c = &makeSlot(d, 0);
    d.shown = d.slots[0];
    setSlotStatus(d, *c, kStatusOpen, "");
    c->profileID = "0123456789abcdef0123456789abcdef";
    d.configDir = dir;
    d.chats.emplace(dir);
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-bench";
    normalize(d.state.Agent);
    for (int i = 0; i < kChats; ++i) {
      store::savedChat chat;
      chat.ID = store::newChatID();
      chat.Title = "Chat " + std::to_string(i);
      chat.Provider = "Claude API key";
      for (const agent::Exchange& e : exchanges(i)) chat.Turns.push_back(e.ToJSON());
      (void)d.chats->save(c->profileID, chat);
      c->chatID = chat.ID;
    }
    c->conversation = agent::Conversation::Resume(exchanges(kChats - 1));
    c->preparedQuestion = "And the month before?";
  }
  ~askSetup() {
    closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
    std::filesystem::remove_all(dir);
  }
};

void BM_AskWithFiftyChats(benchmark::State& state) {
  askSetup s;
  gui_conn_use(0);
  for (auto _ : state) {
    runAgentQuestion(s.d, GUI_ACTION_ASK_AGENT, *s.c);
    state.PauseTiming();
    s.c->agentCancel();
    (void)s.d.q.completions->Recv(Context::Background());
    s.c->agentCancel = nullptr;
    state.ResumeTiming();
  }
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(s.dir / "agent-chats.json"));
}

// The same bytes through the workspace store's atomic write alone.
void BM_WorkspaceWriteSameBytes(benchmark::State& state) {
  askSetup s;
  std::ifstream in(s.dir / "agent-chats.json");
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string contents = bytes.str();
  const store::workspaceStore file{s.dir / "same-bytes.json"};
  for (auto _ : state) benchmark::DoNotOptimize(file.write(contents));
  state.counters["file_bytes"] = static_cast<double>(contents.size());
}

BENCHMARK(BM_AskWithFiftyChats)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkspaceWriteSameBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
