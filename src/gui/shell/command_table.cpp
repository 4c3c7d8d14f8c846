// The command table: label, icon, category and shortcut text of every command id.
#include "gui/shell/commands_internal.h"
#include "gui/shell/shell.h"

namespace {

// Holds the text a user sees for each command, with the row's position serving as the command id.
// Rows therefore cannot be reordered or removed without changing what every later id means, which
// is why 84 stays as an empty row. Readers go through gui_command_get, which turns an id into a
// row and hides the empty ones. The shortcut is display text and binds no key here; it is null
// where a command has none. It does not identify a command either, since "t" stands on rows 9 and
// 10 and "/" on rows 7 and 12.
const gui_command_info kCommands[GUI_COMMAND_COUNT] = {
    {"Open database connection", "\xee\x89\x87", "Database", "Ctrl O"},                  // 0
    {"Run query", "\xee\x84\xbc", "Database", "Ctrl Enter"},                             // 1
    {"Cancel running query", "\xee\x85\xa7", "Database", "Ctrl Shift C"},                // 2
    {"Focus Explorer", "\xee\x87\x81", "Navigation", "Ctrl 1"},                          // 3
    {"Focus SQL editor", "\xee\x87\x81", "Navigation", "Ctrl 2"},                        // 4
    {"Focus Results", "\xee\x87\x81", "Navigation", "Ctrl 3"},                           // 5
    {"Focus Inspector", "\xee\x87\x81", "Navigation", "Ctrl 4"},                         // 6
    {"Filter tables", "\xee\x85\x91", "Navigation", "/"},                                // 7
    {"Browse selected table", "\xee\x83\xa9", "Results", "Enter"},                       // 8
    {"Show result Data", "\xee\x83\xa9", "Results", "t"},                                // 9
    {"Show result Columns", "\xee\x83\xa9", "Results", "t"},                             // 10
    {"Refresh current dataset", "\xee\x85\x85", "Results", "r"},                         // 11
    {"Find in visible loaded results", "\xee\x85\x91", "Results", "/"},                  // 12
    {"Copy selection as escaped display TSV", "\xee\x82\x9e", "Results", "y / Ctrl C"},  // 13
    {"Sort selected column ascending", "\xee\x81\x8a", "Results", "s"},                  // 14
    {"Sort selected column descending", "\xee\x81\x82", "Results", "Shift S"},           // 15
    {"Keep selected value (loaded rows)", "\xee\x85\x91", "Explore", "f"},               // 16
    {"Exclude selected value (loaded rows)", "\xee\x85\x91", "Explore", "Shift F"},      // 17
    {"Clear all loaded-row filters", "\xee\x86\xb2", "Explore", "u"},                    // 18
    {"Draft SELECT WHERE selected value", "\xee\x82\x93", "SQL draft", "q"},             // 19
    {"Draft SELECT excluding selected value", "\xee\x82\x93", "SQL draft", nullptr},     // 20
    {"Draft SELECT selected column", "\xee\x82\x93", "SQL draft", nullptr},              // 21
    {"Draft SELECT DISTINCT selected column", "\xee\x82\x93", "SQL draft", "d"},         // 22
    {"Zoom active panel / restore", "\xee\x84\x93", "Workspace", "Ctrl Shift Z"},        // 23
    {"Restore layout", "\xee\x84\x9b", "Workspace", "Esc"},                              // 24
    {"Close: draft, table tab or panel", "\xee\x86\xb2", "Workspace", "Ctrl W"},         // 25
    {"Reset panel layout", "\xee\x87\x81", "Workspace", nullptr},                        // 26
    {"Switch theme (light, dark, Tokyo Night, Nord...)", "\xee\x87\x9d", "Workspace",
     nullptr},                                                                    // 27
    {"Keyboard shortcuts / Vim navigation", "\xee\x85\x91", "Help", "F1"},        // 28
    {"Open agent sidebar", "\xee\x90\x92", "Navigation", "Ctrl 5"},               // 29
    {"Ask the agent a database question", "\xee\x84\xbc", "Database", nullptr},   // 30
    {"New SQL draft", "\xee\x82\x93", "SQL draft", "Ctrl N"},                     // 31
    {"Close SQL draft", "\xee\x86\xb2", "SQL draft", nullptr},                    // 32
    {"Search query history", "\xee\x85\x91", "SQL draft", "Ctrl Shift H"},        // 33
    {"Open SQL file in new draft", "\xee\x89\x87", "SQL draft", "Ctrl Shift O"},  // 34
    {"Save SQL draft", "\xee\x82\x93", "SQL draft", "Ctrl S"},                    // 35
    {"Inspect table Indexes", "\xee\x83\xa9", "Schema", nullptr},                 // 36
    {"Inspect table Keys / constraints", "\xee\x83\xa9", "Schema", nullptr},      // 37
    {"Inspect table DDL", "\xee\x82\x93", "Schema", nullptr},                     // 38
    {"Open referenced table (selected key)", "\xee\x81\x89", "Schema", "Enter"},  // 39
    {"Complete SQL (columns, tables, functions, joins)", "\xee\x82\x93", "SQL draft",
     "Ctrl Space"},                                                                           // 40
    {"Format SQL draft (whitespace only)", "\xee\x82\x93", "SQL draft", "Ctrl Shift F"},      // 41
    {"Export visible loaded Data", "\xee\x82\x9e", "Export", nullptr},                        // 42
    {"Execute scratchpad and export full query", "\xee\x84\xbc", "Export", nullptr},          // 43
    {"Save full selected value", "\xee\x82\x9e", "Export", nullptr},                          // 44
    {"Explain query (never ANALYZE)", "\xee\x83\xa2", "Database", "Ctrl Shift E"},            // 45
    {"Explain analyze (runs the query once)", "\xee\x82\x87", "Database", "Ctrl Shift A"},    // 46
    {"Inspect referenced row (selected key cell)", "\xee\x81\x8d", "Results", "i"},           // 47
    {"Open referenced table filtered to inspected row", "\xee\x82\xb9", "Results", nullptr},  // 48
    {"Split right: open table in the other Results panel", "\xee\x87\x81", "Workspace",
     nullptr},  // 49
    {"Split down: open table in the other Results panel", "\xee\x87\x81", "Workspace",
     nullptr},  // 50
    {"Add new row to table Data (pending, write mode)", "\xee\x84\xbd", "Edit",
     "Ctrl Shift N"},  // 51
    {"Delete selected rows / unmark (pending, write mode)", "\xee\x86\x8e", "Edit",
     "Ctrl Delete"},                                                                 // 52
    {"Copy selection as CSV", "\xee\x82\x9e", "Results", nullptr},                   // 53
    {"Copy selection as JSON", "\xee\x82\x9e", "Results", nullptr},                  // 54
    {"Copy selection as Markdown table", "\xee\x82\x9e", "Results", nullptr},        // 55
    {"Copy selection as SQL INSERT", "\xee\x82\x9e", "Results", nullptr},            // 56
    {"Copy column name", "\xee\x82\x9e", "Results", nullptr},                        // 57
    {"Filter table: selected column = value", "\xee\x83\x9c", "Results", "="},       // 58
    {"Filter table: selected column <> value", "\xee\x83\x9c", "Results", nullptr},  // 59
    {"Filter table: write a condition on the selected column", "\xee\x83\x9c", "Results",
     nullptr},                                                               // 60
    {"Auto-fit selected column width", "\xee\x84\x93", "Results", nullptr},  // 61
    {"Auto-fit all column widths", "\xee\x84\x93", "Results", nullptr},      // 62
    {"Go to table...", "\xee\x85\x91", "Navigation", "Ctrl T"},              // 63
    {"Next database page", "\xee\x81\xaf", "Results", "Alt Right"},          // 64
    {"Previous database page", "\xee\x81\xae", "Results", "Alt Left"},       // 65
    {"Sync scroll: Results and Results 2 scroll, select and page together", "\xee\x84\x82",
     "Workspace", nullptr},  // 66
    {"Run all statements (selection or whole draft)", "\xee\x84\xbc", "Database",
     "Ctrl Shift Enter"},                                                                     // 67
    {"Open another connection in a new tab", "\xee\x84\xbd", "Connections", nullptr},         // 68
    {"Close this connection (its pool and tunnel)", "\xee\x86\xb2", "Connections", nullptr},  // 69
    {"Reopen this closed connection", "\xee\x85\x85", "Connections", nullptr},                // 70
    {"Agent: performance health check", "\xee\x80\xb8", "Database", nullptr},                 // 71
    {"Hide selected column", "\xee\x82\xbb", "Results", nullptr},                             // 72
    {"Move selected column left", "\xee\x81\x88", "Results", nullptr},                        // 73
    {"Move selected column right", "\xee\x81\x89", "Results", nullptr},                       // 74
    {"Show all columns (unhide)", "\xee\x82\xba", "Results", nullptr},                        // 75
    {"Count rows (table + WHERE)", "\xee\x83\xaf", "Results", nullptr},                       // 76
    {"Toggle line comment (selected lines)", "\xee\x82\x93", "SQL draft", "Ctrl /"},          // 77
    {"Duplicate selection / line", "\xee\x82\x9e", "SQL draft", "Ctrl D"},                    // 78
    {"Move lines up", "\xee\x81\x8a", "SQL draft", "Alt Up"},                                 // 79
    {"Move lines down", "\xee\x81\x82", "SQL draft", "Alt Down"},                             // 80
    {"Find in SQL draft", "\xee\x85\x91", "SQL draft", "Ctrl F"},                             // 81
    {"Find and replace in SQL draft", "\xee\x85\x91", "SQL draft", "Ctrl Alt F"},             // 82
    {"Import CSV into table... (write mode)", "\xee\x84\xbd", "Edit", nullptr},               // 83
    {nullptr, nullptr, nullptr, nullptr},                                // 84: no command
    {"Check for updates...", "\xee\x82\xb2", "Help", nullptr},           // 85
    {"Switch database...", "\xee\x82\xad", "Database", nullptr},         // 86
    {"Backup / Dump database...", "\xee\x82\xb2", "Database", nullptr},  // 87
    {"Restore database from dump... (write mode)", "\xee\x86\x9e", "Database", nullptr},  // 88
    {"Show ER diagram...", "\xee\x83\xa2", "Schema", nullptr},                            // 89
    {"Create table... (write mode)", "\xee\x84\xbd", "Schema", nullptr},                  // 90
    {"SQL Snippets...", "\xee\x82\x93", "SQL draft", nullptr},                            // 91
    {"Save draft as snippet...", "\xee\x82\x93", "SQL draft", "Ctrl Shift K"},            // 92
    {"Toggle Explorer sidebar", "\xee\x84\xaa", "Layout", "Ctrl B"},                      // 93
    {"Zoom in UI", "\xee\x86\xb6", "View", "Ctrl ="},                                     // 94
    {"Zoom out UI", "\xee\x86\xb7", "View", "Ctrl -"},                                    // 95
    {"Reset UI zoom (100%)", "\xee\x84\x93", "View", "Ctrl 0"},                           // 96
    {"Switch Read-only / Writing", "\xee\x84\x8b", "Database", nullptr},                  // 97
    {"Begin transaction (Writing)", "\xee\x84\xbc", "Database", nullptr},                 // 98
    {"Commit open transaction", "\xee\x81\xac", "Database", nullptr},                     // 99
    {"Roll back open transaction", "\xee\x8a\xa1", "Database", nullptr},                  // 100
    {"Review & commit pending edits", "\xee\x81\xac", "Edit", nullptr},                   // 101
    {"Discard pending edits (nothing was written)", "\xee\x86\x8e", "Edit", nullptr},     // 102
    {"Fetch more rows (run again with a higher row limit)", "\xee\x81\x82", "Results",
     nullptr},                                                             // 103
    {"Focus Results 2", "\xee\x87\x81", "Navigation", "Ctrl 6"},           // 104
    {"Vim mode in the SQL editor", "\xee\x82\x93", "SQL draft", nullptr},  // 105
    {"Close table tab", "\xee\x86\xb2", "Results", "Ctrl Shift W"},        // 106
    {"Resync connection: reread tables and cached views", "\xee\x85\x85", "Database",
     "Ctrl Shift R"},  // 107
    {"Copy diagnostics (version, system, last crash report)", "\xee\x88\x8c", "Help",
     nullptr},                                                  // 108
    {"Report a bug...", "\xee\x88\x8c", "Help", nullptr},       // 109
    {"Request a feature...", "\xee\x90\x92", "Help", nullptr},  // 110
    {"Export table (all rows, current WHERE and order)...", "\xee\x82\xb2", "Export",
     nullptr},                                                            // 111
    {"Edit structure of this table", "\xee\x87\xb9", "Schema", nullptr},  // 112
    {"Toggle renderer debug HUD", "\xee\x80\xb8", "View", "F12"},         // 113
};

}  // namespace

// Lowercase format words, in the same order as the names below and as copy commands 53 to 56:
// command 54 is the second of those, and index 1 gives "json". The array has no null at its end,
// so a reader must keep the index within 0 to 3. A new format needs an entry at the same position
// in both arrays and a larger size in both; raising a size without adding the string would leave a
// null pointer in the last place. A const array at namespace scope is local to its file in C++
// unless declared extern, so use from elsewhere depends on such a declaration in a header.
const char* const gui_copy_format_words[4] = {"csv", "json", "markdown", "insert"};
// Display names for the same four formats, paired with the words above by index alone. One cannot
// be computed from the other by changing case: index 3 is "insert" above but "SQL INSERT" here,
// and index 2 is "Markdown" with only its first letter raised. Swapping two entries in just one
// array would still compile, but would label a format with another's name. TSV has no entry in
// either array, because command 13 copies it through its own call, gui_copy_display_tsv.
const char* const gui_copy_format_names[4] = {"CSV", "JSON", "Markdown", "SQL INSERT"};

// Looks up the row for an id and returns null when there is no such command, so callers must test
// the result before reading a field. A returned row has a label, icon and category, but its
// shortcut may still be null, as for row 20, and needs its own test. Code that walks through the
// ids has to skip a null and carry on rather than stop at it: 84 gives null while 85 and later are
// real commands. The pointer leads into the constant table, so it stays valid for the whole run
// and the caller must not free it.
const gui_command_info* gui_command_get(int id) {
  // The order of the tests matters: both range checks come before the label is read, because
  // indexing the table with a bad id would read outside it. The id is signed, so the lower bound
  // needs its own check. For example, -1 stops at the first test, GUI_COMMAND_COUNT at the second,
  // and 84 passes both but is refused for its null label. The label test also covers rows left out
  // at the end of the table, which C++ fills with nulls if the count is raised before the text is
  // written.
  if (id < 0 || id >= GUI_COMMAND_COUNT || !kCommands[id].label) return nullptr;
  // Ids are used as zero-based positions with no offset, so 13 returns the row for the TSV copy.
  // Repeated calls with one id give the same address, and nothing is copied or allocated.
  return &kCommands[id];
}
