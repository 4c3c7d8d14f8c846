// The action-code table: one text row per code, read into the rows by code on first use. Kept as
// text so that a code's place, request word, deadline and closed-tab rule read as one line.
#include "gui/gui_actions.h"

#include <stdlib.h>
#include <string.h>

#include "base/assert.h"

namespace {

// code, name, request word ("-" for none), where it runs, deadline, closed-tab rule, and "end"
// for a code that runs to its end (GUI_ACTION_RUNS_TO_END).
const char kTable[] = R"(
  1 open_connection             connect         worker default exempt
  2 browse_table                browse          worker default refused
  3 run_statement               query           worker default refused
  4 load_columns                schema          worker default refused
  5 cancel_request              -               ui     none    exempt
  6 sort_loaded_rows            -               ui     none    exempt
  7 filter_loaded_rows          -               ui     none    exempt
  8 clear_loaded_filters        -               ui     none    exempt
  9 build_select                build           worker default refused
 10 reset_tab                   -               ui     none    exempt
 11 ask_agent                   -               agent  none    refused
 12 tab_switched                -               ui     none    exempt
 13 agent_prompt                -               ui     none    refused
 14 new_chat                    -               ui     none    exempt
 15 open_sql_file               -               ui     none    exempt
 16 save_sql_file               -               ui     none    exempt
 17 complete_sql                -               worker default refused
 18 format_sql                  -               ui     none    exempt
 19 load_indexes                indexes         worker default refused
 20 load_constraints            constraints     worker default refused
 21 load_ddl                    ddl             worker default refused
 22 export_loaded               -               worker default refused end
 23 export_query                -               worker 31min   refused end
 24 export_value                -               worker default refused end
 25 export_table                -               worker 31min   refused end
 26 test_connection             -               worker default profile
 27 new_profile                 -               worker default profile
 28 load_profile                -               worker default profile
 29 delete_profile              -               worker default profile
 30 import_connection_url       -               worker default profile
 31 explain_query               explain         worker default refused
 32 agent_context               -               ui     none    refused
 33 toggle_write_mode           write_mode      worker default refused end
 34 run_script                  -               worker script  refused end
 35 review_statement            -               worker default refused
 36 inspect_reference           -               worker default refused
 37 list_ssm_targets            -               worker 45s     profile
 38 aws_sso_sign_in             -               worker 6min    profile
 39 discover_rds                -               worker 45s     profile
 40 review_edits                -               ui     none    refused
 41 apply_edits                 -               worker default refused end
 42 copy_cells_as               -               ui     none    refused
 43 quick_filter                -               ui     none    refused
 44 fetch_more_rows             -               worker default refused
 45 json_view                   -               ui     none    refused
 46 run_all                     -               worker script  refused
 47 show_statement_result       -               ui     none    exempt
 48 chatgpt_sign_in             -               ui     none    runs
 49 remove_api_key              -               ui     none    runs
 50 save_agent_settings         -               ui     none    runs
 51 show_agent_item             -               ui     none    exempt
 52 review_agent_write          -               worker default refused
 53 open_usage_page             -               ui     none    runs
 54 agent_welcomed              -               ui     none    runs
 55 list_chats                  -               ui     none    runs
 56 open_saved_chat             -               ui     none    runs
 57 clear_chats                 -               ui     none    runs
 58 clear_agent_notes           -               ui     none    runs
 59 duplicate_profile           -               worker default profile
 60 count_rows                  -               worker default refused
 61 describe_filter             -               worker 300s    refused
 62 preview_import              -               worker default refused
 63 review_import               -               ui     none    refused
 64 import_csv                  -               worker 24h     refused end
 65 load_structure              -               worker default refused
 66 review_structure            -               ui     none    refused
 67 apply_structure             -               worker default refused end
 68 trust_ssh_host_key          -               worker default profile
 69 begin_transaction           begin           worker default refused end
 70 commit_transaction          commit          worker default refused end
 71 rollback_transaction        rollback        worker default refused end
 72 open_project                -               worker default profile
 73 export_profiles_to_project  -               worker default profile
 74 answer_agent_approval       -               ui     none    runs
 75 export_audit                -               ui     none    runs
 76 refresh_gateway             -               ui     none    runs
 77 toggle_gateway              -               ui     none    runs
 78 add_gateway_client          -               ui     none    runs
 79 remove_gateway_client       -               ui     none    runs
 80 edit_gateway_client         -               ui     none    runs
 81 review_gateway_write        -               worker default refused
 82 answer_gateway_call         -               ui     none    runs
 83 setup_outside_agent         -               ui     none    runs
 84 gateway_client_limit        -               ui     none    runs
 85 gateway_client_write        -               ui     none    runs
 86 gateway_read_window         -               ui     none    runs
 87 revoke_gateway_reads        -               ui     none    runs
 88 pick_file                   -               ui     none    runs
 92 list_databases              -               worker default refused
 93 switch_database             -               worker default refused
 94 start_backup                -               ui     none    runs
 95 cancel_backup               -               ui     none    runs
 96 secrets_file_state          -               ui     none    runs
 97 unlock_secrets_file         -               ui     none    runs
 98 load_er_diagram             -               worker default refused
 99 open_er_table               -               ui     none    runs
100 preview_create_table        -               ui     none    runs
101 create_table                -               ui     none    runs
102 list_snippets               -               ui     none    runs
103 save_snippet                -               ui     none    runs
104 delete_snippet              -               ui     none    runs
105 open_snippet                -               ui     none    runs
106 resync_catalog              catalog         worker default refused
107 copy_diagnostics            -               ui     none    runs
108 refresh_history             -               ui     none    runs
109 clear_history               -               ui     none    runs
110 history_to_snippet          -               ui     none    runs
111 review_restore              -               ui     none    refused
112 restore_database            -               worker 24h     refused end
113 move_profile_to_group       -               worker default profile
114 delete_group                -               worker default profile
115 review_explain_analyze      -               ui     none    refused
116 explain_analyze_query       explain_analyze worker default refused
117 cancel_agent_turn           -               ui     none    runs
118 cancel_agent_step           -               ui     none    runs
119 load_agent_models           -               ui     none    runs
120 list_aws_secrets            -               worker 45s     profile
121 delete_saved_chat           -               ui     none    runs
)";

// A word of `words` by position; -1 when absent.
int WordIndex(const char* word, const char* const* words, int count) {
  // The match is exact and case-sensitive, and the first hit wins. The position returned is used
  // directly as an enum value, so "worker" in kRuns gives 1, which is GUI_RUNS_WORKER.
  for (int i = 0; i < count; ++i)
    if (strcmp(word, words[i]) == 0) return i;
  return -1;
}

// Each word's position is its value in gui_action_runs, so the order here has to follow the enum
// in the header. A new word also needs the count passed in ParseRow raised, or the search stops
// before reaching it.
const char* const kRuns[] = {"ui", "worker", "agent"};
// Same order as gui_action_deadline: "none" is 0, "45s" is 3 and "24h" is 7. Swapping two entries
// would still parse, but would give every row that uses them the wrong deadline.
const char* const kDeadlines[] = {"none", "default", "script", "45s",
                                  "6min", "300s",    "31min",  "24h"};
// Same order as gui_action_closed, from "refused" at 0 to "runs" at 3.
const char* const kClosed[] = {"refused", "exempt", "profile", "runs"};

// One row's words, cut in place in the table's copy.
int SplitWords(char* line, char** words, int cap) {
  // Counts the words stored so far; it never passes cap, so words beyond the array's size are
  // dropped.
  int n = 0;
  // The position is kept in a local because the caller is itself in the middle of a strtok_r walk
  // over the lines. Plain strtok has one shared position, and splitting a row would lose the
  // caller's place in the table.
  char* next = nullptr;
  // A run of spaces counts as one separator and leading spaces are skipped, so the table's columns
  // can be aligned freely. It also means a column can't be left blank: the words after it would
  // move one place left, which is why "-" stands for no request word.
  for (char* w = strtok_r(line, " ", &next); w && n < cap; w = strtok_r(nullptr, " ", &next))
    words[n++] = w;
  return n;
}

// Turns one table line into a record and writes terminators into the line as it goes. For example,
// the row of code 22 has seven words and gives an empty request word, runs 1, deadline 1, closed 0
// and the runs-to-end flag. The row of code 37 has six and gives runs 1, deadline 3, closed 2 and
// no flags. The record's name and request word point into the line, so the line's buffer must live
// as long as the record.
gui_action_info ParseRow(char* line) {
  // Seven places: six required words and the optional "end". Places a short row doesn't fill stay
  // null.
  char* w[7] = {};
  int n = SplitWords(line, w, 7);
  // Checked before the words are read, since strcmp and atoi below need real strings in w[0] to
  // w[5].
  VANTEL_ASSERT(n >= 6, "an action row has six words and an optional \"end\"");
  gui_action_info a = {};
  a.code = atoi(w[0]);
  a.name = w[1];
  // The dash becomes an empty string rather than null, so readers can use the word without a null
  // check.
  a.word = strcmp(w[2], "-") == 0 ? "" : w[2];
  a.runs = static_cast<gui_action_runs>(WordIndex(w[3], kRuns, 3));
  a.deadline = static_cast<gui_action_deadline>(WordIndex(w[4], kDeadlines, 8));
  a.closed = static_cast<gui_action_closed>(WordIndex(w[5], kClosed, 4));
  // The count is tested first because w[6] is null in a six-word row, and strcmp must not be given
  // null.
  a.flags = n > 6 && strcmp(w[6], "end") == 0 ? GUI_ACTION_RUNS_TO_END : 0u;
  // The code becomes an array index in ByCode, so it has to lie in 1..GUI_ACTION_MAX. A row added
  // past the current end therefore needs GUI_ACTION_MAX raised with it.
  VANTEL_ASSERT(
      a.code >= 1 && a.code <= GUI_ACTION_MAX && a.runs >= 0 && a.deadline >= 0 && a.closed >= 0,
      "an action row names a known code, place, deadline and closed-tab rule");
  return a;
}

// Rows by code, parsed once from the table; the names point into the table's own copy.
struct ByCode {
  // A writable copy, because strtok_r puts terminators into the text it splits and kTable is
  // const. It must stay in place after parsing, as the records' names and request words point into
  // it.
  char text[sizeof kTable];
  // One place per code, with index 0 left unused so that a code is its own index.
  gui_action_info info[GUI_ACTION_MAX + 1] = {};
  // Null marks a code without a row, which info alone could only show as a zeroed record. Set
  // entries point into this same object's info, so a copied ByCode would still refer to the
  // original's storage.
  const gui_action_info* rows[GUI_ACTION_MAX + 1] = {};
  ByCode() {
    // The size includes the terminating zero, which strtok_r needs to find the end of the text.
    memcpy(text, kTable, sizeof kTable);
    char* next = nullptr;
    // Empty lines yield no token, so the line break right after the opening of the raw string
    // produces no row.
    for (char* line = strtok_r(text, "\n", &next); line; line = strtok_r(nullptr, "\n", &next)) {
      gui_action_info a = ParseRow(line);
      // Rows are placed by their code, not by their position in the table, so their order is free.
      // Two rows with the same code would leave the later one in force.
      info[a.code] = a;
      rows[a.code] = &info[a.code];
    }
  }
};

}  // namespace

// The pointer refers to static storage, so callers may keep it and must not free it. Null is a
// normal answer for a code without a row and has to be handled, as gui_action_word does.
const gui_action_info* gui_action_get(int code) {
  // Built during the first call, whatever code is asked for, and only read afterwards. The
  // language guarantees a single construction even if two threads make that first call together.
  static const ByCode byCode;
  // Keeps negative and too large codes away from the array; 0 is turned away here as well.
  if (code < 1 || code > GUI_ACTION_MAX) return nullptr;
  // Codes in the range but without a row, such as 90, come out as null because their entry was
  // never set.
  return byCode.rows[code];
}

// Never returns null. Code 3 gives "query", while code 6, which has a dash in the table, and code
// 90, which has no row, both give "". A caller that must tell those two cases apart needs
// gui_action_get.
const char* gui_action_word(int code) {
  const gui_action_info* a = gui_action_get(code);
  return a ? a->word : "";
}
