// For a test program that opens windows: the leaks of the desktop libraries SDL and Mesa load
// (their process-lifetime caches) are not ours, and the GL driver stays mapped after SDL unloads
// it so that leak reports can name it. Include from exactly one file of the program.
#pragma once

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libX11.so\nleak:"
         "libLLVM\n";
}

namespace vantel::testing {

[[maybe_unused]] inline const bool kGlDriverPinned = [] {
  for (const char* lib :
       {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    (void)dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace vantel::testing
