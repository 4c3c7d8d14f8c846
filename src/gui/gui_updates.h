// The process-wide Updates and feedback dialogs, the app-wide picker lists of the connection form
// and the encrypted secrets file dialog (part of gui.h).
//
// - The driver pushes what to show with the setters and polls the one-shot requests with the
//   take functions; a request overwrites an unread one. Null texts count as empty; texts are cut
//   at their buffer sizes, never inside a character.
#pragma once
#include <stdint.h>

// ---- Updates ---------------------------------------------------------------------------------
// state: 1 checking, 2 downloading and installing, 3 a new version is known, 4 ready to install,
// 5 installed and waiting for a restart; anything else idle. progress <= 0 is indeterminate.
void gui_update_show(const char* title, const char* detail, int state, float progress,
                     int automatic);
int gui_update_take(void);  // 1 check, 2 install, 3 restart, 4 the automatic setting changed
int gui_update_auto(void);
int gui_update_check_now(void);  // opens the dialog; checks unless busy or installed; -> state
int gui_update_is_open(void);
void gui_update_reset(void);

// ---- Feedback --------------------------------------------------------------------------------
void gui_feedback_open(int kind);  // 0 bug report, 1 feature request
void gui_feedback_prefill(int kind, const char* title, const char* description, int include_logs,
                          int include_crash);
void gui_feedback_set_meta(const char* repository, int log_entries, int crash_available,
                           const char* report);
void gui_feedback_notice(const char* text, int is_error);
int gui_feedback_take(void);  // 1 open on the tracker, 2 copy the report, 3 the draft changed
int gui_feedback_kind(void);
const char* gui_feedback_title(void);
const char* gui_feedback_desc(void);
int gui_feedback_include_system(void);
int gui_feedback_include_logs(void);
int gui_feedback_include_crash(void);  // only while a crash report is available
int gui_feedback_is_open(void);
void gui_feedback_reset(void);
const char* gui_feedback_target(void);  // the tracker address of the repository; "" without one

// ---- Picker lists of the connection form ---------------------------------------------------
typedef struct gui_rds_row {
  char label[200];
  char detail[300];
  char name[128];
  char host[256];
  char port[16];
  char database[256];
  char username[256];
  char aws_secret[512];
  char ssm_target[32];
  char aws_region[32];
  int32_t engine, environment, auth, tunnel;
} gui_rds_row;

void gui_aws_profiles_reset(void);
void gui_aws_profile_add(const char* name, const char* region, int sso);
void gui_aws_sso(int code);  // the action code whose listing needs a sign-in; 0 none
int gui_aws_login_then(void);
void gui_db_secrets_reset(int loaded);
void gui_db_secret_add(const char* arn, const char* label, const char* hosts);
void gui_ssh_hosts_reset(void);
void gui_ssh_host_add(const char* alias, const char* label, const char* user, const char* port,
                      const char* proxy_jump, const char* identity_file);
void gui_ssh_trust(int show);
void gui_ssm_targets_reset(int loaded);
void gui_ssm_target_add(const char* id, const char* label, int suggested);
void gui_rds_reset(int loaded);
void gui_rds_add(const gui_rds_row* row);

// ---- Encrypted secrets file --------------------------------------------------------------
// open > 0 opens the dialog, < 0 closes it, 0 leaves it.
void gui_secretfile_state(int exists, int unlocked, int open, const char* error);
const char* gui_secretfile_passphrase(void);
const char* gui_secretfile_repeat(void);
void gui_secretfile_clear(void);
