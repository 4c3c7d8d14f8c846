// Connections: the connection strip, the open-connection dialog, the connection form and the
// profile list with its project (the gui_ interface the driver uses for them).
//
// One form, one engine list and one profile list exist for the whole app; they are reset by
// gui_init and wiped by gui_destroy. Texts handed in are copied and cut at their buffer sizes;
// texts handed out are borrowed until the next call that changes them.
#pragma once
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_ENGINES_MAX 32
#define GUI_TLS_LABELS_MAX 8
#define GUI_PROFILES_MAX 576
#define GUI_GROUPS_MAX 64
#define GUI_PROFILE_ROWS_MAX 1218
#define GUI_EXPORTS_MAX 64

// The connection form, field by field as the driver reads and writes it. Texts are NUL-terminated.
typedef struct gui_connection_form {
  char id[64];
  char name[128];
  char path[1024];
  char host[256];
  char port[16];
  char database[256];
  char username[256];
  char password[1024];  // secret: wiped when the dialog drops it
  char ca[1024];
  char cert[1024];
  char key[1024];
  char aws_profile[128];
  char aws_region[32];
  char ssm_target[32];
  char ssh_host[256];
  char ssh_port[16];
  char ssh_user[128];
  char ssh_key[1024];
  char ssh_jump[512];
  char passphrase[1024];  // secret: wiped when the dialog drops it
  char timeout[8];
  char row_limit[8];
  int32_t engine;       // index into the engine list
  int32_t environment;  // 0 Development, 1 Staging, 2 Production
  int32_t tls;          // index into the engine's TLS labels; 0 fully verified
  int32_t keychain;
  int32_t structured;  // 1 structured fields, 0 URL mode
  int32_t tunnel;      // 0 Direct, 1 SSH, 2 AWS SSM
  int32_t auth;        // 0 password, 1 AWS IAM, 2 AWS Secrets Manager
  char aws_secret[512];
  int32_t ssh_agent;
  int32_t ssh_keychain;
  int32_t ssh_keep_alive;  // 0 = 30 s
  int32_t pool_max;        // 0 = 4
  int32_t pool_timeout;    // 0 = 5 s
  int32_t pool_idle;       // 0 = 30 min, -1 never, else 10, 60 or 240
  int32_t shared;          // 1: from the open project, locked fields read-only
  int32_t secret_file;
} gui_connection_form;

typedef struct gui_engine_info {
  char label[48];
  char port[16];
  char tls_labels[GUI_TLS_LABELS_MAX][48];
  int32_t tls_count;
  int32_t remote;
  int32_t optional_database;
  int32_t cert_files;
  int32_t aws_iam;
  int32_t aws_secret;
  int32_t rds;
  int32_t preview;
  char preview_short[160];
  char preview_detail[384];
  int32_t no_transactions;  // a plug-in without transactions: reads are only checked
} gui_engine_info;

typedef struct gui_profile_meta_record {
  int32_t favorite;
  char color[16];
  char group[80];
  char group_new[80];
} gui_profile_meta_record;

// ---- Connection form ---------------------------------------------------------------------------
void gui_connection_get(gui_connection_form* out);
// The target connection's start path or URL: the text it is opened from ("" when none).
const char* gui_path(void);
void gui_connection_set(const gui_connection_form* in);
int gui_connection_leaving(gui_connection_form* out);  // 1 once per snapshot
void gui_connection_saved_id(const char* name, const char* id);
void gui_connection_status(const char* text);
void gui_connection_label(const char* text);
void gui_connection_clear_secrets(void);
void gui_engine_add(const gui_engine_info* e);
void gui_engines_reset(void);

// ---- Profile list and project ------------------------------------------------------------------
void gui_profiles_reset(int store_available);
void gui_profile_group_add(const char* name);
void gui_profile_add(const char* id, const char* label, const char* detail, const char* group,
                     const char* color, int favorite, int shared);
int gui_profile_index(void);
void gui_profile_meta_get(gui_profile_meta_record* out);
void gui_project_reset(void);
void gui_project_set(const char* name, int shared_count, int has_context);
const char* gui_project_path(void);
void gui_project_export_add(const char* label, const char* detail, int exportable);
int gui_project_export_checked(int i);

// ---- Drawn by the main frame -------------------------------------------------------------------
void gui_conn_strip(hob_ctx* ctx);          // inside the top bar
void gui_conn_close_confirm(hob_ctx* ctx);  // in the dialog order
void gui_open_conn_dialog(hob_ctx* ctx);    // while TARGET's open-connection flag is set
void gui_open_conn_closing(hob_ctx* ctx);   // later in the dialog order, every frame
