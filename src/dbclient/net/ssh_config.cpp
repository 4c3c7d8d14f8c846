/*
 * Turns the user's OpenSSH client configuration into the settings of one alias and into a list of
 * aliases to choose from. A reader walks the main file and, through Include, further ones, and
 * flattens them into option lines that carry the Host patterns in force where they stood.
 * Resolving an alias filters that flat list in reading order and lets the first value of an option
 * win, except that identity files add up. Nothing is kept between calls, so listing the aliases
 * reads the configuration once more for each alias found.
 */
#include "dbclient/net/ssh_config.h"

#include <fnmatch.h>
#include <glob.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>

#include "base/home.h"
#include "dbclient/net/bounded_read.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

// One character and up to 254 more make 1 to 255 in all. The first cannot be '-', so a name that
// passes cannot look like an option on an ssh command line.
const re2::RE2 kSSHHost("^[A-Za-z0-9_.][A-Za-z0-9_.:%-]{0,254}$");

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Blank runs of any length separate words, so no empty word comes out: "a  b " gives "a" and "b".
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !blank(s[j])) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A decimal integer, or 0.
int number(std::string_view s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // Trailing text or a value beyond int gives 0 for the whole: "30" is 30, "30s" is 0.
  return ec == std::errc() && ptr == end ? v : 0;
}

// A folder path made safe to stand before a glob pattern.
std::string globQuote(std::string_view s) {
  std::string out;
  for (char c : s) {
    // The backslash keeps these characters literal for glob: a folder "a[1]" becomes "a\[1]".
    if (c == '*' || c == '?' || c == '[' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The files a pattern names, sorted in byte order; none for a bad pattern or no match. No
// brace or tilde expansion.
std::vector<std::string> globFiles(const std::string& pattern) {
  std::vector<std::string> out;
  glob_t g{};
  // A result other than 0 covers no match as well as a failed scan, and the list stays empty.
  // GLOB_NOSORT drops glob's own ordering, which follows the locale; the sort below does not.
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
  std::sort(out.begin(), out.end());
  return out;
}

// Collects the option lines of one walk. `total` and `lines` are shared by the whole recursion,
// while the state is handed to each file by value.
struct reader {
  std::string home;
  std::string sshDir;  // the folder relative Include paths are taken in
  size_t total = 0;
  std::vector<sshConfigLine> lines;

  // The state a file starts in and changes as its Host and Match lines pass.
  struct state {
    std::vector<std::string> patterns;
    bool match = false;
    // Tells lines under a Host line without patterns, which apply to no alias, from lines before
    // the first Host line, which apply to all.
    bool host = false;
  };

  void file(const std::string& path, int depth, state st) {
    // The main file has depth 0, so depth 8 is still read and 9 is not, which also stops a file
    // that includes itself. The total is tested before the read, so the last file may carry it
    // past the bound.
    if (depth > kSSHConfigIncludeDepth || total >= kSSHConfigFileBytes) return;
    std::string text;
    if (!readBounded(path, kSSHConfigFileBytes, text)) return;
    total += text.size();
    parse(text, depth, std::move(st), true);
  }

  void parse(std::string_view text, int depth, state st, bool follow) {
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view line = text.substr(at, nl - at);
      at = nl + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Ends this text alone: the lines stored so far stay, and a file that included it goes on
      // after its Include.
      if (line.size() > kSSHConfigLineBytes) return;
      auto [key, value] = splitSSHConfigLine(line);
      if (key.empty()) continue;
      if (key == "host") {
        st.patterns = words(value);
        st.match = false;
        st.host = true;
      } else if (key == "match") {
        st.patterns.clear();
        st.match = true;
        st.host = false;
      } else if (key == "include") {
        if (!follow) continue;
        for (const std::string& word : words(value)) {
          std::string p = expandHome(word);
          if (p.empty()) continue;
          if (p[0] != '/') p = globQuote(sshDir) + "/" + p;
          // Each file gets a copy of the state. Its options before any Host line of its own belong
          // to the block that holds the Include, and its own Host lines lose their effect when it
          // ends.
          for (const std::string& f : globFiles(p)) file(f, depth + 1, st);
        }
      } else {
        lines.push_back({std::move(key), std::move(value), st.patterns, st.match, st.host});
      }
    }
  }
};

}  // namespace

const re2::RE2& sshHostPattern() { return kSSHHost; }

std::string sshConfigPath() {
  const std::string home = homeDirectory();
  if (home.empty()) return "";
  return home + "/.ssh/config";
}

std::vector<sshConfigLine> readSSHConfig() {
  reader r;
  r.home = homeDirectory();
  if (r.home.empty()) return {};
  r.sshDir = r.home + "/.ssh";
  r.file(r.sshDir + "/config", 0, {});
  return std::move(r.lines);
}

std::vector<sshConfigLine> parseSSHConfigText(std::string_view text) {
  reader r;
  // With `follow` false no Include path is built, so the home and folder left empty here do not
  // matter.
  r.parse(text, 0, {}, false);
  return std::move(r.lines);
}

std::pair<std::string, std::string> splitSSHConfigLine(std::string_view line) {
  line = trim(line);
  if (line.empty() || line[0] == '#') return {};
  // Blanks, '=' or both may follow the key. `HostName = "a b" # x` splits at the first blank,
  // loses the '=', then the comment, then the quotes, and gives "hostname" and "a b".
  const size_t sep = line.find_first_of(" \t=");
  if (sep == std::string_view::npos) return {asciiLower(line), ""};
  std::string key = asciiLower(line.substr(0, sep));
  std::string_view rest = trim(line.substr(sep));
  if (!rest.empty() && rest[0] == '=') rest = trim(rest.substr(1));
  // A '#' opens a comment only outside quotes and at the value's start or after a blank, so "a#b"
  // stays whole.
  bool quoted = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '"') {
      quoted = !quoted;
    } else if (rest[i] == '#' && !quoted && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
      rest = trim(rest.substr(0, i));
      break;
    }
  }
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    rest = rest.substr(1, rest.size() - 2);
  }
  return {std::move(key), std::string(rest)};
}

bool sshHostMatches(std::string_view host, const std::vector<std::string>& patterns) {
  const std::string h = asciiLower(host);
  bool selected = false;
  for (const std::string& raw : patterns) {
    std::string_view p = raw;
    const bool negated = !p.empty() && p[0] == '!';
    if (negated) p.remove_prefix(1);
    if (::fnmatch(asciiLower(p).c_str(), h.c_str(), FNM_PATHNAME) != 0) continue;
    // A negated match decides at once, even after a positive one: "* !bastion" selects db1 but not
    // bastion, in whichever order the two are written.
    if (negated) return false;
    selected = true;
  }
  return selected;
}

sshHostSettings resolveSSHHost(std::string_view alias) {
  sshHostSettings s;
  std::set<std::string> seen;
  for (const sshConfigLine& l : readSSHConfig()) {
    // This test must stand before `seen`: an option in another host's block would otherwise use up
    // its key and hide the value meant for this alias.
    if (l.match || (l.host && !sshHostMatches(alias, l.patterns))) continue;
    if (l.key == "identityfile") {
      s.identityFiles.push_back(l.value);
      continue;
    }
    // The first value holds even when it is unusable: after "ServerAliveInterval x" a later 30 is
    // ignored and the interval stays 0.
    if (!seen.insert(l.key).second) continue;
    if (l.key == "hostname") s.hostName = l.value;
    if (l.key == "user") s.user = l.value;
    if (l.key == "port") s.port = l.value;
    if (l.key == "proxyjump") s.proxyJump = l.value;
    if (l.key == "userknownhostsfile") s.knownHostsFiles = words(l.value);
    if (l.key == "serveraliveinterval") s.aliveInterval = number(l.value);
    if (l.key == "serveralivecountmax") s.aliveCountMax = number(l.value);
  }
  if (s.hostName.empty()) s.hostName = alias;
  std::string out;
  for (size_t i = 0; i < s.hostName.size(); ++i) {
    // With the alias db1, "%h.internal" becomes "db1.internal". Other '%' text is copied as it
    // stands.
    if (s.hostName.compare(i, 2, "%h") == 0) {
      out += alias;
      ++i;
    } else {
      out.push_back(s.hostName[i]);
    }
  }
  s.hostName = std::move(out);
  return s;
}

std::vector<SSHHost> SSHHosts() {
  std::vector<std::string> aliases;
  std::set<std::string> taken;
  for (const sshConfigLine& l : readSSHConfig()) {
    for (const std::string& p : l.patterns) {
      // The bound keeps the first names in reading order, since sorting comes after it.
      if (aliases.size() >= kSSHHostsListed) break;
      // A wildcard or a negation names no single host, and a name repeated in several Host lines
      // is listed once.
      if (p.find_first_of("*?!") != std::string::npos || taken.contains(p)) continue;
      if (!re2::RE2::FullMatch(p, kSSHHost)) continue;
      taken.insert(p);
      aliases.push_back(p);
    }
  }
  std::vector<SSHHost> hosts;
  hosts.reserve(aliases.size());
  for (const std::string& a : aliases) {
    const sshHostSettings s = resolveSSHHost(a);
    hosts.push_back({a, s.hostName, s.user, s.port, s.proxyJump,
                     s.identityFiles.empty() ? "" : s.identityFiles.front()});
  }
  std::sort(hosts.begin(), hosts.end(),
            [](const SSHHost& a, const SSHHost& b) { return a.Alias < b.Alias; });
  return hosts;
}

std::string expandHome(std::string_view path) {
  const bool tilde = path == "~" || path.starts_with("~/");
  const bool percent = path.find("%d") != std::string_view::npos;
  // The home folder is looked up only for a path that needs it, so an absolute path works without
  // one.
  const std::string home = tilde || percent ? homeDirectory() : "";
  if ((tilde || percent) && home.empty()) return "";
  std::string p = tilde ? home + std::string(path.substr(1)) : std::string(path);
  std::string out;
  out.reserve(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%' && i + 1 < p.size()) {
      const char next = p[i + 1];
      // Other sequences, such as "%h", are copied unchanged. "%%d" gives "%d": the second '%' is
      // skipped and cannot start a sequence of its own.
      if (next == 'd' || next == 'u' || next == '%') {
        out += next == 'd' ? home : next == 'u' ? localUser() : "%";
        ++i;
        continue;
      }
    }
    out.push_back(p[i]);
  }
  return out;
}

std::string localUser() { return accountName(); }

}  // namespace vantel::db
