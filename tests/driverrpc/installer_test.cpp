/*
 * Drives Installer end to end against a local HTTPS server that hands out a signed manifest and a
 * tar.gz holding the real test engine. A test builds an archive, describes it with Entry and
 * Manifest, signs and publishes both with Serve, then makes an Installer from Settings, which
 * accepts the fixture's key and the server's CA file. The route handlers and the test body share
 * one Served object under its mutex, so content can change between installs. Results are judged by
 * error texts, by what is left on disk and, in two tests, by querying the installed engine through
 * a Workspace.
 */
#include "driverrpc/installer.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <functional>
#include <mutex>

#include "base/json.h"
#include "base/text.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sqlite_fixture.h"
#include "desktop/update/signed_envelope.h"
#include "driverrpc/engines_dir.h"
#include "driverrpc/installer_slot.h"
#include "driverrpc/plugin_conn.h"
#include "driverrpc/plugin_driver.h"
#include "engine_harness.h"
#include "fixtures/archive_builder.h"
#include "fixtures/http_server.h"

namespace vantel::rpc {
namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveMember;
using fixtures::HttpServer;

// Each object makes its own random Ed25519 pair, so a second KeyPair is a signer whose signatures
// are well formed but whose key the installer was never given.
struct KeyPair {
  desktop::PublicKey pub{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES]{};
  KeyPair() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and later KeyPairs pass.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pub.data(), secret);
  }
  // Signs the exact bytes of the payload. Serve puts the same bytes, base64 encoded, in the
  // envelope, because serializing the JSON a second time could give other bytes and break the
  // signature.
  Json Signature(std::string_view payload) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         secret);
    // The public key travels beside the signature, but being named here does not make it accepted:
    // the "unknown key" case is signed correctly with its own key and still refused.
    return Json{{"key", desktop::EncodeBase64(std::string_view(
                            reinterpret_cast<const char*>(pub.data()), pub.size()))},
                {"sig", desktop::EncodeBase64(sig)}};
  }
};

// Gives lowercase hex with two digits for each byte, so byte 0x0a becomes "0a" and the result has
// 64 characters.
std::string Sha256Hex(std::string_view data) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string out;
  for (unsigned char c : d) out += fmt::format("{:02x}", c);
  return out;
}

// What the fixture server serves; a test changes it between installs.
struct Served {
  // Guards the three fields below. It is not recursive and Serve takes it, so a test must not hold
  // it while calling Serve or while waiting for a request that a handler has to answer.
  std::mutex mu;
  std::string envelope;
  std::string archive;
  // Counts hits on /engine.tar.gz alone; a redirect route adds nothing until the client follows it
  // there.
  int archive_requests = 0;
};

class InstallerTest : public ::testing::Test {
 protected:
  // The handlers read served_ when a request comes in, not when they are set up here, which is why
  // Serve can be called after the server has started.
  void SetUp() override {
    server_.routes().Get("/engines-manifest.json", [this](const auto&, auto& res) {
      std::lock_guard lock(served_.mu);
      res.set_content(served_.envelope, "application/json");
    });
    server_.routes().Get("/engine.tar.gz", [this](const auto&, auto& res) {
      std::lock_guard lock(served_.mu);
      ++served_.archive_requests;
      res.set_content(served_.archive, "application/gzip");
    });
    server_.routes().Get("/hop.tar.gz", [this](const auto&, auto& res) {
      res.set_redirect(server_.url("/engine.tar.gz"));
    });
    // Leads to the same host, port and path as the real archive but with the http scheme, so the
    // scheme is the only reason to refuse it.
    server_.routes().Get("/to-http.tar.gz", [this](const auto&, auto& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + "/engine.tar.gz");
    });
    server_.Start();
    engine_bytes_ = fixtures::ReadFileBytes(testing::TestEnginePath());
    // A fatal failure in SetUp skips the test body, so no test runs with an empty engine program.
    ASSERT_FALSE(engine_bytes_.empty());
  }

  // An archive holding the test engine as bin/test-engine (mode 0755) and a readme.
  std::string EngineArchive(std::vector<ArchiveMember> extra = {}) {
    std::vector<ArchiveMember> members = {
        {"bin/", ArchiveMember::Type::kFolder, "", 0755, ""},
        {"bin/test-engine", ArchiveMember::Type::kFile, engine_bytes_, 0755, ""},
        {"README", ArchiveMember::Type::kFile, "test engine\n", 0644, ""}};
    // Extra members come after the good ones, so an extractor working in order meets a bad member
    // only once the engine has been read.
    for (auto& m : extra) members.push_back(std::move(m));
    // The same file is rewritten on each call, but callers keep the returned bytes, so an earlier
    // archive stays usable. It lies beside the engines folder, where Left does not look.
    fs::path file = scratch_ / "a.tar.gz";
    fixtures::WriteTarGz(file, members);
    return fixtures::ReadFileBytes(file);
  }

  // The hash and size are taken from the bytes passed in, so the same archive must go to Serve for
  // an install to succeed. The refusal cases change one field of the result afterwards.
  Json Entry(const std::string& archive, std::string path = "/engine.tar.gz") {
    return Json{{"id", "sqlite-test"},
                {"name", "SQLite test engine"},
                {"dialect", "sqlite"},
                {"schemes", Json::array({"sqlitetest"})},
                {"version", "1.2.0"},
                {"archives",
                 {{"linux-amd64",
                   {{"url", server_.url(path)},
                    {"sha256", Sha256Hex(archive)},
                    {"size", archive.size()},
                    {"executable", "bin/test-engine"}}}}}};
  }

  // The generated time is what the installer compares to spot an older manifest, so tests that
  // share an engines folder must mind its order.
  static Json Manifest(Json entry, std::string generated = "2026-03-01T10:00:00Z") {
    return Json{{"schema", 1}, {"generated", generated}, {"engines", Json::array({entry})}};
  }

  // Signs with key_ unless another signer is given, and swaps envelope and archive under one lock
  // so that no request sees a half-changed pair.
  void Serve(const Json& manifest, std::string archive, const KeyPair* signer = nullptr) {
    const std::string payload = GoJSON(manifest);
    Json env{{"payload", desktop::EncodeBase64(payload)},
             {"signatures", Json::array({(signer ? *signer : key_).Signature(payload)})}};
    std::lock_guard lock(served_.mu);
    served_.envelope = GoJSON(env);
    served_.archive = std::move(archive);
  }

  // Installers built from these settings share one folder on disk, so a second one stands for the
  // next run of the program.
  InstallerSettings Settings() {
    return {(scratch_ / "engines").string(),
            server_.url("/engines-manifest.json"),
            {key_.pub},
            server_.ca_file().string()};
  }

  // Everything under the engines folder, for "nothing was left" checks.
  std::vector<std::string> Left() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error_code form a missing engines folder sets ec instead of throwing; the loop is
    // then skipped and the list is empty.
    for (auto it = fs::recursive_directory_iterator(scratch_ / "engines", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      out.push_back(fs::relative(it->path(), scratch_ / "engines").string());
    }
    return out;
  }

  HttpServer server_{HttpServer::Scheme::kHttps};
  Served served_;
  // The one key that Settings accepts and the default signer in Serve.
  KeyPair key_;
  vantel::testing::TempDir scratch_;
  std::string engine_bytes_;
};

TEST_F(InstallerTest, InstallsAndTheEngineAnswersAQuery) {
  const std::string archive = EngineArchive();
  // The archive URL points at /hop.tar.gz, so this install also proves that a redirect staying on
  // https is followed.
  Serve(Manifest(Entry(archive, "/hop.tar.gz")), archive);
  Installer installer(Settings());
  auto got = installer.Install(Context::Background(), "sqlite-test");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->Folder, scratch_ / "engines" / "sqlite-test" / "1.2.0");
  EXPECT_EQ(got->Entry.Dialect, "sqlite");
  struct stat st {};
  ASSERT_EQ(stat(got->Executable.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the execute bit survives";
  EXPECT_TRUE(fs::exists(got->Folder / "README"));

  // Registered, the installed engine answers "connect" and "query" like any engine.
  auto engine = RegisterInstalledEngine(*got);
  ASSERT_TRUE(engine.has_value()) << engine.error().message();
  EXPECT_EQ((*engine)->Plugin->Version, "1.2.0");
  const fs::path file = scratch_ / "db.sqlite";
  db::testing::Script(file, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('installed');");
  db::Workspace w;
  db::Request connect;
  connect.Action = "connect";
  // The file path follows the host directly, so its leading slash begins the URL path. The scheme
  // is the one registered from the manifest entry.
  connect.Path = "sqlitetest://localhost" + file.string();
  db::Response opened = w.Execute(Context::Background(), nullptr, connect);
  ASSERT_EQ(opened.Error, "");
  EXPECT_EQ(opened.Tables, std::vector<std::string>{"t"});
  db::Request query;
  query.Action = "query";
  query.Query = "SELECT v FROM t";
  db::Response rows = w.Execute(Context::Background(), nullptr, query);
  ASSERT_EQ(rows.Error, "");
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(rows.Rows[0][0].Data, "installed");

  // Installed already: no second download.
  auto again = installer.Install(Context::Background(), "sqlite-test");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  std::lock_guard lock(served_.mu);
  // The first install reached /engine.tar.gz once through the hop; a second download would make
  // this 2.
  EXPECT_EQ(served_.archive_requests, 1);
}

// A registered engine whose program is absent installs through the process-wide installer at
// connect; while none is configured the connect fails and names the program.
TEST_F(InstallerTest, AnAbsentEngineProgramInstallsThroughTheConfiguredInstaller) {
  const std::string archive = EngineArchive();
  Json e = Entry(archive);
  // Registered engines live in a table shared by the whole process, where a clash is refused, so
  // this test uses an ID and a scheme of its own.
  e["id"] = "duck-test";
  e["schemes"] = Json::array({"ducktest"});
  Serve(Manifest(e), archive);
  EngineEntry entry;
  // The ID and version agree with the manifest served above; together they also name the install
  // folder checked at the end.
  entry.ID = "duck-test";
  entry.Name = "Duck test engine";
  entry.Dialect = "sqlite";
  entry.Schemes = {"ducktest"};
  entry.Version = "1.2.0";
  PluginSpec absent;
  // Nothing creates this folder, so the program cannot be found. The error text quotes only the
  // last part of the path, vantel-duck.
  absent.argv = {(scratch_ / "not-installed" / "vantel-duck").string()};
  ASSERT_TRUE(RegisterPluginEngine(entry, absent).has_value());

  const fs::path file = scratch_ / "duck.sqlite";
  db::testing::Script(file, "CREATE TABLE d (v TEXT); INSERT INTO d VALUES ('quack');");
  db::Request connect;
  connect.Action = "connect";
  connect.Path = "ducktest://localhost" + file.string();

  // The installer slot is process-wide, so it is cleared first rather than taken to be empty.
  setEngineInstaller(nullptr);
  db::Workspace unset;
  db::Response refused = unset.Execute(Context::Background(), nullptr, connect);
  EXPECT_NE(refused.Error.find("engine program vantel-duck is not installed and engine downloads "
                               "are not configured in this build"),
            std::string::npos)
      << refused.Error;

  setEngineInstaller(std::make_shared<Installer>(Settings()));
  db::Workspace w;
  db::Response opened = w.Execute(Context::Background(), nullptr, connect);
  // Cleared before the first ASSERT, since a failed ASSERT leaves the test at once and the slot
  // would keep an installer pointing at this fixture's server and folder.
  setEngineInstaller(nullptr);
  ASSERT_EQ(opened.Error, "");
  db::Request query;
  query.Action = "query";
  query.Query = "SELECT v FROM d";
  db::Response rows = w.Execute(Context::Background(), nullptr, query);
  ASSERT_EQ(rows.Error, "");
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(rows.Rows[0][0].Data, "quack");
  EXPECT_TRUE(fs::exists(scratch_ / "engines" / "duck-test" / "1.2.0"));
}

// Each case publishes a manifest and archive with one thing wrong, then expects both the matching
// message and an empty engines folder. The cases share that folder, so remains of one would also
// show up in the next.
TEST_F(InstallerTest, RefusalsLeaveNothingUnderDir) {
  const std::string good = EngineArchive();
  KeyPair stranger;
  struct Case {
    const char* name;
    // Run in the loop, not while the table is built, because each Serve replaces what the one
    // before published. The lambdas capture by reference, so good and stranger must outlive the
    // loop.
    std::function<void()> serve;
    std::string error;  // a part of the message
  };
  std::vector<Case> cases = {
      {"tampered payload",
       [&] {
         Serve(Manifest(Entry(good)), good);
         // Serve has released the mutex by now, so it can be taken again to edit the finished
         // envelope.
         std::lock_guard lock(served_.mu);
         Json env = Json::parse(served_.envelope);
         std::string payload = *desktop::DecodeBase64(env["payload"].get<std::string>());
         // The new text has the same length and leaves valid JSON, so the signature over the old
         // bytes is the only thing that no longer fits.
         payload.replace(payload.find("1.2.0"), 5, "1.1.0");
         env["payload"] = desktop::EncodeBase64(payload);
         served_.envelope = GoJSON(env);
       },
       "engines manifest signature is missing or invalid"},
      {"unknown key", [&] { Serve(Manifest(Entry(good)), good, &stranger); },
       "engines manifest signature is missing or invalid"},
      {"size one byte more than served",
       [&] {
         // As in the cases below, the change is made before Serve signs, so the signature holds
         // and the later check is the one that fails.
         Json e = Entry(good);
         e["archives"]["linux-amd64"]["size"] = good.size() + 1;
         Serve(Manifest(e), good);
       },
       "the engine download is incomplete; it was discarded"},
      {"size one byte less than served",
       [&] {
         Json e = Entry(good);
         // For an archive of N bytes the manifest promises N - 1, so the last byte served is one
         // too many.
         e["archives"]["linux-amd64"]["size"] = good.size() - 1;
         Serve(Manifest(e), good);
       },
       "the engine download is larger than the signed engines manifest says; it was discarded"},
      {"wrong SHA-256",
       [&] {
         Json e = Entry(good);
         // The replacement keeps the 64-digit form of a SHA-256, so the refusal comes from
         // comparing it with the real digest, which the message quotes.
         e["archives"]["linux-amd64"]["sha256"] = std::string(64, '0');
         Serve(Manifest(e), good);
       },
       "the engine's SHA-256 " + Sha256Hex(good) +
           " does not match the signed engines manifest; it was discarded"},
      {"member ../x",
       [&] {
         std::string a = EngineArchive({{"../x", ArchiveMember::Type::kFile, "x", 0644, ""}});
         // Entry hashes this very archive, so size and digest match and only the member's path can
         // be refused.
         Serve(Manifest(Entry(a)), a);
       },
       "cannot extract the engine: unsafe path \"../x\" in the archive"},
      {"member /x",
       [&] {
         std::string a = EngineArchive({{"/x", ArchiveMember::Type::kFile, "x", 0644, ""}});
         Serve(Manifest(Entry(a)), a);
       },
       "cannot extract the engine: unsafe path \"/x\" in the archive"},
      {"symbolic link member",
       [&] {
         std::string a =
             EngineArchive({{"bin/sh", ArchiveMember::Type::kSymlink, "", 0777, "/bin/sh"}});
         Serve(Manifest(Entry(a)), a);
       },
       "cannot extract the engine: the archive member \"bin/sh\" is not a file or folder"},
      {"redirect to http", [&] { Serve(Manifest(Entry(good, "/to-http.tar.gz")), good); },
       "could not download the engine: engine download redirected away from https"},
      {"executable missing",
       [&] {
         Json e = Entry(good);
         // The name is well formed but no member has it. In the next case the name itself is
         // refused, with a message about the manifest entry instead of the archive.
         e["archives"]["linux-amd64"]["executable"] = "bin/other";
         Serve(Manifest(e), good);
       },
       "the engine archive has no executable \"bin/other\""},
      {"executable outside the archive",
       [&] {
         Json e = Entry(good);
         e["archives"]["linux-amd64"]["executable"] = "../../bin/sh";
         Serve(Manifest(e), good);
       },
       "engine sqlite-test linux-amd64 archive executable \"../../bin/sh\" is not a safe "
       "relative name"},
      {"schema 2",
       [&] {
         Json m = Manifest(Entry(good));
         m["schema"] = 2;
         Serve(m, good);
       },
       "engines manifest schema 2 is not supported; a newer Vantel may be needed"},
      {"http archive URL",
       [&] {
         Json e = Entry(good);
         // Nothing needs to listen at this address, because the URL is refused for its scheme.
         e["archives"]["linux-amd64"]["url"] = "http://127.0.0.1/engine.tar.gz";
         Serve(Manifest(e), good);
       },
       "engine sqlite-test linux-amd64 archive URL is not https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    Installer installer(Settings());
    auto got = installer.Install(Context::Background(), "sqlite-test");
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().message().find(c.error), std::string::npos) << got.error().message();
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

TEST_F(InstallerTest, AnOlderManifestIsRefused) {
  const std::string archive = EngineArchive();
  // The accepted install records this time as the newest seen; the manifest served next is one
  // second older.
  Serve(Manifest(Entry(archive), "2026-03-02T00:00:00Z"), archive);
  Installer installer(Settings());
  ASSERT_TRUE(installer.Install(Context::Background(), "sqlite-test").has_value());

  const std::string older_text =
      "the engine download server sent an older engines manifest than one already seen; it was "
      "refused";
  Serve(Manifest(Entry(archive), "2026-03-01T23:59:59Z"), archive);
  auto older = installer.FetchManifest(Context::Background());
  ASSERT_FALSE(older.has_value());
  EXPECT_EQ(older.error().message(), older_text);
  // A new Installer has no memory of the first, so its refusal can only rest on what the folder
  // holds.
  Installer next_run(Settings());
  auto after_restart = next_run.FetchManifest(Context::Background());
  ASSERT_FALSE(after_restart.has_value()) << "the newest time is kept in the engines folder";
  EXPECT_EQ(after_restart.error().message(), older_text);

  Serve(Manifest(Entry(archive), "2026-03-02T00:00:00Z"), archive);
  EXPECT_TRUE(next_run.FetchManifest(Context::Background()).has_value()) << "an equal time passes";
}

TEST_F(InstallerTest, AManifestOver4MiBIsCutAndFailsToDecode) {
  const std::string archive = EngineArchive();
  Serve(Manifest(Entry(archive)), archive);
  {
    // The lock ends with this block, because the handler that answers FetchManifest below needs
    // the same mutex.
    std::lock_guard lock(served_.mu);
    // Position 1 is just after the opening brace. The padding is 5,242,880 bytes and the limit
    // 4,194,304, so the cut falls inside the padding string and leaves JSON without an end; uncut
    // it would still parse.
    served_.envelope.insert(1, "\"padding\":\"" + std::string(5 << 20, 'p') + "\",");
  }
  Installer installer(Settings());
  auto got = installer.FetchManifest(Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("engines manifest is not valid JSON: "))
      << got.error().message();
}

TEST_F(InstallerTest, UnknownEngineAndMissingPlatform) {
  const std::string archive = EngineArchive();
  Json e = Entry(archive);
  // The archive stays the same and only its platform name changes, so the engine is found but
  // nothing fits linux-amd64, the platform this test expects to run on.
  e["archives"] = Json{{"windows-amd64", e["archives"]["linux-amd64"]}};
  Serve(Manifest(e), archive);
  Installer installer(Settings());
  auto none = installer.Install(Context::Background(), "sqlite-test");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "engine sqlite-test 1.2.0 has no linux-amd64 archive");
  auto unknown = installer.Install(Context::Background(), "oracle");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "engine \"oracle\" is not in the engines manifest");
}

TEST(InstallerUrlTest, ManifestOverHttpIsRefused) {
  // The refusal comes from the scheme, so no server, key or CA file is needed.
  Installer installer({"unused", "http://127.0.0.1:1/engines-manifest.json", {}, ""});
  auto got = installer.FetchManifest(Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "could not reach the engine download server: refusing "
            "http://127.0.0.1:1/engines-manifest.json: engines are only downloaded over https");
}

TEST(EnginesDirTest, CacheFolderRules) {
  const char* old_xdg = std::getenv("XDG_CACHE_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate what getenv returned; afterwards the old pointers are
  // only compared with null.
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  setenv("XDG_CACHE_HOME", "/var/cache/u", 1);
  EXPECT_EQ(DefaultEnginesDir().value(), "/var/cache/u/vantel/engines");
  // An empty variable counts as unset and falls back to HOME, while the relative path further down
  // is an error and does not fall back.
  setenv("XDG_CACHE_HOME", "", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultEnginesDir().value(), "/home/u/.cache/vantel/engines");
  setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_FALSE(DefaultEnginesDir().has_value());
  // A variable that was absent is removed again instead of being left empty, so later tests see
  // the environment as it was.
  old_xdg ? setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");

  EXPECT_EQ(DownloadsNotConfigured("vantel-duck").message(),
            "engine program vantel-duck is not installed and engine downloads are not "
            "configured in this build");
}

}  // namespace
}  // namespace vantel::rpc
