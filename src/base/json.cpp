#include "base/json.h"
#include "base/json_plain.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/text.h"

namespace vantel {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendFloat(std::string& out, double f) {
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  const double magnitude = std::fabs(f);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, f,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  (void)ec;  // 64 bytes hold any shortest fixed form below 1e21 and any exponent form
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  // Go shortens a two-digit negative exponent with a leading zero: 1e-07 becomes 1e-7.
  const std::size_t n = text.size();
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    out.append(text.substr(0, n - 2));
    out += text[n - 1];
    return;
  }
  out.append(text);
}

void AppendBase64(std::string& out, const Json::binary_t& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out += '"';
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 0x3F];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  out += '"';
}

void AppendNewline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// depth < 0: compact; otherwise the indentation level of `value`.
void Write(std::string& out, const Json& value, int depth) {
  const bool indent = depth >= 0;
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      AppendFloat(out, value.get<double>());
      return;
    case Json::value_t::string:
      AppendGoJSONString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      AppendBase64(out, value.get_binary());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (indent) AppendNewline(out, depth + 1);
        Write(out, item, indent ? depth + 1 : -1);
      }
      if (indent && !value.empty()) AppendNewline(out, depth);
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (indent) AppendNewline(out, depth + 1);
        AppendGoJSONString(out, key);
        out += indent ? ": " : ":";
        Write(out, item, indent ? depth + 1 : -1);
      }
      if (indent && !value.empty()) AppendNewline(out, depth);
      out += '}';
      return;
    }
  }
}

// The ASCII bytes the Go encoder writes as themselves.
constexpr std::array<bool, 256> kPlainJSONBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b)
    plain[b] = b != '"' && b != '\\' && b != '<' && b != '>' && b != '&';
  return plain;
}();

}  // namespace

void AppendGoJSONString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    // A run of bytes that stand for themselves goes in with one append (an audit log of a long
    // script writes megabytes of them).
    size_t plain = 0;
    while (plain < text.size() && kPlainJSONBytes[static_cast<unsigned char>(text[plain])]) ++plain;
    if (plain > 0) {
      out.append(text.substr(0, plain));
      text.remove_prefix(plain);
      continue;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    if (b < 0x80) {
      text.remove_prefix(1);
      switch (b) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        default:
          break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    DecodedRune d = DecodeRune(text);
    if (d.rune == kRuneError && d.size == 1) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(0, d.size));
    }
    text.remove_prefix(d.size);
  }
  out += '"';
}

bool GoJSONPlain(std::string_view text) {
  for (char c : text)
    if (!kPlainJSONBytes[static_cast<unsigned char>(c)]) return false;
  return true;
}

void AppendGoJSON(std::string& out, const Json& value) { Write(out, value, -1); }

std::string GoJSON(const Json& value) {
  std::string out;
  Write(out, value, -1);
  return out;
}

std::string GoJSONIndent(const Json& value) {
  std::string out;
  Write(out, value, 0);
  return out;
}

}  // namespace vantel
