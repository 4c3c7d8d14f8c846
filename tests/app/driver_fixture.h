// A driver on a headless app with the real app UI layer, a fake clock and a fixed random source.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/loop/driver.h"
#include "gui/conn_record.h"
#include "gui/gui.h"

namespace vantel::app {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_init(nullptr, 0);
    used0_ = false;
    d.services.clock = clock;
    d.services.random = std::make_shared<SeededRandom>(7);
    d.app = gui_create_headless_app(0, 0);
    ASSERT_NE(d.app, nullptr);
    d.ui = hob_app_ui(d.app);
    makeSlot(d, 0);
    d.shown = d.slots[0];
  }
  void TearDown() override {
    closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
  }

  // The next tab: slot 0's record first, then a new slot each time; status set in the screens.
  conn& tab(int status = kStatusOpen) {
    conn* c = d.slots[0].get();
    if (used0_) {
      int slot = gui_conn_new();
      EXPECT_GE(slot, 0);
      c = &makeSlot(d, slot);
    }
    used0_ = true;
    setSlotStatus(d, *c, status, "");
    return *c;
  }
  void later(std::chrono::minutes m) { clock->Advance(m); }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  driver d;

 private:
  bool used0_ = false;
};

}  // namespace vantel::app
