// Feeds arbitrary texts to the dock's layout reader: no crash, and every accepted text saves
// to one that loads and saves back to itself.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "hob/core/hob.h"
#include "hob/dock/hob_dock.h"

namespace {

std::string Save(hob_ctx* ctx) {
  size_t n = hob_dock_save(ctx, "f", nullptr, 0);
  std::string out(n + 1, '\0');
  hob_dock_save(ctx, "f", out.data(), out.size());
  out.resize(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_NEUTRAL);
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::string before = Save(ctx);
  if (hob_dock_load(ctx, "f", text.c_str()) == 0) {
    if (Save(ctx) != before) abort();  // a refusal must leave the dock untouched
    return 0;
  }
  const std::string saved = Save(ctx);
  if (hob_dock_load(ctx, "f", saved.c_str()) != 1) abort();
  if (Save(ctx) != saved) abort();
  return 0;
}
