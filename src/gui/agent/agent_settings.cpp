// The agent settings form: provider and sign-in, key, model, access level with its production
// guard, privacy lists, tool-call limit and the audit export; readiness for commands 30 and 71.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "gui/agent/agent_internal.h"
#include "gui/form_field.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr int kModels = 256;

struct Models {
  char id[kModels][128];
  char label[kModels][96];
  int count, provider, ok, loading;
  char status[256];
};
Models g_models{};

const char* const kProviders[] = {"ChatGPT plan",
                                  "OpenAI API key",
                                  "Codex CLI",
                                  "Claude API key",
                                  "Antigravity (Gemini API key)",
                                  "AWS Bedrock",
                                  "Local (Ollama / LM Studio)",
                                  "OpenCode Zen (pay as you go)",
                                  "OpenCode Go (subscription)"};

const char* const kHints[] = {
    "Sign in with ChatGPT in your browser. Eligible requests count against your ChatGPT plan; "
    "manage limits in ChatGPT settings.",
    "Billed to your OpenAI API account. The key is saved only in the OS keychain; without one, set "
    "OPENAI_API_KEY before starting the app.",
    "Uses your installed codex with its own login and model settings. Its shell, plugins and web "
    "search are turned off.",
    "Billed to your Anthropic API account (console.anthropic.com). A Claude chat subscription "
    "cannot be used for this. The key is saved only in the OS keychain, or set ANTHROPIC_API_KEY.",
    "Runs your installed agy (Antigravity CLI) with a Google AI Studio key, billed to that key; "
    "your Google AI Pro/Ultra sign-in is never used. Key saved only in the OS keychain, or set "
    "GEMINI_API_KEY.",
    "Runs in your AWS account through the Converse API with your AWS CLI / SSO profile or "
    "AWS_ACCESS_KEY_ID. No keys are stored; leave profile and region empty for the defaults.",
    "Any OpenAI Chat Completions endpoint: Ollama, LM Studio, vLLM or llama.cpp. The API key is "
    "optional for local servers.",
    "Models from many labs, billed per request to your OpenCode Console credits "
    "(opencode.ai/zen). One key serves Zen and Go; saved only in the OS keychain, or set "
    "OPENCODE_API_KEY.",
    "Open and low-cost models, counted against your OpenCode Go subscription's monthly usage. One "
    "key serves Zen and Go; saved only in the OS keychain, or set OPENCODE_API_KEY."};

const char* KeyPlaceholder(int provider) {
  switch (provider) {
    case 3:
      return "API key (sk-ant-...)";
    case 4:
      return "API key (AIza...)";
    case 6:
      return "API key (optional)";
    default:
      return "API key (sk-...)";
  }
}

gui_agent_record* Rec() { return g_gui.target ? &g_gui.target->agent : nullptr; }

void Copy(char* dst, size_t cap, const char* src) { gui_copy_text(dst, cap, src ? src : ""); }

void Label(hob_ctx* ctx, const char* title, const char* hint) {
  gui_agent_text(ctx, title, 13, HOB_TOKEN(HOB_COL_TEXT));
  if (hint) gui_agent_text(ctx, hint, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
}

void Field(hob_ctx* ctx, const char* name, const char* label, const char* placeholder, char* buf,
           int cap) {
  (void)gui_form_field(ctx, name, buf, cap, {label, placeholder, nullptr, 0, 0});
}

int Entries(const char* list) {
  int n = 0;
  bool seen = false;
  for (const char* p = list;; ++p) {
    if (*p == ',' || !*p) {
      n += seen;
      seen = false;
      if (!*p) break;
    } else if (!isspace((unsigned char)*p)) {
      seen = true;
    }
  }
  return n;
}

void ModelField(hob_ctx* ctx, gui_agent_record* a) {
  Field(ctx, "agent-model", "Model", nullptr, a->model, sizeof(a->model));
}

void ListedModels(hob_ctx* ctx, gui_agent_record* a) {
  bool listed = g_models.provider == a->provider && g_models.count > 0;
  if (listed) {
    const char* labels[kModels];
    int current = -1;
    for (int i = 0; i < g_models.count; ++i) {
      labels[i] = g_models.label[i];
      if (strcmp(g_models.id[i], a->model) == 0) current = i;
    }
    hob_select_opts so{};
    so.label = "Model";
    so.placeholder = "Choose a model";
    so.searchable = g_models.count > 8;
    if (hob_select(ctx, "agent-model-pick", labels, g_models.count, &current, &so) &&
        current >= 0) {
      Copy(a->model, sizeof(a->model), g_models.id[current]);
      gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    }
    if (current < 0 && a->model[0]) {
      char line[200];
      snprintf(line, sizeof(line), "%s is not on this plan; choose a model.", a->model);
      gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_DANGER));
    }
  } else {
    ModelField(ctx, a);
  }
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
  if (g_models.loading)
    gui_agent_text(ctx, a->key_saved ? "Checking the key..." : "Loading models...", 12,
                   HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  else if (g_models.provider == a->provider && g_models.status[0])
    gui_agent_text(ctx, g_models.status, 12,
                   HOB_TOKEN(g_models.ok ? HOB_COL_SUCCESS : HOB_COL_DANGER));
  else
    hob_spacer(ctx);
  if (gui_agent_button(ctx, a->key_saved ? "Check key" : "Load models", HOB_BUTTON_OUTLINE,
                       g_models.loading, g_models.loading ? "Loading the models" : nullptr)) {
    g_models.loading = 1;
    gui_agent_store(GUI_ACTION_LOAD_AGENT_MODELS);
  }
  hob_close(ctx);
}

void Access(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  Label(ctx, "Access",
        "What the agent may see on this connection. Query results reach it capped at 200 rows "
        "and 48 KiB. Production connections never offer Queries.");
  static const char* const kLevels[] = {"Nothing", "Schema", "Ask", "Queries"};
  int32_t level = a->access;
  if (hob_segmented(ctx, "agent-access", kLevels, 4, &level, nullptr) && level != a->access) {
    if (!a->production) {
      a->access = level;
      gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    } else if (level == 3) {
      Copy(a->notice, sizeof(a->notice),
           "Production connections ask before each query; unattended Queries is not offered.");
    } else if (level == 2 && !a->asks_each_query) {
      a->raise_open = 1;
      a->raise_text[0] = 0;
    } else {
      a->access = level;
      gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    }
  }
  static const char* const kDescriptions[] = {"No database tools; answers from your question only.",
                                              "Catalog, keys and EXPLAIN plans. No data rows.",
                                              "Read-only queries, each shown to you first.",
                                              "Read-only queries, run without asking."};
  int shown = a->access >= 0 && a->access <= 3 ? a->access : 0;
  gui_agent_text(ctx, kDescriptions[shown], 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  if (a->production)
    gui_agent_text(ctx,
                   a->asks_each_query
                       ? "Production: asks before each query until this connection closes."
                       : "Production: capped at Schema. Ask needs the connection name typed.",
                   12, HOB_TOKEN(HOB_COL_WARNING));
  if (!a->raise_open) return;
  const char* name = a->name[0] ? a->name : c->label;
  gui_agent_card(ctx);
  gui_agent_text(ctx, "Let the agent query production data?", 13, HOB_TOKEN(HOB_COL_TEXT));
  char line[512];
  snprintf(line, sizeof(line),
           "Type %s to confirm. Each query still waits for Run once; back to Schema when the "
           "connection closes.",
           name);
  gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  Field(ctx, "agent-raise", nullptr, name, a->raise_text, sizeof(a->raise_text));
  hob_box_desc d{};
  d.gap = 8;
  (void)hob_row_begin(ctx, &d);
  hob_button_opts ok{};
  ok.variant = HOB_BUTTON_PRIMARY;
  ok.size = HOB_BUTTON_SMALL;
  ok.disabled = strcmp(a->raise_text, name) != 0;
  if (ok.disabled) ok.tooltip = "Type the connection's name to allow it";
  if (hob_button(ctx, "Allow with approval", &ok)) {
    a->access = 2;
    a->raise_open = 0;
    gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
  }
  hob_button_opts cancel{};
  cancel.size = HOB_BUTTON_SMALL;
  if (hob_button(ctx, "Cancel##agent-raise", &cancel)) {
    a->raise_text[0] = 0;
    a->raise_open = 0;
  }
  hob_close(ctx);
  hob_card_end(ctx);
}

// The host of an http:// address that is not this machine, or "" when the address is https,
// local or not a URL.
std::string RemotePlainHost(const char* url) {
  if (strncasecmp(url, "http://", 7) != 0) return "";
  std::string rest(url + 7);
  size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  for (char& ch : host) ch = (char)tolower((unsigned char)ch);
  if (host.empty() || host == "127.0.0.1" || host == "::1" || host == "localhost") return "";
  return host;
}

}  // namespace

void gui_agent_key_form(hob_ctx* ctx, const char* set_label, const char* placeholder) {
  gui_agent_record* a = Rec();
  if (!ctx || !a) return;
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
  if (a->key_saved) {
    hob_chip_opts chip{};
    chip.tone = 2;
    hob_chip(ctx, set_label ? set_label : "API key set", &chip);
    if (gui_agent_button(ctx, "Remove key", HOB_BUTTON_OUTLINE, false, nullptr))
      gui_agent_store(GUI_ACTION_REMOVE_API_KEY);
  } else {
    hob_text_field_opts o{};
    o.placeholder = placeholder;
    o.password = 1;
    (void)hob_text_field(ctx, "agent-key", a->key, sizeof(a->key), &o);
    hob_button_opts s{};
    s.size = HOB_BUTTON_SMALL;
    s.variant = HOB_BUTTON_OUTLINE;
    s.disabled = a->key[0] == 0;
    if (s.disabled) s.tooltip = "Paste a key first";
    if (hob_button(ctx, "Save key", &s)) {
      if (a->provider == 7 || a->provider == 8) {
        g_models.loading = 1;
        a->settings_open = 1;
      }
      gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    }
  }
  hob_close(ctx);
}

void gui_agent_settings_form(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_agent_record* a = &c->agent;
  Label(ctx, "Provider",
        "Choose how the agent pays for model use. Nothing is sent until you ask a question.");
  int32_t provider = a->provider;
  hob_select_opts so{};
  if (hob_select(ctx, "agent-provider", kProviders, 9, &provider, &so) && provider != a->provider) {
    bool listed = provider == 7 || provider == 8;
    if (listed && a->provider != 7 && a->provider != 8) g_models.loading = 1;
    a->provider = provider;
    gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
  }
  int p = a->provider >= 0 && a->provider <= 8 ? a->provider : 0;
  gui_agent_text(ctx, kHints[p], 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  switch (p) {
    case 0:
      if (a->signed_in) {
        hob_chip_opts chip{};
        chip.tone = 2;
        hob_chip(ctx, a->account[0] ? a->account : "Signed in", &chip);
        if (gui_agent_button(ctx, "Sign out", HOB_BUTTON_OUTLINE, false, nullptr))
          gui_agent_store(GUI_ACTION_REMOVE_API_KEY);
      } else if (gui_agent_button(
                     ctx, a->browser_wait ? "Waiting for the browser..." : "Continue with ChatGPT",
                     HOB_BUTTON_PRIMARY, a->browser_wait,
                     a->browser_wait ? "Finish the sign-in in the browser" : nullptr)) {
        gui_agent_store(GUI_ACTION_CHATGPT_SIGN_IN);
      }
      break;
    case 2:
      if (!a->codex_found)
        gui_agent_text(ctx,
                       "codex was not found on PATH. Install Codex CLI 0.167.0 or later and run "
                       "codex login, then reopen this view.",
                       12, HOB_TOKEN(HOB_COL_DANGER));
      break;
    case 4:
      if (!a->agy_found)
        gui_agent_text(ctx,
                       "agy was not found on PATH. Install Antigravity CLI, then reopen this view.",
                       12, HOB_TOKEN(HOB_COL_DANGER));
      gui_agent_key_form(ctx, nullptr, KeyPlaceholder(p));
      break;
    case 1:
    case 3:
      gui_agent_key_form(ctx, nullptr, KeyPlaceholder(p));
      ModelField(ctx, a);
      break;
    case 7:
    case 8:
      gui_agent_key_form(ctx, nullptr, KeyPlaceholder(p));
      ListedModels(ctx, a);
      break;
    case 5:
      Field(ctx, "agent-bedrock-profile", "AWS profile", "default", a->profile, sizeof(a->profile));
      Field(ctx, "agent-bedrock-region", "AWS region", "from the profile or AWS_REGION", a->region,
            sizeof(a->region));
      ModelField(ctx, a);
      break;
    default: {
      Field(ctx, "agent-local-url", "Base URL", "http://127.0.0.1:11434/v1", a->local_url,
            sizeof(a->local_url));
      gui_agent_key_form(ctx, "Optional API key set", KeyPlaceholder(6));
      // A key sent over plain http to another machine can be read on the way.
      std::string host = RemotePlainHost(a->local_url);
      if (!host.empty() && (a->key_saved || a->key[0])) {
        char line[700];
        snprintf(line, sizeof(line),
                 "This key would travel unencrypted to %s. Use https or a local address.",
                 host.c_str());
        gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_DANGER));
      }
      ModelField(ctx, a);
      break;
    }
  }
  hob_separator(ctx);
  Access(ctx, c);
  if (a->access > 0) {
    char link[96];
    snprintf(link, sizeof(link), "Masked columns (%d), denied tables (%d)", Entries(a->mask),
             Entries(a->deny));
    if (hob_link(ctx, link)) a->privacy_shown = !a->privacy_shown;
    gui_agent_text(ctx,
                   "Comma-separated; * matches any text. Masked values reach the agent as "
                   "[masked]. Best effort: also give this connection a read-only role with "
                   "limited grants.",
                   12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    if (a->privacy_shown) {
      Field(ctx, "agent-mask", "Masked columns", "*email*, *token*", a->mask, sizeof(a->mask));
      Field(ctx, "agent-deny", "Denied tables", "users, billing.*", a->deny, sizeof(a->deny));
    }
  }
  Label(ctx, "Max tool calls",
        "Tool calls per question. Two before the limit the agent is warned; at the limit it "
        "answers from what it has.");
  hob_text_field_opts co{};
  co.width = {HOB_SIZE_FIXED, 72};
  (void)hob_text_field(ctx, "agent-calls", a->calls, sizeof(a->calls), &co);
  Label(ctx, "Audit log",
        "Every agent query and its approval, confirmed writes and production overrides are "
        "appended to audit.jsonl in the config folder.");
  hob_box_desc d{};
  d.gap = 8;
  (void)hob_row_begin(ctx, &d);
  if (gui_agent_button(ctx, "CSV", HOB_BUTTON_OUTLINE, false, "Export the audit log as CSV")) {
    Copy(a->export_format, sizeof(a->export_format), "csv");
    gui_agent_store(GUI_ACTION_EXPORT_AUDIT);
  }
  if (gui_agent_button(ctx, "JSONL", HOB_BUTTON_OUTLINE, false,
                       "Export the audit log as JSON Lines")) {
    Copy(a->export_format, sizeof(a->export_format), "jsonl");
    gui_agent_store(GUI_ACTION_EXPORT_AUDIT);
  }
  hob_close(ctx);
  if (a->notice[0]) gui_agent_text(ctx, a->notice, 12, HOB_TOKEN(HOB_COL_TEXT));
  hob_button_opts done{};
  done.variant = HOB_BUTTON_PRIMARY;
  done.size = HOB_BUTTON_SMALL;
  if (hob_button(ctx, "Done", &done)) {
    a->settings_open = 0;
    gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
  }
}

int gui_agent_ready(void) {
  gui_agent_record* a = Rec();
  if (!a) return 0;
  switch (a->provider) {
    case 0:
      return a->signed_in;
    case 1:
    case 3:
    case 7:
    case 8:
      return a->key_saved;
    case 2:
      return a->codex_found;
    case 4:
      return a->key_saved && a->agy_found;
    case 5:
    case 6:
      return 1;
    default:
      return 0;
  }
}

void gui_agent_state(int provider, int access, int max_calls, const char* model,
                     const char* account, int signed_in, int key_saved, int codex_found,
                     int agy_found, int welcome, int browser_wait, const char* notice) {
  gui_agent_record* a = Rec();
  if (!a) return;
  a->provider = provider >= 0 && provider <= 8 ? provider : 0;
  a->access = access >= 0 && access <= 3 ? access : 1;
  snprintf(a->calls, sizeof(a->calls), "%d", max_calls);
  Copy(a->model, sizeof(a->model), model);
  Copy(a->account, sizeof(a->account), account);
  Copy(a->notice, sizeof(a->notice), notice);
  a->signed_in = signed_in != 0;
  a->key_saved = key_saved != 0;
  a->codex_found = codex_found != 0;
  a->agy_found = agy_found != 0;
  a->welcome = welcome != 0;
  a->browser_wait = browser_wait != 0;
}

int gui_agent_provider(void) { return Rec() ? Rec()->provider : 0; }
int gui_agent_access(void) { return Rec() ? Rec()->access : 0; }
int gui_agent_max_calls(void) {
  if (!Rec()) return 1;
  long n = strtol(Rec()->calls, nullptr, 10);
  return n < 1 ? 1 : n > 100 ? 100 : (int)n;
}
const char* gui_agent_model(void) { return Rec() ? Rec()->model : ""; }
const char* gui_agent_export_format(void) { return Rec() ? Rec()->export_format : ""; }

void gui_agent_models_reset(int provider, int ok, const char* status) {
  g_models.loading = 0;
  g_models.count = 0;
  g_models.provider = provider;
  g_models.ok = ok != 0;
  Copy(g_models.status, sizeof(g_models.status), status);
}

void gui_agent_model_add(const char* id, const char* label) {
  if (g_models.count >= kModels) return;
  Copy(g_models.id[g_models.count], 128, id);
  Copy(g_models.label[g_models.count], 96, label);
  ++g_models.count;
}

int gui_agent_models_loading(void) { return g_models.loading; }

const char* gui_agent_key(void) { return Rec() ? Rec()->key : ""; }
void gui_agent_key_clear(void) {
  if (Rec()) gui_wipe(Rec()->key, sizeof(Rec()->key));
}
void gui_agent_local(const char* url) {
  if (Rec()) Copy(Rec()->local_url, sizeof(Rec()->local_url), url);
}
const char* gui_agent_local_base_url(void) { return Rec() ? Rec()->local_url : ""; }
void gui_agent_bedrock(const char* profile, const char* region) {
  if (!Rec()) return;
  Copy(Rec()->profile, sizeof(Rec()->profile), profile);
  Copy(Rec()->region, sizeof(Rec()->region), region);
}
const char* gui_agent_bedrock_profile(void) { return Rec() ? Rec()->profile : ""; }
const char* gui_agent_bedrock_region(void) { return Rec() ? Rec()->region : ""; }
void gui_agent_privacy(const char* mask, const char* deny) {
  if (!Rec()) return;
  Copy(Rec()->mask, sizeof(Rec()->mask), mask);
  Copy(Rec()->deny, sizeof(Rec()->deny), deny);
}
const char* gui_agent_mask(void) { return Rec() ? Rec()->mask : ""; }
const char* gui_agent_deny(void) { return Rec() ? Rec()->deny : ""; }
const char* gui_agent_raise_text(void) { return Rec() ? Rec()->raise_text : ""; }
void gui_agent_raise_clear(void) {
  if (Rec()) memset(Rec()->raise_text, 0, sizeof(Rec()->raise_text));
}
