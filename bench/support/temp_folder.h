// A fresh folder for one benchmark process's files, removed when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vantel::bench {

// `<temporary folder>/<name>-<pid>`, made on the first call. The path is never destroyed: the
// removal runs from atexit, after the destructors of statics made later, and must still read it.
inline const std::filesystem::path& TempFolder(const char* name) {
  static const std::filesystem::path* folder = [name] {
    auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          (std::string(name) + "-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return dir;
  }();
  return *folder;
}

}  // namespace vantel::bench
