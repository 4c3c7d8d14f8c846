// The shortcut sheet's table and layout rules (internal; the sheet's tests read them).
#pragma once

#define GUI_SHEET_ROWS 94

typedef struct gui_sheet_row {
  const char* text;
  const char* keys;  // "|" separates alternatives; "" marks a note; null: heading or command keys
  int command;       // command whose shortcut stands in for missing keys, -1 none
  int column_break;  // headings: 1 starts the second column
} gui_sheet_row;

const gui_sheet_row* gui_sheet_row_get(int row);
// Whether a row passes the filter: an empty filter, or a fuzzy match in its text, its keys or its
// section heading (null heading: the row's own section).
int gui_shortcut_row_matches(int row, const char* heading, const char* filter);
// Width 920 units, or viewport - 64 below 1000; two columns from 760 units.
void gui_shortcut_sheet_layout(float viewport_w, float* width, int* columns);
// Non-heading rows that pass the filter, in table order; returns how many (may exceed cap).
int gui_shortcut_shown_rows(const char* filter, int* out_rows, int cap);
