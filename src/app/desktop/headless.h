// The automation side of a running application: a handle on its window and UI context, a
// snapshot of what one frame drew, synthetic mouse, key and text input, and PNG screenshots of
// the last rendered frame. Everything here runs on the UI thread inside the frame loop.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hob/host/hob_app.h"

namespace vantel::app {

// One drawn text with its box and the clip rectangle it was drawn under, in UI units.
struct tapItem {
  std::string Text;
  float X = 0, Y = 0, W = 0, H = 0;
  float ClipX = 0, ClipY = 0, ClipW = 0, ClipH = 0;
  float Size = 0;

  // The visible part: the box cut to the clip rectangle, as left, top, right, bottom.
  struct box {
    float l, t, r, b;
    [[nodiscard]] bool visible() const { return r - l > 0.5f && b - t > 0.5f; }
  };
  [[nodiscard]] box visiblePart() const;
  // Where to click: the middle of the visible part, or of the whole box when none shows.
  [[nodiscard]] std::pair<float, float> center() const;
};

// What one frame showed: its texts in drawing order and the UI layer's last-frame counters.
struct frameSnapshot {
  std::vector<tapItem> Items;
  int OpenCount = 0, ConnectingCount = 0, ConnLimit = 0;
  bool Busy = false, Loading = false, AgentRunning = false;
  int ModalCount = 0;
  bool PerfHUD = false;
  int Cursor = 0, TreeCursor = 0;
  std::string Clipboard;
  float VW = 0, VH = 0;
  float Zoom = 0;
};

// The application record and its UI context; a plain pair, it owns nothing.
struct headlessHandle {
  hob_app* app = nullptr;
  hob_ctx* ui = nullptr;

  // Empties the text tap and has the toolkit report every text drawn from now on.
  void installTap() const;
  // The tap's texts and the counters. The tap is not emptied: the caller clears it.
  [[nodiscard]] frameSnapshot capture() const;
  void mouseMove(float x, float y) const;  // UI units; scaled by the zoom for the toolkit
  void mouseButton(int button, bool down) const;
  void key(int code, bool down, int modifiers) const;
  void text(std::string_view s) const;
  // True when the last rendered frame was written to `path` as a PNG.
  [[nodiscard]] bool saveScreenshot(std::string_view path) const;
};

}  // namespace vantel::app
