/*
 * Puts one server entry into an agent's configuration file and carries the rest of the file over.
 * SetUpAgent chooses the path and builds the entry for the agent's kind, then passes editFile a
 * callback that turns old content into new. editFile reads the file, runs the callback and swaps
 * the result in by a rename, so a callback that fails stops the work before anything is written.
 * The TOML callback filters lines with a small scanner instead of a full parser, while the JSON
 * one splits objects into members and keeps their values as text.
 */
#include "sqlagent/mcp/agent_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "base/home.h"
#include "base/json.h"
#include "base/text.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/mcp/raw_json.h"

namespace vantel::agent {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServerID = "vantel";

// The error number is a parameter because a call made between the failure and the message, such as
// close, may change errno.
Error systemError(std::string_view what, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path, std::strerror(err)));
}

std::string_view trimSpace(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// Where a TOML reader stands at the end of a line: inside a multi-line string, or inside
// brackets or braces of a value, a line that begins with "[" is not a table header.
struct tomlState {
  enum { kPlain, kBasic, kLiteral } string = kPlain;  // an open multi-line string
  int depth = 0;                                      // open [ and { of values

  [[nodiscard]] bool plain() const { return string == kPlain && depth == 0; }

  // Takes the lines in file order, since an open string or bracket carries over to the next call.
  // Header lines must not be passed in, so that depth counts only the brackets of values.
  void scan(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (string == kBasic) {
        // Without a closing quote the whole rest of the line belongs to the string, and the state
        // stays open for the next line.
        const std::size_t end = closing(line, i, "\"\"\"", true);
        if (end == std::string_view::npos) return;
        string = kPlain;
        i = end;
        continue;
      }
      if (string == kLiteral) {
        const std::size_t end = closing(line, i, "'''", false);
        if (end == std::string_view::npos) return;
        string = kPlain;
        i = end;
        continue;
      }
      const char c = line[i];
      // Outside a string the rest of the line is a comment, whose quotes and brackets must not
      // count.
      if (c == '#') return;
      if (c == '"' || c == '\'') {
        const std::string_view triple = c == '"' ? "\"\"\"" : "'''";
        // The triple quote is tested first; otherwise it would be read as an empty string followed
        // by the start of another one.
        if (line.substr(i, 3) == triple) {
          string = c == '"' ? kBasic : kLiteral;
          i += 3;
          continue;
        }
        const std::size_t end = closing(line, i + 1, triple.substr(0, 1), c == '"');
        if (end == std::string_view::npos) return;  // an unclosed string ends at the line
        i = end;
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      // A stray closing bracket is ignored. A negative depth would keep plain() false and hide the
      // headers after it.
      if ((c == ']' || c == '}') && depth > 0) --depth;
      ++i;
    }
  }

  // The index after the first `quote` at or after i, skipping backslash escapes in basic
  // strings; npos when the line holds none.
  static std::size_t closing(std::string_view line, std::size_t i, std::string_view quote,
                             bool escapes) {
    while (i < line.size()) {
      if (escapes && line[i] == '\\') {
        // This may step past the end of the line; the loop condition then ends the search with
        // npos.
        i += 2;
        continue;
      }
      if (line.substr(i, quote.size()) == quote) {
        // A closing triple quote may carry up to two quotes of the string before it.
        std::size_t end = i + quote.size();
        // With four quotes in a row the end is i + 4, and with five it is i + 5. Stopping at i + 3
        // would take the fourth quote for the start of a new string.
        while (quote.size() == 3 && end < line.size() && line[end] == quote[0] &&
               end - i < quote.size() + 2)
          ++end;
        return end;
      }
      ++i;
    }
    return std::string_view::npos;
  }
};

// The character after the name must be "]" or ".", so [mcp_servers.vantel.env] belongs to the
// entry but [mcp_servers.vantel2] does not.
bool isOurTable(std::string_view header) {
  const std::string prefix = fmt::format("[mcp_servers.{}", kServerID);
  if (!header.starts_with(prefix)) return false;
  const std::string_view rest = header.substr(prefix.size());
  return rest.starts_with(']') || rest.starts_with('.');
}

// The content of a file, or nullopt when it does not exist.
Result<std::optional<std::string>> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as absent. Any other fault is an error, because treating an
    // unreadable file as empty would lead editFile to replace it.
    if (errno == ENOENT) return std::optional<std::string>();
    return Fail(systemError("open", path, errno));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Fail(systemError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(out));
}

// Makes `dir` and its missing parents with permission 0700.
Status makeFolders(const fs::path& dir) {
  if (dir.empty()) return Ok();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(systemError("mkdir", dir.string(), ENOTDIR));
  }
  // The parents are made first, by recursion. The comparison stops it at a root, which is its own
  // parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    VANTEL_TRY_STATUS(makeFolders(dir.parent_path()));
  }
  // EEXIST is accepted because another process may create the folder between the stat and this
  // call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(systemError("mkdir", dir.string(), errno));
  return Ok();
}

// One write may take only part of the bytes, so the loop drops what was written and goes on with
// the rest.
Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error(std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

// The members of an object text held as raw values, the last of equal names winning.
using rawObject = std::map<std::string, std::string>;

std::optional<rawObject> rawMembers(std::string_view text) {
  std::optional<std::vector<jsonMember>> members = objectMembers(text);
  if (!members) return std::nullopt;
  rawObject out;
  for (jsonMember& m : *members) out[std::move(m.name)] = compactJSON(m.raw);
  return out;
}

// Values are inserted as raw text, so they must already be valid JSON. The map orders the members
// by name, not as they stood in the file.
std::string encodeObject(const rawObject& object) {
  std::string out = "{";
  for (const auto& [name, raw] : object) {
    if (out.size() > 1) out += ',';
    AppendGoJSONString(out, name);
    out += ':';
    out += raw;
  }
  out += '}';
  return out;
}

// Why a file's text is not one JSON object.
std::string jsonFault(std::string_view text) {
  // Called once the text has been refused. The tests narrow the cause down: blank text, then a
  // value that can't be scanned, then one that is no object, which leaves extra text after the
  // object.
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return "unexpected end of JSON input";
  const std::size_t end = scanValue(text, i);
  if (end == kScanFailed) return "invalid JSON syntax";
  if (text[i] != '{') return "the value is not an object";
  return fmt::format("invalid character after the top-level value at offset {}", end);
}

}  // namespace

std::string setTOMLTable(std::string_view content, std::string_view table) {
  std::string kept;
  tomlState state;
  bool inside = false;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    // The line keeps its newline, so kept lines are copied byte for byte.
    const std::size_t end = nl == std::string_view::npos ? content.size() : nl + 1;
    const std::string_view line = content.substr(pos, end - pos);
    pos = end;
    const std::string_view trimmed = trimSpace(line);
    if (state.plain() && trimmed.starts_with('[')) {
      // Each header decides anew: a sub-table of the entry keeps lines being dropped, and any
      // other header ends that.
      inside = isOurTable(trimmed);
    } else {
      // Dropped lines are scanned too, so that a "[" inside a multi-line value of the old entry
      // isn't taken for the next header.
      state.scan(line);
    }
    if (!inside) kept += line;
  }
  while (!kept.empty() && kept.back() == '\n') kept.pop_back();
  // The trailing newlines were removed first, so setting the same table again gives the same text
  // instead of a growing gap.
  if (!kept.empty()) kept += "\n\n";
  kept += table;
  return kept;
}

Result<std::string> setJSONServer(std::string_view content, std::string_view path,
                                  std::string_view entry) {
  rawObject top;
  // Blank content, which is also what a missing file gives, starts from an empty object.
  if (!trimSpace(content).empty()) {
    std::size_t end = 0;
    std::optional<std::vector<jsonMember>> members = objectMembers(content, 0, &end);
    if (!members || !trimSpace(content.substr(end)).empty())
      return Fail(fmt::format("{} is not valid JSON, so it was left unchanged: {}", path,
                              jsonFault(content)));
    for (jsonMember& m : *members) top[std::move(m.name)] = compactJSON(m.raw);
  }
  rawObject servers;
  // A null mcpServers is treated like a missing one and replaced by an object; any other value
  // that is no object is refused below.
  if (auto it = top.find("mcpServers"); it != top.end() && it->second != "null") {
    std::optional<rawObject> inner = rawMembers(it->second);
    if (!inner)
      return Fail(fmt::format("mcpServers in {} is not an object, so it was left unchanged", path));
    servers = std::move(*inner);
  }
  // The old entry is replaced as a whole, so extra members someone added to it are lost; the other
  // servers stay.
  servers[std::string(kServerID)] = std::string(entry);
  top["mcpServers"] = encodeObject(servers);
  return indentJSON(encodeObject(top)) + "\n";
}

Status editFile(const std::string& path, const fileEdit& edit) {
  std::string target = path;
  // For a missing file realpath fails and the path is used as given. Renaming onto the link itself
  // would replace the link with a plain file.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  VANTEL_TRY(std::optional<std::string> old, readFile(target));
  mode_t mode = 0600;
  if (old) {
    struct stat st {};
    // The mask drops group and other access and the execute bit: 0644 becomes 0600, and 0444
    // becomes 0400.
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 0600;
  }
  VANTEL_TRY(std::string content, edit(old ? *old : std::string()));

  const fs::path dir = fs::path(target).parent_path();
  VANTEL_TRY_STATUS(makeFolders(dir));
  VANTEL_TRY(std::string random, randomHex(8));
  // The temporary file lies in the target's folder because a rename can't cross file systems.
  const std::string temp = (dir / (".vantel-" + random)).string();
  // O_EXCL refuses a name that already exists, and the mode keeps the token from other users from
  // the moment the file is created.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(systemError("open", temp, errno));
  // Each later step runs only while written holds no error, so the first fault is the one
  // returned.
  Status written = writeAll(fd, content);
  if (written && ::fchmod(fd, mode) != 0) written = Fail(systemError("chmod", temp, errno));
  if (written && ::fsync(fd) != 0) written = Fail(systemError("sync", temp, errno));
  // The descriptor is closed in any case, but its error counts only when no earlier step failed.
  if (::close(fd) != 0 && written) written = Fail(systemError("close", temp, errno));
  if (written && ::rename(temp.c_str(), target.c_str()) != 0)
    written = Fail(systemError("rename", temp, errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

std::pair<std::string, Status> SetUpAgent(int kind, std::string_view address,
                                          std::string_view token) {
  const std::string home = homeDirectory();
  if (home.empty()) return {"", Fail("the home folder could not be found")};
  const std::string header = "Bearer " + std::string(token);
  // A variable that is set but empty counts as unset, so the default folder applies.
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
  };
  auto join = [](const fs::path& a, const fs::path& b) { return (a / b).lexically_normal(); };

  std::string path;
  std::string entry;
  Json headers = Json::object();
  headers["Authorization"] = header;
  switch (kind) {
    case kAgentClaudeCode: {
      const std::string dir = env("CLAUDE_CONFIG_DIR");
      path = join(dir.empty() ? home : dir, ".claude.json").string();
      Json e = Json::object();
      e["headers"] = headers;
      e["type"] = "http";
      e["url"] = address;
      entry = GoJSON(e);
      break;
    }
    case kAgentCodex: {
      const std::string dir = env("CODEX_HOME");
      path = join(dir.empty() ? join(home, ".codex") : fs::path(dir), "config.toml").string();
      const std::string table = fmt::format(
          "[mcp_servers.{}]\nurl = {}\nhttp_headers = {{ Authorization = {} }}\n"
          "tool_timeout_sec = {}\n",
          kServerID, Quote(address), Quote(header), kCodexToolTimeoutSeconds);
      // The callback refers to locals of this function, which works because editFile runs it
      // before returning.
      return {path, editFile(path, [&](std::string_view content) -> Result<std::string> {
                return setTOMLTable(content, table);
              })};
    }
    case kAgentCursor: {
      path = join(join(home, ".cursor"), "mcp.json").string();
      Json e = Json::object();
      e["headers"] = headers;
      e["url"] = address;
      entry = GoJSON(e);
      break;
    }
    default:
      return {"", Fail("unknown agent")};
  }
  return {path, editFile(path, [&](std::string_view content) {
            return setJSONServer(content, path, entry);
          })};
}

}  // namespace vantel::agent
