// libquenlor/src/printable_text.cpp: bytes from files made safe to print on a terminal.
#include "libquenlor/src/printable_text.h"

#include <cstdint>

namespace quenlor {
namespace {
void escape(std::string& out, std::uint8_t byte) {
  static const char HEX[] = "0123456789abcdef";
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 15];
}

// The length of the valid UTF-8 sequence of two to four bytes at `i`, or 0; `code` is its value.
std::size_t decode(std::string_view text, std::size_t i, std::uint32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

// Characters that reorder the rest of a line or break it in some viewers.
bool line_bending(std::uint32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The length of the printable UTF-8 sequence at `i` (no C1 control, and with `strict` nothing
// that bends the line), or 0.
std::size_t sequence_length(std::string_view text, std::size_t i, bool strict) {
  std::uint32_t code = 0;
  const std::size_t length = decode(text, i, code);
  if (code >= 0x80 && code <= 0x9F) return 0;
  if (strict && line_bending(code)) return 0;
  return length;
}

// Appends the text made printable, stopping before the piece that would take `out` past `most`
// bytes; the count of the text's bytes taken.
std::size_t append_printable(std::string& out, std::string_view text, bool keep_tabs, bool strict,
                             std::size_t most) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if ((byte >= 0x20 && byte < 0x7F) || (keep_tabs && byte == '\t')) {
      if (out.size() + 1 > most) break;
      out += text[i++];
      continue;
    }
    const std::size_t length = byte >= 0x80 ? sequence_length(text, i, strict) : 0;
    if (out.size() + (length == 0 ? 4 : length) > most) break;
    if (length == 0) {
      escape(out, byte);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return i;
}
}  // namespace

std::string printable_text(std::string_view text, bool keep_tabs) {
  std::string out;
  out.reserve(text.size());
  append_printable(out, text, keep_tabs, false, std::string::npos);
  return out;
}

std::string printable_capped(std::string_view text, std::size_t most) {
  std::string out;
  const std::size_t taken = append_printable(out, text, false, true, most);
  if (taken < text.size()) out += " ... (" + std::to_string(text.size() - taken) + " more bytes)";
  return out;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  std::uint32_t code = 0;
  return decode(text, at, code);
}

std::size_t utf8_valid_length(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = decode(text, i, code);
    if (length == 0) break;
    i += length;
  }
  return i;
}
}  // namespace quenlor
