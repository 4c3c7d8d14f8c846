// The connection form in the open-connection dialog: the engine and sign-in rules, the TLS
// warning, the defaulted numbers, the locked fields of a shared profile and the record calls.
#include <string>

#include "connect_fixture.h"

namespace vantel::testing {
namespace {

class ConnForm : public ConnUi {
 protected:
  void SetUp() override {
    ConnUi::SetUp();
    AddBuiltinEngines();
  }
  static gui_connection_form Filled() {
    gui_connection_form f{};
    auto put = [](char* dst, const char* s) { memcpy(dst, s, strlen(s) + 1); };
    put(f.name, "n0");
    put(f.path, "f0");
    put(f.host, "h0");
    put(f.port, "p0");
    put(f.database, "d0");
    put(f.username, "u0");
    put(f.password, "pw0");
    put(f.ca, "ca0");
    put(f.cert, "ce0");
    put(f.key, "k0");
    put(f.aws_profile, "ap0");
    put(f.aws_region, "ar0");
    put(f.ssm_target, "i-0");
    put(f.ssh_host, "sh0");
    put(f.ssh_port, "sp0");
    put(f.ssh_user, "su0");
    put(f.ssh_key, "sk0");
    put(f.ssh_jump, "sj0");
    put(f.passphrase, "pp0");
    put(f.timeout, "t0");
    put(f.row_limit, "r0");
    put(f.aws_secret, "arn0");
    f.engine = 1;  // PostgreSQL
    f.environment = 2;
    f.tls = 1;
    f.keychain = 1;
    f.structured = 1;
    f.tunnel = 1;
    f.ssh_agent = f.ssh_keychain = 1;
    f.ssh_keep_alive = 60;
    f.pool_max = 6;
    f.pool_timeout = 9;
    f.pool_idle = 60;
    f.secret_file = 1;
    return f;
  }
};

TEST_F(ConnForm, AnotherEngineClearsHowToReachTheOldOne) {
  gui_connection_form in = Filled();
  gui_connection_set(&in);
  Frames(3);
  ASSERT_TRUE(Click("PostgreSQL"));
  ASSERT_TRUE(Click("MySQL"));
  gui_connection_form f = Form();
  EXPECT_EQ(f.engine, 2);
  for (const char* cleared : {f.password, f.username, f.database, f.port, f.host, f.path, f.key,
                              f.cert, f.ca, f.ssm_target, f.aws_region, f.aws_profile, f.passphrase,
                              f.ssh_jump, f.ssh_key, f.ssh_user, f.ssh_port, f.ssh_host})
    EXPECT_STREQ(cleared, "");
  EXPECT_EQ(f.tls + f.keychain + f.tunnel + f.ssh_agent + f.ssh_keychain + f.ssh_keep_alive, 0);
  EXPECT_STREQ(f.name, "n0");
  EXPECT_EQ(f.environment, 2);
  EXPECT_STREQ(f.aws_secret, "arn0");
  EXPECT_STREQ(f.timeout, "t0");
  EXPECT_STREQ(f.row_limit, "r0");
  EXPECT_EQ(f.pool_max, 6);
  EXPECT_EQ(f.pool_timeout, 9);
  EXPECT_EQ(f.pool_idle, 60);
  EXPECT_EQ(f.secret_file, 1);
}

TEST_F(ConnForm, AwsSignInDropsThePasswordAndRemember) {
  gui_connection_form in = Filled();
  in.tunnel = 0;
  gui_connection_set(&in);
  Frames(3);
  ASSERT_TRUE(Click("Password", false));  // the select, drawn before the field's caption
  ASSERT_TRUE(Click("AWS IAM"));
  gui_connection_form f = Form();
  EXPECT_EQ(f.auth, 1);
  EXPECT_STREQ(f.password, "");
  EXPECT_EQ(f.keychain, 0);
  EXPECT_TRUE(HasPart("A fresh IAM token is made"));
  // An engine without the sign-in falls back to the password.
  in.engine = 0;
  in.auth = 2;
  gui_connection_set(&in);
  Frames(2);
  EXPECT_EQ(Form().auth, 0);
}

TEST_F(ConnForm, TlsWarningOnlyForModesBelowFullVerification) {
  const char* kWarning = "Not full server-identity verification; use verified TLS for production.";
  gui_connection_form in = Filled();
  for (int tls : {0, 1, 2}) {
    in.tls = tls;
    gui_connection_set(&in);
    Frames(2);
    EXPECT_EQ(Has(kWarning), tls != 0) << tls;
  }
  in.tls = 7;  // past the engine's labels: the first mode
  gui_connection_set(&in);
  Frames(2);
  EXPECT_EQ(Form().tls, 0);
  EXPECT_FALSE(Has(kWarning));
}

TEST(ConnFormStart, StartTargetOpensInUrlModeOtherwiseStructured) {
  hob_app* app = gui_create_headless_app(0, 0);
  ASSERT_NE(app, nullptr);
  gui_init("local.db", 0);
  gui_connection_form f{};
  gui_connection_get(&f);
  EXPECT_EQ(f.structured, 0);
  EXPECT_EQ(g_gui.open_dialog_url_mode, 1);
  EXPECT_EQ(gui_take_action(), 1);
  gui_init(nullptr, 0);
  gui_connection_get(&f);
  EXPECT_EQ(f.structured, 1);
  EXPECT_EQ(g_gui.open_dialog_url_mode, 0);
  EXPECT_EQ(g_gui.shown->modal[GUI_MODAL_OPEN_CONN], 1);
  gui_destroy();
  hob_app_destroy(app);
}

TEST(ConnFormNumbers, TheDefaultIsStoredAsZero) {
  struct Case {
    int chosen, def, stored;
  } cases[] = {{30, 30, 0}, {31, 30, 31}, {4, 4, 0}, {2, 4, 2}, {5, 5, 0}, {60, 5, 60}};
  for (const Case& c : cases) EXPECT_EQ(gui_form_number_store(c.chosen, c.def), c.stored);
}

TEST_F(ConnForm, DefaultedNumbersShowTheirDefaultAndStoreZeroForIt) {
  gui_connection_form in = Filled();
  in.tunnel = 0;
  in.pool_max = 0;
  in.pool_timeout = 0;
  gui_connection_set(&in);
  g_connect.limits_open = 1;
  Frames(3);
  ASSERT_TRUE(Reveal("1 hour"));  // the row of the pool numbers
  EXPECT_TRUE(Has("4"));          // pool size 0 shows the default
  EXPECT_TRUE(Has("5"));
  // Stepping the pool size up and back down lands on the default, which is stored as 0.
  hob_tap_item four{};
  ASSERT_TRUE(Find("4", &four));
  ASSERT_TRUE(Type("4", ""));
  Key(HOB_KEY_UP, 0);
  EXPECT_EQ(Form().pool_max, 5);
  Key(HOB_KEY_DOWN, 0);
  EXPECT_EQ(Form().pool_max, 0);
}

TEST_F(ConnForm, SharedProfileLeavesOnlyTheUsersOwnFieldsEditable) {
  gui_connection_form in = Filled();
  in.shared = 1;
  in.password[0] = in.passphrase[0] = 0;  // their placeholders show where to type
  gui_connection_set(&in);
  g_connect.limits_open = 1;
  Frames(3);
  EXPECT_TRUE(Has("Shared profile: locked fields change in the repository."));
  struct Case {
    const char* shown;
    size_t offset;
    bool editable;
  } cases[] = {
      {"n0", offsetof(gui_connection_form, name), false},
      {"h0", offsetof(gui_connection_form, host), false},
      {"p0", offsetof(gui_connection_form, port), false},
      {"d0", offsetof(gui_connection_form, database), false},
      {"u0", offsetof(gui_connection_form, username), true},
      {"Asked each time unless remembered", offsetof(gui_connection_form, password), true},
      {"ca0", offsetof(gui_connection_form, ca), false},
      {"sh0", offsetof(gui_connection_form, ssh_host), false},
      {"sp0", offsetof(gui_connection_form, ssh_port), false},
      {"su0", offsetof(gui_connection_form, ssh_user), true},
      {"sk0", offsetof(gui_connection_form, ssh_key), true},
      {"Only for an encrypted key not in ssh-agent", offsetof(gui_connection_form, passphrase),
       true},
      {"sj0", offsetof(gui_connection_form, ssh_jump), false},
      {"t0", offsetof(gui_connection_form, timeout), false},
  };
  for (const Case& c : cases) {
    gui_connection_form before = Form();
    std::string was = reinterpret_cast<const char*>(&before) + c.offset;
    ASSERT_TRUE(Type(c.shown, "z")) << c.shown;
    gui_connection_form after = Form();
    std::string now = reinterpret_cast<const char*>(&after) + c.offset;
    EXPECT_EQ(now != was, c.editable) << c.shown << ": " << now;
    hob_set_focus(ctx_, 0);
  }
  // The user's own ticks stay editable: ssh-agent and both "Remember" boxes.
  gui_connection_form before = Form();
  ASSERT_TRUE(Click("Use ssh-agent"));
  EXPECT_NE(Form().ssh_agent, before.ssh_agent);
  ASSERT_TRUE(Click("Remember", true));  // the passphrase's, beside ssh-agent
  EXPECT_NE(Form().ssh_keychain, before.ssh_keychain);
  ScrollTop();
  ASSERT_TRUE(Click("Remember", false));  // the password's, at the top
  EXPECT_NE(Form().keychain, before.keychain);
  // The selects are locked: the tunnel menu does not open.
  ASSERT_TRUE(Click("SSH"));
  EXPECT_FALSE(Has("AWS SSM"));
}

TEST_F(ConnForm, RecordCallsFollowTheDriversProtocol) {
  gui_connection_form in = Filled();
  gui_connection_set(&in);
  EXPECT_EQ(g_connect.cert_rows, 1);  // a certificate file is named
  gui_connection_saved_id("n0", "id-1");
  EXPECT_STREQ(Form().id, "id-1");
  gui_connection_saved_id("n0", "id-2");  // the form has an id now
  EXPECT_STREQ(Form().id, "id-1");
  gui_connection_status("Could not reach the server.");
  EXPECT_STREQ(g_connect.status, "Could not reach the server.");
  EXPECT_EQ(g_gui.shown->modal[GUI_MODAL_OPEN_CONN], 1);
  gui_connection_clear_secrets();
  EXPECT_STREQ(Form().password, "");
  EXPECT_STREQ(Form().passphrase, "");
  EXPECT_EQ(gui_profile_index(), -1);
  // The engine list: a null and a 33rd descriptor are ignored; an out-of-range index looks up the
  // first; an empty list answers with a local SQLite.
  gui_engine_add(nullptr);
  gui_engine_info extra{};
  for (int i = g_connect.engine_count; i < 40; ++i) gui_engine_add(&extra);
  EXPECT_EQ(g_connect.engine_count, GUI_ENGINES_MAX);
  EXPECT_STREQ(gui_engine_at(-1)->label, "SQLite");
  EXPECT_STREQ(gui_engine_at(GUI_ENGINES_MAX)->label, "SQLite");
  EXPECT_STREQ(gui_engine_at(1)->label, "PostgreSQL");
  gui_engines_reset();
  EXPECT_STREQ(gui_engine_at(3)->label, "SQLite");
  EXPECT_EQ(gui_engine_at(3)->remote, 0);
}

}  // namespace
}  // namespace vantel::testing
