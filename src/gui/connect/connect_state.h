// App-wide state behind the connection form, the open-connection dialog, the profile list and the
// connection strip (internal). One static record; gui_init resets it and gui_destroy wipes it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "gui/conn_record.h"
#include "gui/connect/connect.h"
#include "gui/gui_connections.h"

typedef struct gui_profile_entry {
  char id[64];
  char label[180];
  char detail[256];
  char group[80];
  char color[16];
  uint8_t favorite, shared;
} gui_profile_entry;

typedef struct gui_profile_group {
  char name[80];
  uint8_t collapsed;
} gui_profile_group;

enum { GUI_ROW_PROFILE = 0, GUI_ROW_GROUP = 1, GUI_ROW_FAVORITES = 2, GUI_ROW_NO_GROUP = 3 };
typedef struct gui_profile_row {
  int32_t index, kind;
} gui_profile_row;

typedef struct gui_export_entry {
  char label[180];
  char detail[320];
  uint8_t exportable, checked;
} gui_export_entry;

typedef struct gui_connect_state {
  // Connection form
  gui_connection_form form, saved, leaving;
  uint8_t form_changed, leaving_set, new_profile;
  uint8_t cert_rows, ssh_manual, ssm_manual, secret_manual, limits_open, ssh_trust;
  char status[384];
  const void* status_tab;  // the connection tab whose dialog the status line belongs to
  char env_label[180];
  gui_engine_info engines[GUI_ENGINES_MAX];
  int32_t engine_count;
  // Open-connection dialog
  char message[384];
  char search[128];
  int32_t key_row, selected;
  uint8_t load_request, delete_confirm, navigating;
  uint8_t new_group_open, group_delete_confirm, focus_new_group;
  char new_group[80];
  uint8_t aws_mode, export_mode, project_row;
  uint8_t was_open, open_at_start, focus_search, focus_list, focus_form;
  uint32_t return_focus;
  // Profile list
  gui_profile_entry profiles[GUI_PROFILES_MAX];
  int32_t profile_count;
  gui_profile_group groups[GUI_GROUPS_MAX], remembered[GUI_GROUPS_MAX];
  int32_t group_count, remembered_count;
  uint8_t favorites_collapsed, no_group_collapsed, store_available, auto_load;
  gui_profile_row rows[GUI_PROFILE_ROWS_MAX];
  int32_t row_count;
  gui_profile_meta_record meta;
  // Project
  char project_name[128];
  int32_t project_shared;
  uint8_t project_context;
  char project_path[1024];
  gui_export_entry exports[GUI_EXPORTS_MAX];
  int32_t export_count;
  // Connection strip: the glide indicator under SHOWN's tab
  uint8_t glide_active;
  float glide_x, glide_w;
} gui_connect_state;

extern gui_connect_state g_connect;

// printf into a fixed buffer, cut back so no UTF-8 sequence is split.
void gui_format(char* out, size_t cap, const char* format, ...) HOB_PRINTF(3, 4);

// Connection form internals.
const gui_engine_info* gui_engine_at(int index);
void gui_connection_note_leaving(void);
void gui_connection_dialog(hob_ctx* ctx);
void gui_form_empty(void);  // zeroes the form (wiping its secrets), structured, URL mode off
// The field rules of the form, applied by its selects and number inputs.
void gui_form_engine_changed(gui_connection_form* f);
void gui_form_auth_fallback(gui_connection_form* f, const gui_engine_info* e);
int gui_form_number_store(int chosen, int default_value);  // 0 when the default was chosen

// Profile list internals.
int gui_profile_rows(void);
int gui_color_tag_index(const char* name);
void gui_profile_toggle_header(int index, int kind);
void gui_profile_pick(hob_ctx* ctx, int profile, int row);
void gui_profile_meta_change(int favorite, const char* color, const char* group,
                             const char* group_new);
void gui_profile_select_form(void);
int gui_profile_personal_count(void);
extern const char* const gui_color_tag_names[8];
extern const char* const gui_color_tag_labels[8];
extern const int gui_color_tag_tones[8];

// Open-connection dialog internals.
float gui_open_conn_body_height(float window_h, int server_only, int project_line, int project_row);

// A drop-down choice bound to an index: the labels, a caption, a placeholder for an index out of
// range. Returns 1 when the index changed.
typedef struct gui_select_opts {
  const char* label;
  const char* placeholder;
  uint8_t disabled;
  hob_size width;
  const char* tooltip;
} gui_select_opts;
int gui_select(hob_ctx* ctx, const char* name, const char* const* items, int count, int* index,
               const gui_select_opts* opts);

// Label of a tab: cut after 26 bytes (never inside a character) with "…" when over 28.
void gui_conn_tab_label(const char* text, char* out, size_t cap);
// Tooltip of the tab at position (from 0): the Alt shortcut only for the first nine.
void gui_conn_tab_tooltip(const char* detail, int position, char* out, size_t cap);
