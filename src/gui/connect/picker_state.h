// App-wide lists behind the pickers of the connection form, the AWS sign-in state and the
// encrypted secrets file dialog (internal). One static record; gui_init resets it, gui_destroy
// wipes the typed passphrases.
#pragma once
#include <stdint.h>
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

struct gui_conn;

#define GUI_AWS_PROFILES_MAX 128
#define GUI_DB_SECRETS_MAX 200
#define GUI_SSH_HOSTS_MAX 256
#define GUI_SSM_TARGETS_MAX 200
#define GUI_RDS_MAX 200
#define GUI_AWS_REGIONS 32

typedef struct gui_aws_profile_entry {
  char name[128];
  char region[32];
  char label[200];
} gui_aws_profile_entry;

typedef struct gui_db_secret_entry {
  char arn[512];
  char label[200];
  char hosts[512];
} gui_db_secret_entry;

typedef struct gui_ssh_host_entry {
  char alias[256];
  char label[320];
  char user[128];
  char port[16];
  char proxy_jump[256];
  char identity_file[256];
} gui_ssh_host_entry;

typedef struct gui_ssm_target_entry {
  char id[32];
  char label[200];
} gui_ssm_target_entry;

typedef struct gui_picker_state {
  gui_aws_profile_entry profiles[GUI_AWS_PROFILES_MAX];
  int32_t profile_count;
  gui_db_secret_entry secrets[GUI_DB_SECRETS_MAX];
  int32_t secret_count;
  uint8_t secrets_loaded;
  char secrets_key[192];
  char secret_host[256];  // the host the secret list last matched
  gui_ssh_host_entry ssh[GUI_SSH_HOSTS_MAX];
  int32_t ssh_count;
  gui_ssm_target_entry ssm[GUI_SSM_TARGETS_MAX];
  int32_t ssm_count;
  uint8_t ssm_loaded;
  char ssm_key[192];
  gui_rds_row rds[GUI_RDS_MAX];
  int32_t rds_count;
  uint8_t rds_loaded, rds_finding;
  char rds_key[192];
  char rds_filter[128];
  // AWS sign-in: the action code that needs it, whether it runs, the listing to resume after.
  int32_t sso_code, sso_then;
  uint8_t sso_running;
  // The look-up or sign-in the pickers last posted; closing the dialog while it runs cancels it.
  int32_t lookup;
  // Set when closing the dialog cancelled it: that look-up's answer leaves the dialog closed.
  uint8_t dismissed;
  // Encrypted secrets file.
  uint8_t file_exists, file_unlocked, file_open, file_open_at_start;
  char file_error[512];
  char passphrase[256];
  char repeat[256];
  uint32_t file_return_focus;
} gui_picker_state;

extern gui_picker_state g_pick;
extern const char* const gui_aws_regions[GUI_AWS_REGIONS];
extern const char* const gui_rds_finding_text;  // "Finding databases..."

// Posts a look-up or the sign-in and remembers it as the one running.
void gui_pick_post(int code);
// Called as the open-connection dialog closes: a look-up still running is cancelled.
void gui_pick_dialog_closed(const struct gui_conn* c);
// The AWS profile and Region selects, drawn by the form and the AWS database list.
void gui_aws_profile_fields(hob_ctx* ctx);
void gui_aws_sso_button(hob_ctx* ctx);
// The AWS database list, drawn in place of the form.
void gui_connection_rds_list(hob_ctx* ctx);
// The Region select's items for a stored region (at most GUI_AWS_REGIONS + 2) and the shown one.
int gui_aws_region_items(const char* stored, const char** items, int* shown);
// "profile|region" of the form.
void gui_aws_key(char* out, size_t cap);
// The pickers of the connection form.
void gui_form_secret_picker(hob_ctx* ctx, gui_connection_form* f);
// Draws the SSH host field or select; returns the listed host the form names (null: none).
const gui_ssh_host_entry* gui_form_ssh_host(hob_ctx* ctx, gui_connection_form* f);
void gui_form_ssh_trust(hob_ctx* ctx);
void gui_form_ssm_section(hob_ctx* ctx, gui_connection_form* f, bool locked);
void gui_form_secretfile_button(hob_ctx* ctx);
// The AWS database list: the shown rows by rank, and what choosing one does to the form.
int gui_rds_ranked(const char* filter, int* out);
void gui_rds_fill(const gui_rds_row* row);
