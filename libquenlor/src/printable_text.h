// libquenlor/src/printable_text.h: bytes from files made safe to print on a terminal.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quenlor {
// The text with every control character (C0, DEL and the UTF-8 encoded C1 range) and every byte
// that is not part of valid UTF-8 written as \xNN, so a name read from a file can neither move the
// cursor, retitle the terminal nor clear it. Other UTF-8 text is kept as it is. A tab is kept only
// when `keep_tabs` is set (it cannot leave the line).
std::string printable_text(std::string_view text, bool keep_tabs = false);
// For texts from the network, which may be of any length and written to mislead: as
// `printable_text`, with the characters that reorder a line (the bidirectional controls) and the
// line and paragraph separators escaped too, and at most `most` bytes of that kept, whole
// characters and escapes only; a cut text ends in " ... (N more bytes)", N counting the text's own
// bytes left out.
std::string printable_capped(std::string_view text, std::size_t most);
// The length of the longest start of the text that is valid UTF-8.
std::size_t utf8_valid_length(std::string_view text);
// The length of the well-formed UTF-8 sequence of two to four bytes that starts at `at` (no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when the byte there starts none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);
}  // namespace quenlor
