/*
 * Exercises the private configuration file on a real file system: reads that inspect the path
 * before opening it, writes that go through a temporary file and a rename, and updates made under
 * a lock. Hooks swap the file or fail a single step in the middle of a call, which makes races and
 * full disks repeatable. They are installed as a pointer to an object local to the test, so they
 * have to be unset before that object is used no more, with TearDown as the last resort.
 */
#include "stores/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "stores/private_file_hooks.h"
#include "stores/store_errors.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

using vantel::testing::ReadFile;
using vantel::testing::WriteFile;

// lstat reports on the path itself, so a link does not pass for its target. The mask also keeps
// the setuid, setgid and sticky bits, so a stray one fails the comparison.
unsigned Mode(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Takes both Result and Status. Success gives an empty string, so comparing with an expected
// message also fails when the call succeeded.
template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string() : result.error().message();
}

// Temporary files of `write` left in a folder.
int TempFiles(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // This prefix has to match the names that write gives its temporary files; otherwise the count
    // stays 0 and the checks for leftovers prove nothing.
    if (e.path().filename().string().starts_with(".workspace-")) ++n;
  }
  return n;
}

class PrivateFileTest : public ::testing::Test {
 protected:
  // An ASSERT can leave a test before it unsets its hooks. Clearing them here keeps the next test
  // from following a pointer to a dead local.
  void TearDown() override { testing::setPrivateFileHooks(nullptr); }

  vantel::testing::TempDir tmp;
  // Two levels below tmp, and neither exists at first, so tests can see how missing parents are
  // created.
  fs::path dir = tmp / "config" / "vantel";
  workspaceStore store{dir / "file.json"};

  void Prepare() { ASSERT_TRUE(store.privateDirectory()); }
};

// One row: how the path (or its folder) is prepared, and what read answers.
struct readCase {
  const char* name;
  std::function<void(const fs::path& path)> prepare;
  // The largest size in bytes that may be read, the limit itself included.
  std::uint64_t limit;
  const char* error;          // nullptr: the read succeeds
  const char* contents = "";  // what a successful read gives
};

TEST_F(PrivateFileTest, ReadRules) {
  // What lies at the path and what it contains fail differently: a file that is too large, a
  // folder, a FIFO or a link is unsafe, while bytes that are not UTF-8 cannot be read. The limit
  // counts bytes, not characters: the accented text has 6 characters but takes 9 of its 10 bytes.
  const readCase cases[] = {
      {"exactly at the limit", [](auto& p) { WriteFile(p, "12345"); }, 5, nullptr, "12345"},
      {"one byte over", [](auto& p) { WriteFile(p, "123456"); }, 5, "unsafe configuration file"},
      {"empty file", [](auto& p) { WriteFile(p, ""); }, 5, nullptr, ""},
      {"not UTF-8", [](auto& p) { WriteFile(p, "ok\xff"); }, 10, "cannot read configuration"},
      {"overlong UTF-8", [](auto& p) { WriteFile(p, "\xc0\xaf"); }, 10,
       "cannot read configuration"},
      {"UTF-8 text", [](auto& p) { WriteFile(p, "caf\xc3\xa9 \xe2\x82\xac"); }, 10, nullptr,
       "caf\xc3\xa9 \xe2\x82\xac"},
      {"a folder", [](auto& p) { fs::create_directory(p); }, 10, "unsafe configuration file"},
      {"a FIFO", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 10,
       "unsafe configuration file"},
      {"a link to a regular file",
       [](auto& p) {
         WriteFile(p.parent_path() / "target", "{}");
         fs::create_symlink(p.parent_path() / "target", p);
       },
       10, "unsafe configuration file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows leave a folder, a FIFO or a link at the same path, so each one starts from an empty
    // folder.
    fs::remove_all(dir);
    Prepare();
    c.prepare(store.path);
    auto got = store.read(c.limit);
    if (c.error != nullptr) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    } else {
      ASSERT_TRUE(got) << got.error().message();
      // An empty file is a present, empty string; a missing file is a success without a value.
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ(**got, c.contents);
    }
  }
  // The folder is cleared only at the start of a row, so the link row must stay last for its
  // target to be here still.
  EXPECT_EQ(ReadFile(dir / "target"), "{}");  // the link's target is untouched
}

TEST_F(PrivateFileTest, MissingFileAndFolderAreCreatedPrivate) {
  auto got = store.read(10);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(dir.parent_path()), 0700u);

  // Takes away both levels, so write has to create them itself.
  fs::remove_all(tmp / "config");
  ASSERT_TRUE(store.write("{}"));
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(store.path), 0600u);
  EXPECT_EQ(ReadFile(store.path), "{}");
}

TEST_F(PrivateFileTest, ReadMakesTheFilePrivate) {
  Prepare();
  WriteFile(store.path, "{}");
  ASSERT_EQ(::chmod(store.path.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_TRUE(store.read(10));
  EXPECT_EQ(Mode(store.path), 0600u);
  EXPECT_EQ(Mode(dir), 0700u);
}

TEST_F(PrivateFileTest, FolderThatIsALinkIsUnsafe) {
  fs::create_directories(tmp / "real");
  fs::create_directories(dir.parent_path());
  fs::create_directory_symlink(tmp / "real", dir);
  // The three entry points must give the same answer, since each of them could otherwise reach
  // through the link.
  for (int op = 0; op < 3; ++op) {
    std::string err;
    if (op == 0) err = ErrorText(store.privateDirectory());
    if (op == 1) err = ErrorText(store.read(10));
    if (op == 2) err = ErrorText(store.write("{}"));
    EXPECT_EQ(err, "unsafe workspace directory") << op;
  }
  EXPECT_TRUE(fs::is_empty(tmp / "real"));
}

TEST_F(PrivateFileTest, WriteRefusesALinkAndLeavesItsTarget) {
  Prepare();
  WriteFile(dir / "target", "old");
  fs::create_symlink(dir / "target", store.path);
  Status got = store.write("new");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "unsafe workspace file");
  EXPECT_TRUE(got.error().Is(kUnsafeWorkspaceFile));
  EXPECT_EQ(ReadFile(dir / "target"), "old");
  // The link itself stays too: a rename over the path would have replaced it without a word.
  EXPECT_TRUE(fs::is_symlink(store.path));
  EXPECT_EQ(TempFiles(dir), 0);
}

// Swaps what lies at the path between the inspection and the open.
TEST_F(PrivateFileTest, FileSwappedWhileOpening) {
  // Each swap runs after the path was inspected as a regular file. The first puts another valid
  // file there, which only a comparison of file identity can notice. Opening a FIFO for reading
  // normally waits for a writer, so a blocking open would hang the test.
  const std::pair<const char*, std::function<void(const fs::path&)>> swaps[] = {
      {"another file",
       [](const fs::path& p) {
         WriteFile(p.string() + ".new", "{\"b\":2}");
         fs::rename(p.string() + ".new", p);
       }},
      {"a FIFO",  // must not block the open
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
      {"a link",
       [](const fs::path& p) {
         WriteFile(p.string() + ".target", "{}");
         fs::remove(p);
         fs::create_symlink(p.string() + ".target", p);
       }},
  };
  for (const auto& [name, swap] : swaps) {
    SCOPED_TRACE(name);
    fs::remove_all(dir);
    Prepare();
    WriteFile(store.path, "{\"a\":1}");
    testing::privateFileHooks hooks;
    hooks.afterInspect = swap;
    testing::setPrivateFileHooks(&hooks);
    auto got = store.read(100);
    // hooks lives for one round only, so it is unset before anything can leave the loop.
    testing::setPrivateFileHooks(nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "configuration file changed while opening");
  }
}

TEST_F(PrivateFileTest, FileGrowingPastTheLimitAfterInspection) {
  Prepare();
  // Five bytes pass the inspection at a limit of 5. The hook then appends to the same file, so its
  // identity still matches and the reading itself has to notice the sixth byte.
  WriteFile(store.path, "12345");
  testing::privateFileHooks hooks;
  hooks.afterInspect = [](const fs::path& p) { std::ofstream(p, std::ios::app) << "6"; };
  testing::setPrivateFileHooks(&hooks);
  auto got = store.read(5);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "cannot read configuration");
}

TEST_F(PrivateFileTest, WriteReplacesAtomically) {
  Prepare();
  WriteFile(store.path, "old");
  // The replacement must come out as 0600, so the looser mode of the old file is not carried over.
  ASSERT_EQ(::chmod(store.path.c_str(), 0644), 0);
  struct stat before;
  ASSERT_EQ(::stat(store.path.c_str(), &before), 0);
  ASSERT_TRUE(store.write("new contents"));
  EXPECT_EQ(ReadFile(store.path), "new contents");
  EXPECT_EQ(Mode(store.path), 0600u);
  struct stat after;
  ASSERT_EQ(::stat(store.path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file, not the old one rewritten
  EXPECT_EQ(TempFiles(dir), 0);
}

// One row: the failures injected into write, and the error that comes back.
struct failureCase {
  const char* name;
  // Pointers to members name the hook field that receives the error number, so one loop can drive
  // the different steps.
  int testing::privateFileHooks::*step;
  int testing::privateFileHooks::*second;  // nullptr for a single failure
  const char* error;
};

TEST_F(PrivateFileTest, FailedWriteLeavesTheOldFile) {
  using H = testing::privateFileHooks;
  // When the write and the close both fail, both errors are reported, joined by a newline. The
  // rename row has no fixed message, so only the system's text is looked for.
  const failureCase cases[] = {
      {"write", &H::writeError, nullptr, "write workspace: No space left on device"},
      {"flush", &H::flushError, nullptr, "write workspace: No space left on device"},
      {"close", &H::closeError, nullptr, "write workspace: No space left on device"},
      {"write and close", &H::writeError, &H::closeError,
       "write workspace: No space left on device\nNo space left on device"},
      {"rename", &H::renameError, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    Prepare();
    WriteFile(store.path, "old");
    H hooks;
    hooks.*c.step = ENOSPC;
    if (c.second) hooks.*c.second = ENOSPC;
    testing::setPrivateFileHooks(&hooks);
    Status got = store.write("new");
    testing::setPrivateFileHooks(nullptr);
    ASSERT_FALSE(got);
    if (c.error) {
      EXPECT_EQ(got.error().message(), c.error);
      EXPECT_TRUE(got.error().Is(kWriteWorkspace));
    } else {
      EXPECT_NE(got.error().message().find("No space left on device"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(store.path), "old");
    EXPECT_EQ(TempFiles(dir), 0);
  }
}

// The folder is flushed after the rename and after each folder the store creates: a failed
// flush is reported (the new name may not survive a power cut) though the file is replaced.
TEST_F(PrivateFileTest, AFailedFolderFlushIsReported) {
  using H = testing::privateFileHooks;
  fs::remove_all(dir);
  Prepare();
  WriteFile(store.path, "old");
  H hooks;
  // Set only after Prepare, which creates folders and would already fail on it.
  hooks.folderSyncError = EIO;
  testing::setPrivateFileHooks(&hooks);
  Status got = store.write("new");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("sync folder ")) << got.error().message();
  // An error from write does not always mean that the old contents are still there: at this point
  // the rename has been done.
  EXPECT_EQ(ReadFile(store.path), "new");
  EXPECT_EQ(TempFiles(dir), 0);

  // Two folders are missing here, so the flush already fails while they are being created.
  const workspaceStore deeper{dir / "made" / "here" / "file.json"};
  got = deeper.write("x");
  testing::setPrivateFileHooks(nullptr);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("sync folder "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir / "made"));
  // With the hooks gone, a retry accepts the folder that the failed call left behind.
  ASSERT_TRUE(deeper.write("x"));
}

// A change through `update` starts from the bytes on disk and waits for the lock; one that
// fails writes nothing.
TEST_F(PrivateFileTest, UpdateChangesWhatIsOnDiskUnderTheLock) {
  fs::remove_all(dir);
  Prepare();
  // The tail is captured by value because the returned function outlives the call. A missing file
  // counts as empty.
  const auto append = [](std::string tail) {
    return [tail](const std::optional<std::string>& now) -> Result<std::string> {
      return now.value_or("") + tail;
    };
  };
  ASSERT_TRUE(store.update(1024, append("a")));
  WriteFile(store.path, "ab");  // another window's write in between
  // Starting from the a written earlier would give ac and lose the b; reading again under the lock
  // gives abc.
  ASSERT_TRUE(store.update(1024, append("c")));
  EXPECT_EQ(ReadFile(store.path), "abc");
  Status refused = store.update(
      1024, [](const std::optional<std::string>&) -> Result<std::string> { return Fail("no"); });
  EXPECT_EQ(refused.error().message(), "no");
  EXPECT_EQ(ReadFile(store.path), "abc");

  // A lock held in this same process blocks the update as well. The short wait makes it give up
  // after 50 ms.
  auto held = storeLock::acquire(store.path);
  ASSERT_TRUE(held);
  Status busy = store.update(1024, append("d"), std::chrono::milliseconds(50));
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().Is(kStoreBusy));
  EXPECT_EQ(busy.error().message(), "another Vantel window is saving; try again");
  EXPECT_EQ(ReadFile(store.path), "abc");
}

TEST(ConfigDirectoryTest, FollowsXdgConfigHome) {
  vantel::testing::TempDir tmp;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // A copy is taken because setenv may invalidate the pointer that getenv returned. Afterwards
  // saved is only compared with null, which tells an unset variable from an empty one.
  std::string keep = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  auto dir = configDirectory();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, tmp.path() / "vantel");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  dir = configDirectory();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, fs::path(std::getenv("HOME")) / ".config" / "vantel");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace vantel::store
