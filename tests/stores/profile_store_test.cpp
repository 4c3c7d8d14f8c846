// The profile store against real files in a scratch configuration folder, with the encrypted
// secrets file as the secret store (the OS keychain cases are in profile_store_server_test.cpp).
#include "stores/profile_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "base/json.h"
#include "stores/private_file_hooks.h"
#include "stores/profile_codec.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Success gives a visible marker instead of an empty string, so a test can expect it and a
// mismatch is easy to read.
template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string("<success>") : result.error().message();
}

// A profile ID of 32 lower-case hex digits. Adding 1 keeps index 0 from giving an ID of zeros
// only; index 15, for example, ends in 10.
std::string Hex32(int n) { return fmt::format("{:032x}", n + 1); }

// A profile that save accepts as new because its ID is empty. No credential is marked for saving
// unless the test sets the flags.
db::Profile Sqlite(std::string name, std::string path = "/data/x.sqlite") {
  db::Profile p;
  p.Name = std::move(name);
  p.Environment = "development";
  p.Engine = "sqlite";
  p.Path = std::move(path);
  return p;
}

// Builds the text of a profiles file with names p0, p1 and so on and matching IDs. A caller can go
// past the limit or ask for the older version, which the store itself would not write.
std::string ProfilesJSON(int count, int version = 2) {
  Json doc = {{"version", version}, {"profiles", Json::array()}};
  for (int i = 0; i < count; ++i) {
    db::Profile p = Sqlite("p" + std::to_string(i));
    p.ID = Hex32(i);
    doc["profiles"].push_back(db::ProfileJSON(p));
  }
  return GoJSONIndent(doc);
}

// Opens profile stores on one scratch path and holds the secret file they share. Replacing file
// with Fresh() stands for a new run: same path, but locked again. Open passes on the raw pointer,
// so a store opened before the replacement must not be used after it.
class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { file = Fresh(); }

  std::unique_ptr<SecretFile> Fresh() {
    return std::make_unique<SecretFile>(
        [p = tmp / "vantel" / "secrets.enc"] { return Result<fs::path>(p); });
  }
  fs::path Path() { return tmp / "vantel" / "profiles.json"; }
  // Writes past the store, so that malformed or older files can be put in place.
  void Put(const std::string& text) {
    fs::create_directories(Path().parent_path());
    std::ofstream(Path()) << text;
  }
  std::string Bytes() {
    std::ifstream in(Path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The null first entry means that there is no OS keychain, which leaves the encrypted file as
  // the only place for secrets. A function passed as random supplies the bytes for new IDs.
  Result<profileStore> Open(secureBytes random = {}) {
    return profileStore::open({Path(), {nullptr, file.get()}, std::move(random)});
  }
  // A failed open is recorded and gives an unavailable store, so the caller does not dereference
  // an error. ASSERT cannot be used in a function that returns a value.
  profileStore Opened() {
    auto store = Open();
    EXPECT_TRUE(store) << ErrorText(store);
    return store ? std::move(*store) : profileStore();
  }

  // Declared before file, so that the secret file object is destroyed before the folder it works
  // in.
  vantel::testing::TempDir tmp;
  std::unique_ptr<SecretFile> file;
};

TEST_F(ProfileStoreTest, NoFileIsEmptyAndTheFirstChangeWritesVersion2) {
  profileStore store = Opened();
  EXPECT_TRUE(store.present());
  EXPECT_TRUE(store.Profiles.empty());
  // Opening alone writes nothing; the file appears with the first change.
  EXPECT_FALSE(fs::exists(Path()));
  auto saved = store.save("", "", Sqlite("  Orders  "));
  ASSERT_TRUE(saved) << ErrorText(saved);
  // The name is trimmed before it is stored.
  EXPECT_EQ(saved->profile.Name, "Orders");
  EXPECT_EQ(saved->profile.ID.size(), 32u);
  EXPECT_EQ(saved->notice, "Profile saved. Passwords are prompt-only; nothing connected.");
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const Json doc = Json::parse(Bytes());
  EXPECT_EQ(doc["version"], 2);
  EXPECT_EQ(doc["profiles"][0]["name"], "Orders");
  // The file ends at the closing brace, without a newline.
  EXPECT_NE(Bytes().back(), '\n');

  profileStore again = Opened();  // what was written reads back the same
  EXPECT_EQ(again.Profiles, store.Profiles);
}

TEST_F(ProfileStoreTest, RefusesMalformedFiles) {
  db::Profile good = Sqlite("a");
  good.ID = Hex32(1);
  Json unknownInProfile = db::ProfileJSON(good);
  unknownInProfile["colour"] = "red";
  // Faults of structure share one message: unknown keys, a wrong type, text after the document,
  // another version, too many profiles, or groups in a version 1 file. A well-formed but invalid
  // value gets a message of its own.
  const struct {
    std::string text, error;
  } cases[] = {
      {R"({"version":1,"profiles":[],"groups":["g"]})", "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":[)" + GoJSON(unknownInProfile) + "]}",
       "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":[],"meta":{")" + Hex32(1) + R"(":{"pinned":true}}})",
       "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":[],"extra":1})", "unsupported or malformed profiles"},
      {R"({"version":3,"profiles":[]})", "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":[]} x)", "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":{}})", "unsupported or malformed profiles"},
      {ProfilesJSON(513), "unsupported or malformed profiles"},
      {R"({"version":2,"profiles":[],"groups":["g","g"]})",
       "invalid profile group in profiles file"},
      {R"({"version":2,"profiles":[],"meta":{"abc":{"color":"red"}}})",
       "invalid profile identity in profiles file"},
      {R"({"version":2,"profiles":[],"meta":{")" + Hex32(1) + R"(":{"color":"pink"}}})",
       "invalid profile color in profiles file"},
      {R"({"version":2,"profiles":[],"meta":{")" + Hex32(1) + R"(":{"group":"x"}}})",
       "profiles file mentions an unknown group"},
      {R"({"version":2,"profiles":[)" + GoJSON(db::ProfileJSON(good)) + "," +
           GoJSON(db::ProfileJSON(good)) + "]}",
       "invalid or duplicate profile"},
  };
  for (const auto& c : cases) {
    Put(c.text);
    EXPECT_EQ(ErrorText(Open()), c.error) << c.text;
    // The comparison is byte for byte, so even a harmless reformatting would show.
    EXPECT_EQ(Bytes(), c.text) << "a refused file is never rewritten";
  }
}

TEST_F(ProfileStoreTest, Version1IsWrittenBackAsVersion2) {
  Put(ProfilesJSON(3, 1));
  profileStore store = Opened();
  EXPECT_EQ(store.Version, 1);
  // A copy, because setMeta works on the store that owns the list.
  const auto before = store.Profiles;
  // Naming a group that does not exist yet creates it, which is why prod also appears under
  // groups.
  ASSERT_TRUE(store.setMeta(before[1].ID, "prod", "teal", true));
  const Json doc = Json::parse(Bytes());
  EXPECT_EQ(doc["version"], 2);
  EXPECT_EQ(doc["groups"], Json::array({"prod"}));
  EXPECT_EQ(doc["meta"][before[1].ID],
            Json({{"group", "prod"}, {"color", "teal"}, {"favorite", true}}));
  // Moving to version 2 must not alter the profiles themselves.
  EXPECT_EQ(Opened().Profiles, before);
}

TEST_F(ProfileStoreTest, AtMost512Profiles) {
  // Exactly 512 still loads; 513 is refused among the malformed files above.
  Put(ProfilesJSON(512));
  profileStore store = Opened();
  EXPECT_EQ(ErrorText(store.save("", "", Sqlite("new"))),
            "there are already 512 saved profiles; delete one first");
  EXPECT_EQ(ErrorText(store.duplicate(0)),
            "there are already 512 saved profiles; delete one before duplicating");
  // This profile keeps its ID, so saving it replaces an entry and the limit does not apply.
  db::Profile update = store.Profiles[7];
  update.Path = "/data/other.sqlite";
  EXPECT_EQ(ErrorText(store.save("", "", update)), "<success>");
  EXPECT_EQ(Opened().Profiles[7].Path, "/data/other.sqlite");
}

TEST_F(ProfileStoreTest, SaveRules) {
  profileStore store = Opened();
  ASSERT_TRUE(store.save("", "", Sqlite("Orders")));
  // Names are compared after trimming but with case, so the padded name collides and the
  // lower-case one below does not.
  EXPECT_EQ(ErrorText(store.save("", "", Sqlite(" Orders "))),
            "that profile name already exists; load it to update it");
  EXPECT_EQ(ErrorText(store.save("", "", Sqlite("orders"))), "<success>");  // case differs
  // An ID that is not in the list is an error and is not saved as a new profile; otherwise an edit
  // could bring back a deleted one.
  db::Profile gone = Sqlite("Gone");
  gone.ID = Hex32(99);
  EXPECT_EQ(ErrorText(store.save("", "", gone)), "profile no longer exists; create a new profile");
  // A random source that reports failure stops the save, so no profile is stored with a made-up
  // ID.
  EXPECT_EQ(
      ErrorText(Open([](std::span<std::uint8_t>) { return false; })->save("", "", Sqlite("x"))),
      "cannot create a profile identity");

  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is put back right after the save and
  // before an ASSERT can leave the test.
  fs::current_path(tmp.path());
  auto relative = store.save("", "", Sqlite("Relative", "db/./shop.sqlite"));
  fs::current_path(cwd);
  ASSERT_TRUE(relative) << ErrorText(relative);
  // The path is stored absolute and without the dot step, so it no longer depends on where the
  // program is started. The database file itself does not exist here.
  EXPECT_EQ(relative->profile.Path, (tmp / "db" / "shop.sqlite").string());
  EXPECT_EQ(Opened().Profiles.back().Path, (tmp / "db" / "shop.sqlite").string());

  // A default-constructed store has no file behind it, and each operation says so in its own
  // words.
  EXPECT_EQ(ErrorText(profileStore().save("", "", Sqlite("x"))),
            "profile storage is unavailable; demo mode never saves profiles");
  EXPECT_EQ(ErrorText(profileStore().load(0)), "choose a saved profile first");
  EXPECT_EQ(ErrorText(profileStore().setMeta(Hex32(1), "", "", true)),
            "profile storage is unavailable");
  // The index one past the end, the smallest one that is out of range.
  EXPECT_EQ(ErrorText(store.load(store.Profiles.size())), "choose a saved profile first");
}

TEST(CopyNameTest, Table) {
  const auto named = [](std::vector<std::string> names) {
    std::vector<db::Profile> out;
    for (auto& n : names) out.push_back(Sqlite(n));
    return out;
  };
  const std::string long127 = std::string(124, 'a') + "\xE2\x82\xAC";  // ends in a 3-byte "€"
  // A trailing (copy) or (copy n) is taken off first, then the first free name is used: Orders
  // (copy 7) gives Orders (copy), because that one is not taken. Text such as (copy x) is not a
  // suffix and stays. The name is limited to 127 bytes, and the suffix takes 7 of them, so 120
  // bytes of the long name remain.
  const struct {
    std::string name;
    std::vector<std::string> saved;
    std::string want;
  } cases[] = {
      {"Orders", {"Orders"}, "Orders (copy)"},
      {"Orders (copy)", {"Orders", "Orders (copy)"}, "Orders (copy 2)"},
      {"Orders (copy 7)", {"Orders (copy 7)"}, "Orders (copy)"},
      {"Orders (copy2)", {"Orders (copy)"}, "Orders (copy 2)"},
      {"Orders (copy x)", {}, "Orders (copy x) (copy)"},
      {" (copy)", {}, "(copy) (copy)"},
      {long127, {}, std::string(120, 'a') + " (copy)"},
  };
  for (const auto& c : cases) {
    const std::string got = copyName(c.name, named(c.saved));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(got.size(), 127u);
  }
}

TEST_F(ProfileStoreTest, GroupsAndOrganisation) {
  Put(ProfilesJSON(2));
  profileStore store = Opened();
  const std::string id = store.Profiles[0].ID;
  // Twice as many bytes as characters, which shows that the limit of 64 counts code points. One
  // more letter makes the name too long.
  std::string name64;
  for (int i = 0; i < 64; ++i) name64 += "\xC3\xA9";  // 64 code points, 128 bytes
  EXPECT_TRUE(validGroupName(name64));
  EXPECT_FALSE(validGroupName(name64 + "e"));
  EXPECT_FALSE(validGroupName("a\tb"));
  EXPECT_FALSE(validGroupName("  "));
  EXPECT_EQ(ErrorText(store.setMeta(id, name64 + "e", "", false)),
            "enter a group name of up to 64 characters");
  EXPECT_EQ(ErrorText(store.setMeta(id, "", "pink", false)), "unsupported profile color");
  EXPECT_EQ(ErrorText(store.setMeta("nope", "", "", true)), "choose a saved profile first");
  // Each call moves the same profile on to a new group. The groups it leaves stay in the list, so
  // 64 exist at the end.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(store.setMeta(id, "g" + std::to_string(i), "", false));
  EXPECT_EQ(ErrorText(store.setMeta(id, "g64", "", false)),
            "there are already 64 groups; delete one before adding another");

  // Allowed although the list is full: trimmed, the name matches the existing g3, so no group is
  // added.
  ASSERT_TRUE(store.setMeta(id, " g3 ", "rose", true));
  ASSERT_TRUE(store.deleteGroup("g3"));
  // Deleting a group takes its members out of it but keeps their color and favorite mark.
  EXPECT_EQ(store.Meta.at(id), (profileMeta{"", "rose", true}));
  EXPECT_EQ(ErrorText(store.deleteGroup("g3")), "choose a group first");
  ASSERT_TRUE(store.setMeta(id, "", "", false));
  // Once a profile has no group, color or favorite mark, its entry is dropped, and an empty meta
  // object is not written at all.
  EXPECT_FALSE(Json::parse(Bytes()).contains("meta"));
  EXPECT_EQ(Opened().Groups.size(), 63u);
}

TEST_F(ProfileStoreTest, DuplicateNeverCopiesCredentials) {
  // Creating the encrypted file takes the passphrase twice; later openings pass an empty second
  // argument.
  ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  profileStore store = Opened();
  db::Profile p = Sqlite("Orders");
  p.Keychain = true;
  // Together with the keychain flag this sends the password to the encrypted file, as the notice
  // below confirms.
  p.SecretFile = true;
  auto saved = store.save("pw", "", p);
  ASSERT_TRUE(saved) << ErrorText(saved);
  EXPECT_EQ(saved->notice, "Profile saved with password in encrypted file. Nothing connected.");
  ASSERT_TRUE(store.setMeta(saved->profile.ID, "", "red", false));

  auto copy = store.duplicate(0);
  ASSERT_TRUE(copy) << ErrorText(copy);
  EXPECT_EQ(copy->notice,
            "Duplicated as Orders (copy) without its saved credentials. Edit it, enter them and "
            "Save; nothing connected.");
  EXPECT_FALSE(copy->profile.Keychain || copy->profile.SSHKeychain || copy->profile.SecretFile);
  EXPECT_NE(copy->profile.ID, saved->profile.ID);
  // The red color stays with the original; the copy starts without any organisation.
  EXPECT_EQ(store.Meta.count(copy->profile.ID), 0u);
  auto again = store.duplicate(1);
  ASSERT_TRUE(again);
  // Copying the copy continues from the base name, and with no saved credentials to lose the
  // notice is shorter.
  EXPECT_EQ(again->notice, "Duplicated as Orders (copy 2). Edit it and Save; nothing connected.");

  // The original must still find its password after being duplicated twice.
  auto loaded = store.load(0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->password, "pw");
  EXPECT_EQ(loaded->notice,
            "Profile loaded with its password from the encrypted file. Nothing connected.");
}

TEST_F(ProfileStoreTest, DeletingWithTheEncryptedFileLockedChangesNothing) {
  ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  profileStore store = Opened();
  db::Profile p = Sqlite("Orders");
  p.Keychain = true;
  p.SecretFile = true;
  ASSERT_TRUE(store.save("pw", "", p));
  const std::string bytes = Bytes();

  file = Fresh();  // a new run: the encrypted file is locked
  profileStore locked = Opened();
  // The secret has to go before the profile. If the profile went first, a locked file would be
  // left holding a password that nothing names.
  EXPECT_EQ(ErrorText(locked.remove(0)),
            "the saved password could not be removed from the encrypted file (unlock it first); "
            "profile was not deleted");
  // The list in memory is checked as well as the file, since a half-done removal could change only
  // one of them.
  EXPECT_EQ(locked.Profiles.size(), 1u);
  EXPECT_EQ(Bytes(), bytes);
  // Unlocks the object that the store already points to, so the removal below can succeed without
  // opening the store again.
  ASSERT_TRUE(file->Open("file passphrase", ""));
  auto secret = file->Get("vantel.connection/" + locked.Profiles[0].ID);
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->secret, "pw");

  // Copied now, because remove takes the entry that holds it out of the list.
  const std::string id = locked.Profiles[0].ID;
  ASSERT_TRUE(locked.remove(0));  // unlocked: the secret goes, then the profile
  // Asking for a missing secret succeeds and reports that nothing was found; an error would mean
  // that the file could not be read.
  EXPECT_FALSE(file->Get("vantel.connection/" + id)->found);
  EXPECT_TRUE(Opened().Profiles.empty());
}

TEST_F(ProfileStoreTest, AFailedWriteTakesANewProfilesSecretsBack) {
  ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  // Fixed bytes make the new ID known in advance: sixteen times 0xab is the string of 32 digits
  // used below.
  auto store = Open([](std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), 0xab);
    return true;
  });
  ASSERT_TRUE(store);
  // The first writes (the list of secrets to remove, the encrypted file twice) succeed; the
  // rename of profiles.json fails, and the writes after it succeed again.
  testing::privateFileHooks hooks;
  hooks.skipWrites = 3;
  // Only one write fails, so the store can still write when it takes the secrets out again.
  hooks.failWrites = 1;
  hooks.renameError = EIO;
  testing::setPrivateFileHooks(&hooks);

  db::Profile p = Sqlite("Second");
  p.Keychain = true;
  p.SSHKeychain = true;
  p.SecretFile = true;
  // The message allows for a secret left behind; the loop below shows that here both were removed.
  EXPECT_EQ(ErrorText(store->save("pw", "phrase", p)),
            "profile save failed; an opted-in credential may remain in the OS keychain or "
            "encrypted file");
  testing::setPrivateFileHooks(nullptr);
  // The profile must not stay in memory either, or the next successful save would write it out
  // without its secrets.
  EXPECT_TRUE(store->Profiles.empty());
  const std::string newID = "abababababababababababababababab";
  for (const std::string& account : {passwordAccount(newID), passphraseAccount(newID)}) {
    auto secret = file->Get("vantel.connection/" + account);
    ASSERT_TRUE(secret) << ErrorText(secret);
    EXPECT_FALSE(secret->found) << account;
  }
}

// Every step of a save and a delete fails in turn (each write's write, flush, close, rename and
// folder flush, after 0 to 5 successful writes): afterwards every secret a profile names is
// there, and the next save removes the secrets no profile names.
TEST_F(ProfileStoreTest, AFailureAtAnyStepLeavesEveryNamedSecretInPlace) {
  using step = int testing::privateFileHooks::*;
  // The hook fields that are set to an error in turn, one for each stage of a write.
  const step steps[] = {
      &testing::privateFileHooks::writeError, &testing::privateFileHooks::flushError,
      &testing::privateFileHooks::closeError, &testing::privateFileHooks::renameError,
      &testing::privateFileHooks::folderSyncError};
  struct operation {
    const char* name;
    // Results are ignored on purpose: whether the operation fails depends on how many writes come
    // before the failing one, and the checks look only at what is left on disk.
    std::function<void(profileStore&)> run;
  };
  const auto withPassword = [](std::string name) {
    db::Profile p = Sqlite(std::move(name));
    p.Keychain = true;
    p.SecretFile = true;
    return p;
  };
  const operation operations[] = {
      {"new profile", [&](profileStore& s) { (void)s.save("new", "", withPassword("New")); }},
      {"new password", [&](profileStore& s) { (void)s.save("changed", "", s.Profiles.at(0)); }},
      {"password dropped",
       [&](profileStore& s) {
         db::Profile p = s.Profiles.at(0);
         // The profile stays but stops naming its secret, which turns a valid secret into an
         // orphan.
         p.Keychain = false;
         (void)s.save("", "", p);
       }},
      {"delete", [&](profileStore& s) { (void)s.remove(0); }},
  };
  int counter = 0;
  int first = 1;  // the first id of the current round
  const secureBytes counting = [&](std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    out[0] = static_cast<std::uint8_t>(++counter);
    return true;
  };
  // The ids the counter handed out in this round.
  const auto ids = [&] {
    std::vector<std::string> out;
    for (int i = first; i <= counter; ++i) {
      out.push_back(fmt::format("{:02x}", i) + std::string(30, '0'));
    }
    return out;
  };
  // One encrypted file for every round (its key is derived once); a second object reads it
  // as another run would.
  ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  SecretFile reader([p = tmp / "vantel" / "secrets.enc"] { return Result<fs::path>(p); });
  ASSERT_TRUE(reader.Open("file passphrase", ""));
  // Every profile's named secret is there; with `swept`, no other secret of the round is.
  const auto check = [&](const std::string& label, bool swept) {
    // Opens the files again through the second reader, so that nothing held in memory by the store
    // under test can hide a loss.
    auto store = profileStore::open({Path(), {nullptr, &reader}, {}});
    ASSERT_TRUE(store) << label << ": " << ErrorText(store);
    for (const std::string& id : ids()) {
      bool named = false;
      // A secret counts as named only if its profile is in the file and still has the keychain
      // flag set.
      for (const db::Profile& p : store->Profiles) named = named || (p.ID == id && p.Keychain);
      auto secret = reader.Get("vantel.connection/" + id);
      ASSERT_TRUE(secret) << label;
      if (named) {
        // A missing secret is a failure in both modes. An orphan is tolerated right after the
        // failed step and counts only once a later save has had the chance to remove it.
        EXPECT_TRUE(secret->found) << label << ": the profile's secret is missing";
      } else if (swept) {
        EXPECT_FALSE(secret->found) << label << ": an orphan stayed";
      }
    }
  };
  for (const operation& op : operations) {
    for (step failing : steps) {
      for (int skip = 0; skip <= 5; ++skip) {
        const std::string label =
            fmt::format("{}, step {}, after {} writes", op.name, &failing - &steps[0], skip);
        for (const std::string& id : ids()) ASSERT_TRUE(file->Set("vantel.connection/" + id, ""));
        first = counter + 1;
        fs::remove(Path());
        // The list of secrets waiting to be removed goes along with the profiles, so that
        // leftovers of one round cannot affect the next.
        fs::remove(tmp / "vantel" / "profiles-retired-secrets.json");
        auto opened = Open(counting);
        ASSERT_TRUE(opened);
        profileStore store = std::move(*opened);
        // Saved before the hooks are set, so the operations that work on profile 0 have a complete
        // profile with a stored password.
        ASSERT_TRUE(store.save("kept", "", withPassword("Kept")));

        testing::privateFileHooks hooks;
        hooks.skipWrites = skip;
        hooks.*failing = EIO;
        testing::setPrivateFileHooks(&hooks);
        op.run(store);
        // Unset right after the operation; the checks and the save that follow must run without
        // injected errors.
        testing::setPrivateFileHooks(nullptr);
        check(label, false);

        // An unrelated profile without a password is enough: an ordinary save also clears out the
        // secrets that earlier failures left behind.
        ASSERT_TRUE(store.save("", "", Sqlite("Later"))) << label;
        check(label + ", then a save", true);
      }
    }
  }
}

// Reading the file again with the entries of an earlier read at hand gives exactly what a
// fresh read gives, for files as written and for hand-edited ones that only look so.
TEST(ProfilesFileReadAgain, GivesTheSameResultAsAFreshRead) {
  std::vector<db::Profile> three;
  for (int i = 0; i < 3; ++i) {
    three.push_back(Sqlite("p" + std::to_string(i)));
    three.back().ID = Hex32(i);
  }
  const std::string base = detail::encodeProfiles(three, {"Team"}, {});
  // Replaces the first match in the encoded text. A search text that is not found fails the test,
  // so a change in the layout cannot quietly turn a case into the unchanged one.
  const auto edit = [&](std::string_view from, std::string_view to) {
    std::string text = base;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Depends on the exact indentation that encodeProfiles writes.
  const std::string entryOpen = "[\n    {";
  struct Case {
    std::string name, text;
  };
  // No row says whether its text is valid; the fresh read decides that. Several rows imitate the
  // layout of the list, such as a name holding a line break and a brace where an entry could end,
  // so a shortcut that goes by layout alone would give a different answer.
  const std::vector<Case> cases = {
      {"unchanged", base},
      {"one entry changed", edit("\"name\": \"p1\"", "\"name\": \"renamed\"")},
      {"an entry with an unknown key", edit("\"name\": \"p2\"", "\"name\": \"p2\", \"x\": 1")},
      {"a line break inside a string", edit("\"name\": \"p1\"", "\"name\": \"p\n    }1\"")},
      {"the same entry twice", edit("\"name\": \"p1\"", "\"name\": \"p0\"")},
      {"a second profiles key after the list", edit("\n  ],", "\n  ],\n  \"profiles\": [],")},
      {"a second profiles key before the list",
       edit("\"profiles\": [", "\"profiles\": [0],\n  \"profiles\": [")},
      {"the list under another key", edit("\"profiles\": [", "\"groups\": [")},
      {"entries inside a nested list", edit(entryOpen, "[[\n    {") + "]"},
      {"numbers instead of entries", edit(entryOpen, "[0,\n    {")},
      {"text after the document", base + " x"},
      {"version 3", edit("\"version\": 2", "\"version\": 3")},
      {"no entries", detail::encodeProfiles({}, {}, {})},
      {"on one line", GoJSON(Json::parse(base))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = detail::decodeProfiles(c.text);
    // Filled from the unedited text, so entries that an edit left alone can match while the edited
    // ones must be read anew.
    detail::profileEntryCache known;
    ASSERT_TRUE(detail::decodeProfiles(base, known));
    for (int pass = 0; pass < 2; ++pass) {  // with the earlier read's entries, then its own
      const auto again = detail::decodeProfiles(c.text, known);
      // Must stop here on a mismatch, because the comparisons below dereference both results. Two
      // refusals count as agreement.
      ASSERT_EQ(fresh.has_value(), again.has_value());
      if (!fresh) continue;
      EXPECT_EQ(fresh->version, again->version);
      EXPECT_EQ(fresh->profiles, again->profiles);
      EXPECT_EQ(fresh->groups, again->groups);
    }
  }
}

}  // namespace
}  // namespace vantel::store
