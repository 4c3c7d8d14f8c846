// The pickers of the connection form, the AWS database list and the encrypted secrets file
// dialog, filled through the setters the driver uses and driven by clicks and keys.
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "dialog_fixture.h"
#include "gui/connect/picker_state.h"
#include "gui/gui_action_codes.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

constexpr int kPostgres = 1;

// The connection dialog with the built-in engines.
class Pickers : public ConnUi {
 protected:
  void SetUp() override {
    ConnUi::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    AddBuiltinEngines();
    Frames(2);
  }
  // Starts from a zeroed form, so a field the callback leaves alone ends up empty, whatever the
  // form held before. The callback is a plain function pointer, so a lambda passed here cannot
  // capture. The frames afterwards let the screen react, for example by posting a list request.
  void SetForm(void (*edit)(gui_connection_form*)) {
    gui_connection_form f{};
    f.structured = 1;
    f.engine = kPostgres;
    edit(&f);
    gui_connection_set(&f);
    Frames(3);
  }
  // The action the screens posted, with the request answered at once.
  int Taken() {
    int code = gui_take_action();
    gui_request_finish();
    return code;
  }
  // Opens a select by its shown text and clicks one of its items.
  bool Pick(const std::string& shown, const std::string& item) {
    return Click(shown) && Click(item);
  }
  // The label also becomes the name and the first part of the host: "orders" gives
  // orders.abc.eu-west-1.rds.amazonaws.com. Tunnel, auth and region stay zero or empty unless the
  // test sets them.
  static gui_rds_row Row(const char* label, const char* detail) {
    gui_rds_row r{};
    snprintf(r.label, sizeof(r.label), "%s", label);
    snprintf(r.detail, sizeof(r.detail), "%s", detail);
    snprintf(r.name, sizeof(r.name), "%s", label);
    snprintf(r.host, sizeof(r.host), "%s.abc.eu-west-1.rds.amazonaws.com", label);
    snprintf(r.port, sizeof(r.port), "5432");
    snprintf(r.database, sizeof(r.database), "app");
    snprintf(r.username, sizeof(r.username), "reader");
    r.engine = kPostgres;
    return r;
  }
};

TEST_F(Pickers, ListsKeepTheirCapacities) {
  // Each case pairs a list's capacity with a way to add one entry and a way to read the count, so
  // one loop can overfill them all.
  struct Case {
    const char* list;
    int capacity;
    std::function<void(int)> add;
    std::function<int()> count;
  } cases[] = {
      {"profiles", 128, [](int i) { gui_aws_profile_add(std::to_string(i).c_str(), "", 0); },
       [] { return g_pick.profile_count; }},
      {"secrets", 200, [](int) { gui_db_secret_add(std::string(600, 'a').c_str(), "s", "h"); },
       [] { return g_pick.secret_count; }},
      {"ssh hosts", 256, [](int) { gui_ssh_host_add("a", "a", "u", "22", "", ""); },
       [] { return g_pick.ssh_count; }},
      {"ssm targets", 200, [](int) { gui_ssm_target_add("i-1", "i-1", 0); },
       [] { return g_pick.ssm_count; }},
      {"databases", 200,
       [](int) {
         gui_rds_row r = Row("db", "d");
         memset(r.label, 'x', sizeof(r.label));  // unterminated: cut at the buffer
         gui_rds_add(&r);
       },
       [] { return g_pick.rds_count; }},
  };
  for (const Case& c : cases) {
    // The <= makes one add too many: 129 profiles are offered and 128 kept. The extra entry must
    // be dropped without moving the count or writing past the array.
    for (int i = 0; i <= c.capacity; ++i) c.add(i);
    EXPECT_EQ(c.count(), c.capacity) << c.list;
  }
  // Long texts are cut to their buffer, not refused: 600 characters of ARN become 511, and the
  // label without a terminator becomes 199.
  EXPECT_EQ(strlen(g_pick.secrets[0].arn), 511u);
  EXPECT_EQ(strlen(g_pick.rds[199].label), 199u);
  EXPECT_STREQ(g_pick.profiles[0].label, "0");
  // The list is still full here, so this add is dropped. After the reset the same call fills entry
  // 0, and its label is built from name, region and the SSO flag.
  gui_aws_profile_add("ops", "us-west-2", 1);
  gui_aws_profiles_reset();
  gui_aws_profile_add("ops", "us-west-2", 1);
  EXPECT_STREQ(g_pick.profiles[0].label, "ops - us-west-2 (SSO)");
}

TEST_F(Pickers, RegionItemsKeepTheBuiltInOrderAndAStoredUnknownRegion) {
  // Two places more than the regions: "Profile default" in front, and a stored region that is not
  // built in at the end.
  const char* items[GUI_AWS_REGIONS + 2];
  int shown = -1;
  struct Case {
    const char* stored;
    int count, shown;
  } cases[] = {{"", 33, 0}, {"us-east-1", 33, 1}, {"af-south-1", 33, 32}, {"xx-moon-1", 34, 33}};
  for (const Case& c : cases) {
    EXPECT_EQ(gui_aws_region_items(c.stored, items, &shown), c.count) << c.stored;
    EXPECT_EQ(shown, c.shown) << c.stored;
  }
  EXPECT_STREQ(items[0], "Profile default");
  EXPECT_STREQ(items[7], "mx-central-1");
  EXPECT_STREQ(items[22], "ap-southeast-7");
  // Item 33 is filled by the last case only, so the unknown region has to stay at the end of the
  // table.
  EXPECT_STREQ(items[33], "xx-moon-1");
}

TEST_F(Pickers, AwsProfileNotListedIsKeptAndPickingOneFillsTheRegion) {
  gui_aws_profile_add("dev", "eu-west-1", 0);
  gui_aws_profile_add("prod", "", 1);
  SetForm([](gui_connection_form* f) {
    f->tunnel = 2;
    snprintf(f->aws_profile, sizeof(f->aws_profile), "legacy");
    snprintf(f->aws_region, sizeof(f->aws_region), "xx-moon-1");
  });
  // Nothing was clicked: drawing a form with tunnel 2 and a new profile and region is enough to
  // request the list.
  EXPECT_EQ(Taken(), GUI_ACTION_LIST_SSM_TARGETS) << "a new key lists the targets";
  Frames(2);
  EXPECT_TRUE(Has("legacy (not in AWS config)"));
  EXPECT_TRUE(Has("xx-moon-1"));
  // dev brings its own region, which replaces xx-moon-1. The profile and region pair has changed,
  // so the targets are requested again.
  ASSERT_TRUE(Pick("legacy (not in AWS config)", "dev - eu-west-1"));
  EXPECT_STREQ(Form().aws_profile, "dev");
  EXPECT_STREQ(Form().aws_region, "eu-west-1");
  EXPECT_EQ(Taken(), GUI_ACTION_LIST_SSM_TARGETS);
  ASSERT_TRUE(Pick("dev - eu-west-1", "prod (SSO)"));
  EXPECT_STREQ(Form().aws_region, "eu-west-1") << "a profile without a region keeps it";
  (void)Taken();
  // The two default entries are stored as empty strings, not as their shown text. The action is
  // taken after each pick so that no list request is left over for the next step.
  ASSERT_TRUE(Pick("prod (SSO)", "Default credential chain"));
  EXPECT_STREQ(Form().aws_profile, "");
  (void)Taken();
  ASSERT_TRUE(Pick("eu-west-1", "Profile default"));
  EXPECT_STREQ(Form().aws_region, "");
}

TEST_F(Pickers, SsmTargetsSshHostsAndTrust) {
  SetForm([](gui_connection_form* f) {
    f->tunnel = 2;
    snprintf(f->ssm_target, sizeof(f->ssm_target), "i-saved");
  });
  // An answer without the saved target must not drop it. The select shows i-saved with a note, and
  // adding i-1 with a last argument of 0 leaves the form as it was.
  gui_ssm_targets_reset(1);
  gui_ssm_target_add("i-1", "web-1 (i-1)", 0);
  Frames(2);
  EXPECT_TRUE(Has("i-saved (saved; not online now)"));
  ASSERT_TRUE(Pick("i-saved (saved; not online now)", "web-1 (i-1)"));
  EXPECT_STREQ(Form().ssm_target, "i-1");
  ASSERT_TRUE(Pick("web-1 (i-1)", "Enter an instance ID manually..."));
  EXPECT_TRUE(Has("SSM target instance"));
  gui_ssm_targets_reset(1);  // a new answer turns manual entry off
  // Copies the current form and empties just the target, because SetForm would start from zero and
  // lose the tunnel. A suggested target fills the field only now that it is empty.
  gui_connection_form empty = Form();
  empty.ssm_target[0] = 0;
  gui_connection_set(&empty);
  gui_ssm_target_add("i-2", "db-near (i-2)", 1);  // suggested: fills the empty target
  EXPECT_STREQ(Form().ssm_target, "i-2");

  gui_ssh_host_add("bastion", "bastion (jump.example.net)", "ec2-user", "2222", "hop", "~/.ssh/k");
  gui_ssh_host_add("edge", "edge", "", "", "", "");
  SetForm([](gui_connection_form* f) { f->tunnel = 1; });
  EXPECT_TRUE(Has("Choose a host"));
  ASSERT_TRUE(Pick("Choose a host", "bastion (jump.example.net)"));
  // The form stores the alias, not the shown label or the real hostname. Port, user and jump host
  // from the same entry are displayed beside it.
  EXPECT_STREQ(Form().ssh_host, "bastion");
  EXPECT_TRUE(Has("2222"));
  EXPECT_TRUE(Has("ec2-user"));
  EXPECT_TRUE(Reveal("~/.ssh/config: hop"));
  // Reveal may have scrolled the form down, so it goes back to the top before the select is
  // clicked again.
  ScrollTop();
  ASSERT_TRUE(Click("bastion (jump.example.net)"));
  EXPECT_TRUE(Has("Enter a hostname manually..."));
  ASSERT_TRUE(Click("Enter a hostname manually..."));
  // Switching to manual entry empties the host, so the alias is not taken for a typed hostname.
  EXPECT_STREQ(Form().ssh_host, "");
  EXPECT_TRUE(Has("Alias or hostname"));

  EXPECT_FALSE(Has("Trust host key"));
  gui_ssh_trust(1);
  Frames(2);
  ASSERT_TRUE(Click("Trust host key"));
  EXPECT_EQ(Taken(), GUI_ACTION_TRUST_SSH_HOST_KEY);
}

TEST_F(Pickers, SecretPickerMatchesTheHostAndFallsBackToTyping) {
  gui_aws_profile_add("dev", "", 0);
  // Auth 2 reads the login from an AWS secret. The form names no profile or region, so the key has
  // nothing before the bar and takes eu-west-1 from the host.
  SetForm([](gui_connection_form* f) {
    f->auth = 2;
    snprintf(f->host, sizeof(f->host), "Orders.abc.eu-west-1.rds.amazonaws.com");
  });
  EXPECT_EQ(Taken(), GUI_ACTION_LIST_AWS_SECRETS);
  EXPECT_STREQ(g_pick.secrets_key, "|eu-west-1") << "the region comes from the endpoint";
  gui_db_secrets_reset(1);
  gui_db_secret_add("arn:one", "analytics", "analytics.abc.eu-west-1.rds.amazonaws.com");
  // The host stands inside a longer text and differs in case from "Orders" in the form, yet it
  // must match. The secret is then selected without a click, while the analytics one is passed
  // over.
  gui_db_secret_add("arn:two", "orders", "x orders.abc.eu-west-1.rds.amazonaws.com");
  Frames(2);
  EXPECT_STREQ(Form().aws_secret, "arn:two");
  EXPECT_TRUE(Has("orders"));
  ASSERT_TRUE(Pick("orders", "Enter an ARN or name manually..."));
  EXPECT_TRUE(Has("Secret ARN or name"));
}

TEST_F(Pickers, SecretFileButtonFollowsTheFileState) {
  SetForm([](gui_connection_form* f) {
    f->keychain = 1;
    f->secret_file = 1;
  });
  // The button's text depends on both flags: no file asks for a new passphrase, a locked file asks
  // to unlock it, and an unlocked file is just reported.
  struct Case {
    int exists, unlocked;
    const char* shown;
  } cases[] = {{0, 0, "Set passphrase..."}, {1, 0, "Unlock encrypted file..."}, {1, 1, "Unlocked"}};
  for (const Case& c : cases) {
    gui_secretfile_state(c.exists, c.unlocked, 0, nullptr);
    Frames(2);
    ASSERT_TRUE(Reveal(c.shown)) << c.shown;
    if (!c.unlocked) {
      ASSERT_TRUE(Click(c.shown));
      EXPECT_EQ(g_gui.shown->action, GUI_ACTION_SECRETS_FILE_STATE);
      // Clears the posted action by hand, so the next case cannot pass on the action of this one.
      g_gui.shown->action = 0;
    }
  }
}

TEST_F(Pickers, AwsListFindsFiltersAndFillsTheForm) {
  // A saved profile with secrets and an SSH tunnel is loaded first, to show what filling from AWS
  // keeps and what it replaces.
  SetForm([](gui_connection_form* f) {
    snprintf(f->id, sizeof(f->id), "saved-1");
    snprintf(f->name, sizeof(f->name), "My orders");
    snprintf(f->password, sizeof(f->password), "old-secret");
    snprintf(f->passphrase, sizeof(f->passphrase), "old-phrase");
    snprintf(f->ssh_host, sizeof(f->ssh_host), "bastion");
    snprintf(f->aws_profile, sizeof(f->aws_profile), "dev");
    f->tunnel = 1;
  });
  ASSERT_TRUE(Click("From AWS..."));
  EXPECT_EQ(Taken(), GUI_ACTION_DISCOVER_RDS);
  EXPECT_STREQ(g_connect.status, "Finding databases...");
  EXPECT_TRUE(Has("Finding databases..."));
  gui_rds_reset(1);
  Frames(2);
  EXPECT_TRUE(Has("No databases found."));
  EXPECT_STREQ(g_connect.status, "") << "the answer ends the search";
  gui_rds_row analytics = Row("analytics", "staging - eu-west-1");
  gui_rds_row orders = Row("orders", "prod - eu-west-1 - postgres 16");
  // With an SSM tunnel and no target in the row, the fill has to end by asking for a target.
  orders.tunnel = 2;
  snprintf(orders.aws_region, sizeof(orders.aws_region), "eu-west-1");
  gui_rds_add(&analytics);
  gui_rds_add(&orders);
  Frames(2);
  ASSERT_TRUE(Click("Filter databases..."));
  // The filter also searches the detail text: "prod" is in the detail of orders but not in its
  // label, while analytics has "staging" there.
  Frame([&] { gui_test_text(ctx_, "prod"); });
  Frames(2);
  EXPECT_FALSE(Has("analytics"));
  ASSERT_TRUE(Click("orders"));
  gui_connection_form f = Form();
  EXPECT_EQ(g_connect.aws_mode, 0);
  EXPECT_STREQ(f.name, "My orders") << "a saved profile keeps its name";
  EXPECT_STREQ(f.host, "orders.abc.eu-west-1.rds.amazonaws.com");
  EXPECT_STREQ(f.aws_region, "eu-west-1");
  // Both keys join profile and region. The profile dev was in the form, and eu-west-1 came from
  // the picked row.
  EXPECT_STREQ(g_pick.rds_key, "dev|eu-west-1");
  EXPECT_STREQ(g_pick.ssm_key, "dev|eu-west-1");
  EXPECT_EQ(f.tunnel, 2);
  EXPECT_STREQ(f.ssh_host, "");
  // Compares the whole buffer, not just the string. Zeroing the first byte alone would look empty
  // and still leave the rest of the old secret in memory.
  EXPECT_EQ(std::string(f.password, sizeof(f.password)), std::string(sizeof(f.password), '\0'));
  EXPECT_EQ(std::string(f.passphrase, sizeof(f.passphrase)),
            std::string(sizeof(f.passphrase), '\0'));
  EXPECT_STREQ(g_connect.status,
               "Filled in from AWS; choose an SSM target that can reach it, then Open.");
}

TEST_F(Pickers, FillStatusFollowsItsPrecedence) {
  // The first missing item decides the message. Case one lacks target, database and user but asks
  // for the target; case two has a target and asks for the database. Auth 1 needs no password, so
  // only the last case asks for one.
  struct Case {
    int tunnel, auth;
    const char *target, *database, *user, *status;
  } cases[] = {
      {2, 0, "", "", "", "choose an SSM target that can reach it, then Open"},
      {2, 0, "i-1", "", "", "enter the database name, then Open"},
      {0, 2, "", "app", "", "enter the database user, then Open"},
      {0, 1, "", "app", "u", "Open read-only to connect"},
      {0, 0, "", "app", "u", "enter the password, then Open"},
  };
  for (const Case& c : cases) {
    gui_rds_row r = Row("db", "");
    r.tunnel = c.tunnel;
    r.auth = c.auth;
    snprintf(r.ssm_target, sizeof(r.ssm_target), "%s", c.target);
    // Row sets database and user to "app" and "reader", so both are overwritten even when the case
    // wants them empty.
    snprintf(r.database, sizeof(r.database), "%s", c.database);
    snprintf(r.username, sizeof(r.username), "%s", c.user);
    gui_connection_form empty{};
    // The form is emptied before each fill; otherwise values from the previous case could hide a
    // missing one.
    gui_connection_set(&empty);
    gui_rds_fill(&r);
    EXPECT_EQ(std::string(g_connect.status), std::string("Filled in from AWS; ") + c.status + ".");
    EXPECT_STREQ(Form().name, "db") << "a form without an id takes the row's name";
  }
}

TEST_F(Pickers, SignInReplacesRefreshUntilItStarts) {
  SetForm([](gui_connection_form*) {});
  g_connect.aws_mode = 1;
  Frames(2);
  (void)Taken();
  Frames(2);
  EXPECT_TRUE(Has("Refresh"));
  // The argument is the action to resume after the sign-in, and gui_aws_login_then hands it back
  // once the sign-in has been posted.
  gui_aws_sso(GUI_ACTION_DISCOVER_RDS);
  Frames(2);
  EXPECT_FALSE(Has("Refresh"));
  ASSERT_TRUE(Click("Sign in with AWS SSO"));
  EXPECT_EQ(Taken(), GUI_ACTION_AWS_SSO_SIGN_IN);
  EXPECT_EQ(gui_aws_login_then(), GUI_ACTION_DISCOVER_RDS);
  EXPECT_STREQ(g_connect.status,
               "Approve the AWS SSO sign-in in your browser; this continues automatically.");
  EXPECT_TRUE(Has("Refresh"));
  // No driver runs here, so the test sets and clears busy itself. Cancel must be able to post
  // while the request is still busy.
  g_gui.shown->busy = 1;  // the sign-in runs
  Frames(2);
  ASSERT_TRUE(Click("Cancel sign-in"));
  EXPECT_EQ(g_gui.shown->action, GUI_ACTION_CANCEL_REQUEST);
  gui_aws_sso(0);  // the driver's answer ends it
  g_gui.shown->busy = 0;
  g_gui.shown->action = 0;
  Frames(2);
  EXPECT_FALSE(Has("Cancel sign-in"));

  // A sign-in the form needs shows in the form instead.
  g_connect.aws_mode = 0;
  // Auth 1 uses IAM tokens. With the AWS list closed, the sign-in button takes the place of the
  // usual token hint in the form.
  SetForm([](gui_connection_form* f) { f->auth = 1; });
  gui_aws_sso(1);
  Frames(2);
  ASSERT_TRUE(Reveal("Sign in with AWS SSO"));
  EXPECT_FALSE(
      Has("A fresh IAM token is made for each new connection with your AWS profile. "
          "Nothing is saved."));
}

TEST_F(Pickers, AwsListScreenshotsInDarkAndLight) {
  TempDir dir;
  gui_aws_profile_add("dev", "eu-west-1", 0);
  gui_aws_profile_add("ops", "us-east-1", 1);
  for (int theme : {1, 0}) {
    gui_theme_select(app_, theme);
    // Motion is set to 0 again after each theme change, so that a shot cannot catch an animation
    // halfway.
    hob_get_theme(ctx_)->motion = 0;
    SetForm([](gui_connection_form* f) {
      snprintf(f->aws_profile, sizeof(f->aws_profile), "dev");
      snprintf(f->aws_region, sizeof(f->aws_region), "eu-west-1");
    });
    g_connect.aws_mode = 1;
    Frames(2);
    (void)Taken();
    // Empties the list on each pass; without it the second theme would show the three rows twice.
    gui_rds_reset(1);
    const char* names[][2] = {{"orders", "Aurora PostgreSQL 16 - prod - orders.cluster-abc"},
                              {"billing", "RDS MySQL 8.0 - prod - via SSM i-0abc"},
                              {"analytics", "RDS PostgreSQL 15 - staging"}};
    for (auto& n : names) {
      gui_rds_row r = Row(n[0], n[1]);
      gui_rds_add(&r);
    }
    Frames(3);
    EXPECT_TRUE(Has("billing"));
    // If VANTEL_SHOT_DIR is set, the images go there instead of the temporary directory.
    const char* keep = getenv("VANTEL_SHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir.path().string()) + "/aws-list-" +
                       (theme ? "dark" : "light") + ".png";
    Frame([&] { EXPECT_TRUE(gui_save_screenshot(app_, path.c_str())); });
  }
}

// The secrets file dialog on its own.
class SecretFile : public DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    draw_ = [this] { gui_secretfile_dialog(ctx_); };
  }
  // Reads all 256 bytes past any terminator, so text left behind a zeroed first byte is found. The
  // buffer must be at least that long.
  static bool Zeroed(const char* buf) { return std::string(buf, 256) == std::string(256, '\0'); }
  // Clicks into the field under its label.
  bool FocusUnder(const char* label) {
    hob_tap_item t{};
    if (!Find(label, &t)) return false;
    // The point is 40 to the right and 20 below the label, so it relies on the field sitting
    // directly under its label.
    gui_test_mouse_move(ctx_, t.x + 40, t.y + t.h + 20);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(1);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
    return true;
  }
  // Reads and clears the action directly in the target, without gui_take_action, so each check
  // starts from 0.
  int Stored() {
    int code = g_gui.target->action;
    g_gui.target->action = 0;
    return code;
  }
};

TEST_F(SecretFile, CreateWaitsForBothFieldsAndNeverShowsThePassphrase) {
  // The third argument opens the dialog with 1 and closes it with -1. Since the file does not
  // exist, it asks for the passphrase twice.
  gui_secretfile_state(0, 0, 1, nullptr);
  Frames(kOpening);
  EXPECT_TRUE(Has("Create encrypted secrets file"));
  EXPECT_TRUE(Has("Repeat passphrase"));
  ASSERT_TRUE(Click("Create & unlock"));
  EXPECT_EQ(Stored(), 0);
  ASSERT_TRUE(FocusUnder("Passphrase"));
  Type("correct horse");
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Stored(), 0) << "the repeat is still empty";
  ASSERT_TRUE(Click("Create & unlock"));
  EXPECT_EQ(Stored(), 0);
  EXPECT_STREQ(gui_secretfile_passphrase(), "correct horse");
  ASSERT_TRUE(FocusUnder("Repeat passphrase"));
  Type("correct horse");
  EXPECT_STREQ(gui_secretfile_repeat(), "correct horse");
  EXPECT_FALSE(HasPart("correct")) << "the typed text never reaches the tap";
  // Enter in the repeat field submits, now that both fields are filled; in the first field it
  // posted nothing.
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Stored(), GUI_ACTION_UNLOCK_SECRETS_FILE);

  gui_secretfile_state(0, 0, 1, "wrong passphrase");
  Frames(2);
  EXPECT_TRUE(Has("Could not open encrypted file"));
  EXPECT_TRUE(Has("wrong passphrase"));
  // Success closes the dialog, and both buffers must be zero from end to end.
  gui_secretfile_state(1, 1, -1, nullptr);
  EXPECT_EQ(gui_secretfile_is_open(), 0);
  EXPECT_TRUE(Zeroed(gui_secretfile_passphrase()));
  EXPECT_TRUE(Zeroed(gui_secretfile_repeat()));
}

TEST_F(SecretFile, EveryCloseWipesThePassphrase) {
  for (bool by_escape : {true, false}) {
    gui_secretfile_state(1, 0, 1, nullptr);
    Frames(kOpening);
    EXPECT_TRUE(Has("Unlock encrypted secrets file"));
    EXPECT_FALSE(Has("Repeat passphrase"));
    // Writes straight into the buffer, since this loop tests the wipe on closing and not the
    // typing.
    snprintf(g_pick.passphrase, sizeof(g_pick.passphrase), "typed");
    Frames(2);
    if (by_escape) {
      gui_test_mouse_move(ctx_, 5, 5);
      Key(HOB_KEY_ESCAPE);
    } else {
      ASSERT_TRUE(Click("Cancel"));
    }
    Frames(2);
    EXPECT_EQ(gui_secretfile_is_open(), 0) << by_escape;
    EXPECT_TRUE(Zeroed(gui_secretfile_passphrase())) << by_escape;
  }
  // The unlock form has no repeat field, so its buffer is filled and cleared here directly.
  snprintf(g_pick.repeat, sizeof(g_pick.repeat), "typed");
  gui_secretfile_clear();
  EXPECT_TRUE(Zeroed(gui_secretfile_repeat()));
}

}  // namespace
}  // namespace vantel::testing
