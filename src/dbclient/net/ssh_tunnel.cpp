/*
 * Opens a chain of SSH connections, jump hosts first, and hands it out as a route on which
 * database connections are dialled. Starting resolves the chain from the profile and the SSH
 * configuration, then for each hop connects, checks the host key, signs in and gives the session
 * to a client with its own driver thread. The first hop is reached over TCP and each later one
 * through a channel of the client before it, so the clients must be added in chain order. When one
 * connection ends by itself, the whole route closes. A host key not yet known travels inside the
 * returned error, from which it can later be added to the known hosts.
 */
#include "dbclient/net/ssh_tunnel.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/no_sigpipe.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/bounded_read.h"
#include "dbclient/net/known_hosts.h"
#include "dbclient/net/ssh_client.h"
#include "dbclient/net/ssh_config.h"
#include "dbclient/net/ssh_hop_names.h"
#include "dbclient/net/tcp_dial.h"
#include "dbclient/sql/ascii.h"
#include "re2/re2.h"

namespace vantel::db {

namespace {

constexpr std::string_view kPhase = "Starting SSH tunnel";
// In seconds. With the three misses below, a silent server is given up after about 90 seconds.
constexpr int kDefaultKeepAlive = 30;
constexpr int kDefaultMisses = 3;

// Holds the file and the line an unknown host's failure records; never shown.
constexpr ErrorKind errUnknownHostRecord{"SSH host key waiting for trust"};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Empty entries are kept: "a,,b" gives "a", "" and "b", so validate can refuse the gap instead of
// passing over it. Blanks around an entry stay too; the users of the entries trim them.
std::vector<std::string> splitJump(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    const size_t comma = text.find(',', at);
    out.push_back(
        std::string(text.substr(at, comma == std::string_view::npos ? comma : comma - at)));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

// "none", in any case, asks for no jump host. In the profile it also keeps a ProxyJump of the SSH
// configuration from being used.
bool noJump(std::string_view jump) { return asciiLower(trim(jump)) == "none"; }

// A host that contains a colon gets brackets, so the port's colon stays distinct: "::1" and "22"
// give "[::1]:22".
std::string joinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) {
    return "[" + std::string(host) + "]:" + std::string(port);
  }
  return std::string(host) + ":" + std::string(port);
}

// The whole text must be the number: "22" passes, while "", "22x", "0" and "70000" give nothing.
std::optional<int> portNumber(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 65535) {
    return std::nullopt;
  }
  return v;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct keyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using keyPtr = std::unique_ptr<ssh_key_struct, keyFree>;

// libssh calls this when the key it reads is encrypted. The flag tells that case from a damaged
// file, and -1 makes the import fail instead of waiting for a passphrase.
int askPassphrase(const char*, char*, size_t, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return -1;
}

// One start's key files and what went wrong with them.
struct sshAuth {
  std::string passphrase;
  // Owns the keys. The plain pointers that signers returns are borrowed from here and last as long
  // as this object.
  std::map<std::string, keyPtr> parsed;  // a null key marks a path that gave none
  // An encrypted key was met and no passphrase was given.
  bool locked = false;
  // An encrypted key was met and the given passphrase did not open it.
  bool wrong = false;
  std::string missing;

  // The keys of `paths` (the default files when empty), each file read once per start.
  std::vector<ssh_key> signers(std::vector<std::string> paths, bool noteMissing) {
    if (paths.empty()) paths = {"~/.ssh/id_ed25519", "~/.ssh/id_ecdsa", "~/.ssh/id_rsa"};
    std::vector<ssh_key> out;
    for (const std::string& p : paths) {
      const std::string path = expandHome(p);
      if (auto it = parsed.find(path); it != parsed.end()) {
        if (it->second) out.push_back(it->second.get());
        continue;
      }
      // Creates the null entry before anything can fail, so each `continue` below leaves the path
      // marked and a later hop does not read it again.
      keyPtr& slot = parsed[path];
      std::string text;
      if (path.empty() || !readBounded(path, kSSHKeyFileBytes, text)) {
        if (noteMissing) missing = path.empty() ? p : path;
        continue;
      }
      bool asked = false;
      ssh_key key = nullptr;
      // The first try carries no passphrase, so a plain key loads here and the second import is
      // made just for a key that asked. A failure without asking means the text is no usable key,
      // and it is passed over with no flag set.
      if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, askPassphrase, &asked, &key) !=
          SSH_OK) {
        key = nullptr;
        if (asked && passphrase.empty()) {
          locked = true;
        } else if (asked && ssh_pki_import_privkey_base64(text.c_str(), passphrase.c_str(), nullptr,
                                                          nullptr, &key) != SSH_OK) {
          key = nullptr;
          wrong = true;
        }
      }
      if (key == nullptr) continue;
      slot.reset(key);
      out.push_back(key);
    }
    return out;
  }
};

struct hostKeySet {
  knownHosts files;
  std::vector<std::string> algorithms;
  std::string trustFile;
};

hostKeySet hostKeys(const std::string& addr, std::vector<std::string> list) {
  if (list.empty()) list = {"~/.ssh/known_hosts", "~/.ssh/known_hosts2"};
  hostKeySet out;
  // Taken before the list is filtered, so the file may not exist yet, and before the system-wide
  // file is appended, so that one is not chosen for recording new keys.
  out.trustFile = expandHome(list.front());
  list.emplace_back("/etc/ssh/ssh_known_hosts");
  std::vector<std::string> kept;
  for (const std::string& f : list) {
    std::string path = expandHome(f);
    // Also drops a path that expandHome gave back empty.
    if (fileExists(path)) kept.push_back(std::move(path));
  }
  out.files = knownHosts::read(kept);
  if (auto hp = splitHostPort(addr)) {
    // No key on file equals an empty one, so the answer lists every key on file for the host.
    const hostKeyCheck probe =
        out.files.check(hp->first, portNumber(hp->second).value_or(22), sshPublicKey{});
    // Asking for the key types on file matters when a server has several: it could otherwise
    // present one that is not on file, and a known host would not be recognised. With no key on
    // file the list is left for libssh to choose.
    out.algorithms = hostKeyAlgorithms(probe.onFile);
  }
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) {
    if (!out.empty()) out += ",";
    out += s;
  }
  return out;
}

// Rebuilds the key as "type base64", the form parsePublicKey reads. No value means libssh gave no
// key, could not export it, or the text did not parse.
std::optional<sshPublicKey> serverKey(ssh_session s) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK) return std::nullopt;
  // Owned from here on, so the early return below frees it as well.
  keyPtr owned(key);
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) return std::nullopt;
  std::string text = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + b64;
  ssh_string_free_char(b64);
  return parsePublicKey(text);
}

// A refused channel can only come from the hop before, whose server was asked to connect onward,
// so the advice points at the address as seen from there.
std::string sshDialReason(const Error& error) {
  if (error.Is(errSSHChannelRefused)) {
    return "the previous jump host could not connect to this one; check its host name and port";
  }
  return connectionReason(error);
}

// The running chain. close may be called by the owner, by the destructor or on a client's driver
// thread when its connection ends, so its state is guarded for several threads.
class sshRoute : public hop {
 public:
  sshRoute(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~sshRoute() override { close(); }

  void close() override {
    // The first caller does the work. A later one returns at once, possibly before the clients are
    // closed; `done_` tells when that is finished.
    if (closing_.exchange(true)) return;
    // Last hop first: its session runs through channels of the earlier ones, which must still be
    // up for it to disconnect properly.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) (*it)->close();
    // Locked only after the clients are closed, because their close can wait for driver threads;
    // held earlier, it would block ended and explain for that time.
    std::lock_guard lock(mu_);
    done_ = true;
    cv_.notify_all();
  }

  // The two address arguments are unused: the target was fixed when the route was made. Needs at
  // least one client, which start sees to before handing the route out.
  Result<UniqueFd> dial(const Context& ctx, std::string_view, std::string_view) override {
    if (ended()) return Fail(sshTunnelEnded());
    auto fd = clients.back()->openForward(ctx, host_, port_);
    if (!fd) {
      // Asked again because the connection may have gone while the channel was being opened. The
      // client's own state covers the moment before close has set `done_`.
      if (ended() || clients.back()->ended()) return Fail(sshTunnelEnded());
      // A refusal shows that the SSH chain works and just the database address does not, so it is
      // reported as a refused database connection. Other errors pass through unchanged.
      if (fd.error().Is(errSSHChannelRefused)) {
        return Fail(connectionFailure("Database connection",
                                      "the SSH host could not connect to the database; check the "
                                      "database host and port as seen from the SSH host",
                                      tagged(errConnectRefused, std::move(fd).error())));
      }
    }
    return fd;
  }

  bool ended() const override {
    std::lock_guard lock(mu_);
    return done_;
  }

  Error explain(Error error) override {
    // A broken database socket can be noticed before close has recorded the end. The callback
    // therefore waits up to the given time for `done_` and answers whether the route ended.
    return hopExplain(
        std::move(error),
        [this](Duration d) {
          std::unique_lock lock(mu_);
          return cv_.wait_for(lock, d, [this] { return done_; });
        },
        sshTunnelEnded());
  }

  // Filled by start before the route is handed out.
  std::vector<std::unique_ptr<sshClient>> clients;

 private:
  const std::string host_;
  const int port_;
  // Set when closing begins, while `done_` is set when it is complete.
  std::atomic<bool> closing_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

struct sessionFree {
  void operator()(ssh_session s) const { ssh_free(s); }
};

// The reason a server gives when it takes none of the keys offered. A jump host is offered the
// agent's identities and its own configured keys, never the profile's key file.
std::string rejectedReason(bool jumpHost) {
  if (!jumpHost) {
    return "SSH server rejected the user and key; check the SSH user, key file or ssh-agent "
           "identities";
  }
  return "SSH server rejected the user and key; a jump host signs in with ssh-agent or the "
         "IdentityFile of its ~/.ssh/config entry, not the profile's key file";
}

// One hop of the chain: its transport, the handshake, the host-key check and the user's keys.
Result<ssh_session> connect(const Context& ctx, sshRoute& route, sshAuth& auth, bool noteMissing,
                            const std::string& agentSocket, const std::vector<sshHop>& chain,
                            size_t at) {
  const sshHop& h = chain[at];
  Result<UniqueFd> transport = Fail("no transport");
  auto hp = splitHostPort(h.addr);
  // start adds a client after each hop, so the last one belongs to the hop before this one, and an
  // empty list means the first hop.
  if (!route.clients.empty()) {
    const std::optional<int> port = hp ? portNumber(hp->second) : std::nullopt;
    if (!port) return Fail(connectionFailure(kPhase, connectionReason(Error::Of(errNameLookup))));
    transport = route.clients.back()->openForward(ctx, hp->first, *port);
  } else {
    transport = tcpDial(ctx, h.addr);
  }
  if (!transport) {
    Error e = std::move(transport).error();
    // Cancellation goes back bare, without the SSH phase, here and after the handshake, so the
    // caller can tell it from a failure.
    if (e.Is(kCanceled)) return Fail(std::move(e));
    const std::string reason = sshDialReason(e);
    return Fail(connectionFailure(kPhase, reason, std::move(e)));
  }
  // Noted before the transport is released below: the cancel callback needs the number while
  // libssh owns the descriptor.
  const int fd = transport->get();
  hostKeySet keys = hostKeys(h.addr, h.known);

  std::unique_ptr<ssh_session_struct, sessionFree> s(ssh_new());
  if (!s) return Fail(connectionFailure(kPhase, "SSH session could not be made"));
  socket_t sock = transport->release();  // libssh closes it from now on
  ssh_options_set(s.get(), SSH_OPTIONS_FD, &sock);
  ssh_options_set(s.get(), SSH_OPTIONS_HOST, hp ? hp->first.c_str() : h.addr.c_str());
  if (hp) {
    const int port = portNumber(hp->second).value_or(22);
    ssh_options_set(s.get(), SSH_OPTIONS_PORT, &port);
  }
  ssh_options_set(s.get(), SSH_OPTIONS_USER, h.user.c_str());
  // False tells libssh not to read the SSH configuration itself. The hop is already resolved, and
  // a second reading could change the options set here.
  bool noConfig = false;
  ssh_options_set(s.get(), SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  // Host keys are checked here, against our own reading of the files.
  ssh_options_set(s.get(), SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (!keys.algorithms.empty()) {
    ssh_options_set(s.get(), SSH_OPTIONS_HOSTKEYS, joined(keys.algorithms).c_str());
  }
  if (!agentSocket.empty())
    ssh_options_set(s.get(), SSH_OPTIONS_IDENTITY_AGENT, agentSocket.c_str());
  // In seconds, for libssh's own waiting; used as it is when the context has no deadline.
  long timeout = 3600;
  if (auto d = ctx.Deadline()) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*d - ctx.clock()->Steady());
    // The cast cuts fractions, so one second is added: 4.7 seconds left become 4, then 5. The
    // context thus runs out before libssh does, and its end decides the message. A deadline
    // already past still gives 1.
    timeout = std::max<long>(1, static_cast<long>(left.count()) + 1);
  }
  ssh_options_set(s.get(), SSH_OPTIONS_TIMEOUT, &timeout);

  // The context's end stops a handshake that waits on the server.
  std::atomic<bool> fired{false};
  // The flag is set before the shutdown, so a handshake call that fails because of it finds the
  // flag set. shutdown wakes the blocked call but leaves the descriptor open, since closing it is
  // libssh's part.
  AfterCancelHandle stop = AfterCancel(ctx, [fd, &fired] {
    fired = true;
    ::shutdown(fd, SHUT_RDWR);
  });

  // libssh writes to the socket itself: a server that went away must fail the write.
  ScopedNoSigpipe noSigpipe;
  // Holds a finished host-key failure. Other failures leave their text in `handshakeError`, and
  // either one keeps the sign-in below from being tried.
  std::optional<Error> slot;
  bool authenticated = false;
  bool denied = false;
  std::string handshakeError;
  if (ssh_connect(s.get()) != SSH_OK) {
    handshakeError = ssh_get_error(s.get());
  } else {
    std::optional<sshPublicKey> offered = serverKey(s.get());
    auto name = hp ? hp->first : h.addr;
    const int port = hp ? portNumber(hp->second).value_or(22) : 22;
    if (!offered) {
      handshakeError = "the server offered no usable host key";
    } else {
      const hostKeyCheck check = keys.files.check(name, port, *offered);
      using v = hostKeyCheck::verdict;
      if (check.result == v::unknown) {
        // File and line are joined by a newline that TrustSSHHostKey splits at again. The record
        // sits in the innermost cause, so what is trusted later is the very key whose fingerprint
        // this message shows.
        const std::string record = keys.trustFile + "\n" + knownHostsLine(name, port, *offered);
        Error unknown = Error::Of(errHostKeyNotTrusted, errHostKeyNotTrusted.name,
                                  Error::Of(errUnknownHostRecord, record));
        slot = connectionFailure(kPhase,
                                 hopLabel(chain, at) +
                                     " is not in known_hosts yet; compare its key fingerprint " +
                                     sshFingerprint(*offered) +
                                     " with the server's, then choose Trust host key (or run " +
                                     hopCommand(chain, at) + " once in a terminal)",
                                 std::move(unknown));
      } else if (check.result == v::mismatch) {
        // The cause holds no record, here as for a revoked key, so TrustSSHHostKey finds nothing
        // to add and such a key cannot be accepted that way.
        slot = connectionFailure(kPhase,
                                 "SSH host key does not match known_hosts (the host was "
                                 "reinstalled, or someone is intercepting); check with the host's "
                                 "administrator",
                                 Error("host key mismatch"));
      } else if (check.result == v::revoked) {
        slot = connectionFailure(
            kPhase, "SSH host key is revoked in known_hosts; check with the host's administrator",
            Error("host key revoked"));
      }
    }
    // The user's identities are offered only once the host key has passed: an unknown, mismatched,
    // revoked or unusable key has filled one of the two by now.
    if (!slot && handshakeError.empty()) {
      // Starting as denied sends a start without an agent straight to the key files.
      int rc = SSH_AUTH_DENIED;
      // The null user name means the one set in the options above.
      if (!agentSocket.empty()) rc = ssh_userauth_agent(s.get(), nullptr);
      // A denial moves on to the key files, but an error means the session itself failed, so more
      // attempts would be pointless. Key files are not read at all when the agent's identities
      // suffice.
      if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR) {
        for (ssh_key key : auth.signers(h.keys, noteMissing)) {
          rc = ssh_userauth_publickey(s.get(), nullptr, key);
          if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) break;
        }
      }
      if (rc == SSH_AUTH_SUCCESS) {
        authenticated = true;
      } else if (rc == SSH_AUTH_ERROR) {
        handshakeError = ssh_get_error(s.get());
      } else {
        denied = true;
        handshakeError = "unable to authenticate";
      }
    }
  }
  // The callback refers to the local flag and to the session's descriptor, so it is stopped before
  // either goes out of use and before the flag is read.
  stop.Stop();
  // Tested before success: the callback has shut the socket down, so even a session that just
  // signed in is of no use and is freed on return.
  if (fired) {
    Status ended = ctx.Err();
    if (ended.error().Is(kCanceled)) return Fail(std::move(ended).error());
    return Fail(connectionFailure(
        kPhase, "SSH host did not answer in time; check the host, port and network, then retry",
        std::move(ended).error()));
  }
  // Ownership passes to the caller, which gives the session to sshClient::Start.
  if (authenticated) return s.release();
  if (slot) return Fail(std::move(*slot));
  const Error cause(handshakeError.empty() ? "SSH handshake failed" : handshakeError);
  // From here the most specific reason comes first. A missing file is noted only for the key file
  // named in the profile, so absent default files do not show up here.
  if (!auth.missing.empty()) {
    return Fail(connectionFailure(
        kPhase, "SSH private-key file not found or unreadable; check its filename and permissions",
        cause));
  }
  // The cause is replaced by errPassphraseNeeded, by which a caller can tell that a passphrase
  // would help; the same holds for a locked key.
  if (auth.wrong) {
    return Fail(connectionFailure(kPhase, "SSH key passphrase is wrong; enter it again",
                                  Error::Of(errPassphraseNeeded)));
  }
  if (auth.locked) {
    return Fail(connectionFailure(
        kPhase, "SSH private key is encrypted; enter its passphrase, or add the key to ssh-agent",
        Error::Of(errPassphraseNeeded)));
  }
  if (denied) {
    return Fail(connectionFailure(kPhase, rejectedReason(at + 1 < chain.size()), cause));
  }
  return Fail(connectionFailure(
      kPhase, "SSH handshake failed; check that the host and port are an SSH server", cause));
}

// Checks that the agent's socket answers; the connection is closed again at once.
Status reachAgent(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // A path that fills sun_path is refused as well, because the zeroed structure must keep one zero
  // byte after the copied path.
  if (!fd.valid() || path.size() >= sizeof a.sun_path) {
    return Fail(Error("agent socket path too long"));
  }
  std::memcpy(a.sun_path, path.data(), path.size());
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    return Fail(networkError(errno, "connecting to ssh-agent"));
  }
  return Ok();
}

}  // namespace

// For user and port the argument wins, then the configuration, then the local user or 22. With
// HostName db.internal and Port 2222 on file and both arguments empty, the address is
// "db.internal:2222". The port text is not checked here.
sshHop resolveHop(std::string_view name, std::string_view user, std::string_view port) {
  const sshHostSettings cfg = resolveSSHHost(name);
  sshHop h;
  h.name = std::string(name);
  h.user = !user.empty() ? std::string(user) : !cfg.user.empty() ? cfg.user : localUser();
  const std::string p = !port.empty() ? std::string(port) : !cfg.port.empty() ? cfg.port : "22";
  h.addr = joinHostPort(cfg.hostName, p);
  h.keys = cfg.identityFiles;
  h.known = cfg.knownHostsFiles;
  h.keepAlive = cfg.aliveInterval;
  h.missMax = cfg.aliveCountMax;
  return h;
}

// The host part is looked up in the SSH configuration too, so an alias brings its address, user,
// port and keys; "u@gate:2222" overrides the user and port. A ProxyJump of the jump host itself is
// not followed.
sshHop parseJump(std::string_view entry) {
  const std::string e = trim(entry);
  const size_t at = e.find('@');
  std::string user, rest = e;
  if (at != std::string::npos && at + 1 < e.size()) {
    user = e.substr(0, at);
    rest = e.substr(at + 1);
  } else if (at != std::string::npos) {
    // Nothing follows the '@', so the text before it is taken as the host.
    rest = e.substr(0, at);
  }
  if (auto hp = splitHostPort(rest)) return resolveHop(hp->first, user, hp->second);
  return resolveHop(rest, user, "");
}

std::vector<sshHop> SSHTunnel::hops() const {
  sshHop host = resolveHop(Host, User, Port);
  // The profile's key file replaces the configured ones for the SSH host alone; jump hosts keep
  // their own.
  if (!KeyFile.empty()) host.keys = {KeyFile};
  // The profile's text wins as soon as it is not empty, so "none" or blanks there switch off a
  // configured ProxyJump.
  const std::string jump = !Jump.empty() ? Jump : resolveSSHHost(Host).proxyJump;
  std::vector<sshHop> out;
  if (!trim(jump).empty() && !noJump(jump)) {
    for (const std::string& entry : splitJump(jump)) {
      // Cuts a long ProxyJump of the configuration short without an error; validate refuses a list
      // that long in the profile.
      if (static_cast<int>(out.size()) == kMaxJumpHosts) break;
      out.push_back(parseJump(entry));
    }
  }
  out.push_back(std::move(host));
  return out;
}

// Checks the form of the profile's fields only: no file is opened and no host contacted, so a
// profile that passes can still fail to start.
Status SSHTunnel::validate() const {
  if (!RE2::FullMatch(Host, sshHostPattern())) {
    return Fail("enter the SSH host as a ~/.ssh/config alias or a hostname");
  }
  if (!Port.empty() && !portNumber(Port)) return Fail("SSH port must be between 1 and 65535");
  static const RE2 kUser(R"(^[A-Za-z0-9_.][A-Za-z0-9_.@\\-]{0,127}$)");
  if (!User.empty() && !RE2::FullMatch(User, kUser)) {
    return Fail(
        "enter an SSH user name, or leave it empty for the ssh config's or your login name");
  }
  // A relative name would depend on the folder the app was started in.
  if (!KeyFile.empty() && KeyFile[0] != '/' && !KeyFile.starts_with("~/")) {
    return Fail("enter the SSH private-key filename as an absolute or ~/ path");
  }
  if (!Jump.empty() && !noJump(Jump)) {
    const std::vector<std::string> entries = splitJump(Jump);
    if (static_cast<int>(entries.size()) > kMaxJumpHosts) {
      return Fail("use at most " + std::to_string(kMaxJumpHosts) + " jump hosts");
    }
    static const RE2 kEntry(
        R"(^([A-Za-z0-9_.][A-Za-z0-9_.@\\-]*@)?(\[[0-9A-Fa-f:.%]+\]|[A-Za-z0-9_.][A-Za-z0-9_.-]*)(:[0-9]{1,5})?$)");
    for (const std::string& e : entries) {
      if (!RE2::FullMatch(trim(e), kEntry)) {
        return Fail("enter jump hosts as [user@]host[:port], separated by commas");
      }
    }
  }
  // 0 passes and stands for an empty field; start then takes the configured interval or the
  // default.
  if (KeepAlive < 0 || KeepAlive > 3600) {
    return Fail("SSH keep-alive must be between 1 and 3600 seconds (empty for the default)");
  }
  return Ok();
}

Result<std::shared_ptr<hop>> SSHTunnel::start(const Context& ctx, std::string_view host,
                                              std::string_view port) {
  // A local static is initialised once, even when several threads start tunnels at the same time.
  static const int libraryReady = ssh_init();
  (void)libraryReady;
  // Shared by all hops of this start, so a key file they have in common is read and decrypted
  // once.
  sshAuth auth;
  auth.passphrase = Passphrase;
  std::string agentSocket;
  if (Agent) {
    const char* sock = std::getenv("SSH_AUTH_SOCK");
    if (sock == nullptr || sock[0] == '\0') {
      return Fail(connectionFailure(kPhase,
                                    "ssh-agent is not running for this app (SSH_AUTH_SOCK is not "
                                    "set); start it or choose a key file"));
    }
    agentSocket = sock;
    // Tried before any host is contacted, so a dead agent is reported as such and not later as a
    // rejected key.
    if (Status reached = reachAgent(agentSocket); !reached) {
      return Fail(connectionFailure(
          kPhase, "ssh-agent could not be reached; check that it is running, or choose a key file",
          std::move(reached).error()));
    }
  }
  const std::optional<int> targetPort = portNumber(port);
  if (!targetPort) {
    return Fail(connectionFailure(kPhase, "the database port must be between 1 and 65535"));
  }
  // Made before the first hop because connect looks in its client list for the way to the next
  // one.
  auto r = std::make_shared<sshRoute>(std::string(host), *targetPort);
  const std::vector<sshHop> chain = hops();
  for (size_t i = 0; i < chain.size(); ++i) {
    const bool last = i + 1 == chain.size();
    // A missing key file counts as a reason only on the last hop and only when the profile names
    // one.
    auto s = connect(ctx, *r, auth, last && !KeyFile.empty(), agentSocket, chain, i);
    if (!s) {
      // Ends the hops that are already up.
      r->close();
      Error e = std::move(s).error();
      // In a chain the reason is given again with the failing hop in front, as in "jump1 at
      // gate:22 (jump host 1 of 2): ...". Cancellation passes unchanged, and so does an unknown
      // host key, whose message names the hop already and whose causes hold the record to trust.
      if (chain.size() > 1 && !e.Is(kCanceled) && !e.Is(errHostKeyNotTrusted) &&
          e.Is(errConnectionFailure) && e.cause() != nullptr && e.cause()->cause() != nullptr) {
        const std::string reason = hopLabel(chain, i) + ": " + connectionFailureReason(e);
        // Takes the innermost part of the old failure, so the new one does not wrap a second
        // connection failure.
        Error cause = *e.cause()->cause();
        return Fail(connectionFailure(kPhase, reason, std::move(cause)));
      }
      return Fail(std::move(e));
    }
    // The route owns the client and the client keeps this callback, so a shared pointer here would
    // form a cycle and the route would never be freed.
    std::weak_ptr<sshRoute> weak = r;
    auto client = sshClient::Start(*s, [weak] {
      if (auto live = weak.lock()) live->close();
    });
    if (!client) {
      r->close();
      return Fail(connectionFailure(kPhase, "SSH connection could not be driven"));
    }
    // Must happen before the next round, whose hop is reached through this client.
    r->clients.push_back(std::move(client));
  }
  const sshHop& last = chain.back();
  // The profile's interval wins, then the SSH host's configured one, then the default. With 15
  // configured and no count, a dead server is given up after about 15 * 3 = 45 seconds.
  const int interval = KeepAlive > 0        ? static_cast<int>(KeepAlive)
                       : last.keepAlive > 0 ? last.keepAlive
                                            : kDefaultKeepAlive;
  const int misses = last.missMax >= 1 ? last.missMax : kDefaultMisses;
  // Probing the last connection covers the chain: its probes travel through the earlier hops, so a
  // dead one leaves them unanswered as well.
  r->clients.back()->keepAlive(std::chrono::seconds(interval), misses);
  return std::shared_ptr<hop>(std::move(r));
}

// Finds the record that connect left among the causes of an unknown-host failure and appends its
// line to its file. The route is not started again here; that is left to the caller.
Status TrustSSHHostKey(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != &errUnknownHostRecord) continue;
    const std::string& record = e->message();
    // The last newline is the separator, which holds as long as the known-hosts line contains none
    // itself.
    const size_t nl = record.rfind('\n');
    if (nl == std::string::npos) break;
    return appendKnownHost(record.substr(0, nl), record.substr(nl + 1));
  }
  return Fail("no SSH host key is waiting for trust");
}

}  // namespace vantel::db
