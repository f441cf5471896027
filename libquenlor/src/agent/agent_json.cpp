// libquenlor/src/agent/agent_json.cpp: the agent's JSON replies and its readers of switches and ports.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
// Turns setting texts into switches and port numbers, and builds the JSON text of replies. The
// setting readers first compare a blank-free, lower-case copy with the on and off words, and only
// a port that matches neither is parsed as digits from the original text. The reply builders send
// their strings through json_quote, which escapes them byte by byte.
bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without blanks, in lower case.
std::string squeezed(const char* text) {
  // Blanks inside the text go too, so " O N " becomes "on".
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!is_blank(c)) out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

bool word_is_on(const std::string& word) {
  return word == "1" || word == "on" || word == "true" || word == "yes";
}
bool word_is_off(const std::string& word) {
  return word.empty() || word == "0" || word == "off" || word == "false" || word == "no";
}
}  // namespace

bool agent_switch_from(const char* text) { return text != nullptr && word_is_on(squeezed(text)); }

// Gives 0 for no port. The words are tried before the digits, so "1" means on and yields
// default_port, while "+1" is parsed and yields port 1.
int agent_port_from(const char* text, int default_port) {
  if (text == nullptr) return 0;
  const std::string word = squeezed(text);
  if (word_is_off(word)) return 0;
  if (word_is_on(word)) return default_port;
  const char* p = text;
  while (is_blank(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    // Growth stops once the value passes 0x7FFFFFFF, so a long run of digits cannot overflow and
    // still ends far above 65535.
    if (value <= 0x7FFFFFFF) value = value * 10 + (*p - '0');
  }
  // The digits must reach the end of the text: "80a" gives 0, as does "-80".
  if (digits == 0 || *p != '\0' || negative) return 0;
  return value >= 1 && value <= 65535 ? static_cast<int>(value) : 0;
}

bool agent_port_unreadable(const char* text) {
  // The default of 1 makes an on word return a nonzero port, so a 0 here can only come from text
  // that failed to parse.
  return text != nullptr && !word_is_off(squeezed(text)) && agent_port_from(text, 1) == 0;
}

std::string json_quote(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      // UTF-8 passes unchanged; a byte that is not part of it stands for U+FFFD, so the reply
      // stays valid JSON whatever bytes a command held.
      const std::size_t length = utf8_sequence_length(text, at);
      if (length == 0) {
        out += "\\ufffd";
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string json_ok(std::string_view cmd, std::string_view extra) {
  std::string out = "{\"ok\":true,\"cmd\":" + json_quote(cmd);
  // The extra text is appended as it is, so it must be empty or start with a comma and hold
  // complete JSON members.
  out += extra;
  out.push_back('}');
  return out;
}

std::string json_error(std::string_view message) {
  return "{\"ok\":false,\"error\":" + json_quote(message) + "}";
}
}  // namespace quenlor
