// gui_notice: the one-line toast any screen raises, kept apart so that a screen's file needs no
// floating-widget header for it.
#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"

void gui_notice(hob_ctx* ctx, const char* text) {
  if (ctx) hob_toast(ctx, text, nullptr);
}
