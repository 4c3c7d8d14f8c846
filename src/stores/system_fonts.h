// Fallback font files of the operating system for scripts the embedded fonts do not cover.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantel::store {

// The folders searched for fallback fonts, in order, each once: fontconfig's default folders
// (/usr/share/fonts, /usr/local/share/fonts), $XDG_DATA_HOME/fonts (default
// ~/.local/share/fonts), ~/.fonts, then "fonts" under each $XDG_DATA_DIRS entry (default
// /usr/local/share:/usr/share). Reads only the environment.
[[nodiscard]] std::vector<std::filesystem::path> fontFolders();

// For each "linux" fallback group, the first candidate found by file name in the folders
// (earlier folders first, each walked to a bounded depth and entry count); a path already in
// the result is not added twice. At most one path per group, in group order. Never fails.
[[nodiscard]] std::vector<std::string> findFallbackFonts(
    const std::vector<std::filesystem::path>& folders);

// findFallbackFonts(fontFolders()): the fallback font files of this system, possibly none.
// Touches only the file system and the environment; meant for a background task.
[[nodiscard]] std::vector<std::string> systemFonts();

}  // namespace vantel::store
