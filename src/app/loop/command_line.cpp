/*
 * Parses the arguments in one pass from left to right and builds the flag list text, both from the
 * table kFlags. ParseCommandLine looks each name up there, stores its value and returns at the
 * first error or help request. What is left after the flags becomes the positional arguments, and
 * the caller acts on the outcome.
 */
#include "app/loop/command_line.h"

#include <optional>

namespace vantel::app {
namespace {

struct FlagSpec {
  std::string_view name;
  bool takes_value;
  std::string_view help;
};

// ParseCommandLine stores a flag without a value in demo, and one with a value in check_out unless
// it is smoke-out. A new entry therefore needs its own branch there.
constexpr FlagSpec kFlags[] = {
    {"demo", false, "open a disposable sample database"},
    {"smoke-out", true,
     "render the native window until Ready, save a PNG screenshot to this path, and exit"},
    {"check-out", true,
     "walk through the connection dialog, a query and Updates, saving screenshots to this "
     "folder (scripts/release-check.sh)"},
};

const FlagSpec* FindFlag(std::string_view name) {
  for (const auto& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Other spellings, such as "yes", give no value, so the caller can tell a bad one from false.
std::optional<bool> ParseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False")
    return false;
  return std::nullopt;
}

ParsedCommandLine FlagError(std::string error) {
  ParsedCommandLine out;
  out.outcome = ParsedCommandLine::Outcome::kFlagError;
  out.error = std::move(error);
  return out;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine out;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" is too short for a flag and counts as positional.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++i;
      break;
    }
    std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return FlagError("bad flag syntax: " + std::string(arg));
    }
    std::optional<std::string_view> value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      value = body.substr(eq + 1);
      body = body.substr(0, eq);
    }
    // Help wins over whatever follows it, but a bad flag before it has already returned its error.
    if (body == "h" || body == "help") {
      out.outcome = ParsedCommandLine::Outcome::kHelp;
      return out;
    }
    const FlagSpec* spec = FindFlag(body);
    if (spec == nullptr) return FlagError("flag provided but not defined: -" + std::string(body));
    if (!spec->takes_value) {
      // The next argument is not consumed: "-demo false" sets demo to true and leaves "false" as a
      // positional argument, while "-demo=false" sets it to false.
      auto b = value ? ParseBool(*value) : std::optional<bool>(true);
      if (!b) {
        return FlagError("invalid boolean value \"" + std::string(*value) + "\" for -" +
                         std::string(body));
      }
      out.flags.demo = *b;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return FlagError("flag needs an argument: -" + std::string(body));
      // Taken as it stands, even with a leading dash. "-smoke-out=" does not get here, since its
      // empty value counts as given.
      value = args[++i];
    }
    (body == "smoke-out" ? out.flags.smoke_out : out.flags.check_out) = std::string(*value);
  }
  out.flags.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return out;
}

std::string FlagList() {
  std::string text = "Usage of vantel:\n";
  for (const auto& f : kFlags) {
    text += "  -";
    text += f.name;
    if (f.takes_value) text += " string";
    text += "\n    \t";
    text += f.help;
    text += "\n";
  }
  return text;
}

}  // namespace vantel::app
