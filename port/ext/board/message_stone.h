// port/ext/board/message_stone.h: the message stone's item menu: a writer that walks the player from
// leaving a message or looking at their own, through a template, a word kind and a word for each
// blank, to leaving it at their place.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "port/ext/board/message_words.h"
#include "port/ext/board/item_menu.h"
#include "port/ext/board/messages.h"

namespace qv::ext {
enum MessageWriterStep : std::uint8_t {
  WRITER_START,
  WRITER_OWN,
  WRITER_TEMPLATE,
  WRITER_KIND,
  WRITER_WORD,
  WRITER_CONFIRM,
};

struct WriterPress {
  std::uint8_t state = 0;  // 0 stay, 1 close, 2 done
  std::optional<Message> message;
};

class MessageWriter {
 public:
  explicit MessageWriter(std::size_t rows_per_page) : m_rows(rows_per_page ? rows_per_page : 1) {}
  WriterPress press(ItemMenuKey key, const std::vector<MessageOut>& own);
  ItemMenuPage page(Language language, const std::vector<MessageOut>& own) const;
  std::uint8_t step() const { return m_step; }
  std::size_t cursor() const { return m_cursor; }
  std::size_t first_visible() const { return m_first; }
  const Message& draft() const { return m_draft; }
  std::size_t blank() const { return m_blank; }

 private:
  std::size_t row_count(std::size_t own) const;
  void go(std::uint8_t step, std::size_t cursor);
  void keep_in_view();
  void reopen_word(std::size_t blank);
  WriterPress back();
  std::uint16_t& word(std::size_t blank) { return blank == 0 ? m_draft.word1 : m_draft.word2; }

  std::size_t m_rows;
  std::uint8_t m_step = WRITER_START;
  std::size_t m_cursor = 0, m_first = 0;
  Message m_draft{0, MESSAGE_NO_WORD, MESSAGE_NO_WORD};
  std::size_t m_blank = 0;
  std::uint8_t m_kind = 0;
};

// What the board keeps for the stone (port/ext/board/messages.cpp): the own messages, newest first, and
// posting at the player's place.
const std::vector<MessageOut>& messages_own();
MessageLeft messages_post_here(const Message& message);
}  // namespace qv::ext
