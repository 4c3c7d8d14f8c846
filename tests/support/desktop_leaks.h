// For a test program that opens windows: the leaks of the desktop libraries SDL and Mesa load
// (their process-lifetime caches) are not ours, and those libraries stay mapped after SDL unloads
// them so that leak reports can name them. Include from exactly one file of the program.
#pragma once

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libXext.so\nleak:libXcursor.so\nleak:libXi.so\n"
         "leak:libXrandr.so\nleak:libXrender.so\nleak:libXfixes.so\nleak:libxkbcommon.so\n"
         "leak:libXss.so\nleak:libXinerama.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n"
         "leak:libLLVM\n";
}

namespace vantel::testing {

[[maybe_unused]] inline const bool kGlDriverPinned = [] {
  for (const char* lib : {"libdbus-1.so.3", "libX11.so.6", "libXext.so.6", "libXcursor.so.1",
                          "libXi.so.6", "libXrandr.so.2", "libXrender.so.1", "libXfixes.so.3",
                          "libxkbcommon.so.0", "libXss.so.1", "libXinerama.so.1", "libGL.so.1",
                          "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    (void)dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace vantel::testing
