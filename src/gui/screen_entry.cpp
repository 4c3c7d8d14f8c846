// Screen helpers shared by every panel.
#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"

void gui_notice(hob_ctx* ctx, const char* text) {
  if (ctx) hob_toast(ctx, text, nullptr);
}
