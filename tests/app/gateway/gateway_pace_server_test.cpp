// Granted reads through the MCP gateway are not paced by frames: 8 clients send 200 reads in
// all to the tab "Shop" of a headless driver whose frames come at 60 Hz, as a window's would,
// and the calls complete in fewer frames than there are calls. Each read is answered by the
// client's read grant and takes the tab's worker through a hold.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gateway_fixture.h"

namespace vantel::app {
namespace {

class GatewayPace : public GatewayFixture {};

TEST_F(GatewayPace, GrantedReadsCompleteInFewerFramesThanCalls) {
  constexpr int kClients = 8, kEach = 25;
  setAccess("ask");
  const std::string token = addClient("Bench");
  d.gateway.grants[{d.state.Gateway.Clients.back().ID, "p-shop"}] =
      d.services.clock->Now() + std::chrono::hours(8);
  const std::string body =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query",)"
      R"("arguments":{"sql":"SELECT count(*) AS n FROM items"}}})";
  const int port = d.gateway.server->Port;

  std::atomic<int> done{0}, good{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      httplib::Client http("127.0.0.1", port);
      http.set_keep_alive(true);
      http.set_read_timeout(std::chrono::seconds(120));
      http.set_default_headers({{"Authorization", "Bearer " + token}});
      for (int n = 0; n < kEach; ++n) {
        auto res = http.Post("/mcp", body, "application/json");
        if (res && res->status == 200 && res->body.find("\"isError\":false") != std::string::npos)
          ++good;
      }
      ++done;
    });
  }
  // Frames at the display's pace until every client has its answers; the guard is against a
  // hang, not a timing check.
  int frames = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (done.load() < kClients && std::chrono::steady_clock::now() < give_up) {
    ASSERT_TRUE(turn(d));
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(16'667));
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(good.load(), kClients * kEach);
  EXPECT_LT(frames, kClients * kEach);
  framesUntil([&] { return !c->hold && c->holds.empty(); });  // the worker is the tab's again
}

}  // namespace
}  // namespace vantel::app
