// A driver fixture for requests: actions posted through the screens and dispatched, completions
// taken from the real queue and applied, the screens' inputs replaceable per test.
#pragma once

#include <chrono>
#include <string>

#include "app/loop/requests.h"
#include "driver_fixture.h"

namespace vantel::app {

class RequestsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    installRequestHooks(d);
  }
  void TearDown() override {
    // Every started task delivers its completion; none may outlive the fixture's queues.
    for (const auto& c : d.slots) {
      if (c && c->cancel) c->cancel();
      if (c && c->done) c->done->Wait();
    }
    DriverTest::TearDown();
  }

  // Posts `code` on c's tab as the screens would and dispatches what the frame takes.
  void post(conn& c, int code) {
    gui_conn_use(c.slot);
    gui_post_action(code);
    int taken = gui_take_action();
    gui_conn_use(-1);
    dispatchAction(d, taken != 0 ? taken : code, c);
  }

  // The next completion, unapplied; fails the test when none comes within a minute.
  completion next() {
    auto wait = WithTimeout(Context::Background(), std::chrono::minutes(1));
    auto got = d.q.completions->Recv(wait.ctx);
    EXPECT_TRUE(got.has_value()) << "no completion arrived";
    return got ? std::move(*got) : completion{};
  }
  completion apply() {
    completion c = next();
    finishRequest(d, c);
    return c;
  }

  bool busy(const conn& c) { return gui_slot(c.slot)->busy != 0; }
  std::string message(const conn& c) {
    gui_conn_use(c.slot);
    std::string m = gui_message();
    gui_conn_use(-1);
    return m;
  }
};

}  // namespace vantel::app
