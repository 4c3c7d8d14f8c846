/*
 * Exercises the encrypted secrets file through its public calls and through the bytes it leaves on
 * disk. A SecretFile starts locked; Open creates the file or unlocks an existing one, after which
 * Get answers from the held map and Set writes changes back. Tests make a second object on the
 * same path to play a later run of the program, so that what it finds must have come from disk.
 * Other tests write damaged files by hand or make the rename fail, and check which error results
 * and what stays unchanged.
 */
#include "stores/secrets_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "stores/private_file_hooks.h"
#include "stores/secrets_crypto.h"
#include "stores/store_errors.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Exactly 8 bytes, the shortest passphrase accepted at creation.
constexpr std::string_view kPass = "8 bytes!";

// Binary mode keeps the bytes as they are; a missing file reads as "".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The decoded fields of a secrets.enc.
struct Fields {
  int version = 0;
  std::string salt, nonce, data;
};

// Bad base64 turns into a 12-byte marker, so the checks for a 16-byte salt and a 24-byte nonce
// fail on it. A missing field throws.
Fields Parse(const std::string& text) {
  const json doc = json::parse(text);
  auto bytes = [&](const char* name) {
    return detail::base64Decode(doc.at(name).get<std::string>()).value_or("<bad base64>");
  };
  return Fields{doc.at("version").get<int>(), bytes("salt"), bytes("nonce"), bytes("data")};
}

// A file replaced by rename shows up as another inode, one rewritten in place as another time;
// comparing both notices either kind of write.
struct Identity {
  ino_t inode = 0;
  timespec mtime{};
};

// Uses lstat, so a link would be described itself, not the file it leads to.
Identity Stat(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return Identity{st.st_ino, st.st_mtim};
}

bool Same(const Identity& a, const Identity& b) {
  return a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string("<success>") : result.error().message();
}

class SecretFileTest : public ::testing::Test {
 protected:
  // The hooks object is a local of the test that sets it, so the pointer must be cleared even when
  // an ASSERT leaves that test early.
  void TearDown() override { testing::setPrivateFileHooks(nullptr); }

  // A file object as a new run of the program sees it.
  std::unique_ptr<SecretFile> Fresh() {
    return std::make_unique<SecretFile>([p = path] { return Result<fs::path>(p); });
  }

  // A file created with kPass and unlocked.
  std::unique_ptr<SecretFile> Created() {
    auto file = Fresh();
    EXPECT_EQ(ErrorText(file->Open(kPass, kPass)), "<success>");
    return file;
  }

  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  fs::path path = dir / "secrets.enc";
};

TEST_F(SecretFileTest, CreationChecksThePassphraseThenWritesAPrivateVersion1File) {
  struct Case {
    std::string passphrase, repetition, error;
  } cases[] = {
      {"7 bytes", "7 bytes", kSecretsPassphraseTooShort.name},
      {"7 bytes", "something else", kSecretsPassphraseTooShort.name},  // before the repetition
      {"", "", kSecretsPassphraseTooShort.name},
      {"8 bytes!", "8 bytes?", kSecretsPassphrasesDiffer.name},
  };
  auto file = Fresh();
  // The same object serves all cases: a refused passphrase must neither unlock it nor leave a file
  // behind.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText(file->Open(c.passphrase, c.repetition)), c.error) << c.passphrase;
    EXPECT_FALSE(file->Unlocked());
    EXPECT_FALSE(fs::exists(path));
  }
  ASSERT_EQ(ErrorText(file->Open("8 bytes!", "8 bytes!")), "<success>");
  EXPECT_TRUE(file->Unlocked());
  EXPECT_TRUE(file->Exists());

  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The folder did not exist before, so its owner-only mode was set by Open.
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Pins the order and spacing of the first fields, which a check through the parser would not
  // notice.
  EXPECT_TRUE(text.starts_with(R"({"version":1,"salt":")")) << text;
  const Fields f = Parse(text);
  EXPECT_EQ(f.version, 1);
  EXPECT_EQ(f.salt.size(), 16u);
  EXPECT_EQ(f.nonce.size(), 24u);
  EXPECT_EQ(f.data.size(), 2u + 16u);  // "{}" and the tag
}

TEST_F(SecretFileTest, EveryWriteHasANewNonceAndKeepsTheSalt) {
  auto file = Created();
  const Fields first = Parse(ReadFile(path));
  ASSERT_TRUE(file->Set("k", "v"));
  // An empty value removes the key. The sealed text is "{}" both times, so the differing data
  // below comes from the new nonce. The salt has to stay because the key is derived from it.
  ASSERT_TRUE(file->Set("k", ""));  // the same (empty) map as at creation
  const Fields again = Parse(ReadFile(path));
  EXPECT_EQ(again.salt, first.salt);
  EXPECT_NE(again.nonce, first.nonce);
  EXPECT_NE(again.data, first.data);
}

TEST_F(SecretFileTest, ANewRunUnlocksWithThePassphraseOnly) {
  {
    // The block ends the first object's life, so the second one has nothing but the file to go by.
    auto file = Created();
    ASSERT_TRUE(file->Set("vantel.connection/p1", "s3cret"));
  }
  auto file = Fresh();
  EXPECT_EQ(ErrorText(file->Get("vantel.connection/p1")), kSecretsFileLocked.name);
  // With a file present, an empty passphrase is reported as missing, not as too short as at
  // creation.
  EXPECT_EQ(ErrorText(file->Open("", "")), kSecretsPassphraseMissing.name);
  EXPECT_EQ(ErrorText(file->Open("wrong passphrase", "wrong passphrase")),
            kSecretsWrongPassphrase.name);
  EXPECT_FALSE(file->Unlocked());

  // The repetition guards against a typing slip at creation; when unlocking, the file itself
  // proves the passphrase.
  ASSERT_EQ(ErrorText(file->Open(kPass, "the repetition is not looked at")), "<success>");
  auto got = file->Get("vantel.connection/p1");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->found);
  EXPECT_EQ(got->secret, "s3cret");
  // An unknown key is a successful answer with found == false, not an error.
  got = file->Get("vantel.connection/p2");
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->found);

  // Once unlocked, nothing is checked again.
  EXPECT_EQ(ErrorText(file->Open("", "")), "<success>");
  EXPECT_EQ(ErrorText(file->Open("wrong passphrase", "")), "<success>");
}

TEST_F(SecretFileTest, DamagedOrNewerFilesAreNotTakenForAWrongPassphrase) {
  const std::string salt16 = detail::base64Encode(std::string(16, 's'));
  const std::string salt15 = detail::base64Encode(std::string(15, 's'));
  const std::string nonce24 = detail::base64Encode(std::string(24, 'n'));
  const std::string nonce23 = detail::base64Encode(std::string(23, 'n'));
  // "AAAA" decodes to 3 bytes, less than the 16-byte tag, so unsealing can never succeed. A record
  // that passes the field checks therefore ends as a wrong passphrase, and "damaged" must come
  // from the checks before it.
  auto record = [](const std::string& version, const std::string& salt, const std::string& nonce) {
    return R"({"version":)" + version + R"(,"salt":")" + salt + R"(","nonce":")" + nonce +
           R"(","data":"AAAA"})";
  };
  // Salt and nonce one byte short, a newer version, a version that is not an integer (1.0
  // included), missing fields, bad base64, and text that is no JSON object at all.
  const std::string cases[] = {
      record("1", salt15, nonce24),
      record("1", salt16, nonce23),
      record("2", salt16, nonce24),
      record("\"1\"", salt16, nonce24),
      record("1.0", salt16, nonce24),
      R"({"salt":")" + salt16 + R"(","nonce":")" + nonce24 + R"("})",
      R"({"version":1,"salt":"not base64!","nonce":")" + nonce24 + R"("})",
      "",
      "[]",
      "{\"version\":1",
      "\xff\xfe",
  };
  fs::create_directories(dir);
  for (const std::string& text : cases) {
    WriteFile(path, text);
    auto file = Fresh();
    EXPECT_EQ(ErrorText(file->Open(kPass, kPass)), kSecretsFileDamaged.name) << text;
  }
  // The only difference to a valid record (unknown keys ignored) is a wrong passphrase.
  WriteFile(path, R"({"version":1,"extra":true,"salt":")" + salt16 + R"(","nonce":")" + nonce24 +
                      R"(","data":"AAAA"})");
  EXPECT_EQ(ErrorText(Fresh()->Open(kPass, kPass)), kSecretsWrongPassphrase.name);
}

TEST_F(SecretFileTest, ReadsAtMostFourMiB) {
  { auto file = Created(); }
  // The valid file is padded to exactly the limit, which still opens, and then to one byte more,
  // which counts as damaged.
  const std::string valid = ReadFile(path);
  // Trailing spaces keep the JSON valid, so only the size decides.
  WriteFile(path, valid + std::string(kSecretsReadLimit - valid.size(), ' '));
  EXPECT_EQ(ErrorText(Fresh()->Open(kPass, kPass)), "<success>");
  WriteFile(path, valid + std::string(kSecretsReadLimit - valid.size() + 1, ' '));
  EXPECT_EQ(ErrorText(Fresh()->Open(kPass, kPass)), kSecretsFileDamaged.name);
}

// Unlike a plain open for reading, a link is never followed, even to a valid file.
TEST_F(SecretFileTest, ALinkIsRefusedAndCountsAsPresent) {
  { auto file = Created(); }
  const fs::path real = tmp / "elsewhere.enc";
  // Moving the valid file keeps its content good, so the refusal can only be due to the link.
  fs::rename(path, real);
  fs::create_symlink(real, path);
  auto file = Fresh();
  EXPECT_TRUE(file->Exists());
  EXPECT_EQ(ErrorText(file->Open(kPass, kPass)), kUnsafeConfigFile.name);
  EXPECT_EQ(ErrorText(file->Get("k")), kSecretsFileLocked.name);

  fs::remove(path);
  // A link that leads nowhere counts as present too, so Exists looks at the name itself and does
  // not follow it.
  fs::create_symlink(tmp / "missing", path);
  EXPECT_TRUE(Fresh()->Exists());
}

TEST_F(SecretFileTest, LockedWithoutAFileOnlyRemovalSucceeds) {
  auto file = Fresh();
  EXPECT_FALSE(file->Exists());
  // Without a file nothing can be stored, so "not found" and a removal are correct answers even
  // while locked. Storing a value needs a key, and so an Open first.
  auto got = file->Get("k");
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->found);
  EXPECT_EQ(ErrorText(file->Set("k", "")), "<success>");
  EXPECT_EQ(ErrorText(file->Set("k", "v")), kSecretsFileLocked.name);
  EXPECT_FALSE(fs::exists(path));

  { auto made = Created(); }
  // Now a file exists whose content is unknown while locked, so even a removal has to fail.
  file = Fresh();
  EXPECT_EQ(ErrorText(file->Set("k", "")), kSecretsFileLocked.name);
  EXPECT_EQ(ErrorText(file->Set("k", "v")), kSecretsFileLocked.name);
}

TEST_F(SecretFileTest, UnchangedValuesWriteNothing) {
  auto file = Created();
  ASSERT_TRUE(file->Set("k", "v"));
  const Identity before = Stat(path);
  // Setting the value already held and removing an absent key both succeed without touching the
  // file.
  EXPECT_TRUE(file->Set("k", "v"));
  EXPECT_TRUE(file->Set("missing", ""));
  EXPECT_TRUE(Same(Stat(path), before));
  // A real change must alter the identity; this also proves that the comparison above could have
  // noticed a write.
  ASSERT_TRUE(file->Set("k", "w"));
  EXPECT_FALSE(Same(Stat(path), before));
}

TEST_F(SecretFileTest, AFailedRenameKeepsTheOldFileAndTheHeldMap) {
  auto file = Created();
  ASSERT_TRUE(file->Set("k", "old"));
  const std::string bytes = ReadFile(path);

  testing::privateFileHooks hooks;
  // Makes the last step, moving the new file into place, fail with an I/O error.
  hooks.renameError = EIO;
  testing::setPrivateFileHooks(&hooks);
  EXPECT_EQ(ErrorText(file->Set("k", "new")), kSecretsFileUnwritable.name);
  EXPECT_EQ(ErrorText(file->Set("k2", "x")), kSecretsFileUnwritable.name);
  testing::setPrivateFileHooks(nullptr);

  EXPECT_EQ(ReadFile(path), bytes);
  // The new content was written under another name first; after the failure that file must be
  // gone.
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() == "secrets.enc.lock") continue;  // the lock file stays
    EXPECT_EQ(entry.path().filename(), "secrets.enc") << "left behind: " << entry.path();
  }
  // The held map may change only once the file has been replaced. Otherwise this object would
  // answer "new" while the next run reads "old".
  EXPECT_EQ(file->Get("k")->secret, "old");
  EXPECT_FALSE(file->Get("k2")->found);

  auto reopened = Fresh();
  ASSERT_TRUE(reopened->Open(kPass, ""));
  EXPECT_EQ(reopened->Get("k")->secret, "old");
}

// Callers on several threads are serialised: no change is lost between the held map and the
// file.
TEST_F(SecretFileTest, ConcurrentChangesAreAllKept) {
  auto file = Created();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&file, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string key = std::to_string(t) + "/" + std::to_string(i);
        EXPECT_TRUE(file->Set(key, "v" + key));
        // Each thread uses its own keys, so it must read back what it just set, whatever the
        // others write meanwhile.
        EXPECT_EQ(file->Get(key)->secret, "v" + key);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Reads the 20 keys from disk in a new object. A Set that saved a stale copy of the map would
  // have dropped another thread's key here.
  auto reopened = Fresh();
  ASSERT_TRUE(reopened->Open(kPass, ""));
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 5; ++i) {
      const std::string key = std::to_string(t) + "/" + std::to_string(i);
      EXPECT_EQ(reopened->Get(key)->secret, "v" + key) << key;
    }
  }
}

}  // namespace
}  // namespace vantel::store
