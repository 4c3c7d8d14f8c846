// Project folders on real scratch folders: reading project.json, context.md and the user's
// shared-profiles.json, the personal fields and their target check, and exporting.
#include "stores/project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/context.h"
#include "base/json.h"
#include "base/process.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Success becomes a fixed text, so one EXPECT_EQ covers both outcomes and a mismatch prints the
// actual message.
template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string("<success>") : result.error().message();
}

// The parent folders come first because an ofstream does not create them. The unnamed stream is
// closed at the end of its statement, so the text is on disk when this returns; a second Put to
// the same path replaces the content.
void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A missing file reads as "", the same as an empty one.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Follows links, and gives -1 on failure, which no permission value can equal.
int Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The first 16 bytes of the SHA-256 of `bytes`, hexadecimal, as sha256sum computes it.
std::string Sha256Sum(const std::string& bytes) {
  // The bytes go through standard input, so a NUL inside them is hashed too, which an argument
  // could not carry.
  ProcessSpec spec;
  spec.argv = {"sha256sum"};
  spec.env = {"PATH=/usr/bin:/bin"};
  spec.stdin_data = bytes;
  auto out = Run(Context::Background(), spec);
  EXPECT_TRUE(out && out->exit.success());
  // Two hexadecimal digits stand for a byte, so 32 characters are the 16 bytes.
  return out ? out->out.substr(0, 32) : "";
}

// A minimal postgres entry that openProject accepts. Fields in `extra` are assigned last, so they
// add to the defaults or replace them: {"host", "moved.internal"} takes the place of db.internal.
Json Entry(const std::string& id, const std::string& name, Json extra = Json::object()) {
  Json e = {{"id", id},
            {"name", name},
            {"environment", "development"},
            {"engine", "postgres"},
            {"host", "db.internal"}};
  for (auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

// The default name matters: local IDs are derived from the project name, and tests that use the
// default compute them with localID("shop", ...).
std::string ProjectJSON(std::vector<Json> entries, const std::string& name = "shop") {
  return GoJSONIndent(Json{{"version", 1}, {"name", name}, {"profiles", entries}});
}

// Gives each test a scratch folder with an empty project folder and a separate config folder.
// Projects from Open() are handed a raw pointer to the fixture's secrets file, so they must not
// outlive the fixture.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir());
    // The file does not exist yet, so Open creates it, which needs the passphrase twice, and
    // leaves it unlocked. Saving a password in a test relies on that.
    file = std::make_unique<SecretFile>(
        [p = config() / "vantel" / "secrets.enc"] { return Result<fs::path>(p); });
    ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  }
  fs::path dir() { return tmp / "shop"; }
  fs::path config() { return tmp / "config"; }
  Result<project> Open() { return openProject(dir(), config(), {nullptr, file.get()}); }
  // Reports a failed open but goes on with an empty project, since ASSERT macros cannot be used in
  // a function that returns a value.
  project Opened() {
    auto p = Open();
    EXPECT_TRUE(p) << ErrorText(p);
    return p ? std::move(*p) : project();
  }

  vantel::testing::TempDir tmp;
  std::unique_ptr<SecretFile> file;
};

TEST_F(ProjectTest, ReadsVantelBeforeTesselAndExportsToVantel) {
  Put(dir() / ".tessel" / "project.json", ProjectJSON({Entry("old", "Old")}, "legacy"));
  Put(dir() / ".tessel" / "context.md", "  tessel context \n");
  project p = Opened();
  EXPECT_EQ(p.file.Name, "legacy");
  EXPECT_EQ(p.context, "tessel context");
  ASSERT_EQ(p.profiles().size(), 1u);

  db::Profile mine;
  mine.Name = "Sales DB";
  mine.Environment = "production";
  mine.Engine = "postgres";
  mine.Host = "sales.internal";
  // The names differ only in case. They count as two profiles, but both reduce to the slug
  // sales-db, so the second must get another id.
  db::Profile other = mine;
  other.Name = "sales db";
  auto added = p.exportProfiles({mine, other});
  ASSERT_TRUE(added) << ErrorText(added);
  EXPECT_EQ(*added, 2);
  const fs::path written = dir() / ".vantel" / "project.json";
  EXPECT_EQ(Mode(written), 0644);
  EXPECT_EQ(Mode(dir() / ".vantel"), 0755);
  const Json doc = Json::parse(Read(written));
  // Index 0 is the entry read from .tessel, which the export carries over into the new file; the
  // exported profiles follow in order.
  EXPECT_EQ(doc["profiles"][1]["id"], "sales-db");
  EXPECT_EQ(doc["profiles"][2]["id"], "sales-db-2");
  EXPECT_EQ(Read(written).back(), '\n');

  // A different name and an empty list make it visible if the old folder were still read.
  Put(dir() / ".tessel" / "project.json", ProjectJSON({}, "ignored now"));
  project again = Opened();  // .vantel wins
  EXPECT_EQ(again.file.Name, "legacy");
  EXPECT_EQ(again.profiles().size(), 3u);
  // A loaded profile carries the ID derived from project name and entry id, not the bare id in the
  // file.
  EXPECT_EQ(again.profiles()[1].ID, localID("legacy", "sales-db"));
  EXPECT_EQ(again.exportNote(mine), "already in the project");
}

TEST_F(ProjectTest, FindProjectWalksUp) {
  const fs::path deep = dir() / "a" / "b" / "c";
  fs::create_directories(deep);
  // An empty path means that no project was found.
  EXPECT_EQ(findProject(deep), fs::path());
  fs::create_directories(dir() / ".vantel" / "project.json");  // a folder does not count
  EXPECT_EQ(findProject(deep), fs::path());
  // The folder called project.json is still in .vantel, so the search has to pass over it and
  // accept .tessel beside it.
  Put(dir() / ".tessel" / "project.json", ProjectJSON({}));
  EXPECT_EQ(findProject(deep), dir());
  EXPECT_EQ(findProject(dir()), dir());
}

TEST_F(ProjectTest, EntryRules) {
  const struct {
    Json entry;
    std::string error;  // empty: accepted
  } cases[] = {
      {Entry("db", "A", {{"agent_access", "results"}}), ""},
      {Entry("db", "A", {{"agent_access", "all"}}),
       R"(project profile "db": agent_access must be none, schema, ask or results)"},
      {Entry("Db", "A"),
       R"(project profile "Db": id must be lowercase letters, digits, '.', '_' or '-')"},
      {Entry("db", "A", {{"username", "me"}}),
       R"(project profile "db": username, SSH user, key file, ssh-agent and keychain settings )"
       R"(are personal; remove them from the project file)"},
      {Entry("db", "A", {{"ca_file", "certs/ca.pem"}}), ""},
      {Entry("db", "A", {{"ca_file", "../ca.pem"}}),
       R"(project profile "db": "../ca.pem" must be a path inside the project folder, such as )"
       R"(certs/ca.pem)"},
      {Entry("db", "A", {{"ca_file", "/etc/ca.pem"}}),
       R"(project profile "db": "/etc/ca.pem" must be a path inside the project folder, such as )"
       R"(certs/ca.pem)"},
      {Entry("db", "A", {{"ca_file", "~/ca.pem"}}),
       R"(project profile "db": "~/ca.pem" must be a path inside the project folder, such as )"
       R"(certs/ca.pem)"},
      {Entry("db", "A", {{"ca_file", "certs\\ca.pem"}}),
       R"(project profile "db": "certs\\ca.pem" must be a path inside the project folder, such )"
       R"(as certs/ca.pem)"},
      {Entry("db", "A", {{"ca_file", "certs/./ca.pem"}}),
       R"(project profile "db": "certs/./ca.pem" must be a path inside the project folder, )"
       R"(such as certs/ca.pem)"},
      {Entry("db", "A", {{"colour", "red"}}),
       R"(.vantel/project.json is malformed or has unsupported fields: unknown field "colour")"},
  };
  for (const auto& c : cases) {
    Put(dir() / ".vantel" / "project.json", ProjectJSON({c.entry}));
    auto p = Open();
    EXPECT_EQ(ErrorText(p), c.error.empty() ? "<success>" : c.error) << c.entry.dump();
    // The one accepted case with this field asks for "results", yet the opened project holds
    // "schema": the shared file's wish is not taken over as the access in force.
    if (p && c.entry.contains("agent_access")) {
      EXPECT_EQ(p->access.at(localID("shop", "db")), "schema");
    }
  }
  // The ids differ, but the names match once the trailing space is ignored; the error names the
  // later entry.
  Put(dir() / ".vantel" / "project.json", ProjectJSON({Entry("a", "Same"), Entry("b", "Same ")}));
  EXPECT_EQ(ErrorText(Open()), R"(project profile "b": duplicate id or name)");
  // A name made of blanks counts as no name.
  Put(dir() / ".vantel" / "project.json", ProjectJSON({}, "  "));
  EXPECT_EQ(ErrorText(Open()),
            ".vantel/project.json needs version 1, a name and at most 64 profiles");
  // One byte over the limit. Blanks alone are not valid JSON either, so getting the size message
  // shows that the size is checked before the content is parsed.
  Put(dir() / ".vantel" / "project.json", std::string(kMaxProjectFileBytes + 1, ' '));
  EXPECT_EQ(ErrorText(Open()), ".vantel/project.json is larger than 512 KiB");
  EXPECT_EQ(ErrorText(openProject(tmp / "missing", config())), "choose an existing project folder");
}

TEST_F(ProjectTest, LinksMustStayInside) {
  Put(tmp / "private" / "key.pem", "secret");
  Put(tmp / "private" / "notes.md", "my private notes");
  fs::create_directories(dir() / "certs");
  // The written path is the one EntryRules accepts; only the place the link leads to makes it
  // fail. The message then shows the full path instead of the text from the file.
  fs::create_symlink(tmp / "private" / "key.pem", dir() / "certs" / "ca.pem");
  Put(dir() / ".vantel" / "project.json",
      ProjectJSON({Entry("db", "A", {{"ca_file", "certs/ca.pem"}})}));
  EXPECT_EQ(ErrorText(Open()), "project profile \"db\": \"" +
                                   (dir() / "certs" / "ca.pem").string() +
                                   "\" links outside the project folder");

  // Drops the refused entry, so that opening succeeds and the context file alone is tested. A
  // refused context leaves the text empty and does not fail the open.
  Put(dir() / ".vantel" / "project.json", ProjectJSON({}));
  fs::create_symlink(tmp / "private" / "notes.md", dir() / ".vantel" / "context.md");
  EXPECT_EQ(Opened().context, "");  // a context linked outside is never read

  fs::remove_all(dir() / ".vantel");
  fs::create_directories(tmp / "elsewhere");
  Put(tmp / "elsewhere" / "project.json", ProjectJSON({}));
  // The project.json behind the link is valid, so the error can come only from .vantel itself
  // being a link.
  fs::create_symlink(tmp / "elsewhere", dir() / ".vantel");
  EXPECT_EQ(ErrorText(Open()), "cannot read .vantel/project.json; check its permissions");
}

TEST_F(ProjectTest, ExportWritesNothingThroughLinks) {
  Put(tmp / "victim.txt", "user data");
  fs::create_directories(dir() / ".vantel");
  // A link sits at a temporary name next to project.json. Were the export to open that name and
  // follow the link, it would overwrite victim.txt.
  fs::create_symlink(tmp / "victim.txt", dir() / ".vantel" / ".project.json.tmp");
  // A .vantel folder without project.json still opens, as a project with no profiles.
  project p = Opened();
  db::Profile mine;
  mine.Name = "Orders";
  mine.Environment = "development";
  mine.Engine = "sqlite";
  // An absolute path inside the project is stored relative to it, so this becomes "orders.sqlite".
  // The database file need not exist.
  mine.Path = (dir() / "orders.sqlite").string();
  ASSERT_TRUE(p.exportProfiles({mine}));
  EXPECT_EQ(Read(tmp / "victim.txt"), "user data");
  EXPECT_EQ(Json::parse(Read(dir() / ".vantel" / "project.json"))["profiles"][0]["path"],
            "orders.sqlite");

  // A .vantel that is a link is refused outright.
  fs::remove_all(dir() / ".vantel");
  // `p` was opened while .vantel was a real folder, so this refusal has to come at the time of
  // writing.
  fs::create_directories(tmp / "elsewhere");
  fs::create_symlink(tmp / "elsewhere", dir() / ".vantel");
  // A new name keeps the profile from counting as already exported.
  mine.Name = "Orders 2";
  EXPECT_EQ(ErrorText(p.exportProfiles({mine})),
            "cannot write .vantel/project.json; check the project folder's permissions");
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));

  // exportNote gives the reason for a single profile; exportProfiles fails when none of the given
  // ones is left to export.
  mine.Path = (tmp / "outside.sqlite").string();
  EXPECT_EQ(p.exportNote(mine), "SQLite file outside the project folder");
  EXPECT_EQ(ErrorText(p.exportProfiles({mine})),
            "choose at least one profile that can be exported");
}

TEST_F(ProjectTest, LocalIDsAndFingerprints) {
  // The length is explicit because a plain literal would end at the first NUL: 14 + 1 + 4 + 1 + 8
  // = 28 bytes. Stored personal settings are keyed by this value, so a change in the recipe would
  // orphan them.
  EXPECT_EQ(localID("shop", "sales-db"),
            Sha256Sum(std::string("vantel project\0shop\0sales-db", 28)));
  project p = Opened();
  db::Profile host;
  host.Engine = "postgres";
  host.Host = "<&>";
  EXPECT_EQ(p.target(host),
            Sha256Sum(R"(["","","","","postgres","\u003c\u0026\u003e","","","","","","","","",)"
                      R"("","","",""])"));
  // Letters become lower case, a run of other characters becomes one dash and the ends are
  // trimmed. If nothing remains the slug is "profile", and 60 characters are cut to 48.
  EXPECT_EQ(slug("  !!Sales -- DB!! "), "sales-db");
  EXPECT_EQ(slug("***"), "profile");
  EXPECT_EQ(slug(std::string(60, 'x')), std::string(48, 'x'));
}

TEST_F(ProjectTest, PersonalFieldsFollowTheTarget) {
  Put(dir() / ".vantel" / "project.json",
      ProjectJSON({Entry("db", "Sales", {{"tunnel", "ssh"}, {"ssh_host", "bastion"}})}));
  project p = Opened();
  db::Profile mine = p.profiles()[0];
  mine.Username = "alice";
  // With both flags set, the password goes to the encrypted file, as the notice below confirms.
  mine.Keychain = true;
  mine.SecretFile = true;
  mine.SSHUser = "alice";
  mine.Host = "changed.example";  // not the user's to change
  auto saved = p.saveShared("pw", "", mine);
  ASSERT_TRUE(saved) << ErrorText(saved);
  EXPECT_EQ(saved->profile.Host, "db.internal");
  EXPECT_EQ(saved->notice,
            "Your settings for this shared profile saved with password in encrypted file. "
            "Nothing connected.");
  const Json personal = Json::parse(Read(config() / "vantel" / "shared-profiles.json"));
  const std::string id = localID("shop", "db");
  EXPECT_EQ(personal["profiles"][id]["username"], "alice");
  // The fingerprint of the target is saved beside the personal fields, so that a later open can
  // tell whether the shared entry still leads to the same place.
  EXPECT_EQ(personal["profiles"][id]["target"], p.target(saved->profile));

  db::Profile back = Opened().profiles()[0];
  EXPECT_TRUE(back.Keychain && back.SecretFile);
  EXPECT_EQ(back.SSHUser, "alice");

  // Same id and name, new host: the personal record is still found, but its fingerprint no longer
  // matches.
  Put(dir() / ".vantel" / "project.json",
      ProjectJSON(
          {Entry("db", "Sales",
                 {{"tunnel", "ssh"}, {"ssh_host", "bastion"}, {"host", "moved.internal"}})}));
  project moved = Opened();
  back = moved.profiles()[0];
  // The flags for stored secrets are dropped, so a password saved for db.internal is not used for
  // moved.internal. The user name stays.
  EXPECT_FALSE(back.Keychain || back.SSHKeychain || back.SecretFile);
  EXPECT_EQ(back.Username, "alice");
  back.Keychain = true;
  back.SecretFile = true;
  // Saving again accepts the new target: the record gets the new fingerprint, and the next open
  // keeps the flags.
  ASSERT_TRUE(moved.saveShared("pw2", "", back));
  EXPECT_EQ(
      Json::parse(Read(config() / "vantel" / "shared-profiles.json"))["profiles"][id]["target"],
      moved.target(moved.profiles()[0]));
  EXPECT_TRUE(Opened().profiles()[0].Keychain);
}

}  // namespace
}  // namespace vantel::store
