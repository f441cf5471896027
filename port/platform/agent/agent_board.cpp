// port/platform/agent/agent_board.cpp: the agent shell's view of the message board and its command that
// leaves a message at the player's place.
#include "port/platform/agent/agent_board.h"

#include <cstdlib>

#include "libquenlor/src/agent/agent_server.h"
#include "port/ext/board/messages.h"

namespace qv {
namespace {
// The number at the start of the word in `base` (0: the word's own base); 0 when none is there.
long leading_number(const std::string& word, int base) {
  // strtol stops at the first character that does not fit, so "12abc" gives 12. In base 0, "0x10"
  // is 16 and "010" is 8. A number too large for long is clamped to its limit, which the range
  // check in do_leave then refuses.
  return std::strtol(word.c_str(), nullptr, base);
}
}  // namespace

// The comma is added here because messages_json gives members to splice into the reply, not an
// object of its own.
std::string do_messages(std::span<const std::string>) {
  return quenlor::json_ok("messages", "," + ext::messages_json());
}

std::string do_leave(std::span<const std::string> args) {
  if (args.empty() || args.size() > 3) return quenlor::json_error("leave <template> [word] [word]");
  // The template is read as decimal only, while the words may also be hexadecimal or octal.
  const long template_id = leading_number(args[0], 10);
  // 65535 stands for a word left out, so typing it has the same effect as omitting it.
  const long word1 = args.size() > 1 ? leading_number(args[1], 0) : 65535;
  const long word2 = args.size() > 2 ? leading_number(args[2], 0) : 65535;
  // Checked while still long: after the casts below, a template of 256 would wrap to 0 and pass
  // for a valid one.
  if (template_id < 0 || template_id > 255 || word1 < 0 || word1 > 65535 || word2 < 0 ||
      word2 > 65535) {
    return quenlor::json_error("a template is 0..255 and a word 0..65535");
  }
  const ext::MessageLeft left = ext::messages_leave_here(static_cast<std::uint8_t>(template_id),
                                                        static_cast<std::uint16_t>(word1),
                                                        static_cast<std::uint16_t>(word2));
  // Only this outcome is an error. The ones below reply ok, because the message was left.
  if (left == ext::MessageLeft::No) {
    return quenlor::json_error("not left: no floor entered, or an unknown template or word");
  }
  if (left == ext::MessageLeft::Unsent) {
    return quenlor::json_ok("leave",
                            ",\"sent\":false,\"note\":\"the message did not reach the online "
                            "service: the floor's connection to it has closed; only the players on "
                            "the floor get it\"");
  }
  // Here "sent" is a string, above it is the boolean false, and on full success it is absent; a
  // client must handle all three.
  if (left == ext::MessageLeft::Pending) {
    return quenlor::json_ok("leave",
                            ",\"sent\":\"pending\",\"note\":\"the floor's connection to the online "
                            "service is still opening: the message goes out when it opens, and is "
                            "told as not sent if it never does\"");
  }
  return quenlor::json_ok("leave", "");
}
}  // namespace qv
