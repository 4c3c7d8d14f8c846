// The race tests open no window: wakeUI finds no published application and never calls the
// toolkit, which this program does not link. Reaching here is a fault of the test set-up.
#include <cstdio>
#include <cstdlib>

#include "hob/host/hob_app.h"

void hob_app_wake(hob_app* /*app*/) {
  std::fputs("race tests: hob_app_wake reached without a window\n", stderr);
  std::abort();
}
