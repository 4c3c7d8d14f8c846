// Installing an update from a 200 MB tar.gz served by a loopback HTTPS server (download with its
// size and SHA-256 checks, extraction, swap), against what a user would run by hand on the same
// file: `curl -o` of the address, `sha256sum` and `tar xzf` of the archive.
//
// bytes_per_second is the archive's size over the time. peak_growth_MB is how far the resident
// set rose above where it stood before the install (VmHWM after a reset through clear_refs), for
// a 20 MB and a 200 MB archive: flat memory means the two agree.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "base/process.h"
#include "desktop/update/install.h"
#include "fixtures/archive_builder.h"
#include "fixtures/http_server.h"

namespace {

namespace fs = std::filesystem;
namespace update = vantel::desktop::update;
using vantel::fixtures::ArchiveMember;

struct fixture {
  fs::path dir;
  std::unique_ptr<vantel::fixtures::HttpServer> server;
  std::map<std::string, fs::path> archives;  // by size name: "20MB", "200MB"
};
fixture* gFixture = nullptr;

std::string RandomBytes(std::size_t n) {
  std::mt19937_64 gen(7);
  std::string out(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = gen();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

fs::path MakeArchive(const fs::path& dir, const std::string& name, std::size_t bytes) {
  const fs::path file = dir / (name + ".tar.gz");
  vantel::fixtures::WriteTarGz(
      file, {{"pkg/vantel", ArchiveMember::Type::kFile, "executable", 0755, ""},
             {"pkg/build-info.txt", ArchiveMember::Type::kFile, "version 1.0.0", 0644, ""},
             {"pkg/data.bin", ArchiveMember::Type::kFile, RandomBytes(bytes), 0644, ""}});
  return file;
}

// Serves each archive from its file in 64 KiB pieces, so the server holds no copy of it.
void ServeFile(vantel::fixtures::HttpServer& server, const std::string& path,
               const fs::path& file) {
  server.routes().Get(path, [file](const auto&, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    res.set_content_provider(fs::file_size(file), "application/gzip",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::string buf(std::min<size_t>(length, 64 * 1024), '\0');
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                               return sink.write(buf.data(), static_cast<size_t>(in->gcount()));
                             });
  });
}

update::layout FreshInstallation(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "vantel") << "old";
  std::ofstream(root / "build-info.txt") << "version 1.0.0-beta.10";
  return update::layout{root, root / ".vantel-update"};
}

vantel::desktop::Release ReleaseFor(const std::string& name) {
  const fs::path file = gFixture->archives.at(name);
  const std::string bytes = vantel::fixtures::ReadFileBytes(file);
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string hex;
  for (unsigned char c : d) hex += fmt::format("{:02x}", c);
  vantel::desktop::Release r;
  r.Version = "1.0.0";
  r.Archives["linux-amd64"] = {gFixture->server->url("/" + name + ".tar.gz"), hex,
                               static_cast<std::int64_t>(bytes.size())};
  return r;
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

void Install(benchmark::State& state, const std::string& name) {
  const vantel::desktop::Release release = ReleaseFor(name);
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const update::layout where = FreshInstallation(gFixture->dir / "install");
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts VmHWM from the current size
    const long before = StatusKiB("VmRSS:");
    state.ResumeTiming();
    vantel::Status st = update::InstallAt(vantel::Context::Background(), where, release);
    if (!st) state.SkipWithError(st.error().message().c_str());
    growth = std::max(growth, (StatusKiB("VmHWM:") - before) / 1024.0);
  }
  state.counters["peak_growth_MB"] = growth;
  state.SetBytesProcessed(state.iterations() * release.Archives.at("linux-amd64").Size);
}

void BM_Install20MB(benchmark::State& state) { Install(state, "20MB"); }
void BM_Install200MB(benchmark::State& state) { Install(state, "200MB"); }

vantel::ProcessSpec Tool(std::vector<std::string> argv) {
  vantel::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = {"PATH=/usr/bin:/bin"};
  return spec;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    auto run = vantel::Run(vantel::Context::Background(), Tool(argv));
    if (!run || !run->exit.success()) state.SkipWithError(("failed: " + argv[0]).c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(gFixture->archives.at("200MB"))));
}

void BM_CurlDownload200MB(benchmark::State& state) {
  RunTool(state,
          {"curl", "-sS", "--cacert", gFixture->server->ca_file().string(), "-o",
           (gFixture->dir / "curl.tar.gz").string(), gFixture->server->url("/200MB.tar.gz")});
}
void BM_Sha256sum200MB(benchmark::State& state) {
  RunTool(state, {"sha256sum", gFixture->archives.at("200MB").string()});
}
void BM_TarXzf200MB(benchmark::State& state) {
  const fs::path out = gFixture->dir / "untar";
  fs::create_directories(out);
  RunTool(state, {"tar", "xzf", gFixture->archives.at("200MB").string(), "-C", out.string(),
                  "--overwrite"});
}

BENCHMARK(BM_Install20MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Install200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlDownload200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sha256sum200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TarXzf200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string tmpl = (fs::temp_directory_path() / "vantel-bench-update-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  fixture f;
  f.dir = tmpl;
  f.server =
      std::make_unique<vantel::fixtures::HttpServer>(vantel::fixtures::HttpServer::Scheme::kHttps);
  for (auto [name, bytes] : {std::pair{"20MB", 20u << 20}, std::pair{"200MB", 200u << 20}}) {
    f.archives[name] = MakeArchive(f.dir, name, bytes);
    ServeFile(*f.server, std::string("/") + name + ".tar.gz", f.archives[name]);
  }
  f.server->Start();
  setenv("SSL_CERT_FILE", f.server->ca_file().c_str(), 1);
  gFixture = &f;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gFixture = nullptr;
  f.server.reset();
  fs::remove_all(f.dir);
  return 0;
}
