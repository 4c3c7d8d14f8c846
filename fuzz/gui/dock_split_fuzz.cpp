// Feeds arbitrary layout texts to the Results split rewrite: no crash, a written text stays
// within the buffer, and after two rewrites a third changes nothing (the second pass may still
// move a whole-tree Results group into a split of its own).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "gui/gui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text = "dock1 " + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  int down = data[0] & 1;
  static char out[GUI_DOCK_TEXT_MAX];
  static char again[GUI_DOCK_TEXT_MAX];
  if (!gui_dock_split_text(text.c_str(), down, out)) return 0;
  size_t len = strnlen(out, sizeof(out));
  if (len >= GUI_DOCK_TEXT_MAX - 1 || strncmp(out, "dock1 ", 6) != 0) abort();
  if (!gui_dock_split_text(out, down, again)) return 0;
  if (!gui_dock_split_text(again, down, out)) abort();  // the same nodes and length as before
  if (strcmp(out, again) != 0) abort();
  return 0;
}
