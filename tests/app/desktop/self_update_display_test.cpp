// A self-update from start to end with the real programs under Xvfb. A test build of vantel at
// version 1.0.0-beta.10, copied as `vantel` into a temporary installation, finds 1.0.0 in a
// signed manifest on a loopback HTTPS server, shows the offer, installs the 1.0.0 test build's
// tar.gz and restarts into it; the new build confirms and the old one ends with status 0.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "base/process.h"
#include "desktop/update/install.h"
#include "desktop/update_fixture.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "support/test_paths.h"
#include "update_display_support.h"

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using Type = fixtures::ArchiveMember::Type;

// The texts the driver noted at one step, as one flow: wrapped lines joined, runs of white
// space made one space, with a space at each end.
std::string Section(const std::string& steps, const std::string& step) {
  const std::string head = "== " + step + "\n";
  const std::size_t at = steps.find(head);
  if (at == std::string::npos) return "";
  const std::size_t end = steps.find("\n== ", at + head.size());
  const std::string texts =
      steps.substr(at + head.size(), end == std::string::npos ? end : end - at - head.size());
  std::string flow = " ";
  for (char c : texts) {
    const bool space = c == ' ' || c == '\n';
    if (!space)
      flow += c;
    else if (flow.back() != ' ')
      flow += ' ';
  }
  if (flow.back() != ' ') flow += ' ';
  return flow;
}

constexpr const char* kNotes = "Faster result grids and a clearer connection dialog.";

TEST(SelfUpdateDisplay, CheckInstallAndRestartIntoTheNewBuild) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  testing::UpdateServer server;  // sets SSL_CERT_FILE, VANTEL_UPDATE_URL and XDG_CONFIG_HOME
  vantel::testing::TempDir tmp;
  const std::string new_exe = vantel::testing::ReadFile(VANTEL_UPDATE_NEW_EXE);
  ASSERT_FALSE(new_exe.empty());

  const std::string archive = testing::ArchiveBytes(
      "vantel-1.0.0-linux-amd64.tar.gz",
      {{"vantel-1.0.0/vantel", Type::kFile, new_exe, 0755, ""},
       {"vantel-1.0.0/build-info.txt", Type::kFile, "version 1.0.0", 0644, ""}});
  server.Serve("/rel/vantel-1.0.0-linux-amd64.tar.gz", archive);
  Json release =
      testing::ReleaseOf("1.0.0", server.url("/rel/vantel-1.0.0-linux-amd64.tar.gz"), archive);
  release["notes"] = kNotes;
  server.Serve("/manifest.json",
               testing::SignedEnvelope(testing::ManifestOf(Json::array({release}))));
  // The daily check is off, so the only check is the one asked for.
  testing::WriteBytes(server.configDir() / "update.json", R"({"off":true})");

  const fs::path install = tmp / "install";
  const auto exec = fs::perms::owner_all;
  vantel::testing::WriteInstalledFile(install / "vantel",
                                      vantel::testing::ReadFile(VANTEL_SELF_UPDATE_DRIVER), exec);
  vantel::testing::WriteInstalledFile(install / "build-info.txt", "version 1.0.0-beta.10");
  const fs::path db = tmp / "shop.sqlite";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_close(handle);
  const fs::path out = tmp / "out";
  fs::create_directories(out);

  ProcessSpec spec;
  spec.argv = {(install / "vantel").string(), out.string(), db.string()};
  spec.env = vantel::testing::InstalledProgramEnv(server.configDir().parent_path(), tmp.path());
  auto child = Process::Start(spec);
  ASSERT_TRUE(child) << child.error().message();
  auto exit = child->Wait(Context::Background());
  ASSERT_TRUE(exit) << exit.error().message();
  const std::string steps = vantel::testing::ReadFile(out / "steps.txt");
  EXPECT_EQ(exit->code, 0) << child->err() << steps;
  // A restarted run, new or restored, goes on from the installation.
  if (steps.find("== ended\n") != std::string::npos)
    vantel::testing::EndRunning(install / "vantel");

  // The offer: its summary and notes, with "Install update" (offer.png shows it); then the
  // installed notice.
  const std::string offered = Section(steps, "offer");
  EXPECT_NE(offered.find(" Vantel 1.0.0 is available (released 2026-03-01). "), std::string::npos)
      << offered;
  EXPECT_NE(offered.find(std::string(" ") + kNotes + " "), std::string::npos) << offered;
  EXPECT_NE(offered.find(" Install update "), std::string::npos) << offered;
  EXPECT_TRUE(fs::exists(out / "offer.png"));
  if (const char* keep = std::getenv("VANTEL_SHOT_DIR"))
    fs::copy_file(out / "offer.png", fs::path(keep) / "self_update_offer.png",
                  fs::copy_options::overwrite_existing);
  const std::string installed = Section(steps, "installed");
  EXPECT_NE(installed.find(" Vantel 1.0.0 is verified and installed. Restart to use it; if it "
                           "does not start, 1.0.0-beta.10 is restored. "),
            std::string::npos)
      << installed;
  EXPECT_NE(installed.find(" Restart to update "), std::string::npos) << installed;
  EXPECT_NE(steps.find("== ended\n"), std::string::npos) << steps;

  // The restart: the old run ended cleanly once the new build, now in the installation,
  // confirmed.
  const layout where{install, install / ".vantel-update"};
  auto record = where.readPending();
  ASSERT_TRUE(record && *record);
  EXPECT_TRUE((*record)->Confirmed);
  EXPECT_EQ((*record)->To, "1.0.0");
  EXPECT_EQ(vantel::testing::ReadFile(install / "build-info.txt"), "version 1.0.0");
  EXPECT_EQ(vantel::testing::ReadFile(install / "vantel"), new_exe);
}

}  // namespace
}  // namespace vantel::desktop::update
