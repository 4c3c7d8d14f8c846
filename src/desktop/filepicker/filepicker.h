// The operating system's file and folder dialogs. On Linux the dialog is zenity from PATH, or
// kdialog when zenity is absent, started by argv; Pick blocks its caller until the dialog closes,
// so callers run it on a task of their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::desktop::filepicker {

enum Mode : int { kOpenFile = 0, kSaveFile = 1, kChooseFolder = 2 };

struct Filter {
  std::string Name;                     // the label in the file-type list
  std::vector<std::string> Extensions;  // without "*.", such as "sql"
};

struct Options {
  int Mode = kOpenFile;
  std::string Title;
  std::string DefaultPath;      // a folder or a file path
  std::vector<Filter> Filters;  // ignored for folders
};

// The user closed the dialog without a choice; compare with Error::Is.
inline constexpr ErrorKind kCancelled{"filepicker: cancelled"};
// No dialog program is installed.
inline constexpr ErrorKind kUnavailable{"filepicker: native file picker unavailable"};

// Shows one dialog and returns the chosen path as the dialog gives it. A context that ends
// while the dialog is open closes it and its error is returned.
[[nodiscard]] Result<std::string> Pick(const Context& ctx, const Options& options);

// Whether a dialog program is on PATH, so that Pick can show a dialog.
[[nodiscard]] bool Available();

// Title and default path without zero characters and trimmed; filters cleaned, emptied ones
// dropped, an empty name replaced by the patterns joined by ", "; no filters for folders.
[[nodiscard]] Options normalizeOptions(int mode, std::string_view title,
                                       std::string_view defaultPath,
                                       const std::vector<Filter>& filters);

// Trimmed, without leading "*" and ".", lower-cased, first occurrences in the given order;
// empty ones and ones holding white space, "*", "/", ";", "?", "\" or "|" rejected.
[[nodiscard]] std::vector<std::string> normalizeExtensions(const std::vector<std::string>& exts);

// A filter's shown name: its name when that holds "*.", else "<name> (<patterns>)" with the
// patterns "*.<ext>" joined by ";".
[[nodiscard]] std::string filterLabel(const Filter& filter);

struct SplitPath {
  std::string startDir;  // empty: none
  std::string name;      // the proposed file name (save dialogs only); empty: none
};
// Where the dialog starts and which name it proposes for `path`.
[[nodiscard]] SplitPath splitDefaultPath(std::string_view path, int mode,
                                         const std::function<bool(const std::string&)>& isDir);

// Whether `path` names an existing folder; an empty path names none.
[[nodiscard]] bool isExistingDir(const std::string& path);

// The argv of each dialog program for cleaned options (argv[0] is the program's name).
[[nodiscard]] std::vector<std::string> zenityArgs(const Options& options);
[[nodiscard]] std::vector<std::string> kdialogArgs(const Options& options);

}  // namespace vantel::desktop::filepicker
