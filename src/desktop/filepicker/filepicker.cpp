/*
 * Runs a desktop dialog program as a child process and turns what it prints into a path or an
 * error. Pick checks the mode, cleans the caller's options through normalizeOptions and hands them
 * to runDialog, which finds the program, builds its arguments and reads the result. The argument
 * builders write titles, labels and patterns as they get them, so the cleaning has to come first.
 * No state is kept between calls: program and environment are looked up afresh for each dialog.
 */
#include "desktop/filepicker/filepicker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/process.h"
#include "base/text_space.h"

extern char** environ;

namespace vantel::desktop::filepicker {
namespace {

constexpr std::string_view kAllFilesLabel = "All Files (*.*)";

std::string withoutZeros(std::string_view s) {
  std::string out(s);
  std::erase(out, '\0');
  return out;
}

// Zeros go before trimming, since a zero in front of a space would keep that space from being
// trimmed.
std::string cleanText(std::string_view s) { return std::string(TrimSpace(withoutZeros(s))); }

std::vector<std::string> patterns(const Filter& filter) {
  std::vector<std::string> out;
  out.reserve(filter.Extensions.size());
  for (const std::string& e : filter.Extensions) out.push_back("*." + e);
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// The path the dialog opens at: the start folder and, for a save dialog, the proposed name.
std::string startPath(const Options& options) {
  // A folder ends in a slash even without a name: "/home/u" alone gives "/home/u/", and with
  // "q.sql" it gives "/home/u/q.sql". The root "/" gets no second slash.
  const SplitPath split = splitDefaultPath(options.DefaultPath, options.Mode, isExistingDir);
  if (split.startDir.empty()) return split.name;
  std::string out = split.startDir;
  if (out.back() != '/') out += '/';
  return out + split.name;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

struct dialogProgram {
  std::string path;  // empty: none found
  bool zenity = false;
};

// zenity from PATH, or kdialog when zenity is absent.
dialogProgram findProgram() {
  const char* pathEnv = std::getenv("PATH");
  const std::string_view searchPath = pathEnv != nullptr ? pathEnv : "";
  if (auto zenity = LookPath("zenity", searchPath)) return {*zenity, true};
  if (auto kdialog = LookPath("kdialog", searchPath)) return {*kdialog, false};
  return {};
}

Result<std::string> runDialog(const Context& ctx, const Options& options) {
  const dialogProgram found = findProgram();
  if (found.path.empty()) return Fail(kUnavailable);
  const std::string& program = found.path;
  std::vector<std::string> argv = found.zenity ? zenityArgs(options) : kdialogArgs(options);
  argv[0] = program;
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = currentEnvironment();
  VANTEL_TRY(ProcessOutput out, Run(ctx, spec));
  // Both programs exit with 1 when the user cancels, so this is tested before the general failure
  // below, which would report the cancel as an error text.
  if (out.exit.code == 1) return Fail(kCancelled);
  if (!out.exit.success()) {
    std::string text = "filepicker: " + std::filesystem::path(program).filename().string() + " " +
                       out.exit.Describe();
    if (const std::string_view err = TrimSpace(out.err); !err.empty()) {
      text += ": ";
      text += err.substr(0, 512);
    }
    return Fail(std::move(text));
  }
  std::string path = std::move(out.out);
  // Takes off the one line end printed after the path and no more, so a file name that itself ends
  // in a line feed keeps it. Success with nothing printed counts as a cancel.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (!path.empty() && path.back() == '\r') path.pop_back();
  if (path.empty()) return Fail(kCancelled);
  return path;
}

}  // namespace

bool Available() { return !findProgram().path.empty(); }

std::vector<std::string> normalizeExtensions(const std::vector<std::string>& exts) {
  std::vector<std::string> out;
  for (const std::string& raw : exts) {
    std::string_view e = TrimSpace(raw);
    while (!e.empty() && (e.front() == '*' || e.front() == '.')) e.remove_prefix(1);
    // With the prefix gone, "*.SQL" is "SQL" here and "*.*" is empty and dropped. The set is given
    // with its length of 11 because it starts with a zero byte, which would otherwise end it at
    // once. Spaces, ";" and "|" are refused since filterLabel and the argument builders use them
    // as separators.
    if (e.empty() || e.find_first_of(std::string_view("\0\t\n\r *?/;\\|", 11)) != e.npos) {
      continue;
    }
    std::string lower(e);
    std::ranges::transform(lower, lower.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (std::ranges::find(out, lower) == out.end()) out.push_back(std::move(lower));
  }
  return out;
}

Options normalizeOptions(int mode, std::string_view title, std::string_view defaultPath,
                         const std::vector<Filter>& filters) {
  Options out;
  out.Mode = mode;
  out.Title = cleanText(title);
  out.DefaultPath = cleanText(defaultPath);
  if (mode == kChooseFolder) return out;
  for (const Filter& f : filters) {
    Filter clean;
    clean.Extensions = normalizeExtensions(f.Extensions);
    if (clean.Extensions.empty()) continue;
    clean.Name = cleanText(f.Name);
    // Needs the cleaned extensions: "*.CSV" and "tsv" under an empty name give "*.csv, *.tsv",
    // which filterLabel then shows unchanged because it holds "*.".
    if (clean.Name.empty()) clean.Name = join(patterns(clean), ", ");
    out.Filters.push_back(std::move(clean));
  }
  return out;
}

std::string filterLabel(const Filter& filter) {
  if (filter.Name.find("*.") != std::string::npos) return filter.Name;
  return filter.Name + " (" + join(patterns(filter), ";") + ")";
}

SplitPath splitDefaultPath(std::string_view path, int mode,
                           const std::function<bool(const std::string&)>& isDir) {
  SplitPath out;
  if (path.empty()) return out;
  const std::string whole(path);
  if (isDir(whole)) {
    out.startDir = whole;
    return out;
  }
  const std::filesystem::path p(whole);
  const std::string parent = p.parent_path().string();
  // For a save dialog, "/home/u/new.sql" gives the folder "/home/u" and the name "new.sql" if that
  // folder exists, else the name alone. Other modes keep the folder and drop the name.
  if (!parent.empty() && parent != "." && isDir(parent)) out.startDir = parent;
  const std::string last = p.filename().string();
  if (mode == kSaveFile && !last.empty() && last != "." && last != "\\" && last != "/") {
    out.name = last;
  }
  return out;
}

bool isExistingDir(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // stat follows links, so a link to a folder counts as one; a path that cannot be examined counts
  // as none.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> zenityArgs(const Options& options) {
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  if (options.Mode == kSaveFile) {
    argv.emplace_back("--save");
    argv.emplace_back("--confirm-overwrite");
  }
  if (options.Mode == kChooseFolder) argv.emplace_back("--directory");
  if (!options.Title.empty()) argv.push_back("--title=" + options.Title);
  if (const std::string start = startPath(options); !start.empty()) {
    argv.push_back("--filename=" + start);
  }
  if (options.Mode != kChooseFolder) {
    for (const Filter& f : options.Filters) {
      // zenity wants the label first, then "|" and the patterns separated by spaces: "SQL
      // (*.sql;*.ddl) | *.sql *.ddl".
      argv.push_back("--file-filter=" + filterLabel(f) + " | " + join(patterns(f), " "));
    }
    argv.push_back("--file-filter=" + std::string(kAllFilesLabel) + " | *");
  }
  return argv;
}

std::vector<std::string> kdialogArgs(const Options& options) {
  std::vector<std::string> argv = {"kdialog"};
  if (!options.Title.empty()) {
    argv.emplace_back("--title");
    argv.push_back(options.Title);
  }
  const std::string start = startPath(options);
  switch (options.Mode) {
    case kSaveFile:
      argv.emplace_back("--getsavefilename");
      break;
    case kChooseFolder:
      argv.emplace_back("--getexistingdirectory");
      break;
    default:
      argv.emplace_back("--getopenfilename");
      break;
  }
  // kdialog takes the start path and the filters by position, so an empty start needs a "." to
  // keep the filters from taking its place.
  argv.push_back(start.empty() ? "." : start);
  if (options.Mode != kChooseFolder) {
    std::string filters;
    for (const Filter& f : options.Filters) {
      // One filter a line, patterns before the label, the reverse of zenity: "*.sql|SQL (*.sql)".
      // The all-files line comes last and has no line feed.
      filters += join(patterns(f), " ") + "|" + filterLabel(f) + "\n";
    }
    filters += "*|" + std::string(kAllFilesLabel);
    argv.push_back(std::move(filters));
  }
  return argv;
}

Result<std::string> Pick(const Context& ctx, const Options& options) {
  if (ctx.IsDone()) return Fail(ctx.Err().error());
  if (options.Mode < kOpenFile || options.Mode > kChooseFolder) {
    return Fail("filepicker: unsupported mode " + std::to_string(options.Mode));
  }
  const Options clean =
      normalizeOptions(options.Mode, options.Title, options.DefaultPath, options.Filters);
  if (ctx.IsDone()) return Fail(ctx.Err().error());
  Result<std::string> picked = runDialog(ctx, clean);
  // A dialog ended by the context comes back from runDialog as a failure, which the context's own
  // error replaces. A path already picked is returned even if the context has ended since.
  if (!picked && ctx.IsDone()) return Fail(ctx.Err().error());
  return picked;
}

}  // namespace vantel::desktop::filepicker
