// Display tests in parallel processes share one X server: its keyboard focus, the pointer and
// the stacking of windows. Each test that opens a window holds this lock for its whole run.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantel::testing {

class DisplayLock {
 public:
  explicit DisplayLock(const std::string& display) {
    auto path = std::filesystem::temp_directory_path() / ("hob-display" + display + ".lock");
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~DisplayLock() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vantel::testing
