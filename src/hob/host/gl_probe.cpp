// Whether an OpenGL context could be drawn by a GPU, decided without creating one: creating it
// loads the driver, which on a machine without a GPU is a software rasteriser; and the thread
// count that rasteriser is started with.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hob/host/host_internal.h"

namespace {

// Mesa's switches that force its software path.
bool SoftwareForced() {
  const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always && *always && std::strcmp(always, "0") != 0 && std::strcmp(always, "false") != 0)
    return true;
  const char* gallium = std::getenv("GALLIUM_DRIVER");
  if (!gallium) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
    if (std::strcmp(gallium, name) == 0) return true;
  }
  return false;
}

bool Opens(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A GPU this process may use: a DRM device node it can open (the render nodes need no
// privilege, the card nodes a group), or the control node of the driver that has no DRM one.
bool GpuDevice() {
  if (DIR* dri = ::opendir("/dev/dri")) {
    bool found = false;
    while (const dirent* e = ::readdir(dri)) {
      const bool node =
          std::strncmp(e->d_name, "renderD", 7) == 0 || std::strncmp(e->d_name, "card", 4) == 0;
      if (node && Opens(std::string("/dev/dri/") + e->d_name)) {
        found = true;
        break;
      }
    }
    ::closedir(dri);
    if (found) return true;
  }
  return Opens("/dev/nvidiactl");
}

}  // namespace

uint8_t hob_gl_may_be_hardware(void) { return !SoftwareForced() && GpuDevice() ? 1 : 0; }

// Mesa's software rasteriser starts one thread per core unless LP_NUM_THREADS says otherwise.
// A UI frame is a few milliseconds of its work, and every further thread costs its start and a
// wake-up per frame: on 15 cores a start to idle took 0.59 s of CPU with its default and 0.39 s
// with two threads, which still draw a whole 1440 x 900 frame in 12 ms. A value the user set is
// kept; a machine with a GPU never loads this rasteriser.
void hob_app_prepare_process(void) {
  if (std::getenv("LP_NUM_THREADS") || hob_gl_may_be_hardware()) return;
  setenv("LP_NUM_THREADS", "2", 0);
}
