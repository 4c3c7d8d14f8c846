/*
 * Installs a served release into a scratch installation and compares the folder tree, the pending
 * record and the exact error text afterwards. Serve puts an archive on the loopback server and
 * returns matching release JSON, a test may alter that JSON, and InstallRelease decodes it and
 * hands it to InstallAt. File moves go through a replaceable hook, which tests use to record the
 * order or to make one move fail. The last test calls the tar extractor directly, without server
 * or fixture.
 */
#include "desktop/update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "desktop/update/archive_extract.h"
#include "update_fixture.h"

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveMember;
using testing::ReadBytes;
using testing::ReleaseOf;
using testing::TempDir;
using testing::Tree;
using testing::UpdateServer;
using testing::WriteBytes;
using Type = ArchiveMember::Type;

// Two files share their names with the old installation and docs is new, so one install covers
// both replacing and adding an entry. Nothing here is named lib, which lets a test see that
// unrelated entries stay.
const std::vector<ArchiveMember> kPackage = {
    {"pkg/", Type::kFolder, "", 0755, ""},
    {"pkg/vantel", Type::kFile, "new executable", 0755, ""},
    {"pkg/docs/readme", Type::kFile, "new docs", 0644, ""},
    {"pkg/build-info.txt", Type::kFile, "version 1.0.0", 0644, ""},
};

// An installation of the old version in a scratch folder: vantel, build-info.txt and lib.
class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // build-info.txt has to exist before layoutFor runs, which refuses a folder without it.
    WriteBytes(dir_ / "vantel", "old executable");
    WriteBytes(dir_ / "build-info.txt", "version 1.0.0-beta.10");
    WriteBytes(dir_ / "lib" / "old.so", "old library");
    auto found = layoutFor(dir_ / "vantel");
    ASSERT_TRUE(found) << found.error().message();
    where_ = *found;
  }
  // The hook outlives the fixture and may capture locals of a test body by reference, so it is
  // cleared here even when an ASSERT left the body early.
  void TearDown() override { setMoveForTest(nullptr); }

  // Serves the package as `name` and returns its release (the manifest's size may be changed).
  Json Serve(const std::string& name, const std::vector<ArchiveMember>& members = kPackage) {
    const std::string bytes = testing::ArchiveBytes(name, members);
    // Kept so that a test can derive a size that is off by one, or the digest an error message
    // should show.
    served_ = bytes;
    server_.Serve("/" + name, bytes);
    return ReleaseOf("1.0.0", server_.url("/" + name), bytes);
  }

  Status InstallRelease(const Json& release) {
    auto archive = DecodeArchive(release["archives"]["linux-amd64"]);
    EXPECT_TRUE(archive) << archive.error().message();
    Release r;
    r.Version = release["version"];
    r.Released = release["released"];
    r.Archives["linux-amd64"] = *archive;
    return InstallAt(Context::Background(), where_, r);
  }

  UpdateServer server_;
  TempDir dir_;
  layout where_;
  std::string served_;  // the bytes Serve served last
};

TEST_F(UpdateInstallTest, SwapsEntriesInNameOrderWithTheExecutableLast) {
  for (const std::string name : {"v.tar.gz", "v.zip"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> moves;
    // The recorder also does the real rename, since the checks below read the moved files.
    setMoveForTest([&](const fs::path& from, const fs::path& to) -> Status {
      moves.push_back(fs::relative(from, dir_.path()).string() + " -> " +
                      fs::relative(to, dir_.path()).string());
      if (::rename(from.c_str(), to.c_str()) != 0) return Fail("rename failed");
      return Ok();
    });
    Json release = Serve(name);
    std::string sha = release["archives"]["linux-amd64"]["sha256"];
    // toupper is defined for unsigned char values and EOF, hence the cast. Digits pass unchanged,
    // so just a to f differ.
    for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    release["archives"]["linux-amd64"]["sha256"] = sha;  // either case matches
    Status st = InstallRelease(release);
    ASSERT_TRUE(st) << st.error().message();
    // Three entries take five moves: build-info.txt and vantel go out to backup and come in from
    // new, while docs had no old copy. With vantel last, a swap that stops earlier still leaves
    // the old executable in place.
    EXPECT_EQ(moves, (std::vector<std::string>{
                         "build-info.txt -> .vantel-update/backup/build-info.txt",
                         ".vantel-update/new/pkg/build-info.txt -> build-info.txt",
                         ".vantel-update/new/pkg/docs -> docs",
                         "vantel -> .vantel-update/backup/vantel",
                         ".vantel-update/new/pkg/vantel -> vantel",
                     }))
        << "an entry that existed moves into backup before its replacement moves in";
    EXPECT_EQ(ReadBytes(dir_ / "vantel"), "new executable");
    EXPECT_EQ(ReadBytes(dir_ / "lib" / "old.so"), "old library")
        << "entries not in the package stay";
    EXPECT_EQ(ReadBytes(where_.backup() / "vantel"), "old executable");
    EXPECT_FALSE(fs::exists(where_.work / "download"));
    // Compared as text, so key order counts. Existed tells the rollback what to do: true puts the
    // backup copy back, false removes the entry, as for docs.
    EXPECT_EQ(ReadBytes(where_.pendingPath()),
              R"({"From":"1.0.0-beta.10","To":"1.0.0","Entries":[)"
              R"({"Name":"build-info.txt","Existed":true},{"Name":"docs","Existed":false},)"
              R"({"Name":"vantel","Existed":true}],"Attempts":0,"Confirmed":false})");

    // A second install while the first waits for its start changes nothing.
    auto before = Tree(dir_.path());
    // The tree includes the work folder, so the comparison below covers the backup too. A second
    // install that backed up the new files would lose the version to roll back to.
    Status again = InstallRelease(release);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(),
              "an installed update is waiting for its first start; restart Vantel first");
    EXPECT_EQ(Tree(dir_.path()), before);

    // The rollback puts every entry back and removes the one that was new.
    auto record = where_.readPending();
    // readPending wraps an optional in a result: the first test rules out a failed read, the
    // second a missing record.
    ASSERT_TRUE(record && *record);
    ASSERT_TRUE(where_.rollback(**record));
    EXPECT_EQ(Tree(dir_.path()),
              (std::map<std::string, std::string>{{"build-info.txt", "version 1.0.0-beta.10"},
                                                  {"lib", "<folder>"},
                                                  {"lib/old.so", "old library"},
                                                  {"vantel", "old executable"}}));
    // The hook refers to this round's moves, which is about to go out of scope. The next round
    // starts from the tree the rollback restored.
    setMoveForTest(nullptr);
  }
}

TEST_F(UpdateInstallTest, RefusedDownloadsAndArchivesLeaveNoWorkFolder) {
  // release is a function because several cases serve different bytes or sizes under the same path
  // and overwrite served_, so each must run just before its install. A "%s" in error is filled in
  // later with the digest of the served bytes.
  struct Case {
    const char* name;
    std::function<Json()> release;
    std::string error;
  };
  const std::string tar = testing::ArchiveBytes("v.tar.gz", kPackage);
  const Case cases[] = {
      {"one byte too long",
       [&] {
         Json r = Serve("v.tar.gz");
         // For an archive of 500 bytes the manifest says 499, so the last byte goes over the
         // limit. The next case says 501 and the stream ends one byte early.
         r["archives"]["linux-amd64"]["size"] = served_.size() - 1;
         return r;
       },
       "the update download is larger than the signed manifest says; it was discarded"},
      {"one byte short",
       [&] {
         Json r = Serve("v.tar.gz");
         r["archives"]["linux-amd64"]["size"] = served_.size() + 1;
         return r;
       },
       "the update download is incomplete; it was discarded"},
      {"wrong SHA-256",
       [&] {
         Json r = Serve("v.tar.gz");
         // 64 hex digits keep the digest well formed, so the case gets as far as the comparison
         // with the downloaded bytes.
         r["archives"]["linux-amd64"]["sha256"] = std::string(64, '0');
         return r;
       },
       "the update's SHA-256 %s does not match the signed manifest; it was discarded"},
      {"unsafe member",
       [&] {
         auto members = kPackage;
         // The bad member follows four good ones, so whatever was extracted before the refusal has
         // to be cleaned up as well.
         members.push_back({"../x", Type::kFile, "x", 0644, ""});
         return Serve("v.tar.gz", members);
       },
       "cannot extract the update: unsafe path \"../x\" in the archive"},
      {"two top-level folders",
       [&] {
         auto members = kPackage;
         members.push_back({"other/", Type::kFolder, "", 0755, ""});
         return Serve("v.zip", members);
       },
       "the update archive does not hold a single package folder"},
      {"no executable",
       [&] {
         return Serve("v.zip", {{"pkg/build-info.txt", Type::kFile, "v", 0644, ""}});
       },
       "the update archive has no Vantel executable for this platform"},
      {"not found", [&] { return ReleaseOf("1.0.0", server_.url("/gone.tar.gz"), tar); },
       "could not download the update: 127.0.0.1:" + std::to_string(server_.port()) +
           " answered 404 Not Found"},
  };
  const auto before = Tree(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = InstallRelease(c.release());
    ASSERT_FALSE(st);
    std::string want = c.error;
    if (auto at = want.find("%s"); at != std::string::npos) {
      want.replace(at, 2, testing::Sha256Hex(served_));
    }
    EXPECT_EQ(st.error().message(), want);
    EXPECT_EQ(Tree(dir_.path()), before) << "no .vantel-update is left and nothing moved";
  }
}

TEST_F(UpdateInstallTest, AFailedMoveMidSwapKeepsTheOldTreeByteForByte) {
  const auto before = Tree(dir_.path());
  setMoveForTest([](const fs::path& from, const fs::path& to) -> Status {
    // By this move build-info.txt has already been swapped, so the install must put it back before
    // it returns. Moves of other names still work, including those that undo the swap.
    if (from.filename() == "docs") return Fail("rename docs: no space left on device");
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail("rename failed");
    return Ok();
  });
  Status st = InstallRelease(Serve("v.tar.gz"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "installing failed and the old version was kept: rename docs: no space left on device");
  EXPECT_EQ(Tree(dir_.path()), before);
}

TEST_F(UpdateInstallTest, OnlyAnExtractedPackageNamedVantelCanUpdateItself) {
  auto renamed = layoutFor(dir_ / "vantel-copy");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message(), "the running executable " + (dir_ / "vantel-copy").string() +
                                           " is not where a package puts it");
  // The first refusal came with the marker file present, so it was about the executable's path.
  // Now the path is right and the marker is missing.
  fs::remove(dir_ / "build-info.txt");
  auto unmarked = layoutFor(dir_ / "vantel");
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(
      unmarked.error().message(),
      "this copy is not an extracted package (no build-info.txt), so it cannot update itself");
  // The test program itself is no installation either.
  auto self = locate();
  // The path in the message depends on where the test program was built, so just the end is
  // compared.
  ASSERT_FALSE(self);
  EXPECT_TRUE(self.error().message().ends_with(" is not where a package puts it"))
      << self.error().message();
}

TEST(UpdateExtractTest, ALinkPlantedAsAParentFolderIsNotFollowed) {
  TempDir dir;
  const fs::path dest = dir / "new";
  const fs::path outside = dir / "outside";
  fs::create_directories(dest);
  fs::create_directories(outside);
  // With pkg pointing at outside, an extractor that opened "pkg/vantel" in the ordinary way would
  // follow the link and write there. The error has to name the link's own path.
  fs::create_directory_symlink(outside, dest / "pkg");
  const fs::path archive = dir / "a.tar.gz";
  fixtures::WriteTarGz(archive, {{"pkg/vantel", Type::kFile, "payload", 0755, ""},
                                 {"pkg/sub/file", Type::kFile, "payload", 0644, ""}});
  Status st = extractTarGz(archive, dest);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find((dest / "pkg").string()), std::string::npos)
      << st.error().message();
  EXPECT_TRUE(fs::is_empty(outside)) << "nothing is written outside the destination";
}

}  // namespace
}  // namespace vantel::desktop::update
