/*
 * Builds small tar.gz and zip archives from lists of members, unpacks them into a fresh folder and
 * checks both the returned status and what is left on disk. Most tests go through Unpack, which
 * writes the archive, creates the output folder and runs the matching extractor, then hands back
 * the folder together with the status. The cases cover names that leave the folder, links, file
 * modes, repeated members and the limit on expanded bytes. Error texts are compared in full, so a
 * change of wording in the extractor has to be made here as well.
 */
#include "desktop/update/archive_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/text.h"
#include "fixtures/archive_builder.h"
#include "support/test_env.h"

namespace vantel::desktop {
namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveMember;
using Type = ArchiveMember::Type;

// A regular file member; the last field, the link target, stays empty.
ArchiveMember File(std::string name, std::string data = "x", unsigned mode = 0644) {
  return {std::move(name), Type::kFile, std::move(data), mode, ""};
}

// The temporary folder lives as long as this object, so a test must hold on to the result while it
// looks at the files.
struct Unpacked {
  vantel::testing::TempDir dir;
  Status status;
  fs::path out() const { return dir / "out"; }
};

// Unpacks `members` written as tar.gz (or zip) into a fresh folder.
std::unique_ptr<Unpacked> Unpack(const std::vector<ArchiveMember>& members, bool zip = false,
                                 std::int64_t budget = kExpandBudget) {
  auto u = std::make_unique<Unpacked>();
  fs::path file = u->dir / (zip ? "a.zip" : "a.tar.gz");
  zip ? fixtures::WriteZip(file, members) : fixtures::WriteTarGz(file, members);
  // The extractors are given a folder that already exists.
  fs::create_directory(u->out());
  u->status = zip ? extractZip(file, u->out(), budget) : extractTarGz(file, u->out(), budget);
  return u;
}

TEST(ArchiveExtractTest, UnsafeNamesAreRefused) {
  // The names climb out of the folder, are absolute, use a drive letter or a backslash, or name
  // the folder itself. In "a/../../x" the first ".." cancels "a" and the second one leaves.
  for (std::string name : {"../x", "/x", "a/../../x", "C:x", "a\\b", "./", "..", "."}) {
    auto u = Unpack({File(name)});
    ASSERT_FALSE(u->status.has_value()) << name;
    EXPECT_EQ(u->status.error().message(), "unsafe path " + Quote(name) + " in the archive");
  }
  // Extra dots and slashes are fine as long as the path stays inside: "pkg/./sub/../tool" comes
  // down to pkg/tool, like the other two.
  for (std::string name : {"./pkg/tool", "pkg//tool", "pkg/./sub/../tool"}) {
    auto u = Unpack({File(name, "data")});
    ASSERT_TRUE(u->status.has_value()) << name << ": " << u->status.error().message();
    EXPECT_EQ(fixtures::ReadFileBytes(u->out() / "pkg/tool"), "data");
  }
}

TEST(ArchiveExtractTest, LinksAndOtherTypesAreRefused) {
  auto sym = Unpack({File("pkg/a"), {"pkg/link", Type::kSymlink, "", 0777, "/etc/passwd"}});
  ASSERT_FALSE(sym->status.has_value());
  EXPECT_EQ(sym->status.error().message(),
            "the archive member \"pkg/link\" is not a file or folder");
  // symlink_status looks at the link itself; a plain exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(sym->out() / "pkg/link")));

  auto hard = Unpack({File("pkg/a"), {"pkg/hard", Type::kHardlink, "", 0644, "pkg/a"}});
  ASSERT_FALSE(hard->status.has_value());
  EXPECT_EQ(hard->status.error().message(),
            "the archive member \"pkg/hard\" is not a file or folder");

  auto zip = Unpack({File("pkg/a"), {"pkg/link", Type::kSymlink, "", 0777, "a"}}, true);
  ASSERT_FALSE(zip->status.has_value());
  EXPECT_EQ(zip->status.error().message(),
            "the archive member \"pkg/link\" is not a file or folder");
}

TEST(ArchiveExtractTest, ModesFoldersAndDuplicates) {
  // The folder pkg is listed twice and accepted both times, and pkg/sub/ shows that a trailing
  // slash does no harm. The two files differ in their execute bits, the part of the mode checked
  // below.
  auto u = Unpack({{"pkg", Type::kFolder, "", 0700, ""},
                   File("pkg/tool", "#!", 0750),
                   File("pkg/readme", "r", 0600),
                   {"pkg", Type::kFolder, "", 0755, ""},
                   {"pkg/sub/", Type::kFolder, "", 0755, ""}});
  ASSERT_TRUE(u->status.has_value()) << u->status.error().message();
  struct stat st {};
  ASSERT_EQ(stat((u->out() / "pkg/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111 & ~umask(umask(0))) << "an execute bit gives 0755";
  ASSERT_EQ(stat((u->out() / "pkg/readme").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_TRUE(fs::is_directory(u->out() / "pkg/sub"));

  auto dup = Unpack({File("pkg/a", "1"), File("pkg/a", "2")});
  ASSERT_FALSE(dup->status.has_value()) << "a file is never overwritten";
  // The files unpacked before the failure stay in the folder; nothing is rolled back.
  EXPECT_EQ(fixtures::ReadFileBytes(dup->out() / "pkg/a"), "1");
}

TEST(ArchiveExtractTest, BudgetCountsStreamedBytes) {
  // The budget covers the whole archive, not one member: 5 + 5 = 10 bytes just fit, while 5 + 6 =
  // 11 do not.
  auto fits = Unpack({File("a", "12345"), File("b", "12345")}, false, 10);
  EXPECT_TRUE(fits.get()->status.has_value());
  auto over = Unpack({File("a", "12345"), File("b", "123456")}, false, 10);
  ASSERT_FALSE(over->status.has_value());
  EXPECT_EQ(over->status.error().message(), "the archive expands beyond 2 GiB");
  // The member that broke the budget may be left cut short. file_size throws if b is missing, so
  // this also needs the file to exist.
  EXPECT_LE(fs::file_size(over->out() / "b"), 6u);
}

TEST(ArchiveExtractTest, ZipSkipsMacMetadata) {
  auto u = Unpack({File("__MACOSX/pkg/._tool"), File("pkg/tool", "z", 0755)}, true);
  ASSERT_TRUE(u->status.has_value()) << u->status.error().message();
  EXPECT_FALSE(fs::exists(u->out() / "__MACOSX"));
  EXPECT_EQ(fixtures::ReadFileBytes(u->out() / "pkg/tool"), "z");
}

TEST(ArchiveExtractTest, NotAnArchiveFails) {
  vantel::testing::TempDir dir;
  { std::ofstream(dir / "junk.tar.gz") << "not gzip at all"; }
  // The folder is made by hand because Unpack can only build valid archives.
  fs::create_directory(dir / "out");
  auto st = ExtractFor("https://h/junk.tar.gz", dir / "junk.tar.gz", dir / "out");
  EXPECT_FALSE(st.has_value());
}

}  // namespace
}  // namespace vantel::desktop
