// The agent's part of a connection record: the chat, the panel's view state, the approval and the
// agent settings (agent_chat.cpp, agent_panel.cpp, agent_settings.cpp).
#pragma once
#include <stdint.h>

#define GUI_AGENT_ITEMS 600
#define GUI_AGENT_STEP_ITEMS 512
#define GUI_AGENT_TEXT_LIMIT 32768
#define GUI_AGENT_TEXT_CAP 32822
#define GUI_AGENT_TABLE_ROWS 64
#define GUI_AGENT_TABLE_COLS 16
#define GUI_AGENT_SERIES 6
#define GUI_AGENT_EDGES 64
#define GUI_AGENT_CHATS 50
#define GUI_AGENT_NOTES 30
#define GUI_AGENT_KEY_BYTES 512

// Kinds of chat items.
enum {
  GUI_ITEM_QUESTION,
  GUI_ITEM_WORKING,
  GUI_ITEM_STEP,
  GUI_ITEM_ANSWER,
  GUI_ITEM_NOTICE,
  GUI_ITEM_DRAFT,
  GUI_ITEM_WRITE,
  GUI_ITEM_INFO,
  GUI_ITEM_THINKING,
  GUI_ITEM_RUNNING
};

typedef struct gui_agent_table_data {
  int32_t rows, cols, loaded;  // cols 0: no table
  const char** cells;          // (rows + 1) x cols, row 0 the column names, in the chat arena
} gui_agent_table_data;

typedef struct gui_agent_chart_data {
  int32_t kind, x_count, series, edges, view;  // x_count 0: no chart; view 0 chart, 1 table
  const char *title, *caption;
  const char** x_labels;                // x_count
  const char* names[GUI_AGENT_SERIES];  // series names
  float* values;                        // series x x_count
  uint32_t* edge_ends;                  // 2 x edges: from, to
} gui_agent_chart_data;

typedef struct gui_agent_item {
  int32_t kind, index;
  uint8_t ok, expanded, dismissed, show_result, clipped;
  char name[40];
  const char* title;  // chat arena
  char* text;         // own buffer
  int32_t length, capacity;
  double started;  // UI seconds a running step was first drawn, 0 before
  gui_agent_table_data table;
  gui_agent_chart_data chart;
} gui_agent_item;

typedef struct gui_agent_write_block {
  char reason[512], impact[1024], impact_error[1024], transaction_note[512], phrase[256];
  char masked_column[512], parameterised[65536], typed[256];
} gui_agent_write_block;

typedef struct gui_agent_record {
  // The chat
  gui_agent_item* items;
  int32_t count, capacity;
  uint8_t full_notice, changed, scroll_end;
  char final_message[2048];
  // The panel
  int32_t recall;  // 0 none, k: the k-th newest recent question is shown
  uint8_t share, settings_open, chats_open, clear_armed, show_request, last_typed;
  int32_t selected;  // item index for actions 51 and 52
  char chat_title[GUI_AGENT_CHATS][96], chat_subtitle[GUI_AGENT_CHATS][96];
  int32_t chat_count, chat_picked;
  int32_t delete_armed;  // 0 none, k: the k-th listed chat asks before it is deleted
  char chat_status[256];
  char notes[GUI_AGENT_NOTES][304];
  int32_t note_count;
  // The approval
  uint8_t pending, write, reads_turn;
  int32_t call, limit, answer;
  char tool[64];
  char statement[65536];
  char feedback[512];
  gui_agent_write_block w;
  // The settings
  int32_t provider, access;
  char calls[8], model[144], account[256];
  char notice[4096];  // room for a sign-in address shown to open by hand
  char key[GUI_AGENT_KEY_BYTES];
  char local_url[512], profile[128], region[32], mask[1024], deny[1024];
  uint8_t production, asks_each_query;
  char name[256];
  uint8_t raise_open, privacy_shown;
  char raise_text[256];
  char export_format[8];  // "csv" or "jsonl" for the audit export
  uint8_t signed_in, key_saved, codex_found, agy_found, welcome, browser_wait;
} gui_agent_record;
