// What the update tests share: the test signing key made in the build folder (the one the test
// builds trust), a loopback HTTPS server with a throwaway CA that serves manifests and archives,
// signed manifests, and scratch configuration and installation folders.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "desktop/update/signed_envelope.h"
#include "fixtures/archive_builder.h"
#include "fixtures/http_server.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::desktop::update::testing {

namespace fs = std::filesystem;
using fixtures::ArchiveMember;
using vantel::testing::EnvGuard;
using vantel::testing::TempDir;

inline std::string ReadBytes(const fs::path& file) { return fixtures::ReadFileBytes(file); }

inline void WriteBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Sha256Hex(std::string_view data) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string out;
  for (unsigned char c : d) out += fmt::format("{:02x}", c);
  return out;
}

// Signs with the secret key of the test builds' trusted key.
inline std::string SignedEnvelope(const Json& manifest) {
  static const std::string secret = ReadBytes(VANTEL_UPDATE_SECRET);
  EXPECT_EQ(secret.size(), std::size_t{crypto_sign_SECRETKEYBYTES});
  const std::string payload = GoJSON(manifest);
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()));
  // The public half of an Ed25519 secret key is its last 32 bytes.
  const std::string pub = secret.substr(crypto_sign_SECRETKEYBYTES - crypto_sign_PUBLICKEYBYTES);
  Json sigs = Json::array({Json{{"key", EncodeBase64(pub)}, {"sig", EncodeBase64(sig)}}});
  return GoJSON(Json{{"payload", EncodeBase64(payload)}, {"signatures", sigs}});
}

// An archive file's bytes: a gzip tar when name ends in ".tar.gz", else a zip.
inline std::string ArchiveBytes(const std::string& name,
                                const std::vector<ArchiveMember>& members) {
  TempDir dir;
  const fs::path file = dir / name;
  if (name.ends_with(".tar.gz")) {
    fixtures::WriteTarGz(file, members);
  } else {
    fixtures::WriteZip(file, members);
  }
  return ReadBytes(file);
}

// A loopback HTTPS server that serves set bytes by path, plus "/hop/N" (a chain of N redirects
// ending at "/manifest.json") and "/to-http" (a redirect to plain http). While it lives, its CA
// is the system store (SSL_CERT_FILE), the manifest address points at it (VANTEL_UPDATE_URL) and
// the configuration folder is a scratch folder.
class UpdateServer {
 public:
  UpdateServer() {
    server_.routes().Get(R"(/hop/(\d+))", [this](const httplib::Request& req, auto& res) {
      const int left = std::stoi(req.matches[1]);
      res.set_redirect(left <= 1 ? std::string("/manifest.json")
                                 : server_.url("/hop/" + std::to_string(left - 1)));
    });
    server_.routes().Get("/to-http", [this](const auto&, auto& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + "/manifest.json");
    });
    server_.routes().Get(R"(/(.*))", [this](const httplib::Request& req, auto& res) {
      std::lock_guard lock(mu_);
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    server_.Start();
    ca_ = std::make_unique<EnvGuard>("SSL_CERT_FILE", server_.ca_file().string());
    url_ = std::make_unique<EnvGuard>("VANTEL_UPDATE_URL", server_.url("/manifest.json"));
    config_ = std::make_unique<EnvGuard>("XDG_CONFIG_HOME", config_dir_.path().string());
  }

  void Serve(const std::string& path, std::string bytes) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(bytes);
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  int port() const { return server_.port(); }
  fs::path configDir() const { return config_dir_.path() / "vantel"; }

 private:
  fixtures::HttpServer server_{fixtures::HttpServer::Scheme::kHttps};
  TempDir config_dir_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::unique_ptr<EnvGuard> ca_, url_, config_;
};

// A manifest of releases generated at `generated`.
inline Json ManifestOf(Json releases, std::string generated = "2026-03-01T10:00:00Z") {
  return Json{{"schema", 1}, {"generated", std::move(generated)}, {"releases", releases}};
}

// A release with one linux-amd64 archive.
inline Json ReleaseOf(std::string version, std::string url, std::string_view bytes,
                      std::string released = "2026-03-01") {
  return Json{
      {"version", std::move(version)},
      {"released", std::move(released)},
      {"archives",
       {{"linux-amd64",
         {{"url", std::move(url)}, {"sha256", Sha256Hex(bytes)}, {"size", bytes.size()}}}}}};
}

// Every file and folder under root with the bytes of each file, for "nothing changed" checks.
inline std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_regular_file() ? ReadBytes(it->path()) : std::string("<folder>");
  }
  return out;
}

}  // namespace vantel::desktop::update::testing
