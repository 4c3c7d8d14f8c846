// SQL completion and formatting requests of the scratchpad, as the driver sees them: the copy of
// the draft a request was made for, and the setters the driver answers through.
//
// Everything addresses the TARGET connection (gui_conn_use) and runs on the UI thread, between
// frames.
#pragma once

// The copy of the draft the request under way was made for, or "" when there is none. Caret,
// anchor, window and replaced range are offsets into it.
const char* gui_sql_source(void);
int gui_sql_cursor(void);  // caret at the request
int gui_sql_anchor(void);  // selection anchor at the request
// The byte range of the source a completion should look at: its start when end is 0, else its
// end. The whole draft up to 64 KiB, above that the statement around the caret; the start is
// negative when no request is under way.
int gui_sql_window(int end);
int gui_sql_auto(void);  // 1 when the request was made by typing
// Starts a completion answer: the range the chosen suggestion replaces (clamped to the source
// and the caret) and an optional note; the suggestions follow.
void gui_sql_completions(int start, int end, const char* note);
// Appends one suggestion of the answer; ignored once 1,000 are stored.
void gui_sql_suggestion(const char* label, const char* detail, const char* insert);
// A formatting answer: the formatted text with its new selection; a non-empty note means the
// text was not formatted and is shown as the message line instead.
void gui_sql_formatted(const char* text, int anchor, int caret, const char* note);
// The recently accepted completions (16, most recent first) the driver keeps in the workspace.
void gui_completion_accepted(const char* label);
const char* gui_completion_recent(int i);  // null past 15 or at an empty slot
