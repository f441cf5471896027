// port/ext/board/message_box.h: the box that reads the messages on one cell: its pages, its choices
// (leave, good, next) and its status line, and the good ratings the player's own messages gained.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "port/ext/board/message_place.h"
#include "port/platform/files/language.h"

namespace qv::ext {
enum MessageChoice : std::uint8_t {
  MESSAGE_CHOICE_LEAVE,
  MESSAGE_CHOICE_GOOD,
  MESSAGE_CHOICE_NEXT
};
// 0: the player may rate the current message; 1: not (own, already rated, or not found).
enum MessageRating : std::uint8_t { MESSAGE_MAY_RATE = 0, MESSAGE_MAY_NOT_RATE = 1 };
enum MessageKey : std::uint8_t {
  MESSAGE_KEY_UP,
  MESSAGE_KEY_DOWN,
  MESSAGE_KEY_CONFIRM,
  MESSAGE_KEY_BACK
};

class MessageBox {
 public:
  void open(std::vector<std::uint64_t> ids, MessageCell cell);
  void close();
  bool is_open() const { return !m_ids.empty(); }
  std::optional<std::uint64_t> current() const;
  std::size_t page() const { return m_page; }
  std::size_t page_count() const { return m_ids.size(); }
  std::vector<MessageChoice> choices(MessageRating rating) const;
  std::size_t cursor(MessageRating rating) const;
  // Closes the box when the position (in cells) is more than one cell from the box's cell.
  void follow(float x, float z);
  // The id to rate good, when the key chose it.
  std::optional<std::uint64_t> press(MessageKey key, MessageRating rating);

 private:
  std::vector<std::uint64_t> m_ids;
  MessageCell m_cell;
  std::size_t m_page = 0, m_cursor = 0;
};

struct MessageCount {
  std::uint64_t id = 0;
  std::uint32_t good = 0;
};

// The good ratings gained since `before`: rises of ids in both lists (new ids add nothing).
std::uint32_t message_good_gained(const std::vector<MessageCount>& before,
                                  const std::vector<MessageCount>& after);
// The box's status line: the page line, the own line and the good line, joined by two spaces.
std::string message_status(Language language, std::size_t page, std::size_t count, bool own,
                           bool rated, std::uint32_t good);
const char* message_choice_label(MessageChoice choice, Language language);
}  // namespace qv::ext
