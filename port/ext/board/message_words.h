// port/ext/board/message_words.h: the board's messages: 16 templates with up to two blanks filled from a
// fixed vocabulary or the game's item names, their 5-byte form, their checks and their text pieces.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/ext/board/messages.h"
#include "port/platform/files/language.h"

namespace qv::ext {
constexpr std::uint16_t MESSAGE_NO_WORD = 0xFFFF;
constexpr std::uint16_t MESSAGE_ITEM_WORD = 0x1000;  // plus the item id
constexpr std::size_t MESSAGE_BYTES = 5;
constexpr std::size_t MESSAGE_TEMPLATE_COUNT = 16;
constexpr std::size_t MESSAGE_FIXED_WORD_COUNT = 71;
constexpr std::size_t MESSAGE_KIND_COUNT = 7;

struct Message {
  std::uint8_t template_id = 0;  // 0 to 15
  std::uint16_t word1 = MESSAGE_NO_WORD;
  std::uint16_t word2 = MESSAGE_NO_WORD;
  bool operator==(const Message&) const = default;
};

enum MessageWordKind : std::uint8_t {
  MESSAGE_KIND_DIRECTION,
  MESSAGE_KIND_FEATURE,
  MESSAGE_KIND_ACTION,
  MESSAGE_KIND_ENEMY,
  MESSAGE_KIND_PERSON,
  MESSAGE_KIND_CONDITION,
  MESSAGE_KIND_ITEM,
};

// One of the player's own messages with its good count; unsent when it never reached the online
// service (only the players on the floor at the time got it).
struct MessageOut {
  Message message;
  std::uint32_t good = 0;
  bool unsent = false;
};

struct MessageWord {
  std::uint16_t value;
  std::uint8_t kind;
};

struct MessageTemplate {
  const char* english;
  const char* japanese;
  std::uint8_t blanks;
};

// A text, or an item (not 255) whose name the drawing shows in the reader's language.
using MessagePiece = qv::MessageTextPiece;

std::span<const MessageTemplate> message_templates();
// The words of one kind in value order; empty for kinds above 6. Built once, safe from any thread.
std::span<const MessageWord> message_words(std::uint8_t kind);
const char* message_kind_name(std::uint8_t kind, Language language);

std::array<std::uint8_t, MESSAGE_BYTES> message_encode(const Message& message);
// None unless exactly 5 bytes of a known template with exactly its blanks filled by known words.
std::optional<Message> message_decode(std::span<const std::uint8_t> bytes);
MessagePiece message_word_piece(std::uint16_t word, Language language);
// With `blanks_shown`, a blank without a word reads "___" (a draft); otherwise it is an empty
// piece.
std::vector<MessagePiece> message_pieces(const Message& message, Language language,
                                         bool blanks_shown = false);
}  // namespace qv::ext
