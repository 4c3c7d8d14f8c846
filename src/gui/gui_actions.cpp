// The action-code table.
#include "gui/gui_actions.h"

#include <stddef.h>

namespace {

#define UI(code, name, closed) \
  { code, name, "", GUI_RUNS_UI, GUI_DEADLINE_NONE, GUI_CLOSED_##closed, 0u }
#define WK(code, name, word, deadline, closed) \
  { code, name, word, GUI_RUNS_WORKER, GUI_DEADLINE_##deadline, GUI_CLOSED_##closed, 0u }
// A worker code that runs to its end (GUI_ACTION_RUNS_TO_END).
#define WE(code, name, word, deadline, closed)                                       \
  {                                                                                  \
    code, name, word, GUI_RUNS_WORKER, GUI_DEADLINE_##deadline, GUI_CLOSED_##closed, \
        GUI_ACTION_RUNS_TO_END                                                       \
  }

const gui_action_info kActions[] = {
    WK(1, "open_connection", "connect", DEFAULT, EXEMPT),
    WK(2, "browse_table", "browse", DEFAULT, REFUSED),
    WK(3, "run_statement", "query", DEFAULT, REFUSED),
    WK(4, "load_columns", "schema", DEFAULT, REFUSED),
    UI(5, "cancel_request", EXEMPT),
    UI(6, "sort_loaded_rows", EXEMPT),
    UI(7, "filter_loaded_rows", EXEMPT),
    UI(8, "clear_loaded_filters", EXEMPT),
    WK(9, "build_select", "build", DEFAULT, REFUSED),
    UI(10, "reset_tab", EXEMPT),
    {11, "ask_agent", "", GUI_RUNS_AGENT, GUI_DEADLINE_NONE, GUI_CLOSED_REFUSED, 0u},
    UI(12, "tab_switched", EXEMPT),
    UI(13, "agent_prompt", REFUSED),
    UI(14, "new_chat", EXEMPT),
    UI(15, "open_sql_file", EXEMPT),
    UI(16, "save_sql_file", EXEMPT),
    WK(17, "complete_sql", "", DEFAULT, REFUSED),
    UI(18, "format_sql", EXEMPT),
    WK(19, "load_indexes", "indexes", DEFAULT, REFUSED),
    WK(20, "load_constraints", "constraints", DEFAULT, REFUSED),
    WK(21, "load_ddl", "ddl", DEFAULT, REFUSED),
    WE(22, "export_loaded", "", DEFAULT, REFUSED),
    WE(23, "export_query", "", 31MIN, REFUSED),
    WE(24, "export_value", "", DEFAULT, REFUSED),
    WE(25, "export_table", "", 31MIN, REFUSED),
    WK(26, "test_connection", "", DEFAULT, PROFILE),
    WK(27, "new_profile", "", DEFAULT, PROFILE),
    WK(28, "load_profile", "", DEFAULT, PROFILE),
    WK(29, "delete_profile", "", DEFAULT, PROFILE),
    WK(30, "import_connection_url", "", DEFAULT, PROFILE),
    WK(31, "explain_query", "explain", DEFAULT, REFUSED),
    UI(32, "agent_context", REFUSED),
    WE(33, "toggle_write_mode", "write_mode", DEFAULT, REFUSED),
    WE(34, "run_script", "", SCRIPT, REFUSED),
    WK(35, "review_statement", "", DEFAULT, REFUSED),
    WK(36, "inspect_reference", "", DEFAULT, REFUSED),
    WK(37, "list_ssm_targets", "", 45S, PROFILE),
    WK(38, "aws_sso_sign_in", "", 6MIN, PROFILE),
    WK(39, "discover_rds", "", 45S, PROFILE),
    UI(40, "review_edits", REFUSED),
    WE(41, "apply_edits", "", DEFAULT, REFUSED),
    UI(42, "copy_cells_as", REFUSED),
    UI(43, "quick_filter", REFUSED),
    WK(44, "fetch_more_rows", "", DEFAULT, REFUSED),
    UI(45, "json_view", REFUSED),
    WK(46, "run_all", "", SCRIPT, REFUSED),
    UI(47, "show_statement_result", EXEMPT),
    UI(48, "chatgpt_sign_in", RUNS),
    UI(49, "remove_api_key", RUNS),
    UI(50, "save_agent_settings", RUNS),
    UI(51, "show_agent_item", EXEMPT),
    WK(52, "review_agent_write", "", DEFAULT, REFUSED),
    UI(53, "open_usage_page", RUNS),
    UI(54, "agent_welcomed", RUNS),
    UI(55, "list_chats", RUNS),
    UI(56, "open_saved_chat", RUNS),
    UI(57, "clear_chats", RUNS),
    UI(58, "clear_agent_notes", RUNS),
    WK(59, "duplicate_profile", "", DEFAULT, PROFILE),
    WK(60, "count_rows", "", DEFAULT, REFUSED),
    WK(61, "describe_filter", "", 300S, REFUSED),
    WK(62, "preview_import", "", DEFAULT, REFUSED),
    UI(63, "review_import", REFUSED),
    WE(64, "import_csv", "", 24H, REFUSED),
    WK(65, "load_structure", "", DEFAULT, REFUSED),
    UI(66, "review_structure", REFUSED),
    WE(67, "apply_structure", "", DEFAULT, REFUSED),
    WK(68, "trust_ssh_host_key", "", DEFAULT, PROFILE),
    WE(69, "begin_transaction", "begin", DEFAULT, REFUSED),
    WE(70, "commit_transaction", "commit", DEFAULT, REFUSED),
    WE(71, "rollback_transaction", "rollback", DEFAULT, REFUSED),
    WK(72, "open_project", "", DEFAULT, PROFILE),
    WK(73, "export_profiles_to_project", "", DEFAULT, PROFILE),
    UI(74, "answer_agent_approval", RUNS),
    UI(75, "export_audit", RUNS),
    UI(76, "refresh_gateway", RUNS),
    UI(77, "toggle_gateway", RUNS),
    UI(78, "add_gateway_client", RUNS),
    UI(79, "remove_gateway_client", RUNS),
    UI(80, "edit_gateway_client", RUNS),
    WK(81, "review_gateway_write", "", DEFAULT, REFUSED),
    UI(82, "answer_gateway_call", RUNS),
    UI(83, "setup_outside_agent", RUNS),
    UI(84, "gateway_client_limit", RUNS),
    UI(85, "gateway_client_write", RUNS),
    UI(86, "gateway_read_window", RUNS),
    UI(87, "revoke_gateway_reads", RUNS),
    UI(88, "pick_file", RUNS),
    WK(92, "list_databases", "", DEFAULT, REFUSED),
    WK(93, "switch_database", "", DEFAULT, REFUSED),
    UI(94, "start_backup", RUNS),
    UI(95, "cancel_backup", RUNS),
    UI(96, "secrets_file_state", RUNS),
    UI(97, "unlock_secrets_file", RUNS),
    WK(98, "load_er_diagram", "", DEFAULT, REFUSED),
    UI(99, "open_er_table", RUNS),
    UI(100, "preview_create_table", RUNS),
    UI(101, "create_table", RUNS),
    UI(102, "list_snippets", RUNS),
    UI(103, "save_snippet", RUNS),
    UI(104, "delete_snippet", RUNS),
    UI(105, "open_snippet", RUNS),
    WK(106, "resync_catalog", "catalog", DEFAULT, REFUSED),
    UI(107, "copy_diagnostics", RUNS),
    UI(108, "refresh_history", RUNS),
    UI(109, "clear_history", RUNS),
    UI(110, "history_to_snippet", RUNS),
    UI(111, "review_restore", REFUSED),
    WE(112, "restore_database", "", 24H, REFUSED),
    WK(113, "move_profile_to_group", "", DEFAULT, PROFILE),
    WK(114, "delete_group", "", DEFAULT, PROFILE),
    UI(115, "review_explain_analyze", REFUSED),
    WK(116, "explain_analyze_query", "explain_analyze", DEFAULT, REFUSED),
    UI(117, "cancel_agent_turn", RUNS),
    UI(118, "cancel_agent_step", RUNS),
    UI(119, "load_agent_models", RUNS),
    WK(120, "list_aws_secrets", "", 45S, PROFILE),
    UI(121, "delete_saved_chat", RUNS),
};

#undef UI
#undef WK

// Rows by code, filled on first use from the list above.
struct index {
  const gui_action_info* rows[GUI_ACTION_MAX + 1] = {};
  index() {
    for (const gui_action_info& a : kActions) rows[a.code] = &a;
  }
};

}  // namespace

const gui_action_info* gui_action_get(int code) {
  static const index byCode;
  if (code < 1 || code > GUI_ACTION_MAX) return nullptr;
  return byCode.rows[code];
}

const char* gui_action_word(int code) {
  const gui_action_info* a = gui_action_get(code);
  return a ? a->word : "";
}
