// The user's OpenSSH client configuration, read so that a host alias that works with the ssh
// command works as a connection's SSH host or jump host. Only what the SSH routes use is
// understood: Host, Match (its blocks are skipped), Include, HostName, User, Port, ProxyJump,
// IdentityFile, UserKnownHostsFile, ServerAliveInterval and ServerAliveCountMax. The files are
// read afresh at every call and never written; nothing here reports an error: what cannot be
// read or understood counts as absent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace vantel::db {

// Bounds on a configuration: bytes read from one file, and in all before further files are
// skipped; Include levels below the main file; the longest line (a longer one ends its file);
// aliases listed.
inline constexpr std::size_t kSSHConfigFileBytes = std::size_t{1} << 20;
inline constexpr int kSSHConfigIncludeDepth = 8;
inline constexpr std::size_t kSSHConfigLineBytes = std::size_t{64} << 10;
inline constexpr std::size_t kSSHHostsListed = 256;

// One stored option line.
struct sshConfigLine {
  std::string key;                    // lower case
  std::string value;                  // unquoted, without a trailing comment
  std::vector<std::string> patterns;  // of the Host line in force
  bool match = false;                 // stands in a Match block
  bool host = false;                  // stands under a Host line (with or without patterns)
};

// What applies to one alias.
struct sshHostSettings {
  std::string hostName;  // the first HostName, else the alias; "%h" replaced by the alias
  std::string user;
  std::string port;  // not checked
  std::string proxyJump;
  std::vector<std::string> identityFiles;    // every one, in reading order, not expanded
  std::vector<std::string> knownHostsFiles;  // the first UserKnownHostsFile's words
  int aliveInterval = 0;                     // 0 when absent or not a number
  int aliveCountMax = 0;
};

// One alias for the connection form.
struct SSHHost {
  std::string Alias;
  std::string HostName;
  std::string User;
  std::string Port;
  std::string ProxyJump;
  std::string Key;  // the first IdentityFile, or empty

  bool operator==(const SSHHost&) const = default;
};

// The SSH host names a connection accepts: "^[A-Za-z0-9_.][A-Za-z0-9_.:%-]{0,254}$".
[[nodiscard]] const re2::RE2& sshHostPattern();

// The home folder's .ssh/config; empty when no home folder is found (then nothing is read).
[[nodiscard]] std::string sshConfigPath();
// The stored lines of the main file and its includes, in reading order.
[[nodiscard]] std::vector<sshConfigLine> readSSHConfig();
// Key (lower case) and value of one line; both empty for a blank or comment line.
[[nodiscard]] std::pair<std::string, std::string> splitSSHConfigLine(std::string_view line);
// Whether the Host patterns select `host`: a matching negated pattern excludes it, else a
// matching positive one selects it; case-insensitive.
[[nodiscard]] bool sshHostMatches(std::string_view host, const std::vector<std::string>& patterns);
// The settings that apply to `alias`. Only "%h" is expanded, and no defaults are added.
[[nodiscard]] sshHostSettings resolveSSHHost(std::string_view alias);
// The configuration's concrete aliases (at most 256), sorted by alias in byte order.
[[nodiscard]] std::vector<SSHHost> SSHHosts();
// "~" and a leading "~/" become the home folder; then "%d" the home folder, "%u" the local
// user and "%%" a "%". Empty when the path needs a home folder and none is found.
[[nodiscard]] std::string expandHome(std::string_view path);
// The effective user's account name, else $USER.
[[nodiscard]] std::string localUser();

// The lines of one configuration text as readSSHConfig stores them for a main file, except
// that Include lines are not followed. For the fuzzer.
[[nodiscard]] std::vector<sshConfigLine> parseSSHConfigText(std::string_view text);

}  // namespace vantel::db
