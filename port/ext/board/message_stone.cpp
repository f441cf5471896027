// port/ext/board/message_stone.cpp: the message stone's item menu: a writer that walks the player from
// leaving a message or looking at their own, through a template, a word kind and a word for each
// blank, to leaving it at their place.
#include "port/ext/board/message_stone.h"

#include <algorithm>
#include <string>

#include "port/ext/board/message_box.h"
#include "port/ext/board/messages.h"

namespace qv::ext {
namespace {
// Drives the stone's menu as a small state machine: m_step says which list is shown, and press()
// and page() both read it. The usual path is start, template, then kind and word once per blank,
// then confirm, with the draft filled in along the way. back() walks the same path in reverse and
// reopens words already chosen. The writer itself posts nothing: it returns the finished draft
// with state 2, and StoneMenu posts it. The player's own messages are passed in on each call, so
// their number may change between calls.
constexpr std::size_t STONE_ROWS = 7;

struct Texts {
  const char* english;
  const char* japanese;
  const char* in(Language language) const {
    return language == Language::English ? english : japanese;
  }
};

// Indexed by m_step, so the order must follow MessageWriterStep.
const Texts STEP_TITLES[] = {
    {"MESSAGE STONE", "ことばの いし"}, {"YOUR MESSAGES", "のこした ことば"},
    {"CHOOSE A MESSAGE", "ぶんれい"},   {"CHOOSE A KIND", "ことばの なかま"},
    {"CHOOSE A WORD", "ことば"},        {"LEAVE IT HERE", "ここに おく"},
};
constexpr Texts LEAVE_ROW{"LEAVE A MESSAGE", "ことばの かきこみ"};
constexpr Texts MINE_ROW{"YOUR MESSAGES", "のこした ことば"};
constexpr Texts NONE_ROW{"NONE", "なし"};
constexpr Texts LEAVE_HERE{"LEAVE IT HERE", "ここに おく"};
constexpr Texts BACK_ROW{"BACK", "もどる"};
constexpr Texts GOOD_COUNT{" GOOD ", " よい "};
constexpr Texts NOT_SENT{" NOT SENT", " とどいて いない"};

// Item number 255 marks a piece as plain text.
std::vector<MessagePiece> text_row(const char* text) { return {{text, 255}}; }

std::uint8_t blanks_of(const Message& message) {
  return message_templates()[message.template_id].blanks;
}

class StoneMenu : public ItemMenu {
 public:
  std::uint8_t press(ItemMenuKey key) override {
    const WriterPress pressed = m_writer.press(key, messages_own());
    if (pressed.state != 2) return pressed.state;
    // Both answers close the menu; 2 is kept for a message that was left, and a post answered with
    // No becomes 1.
    return pressed.message && messages_post_here(*pressed.message) != MessageLeft::No ? 2 : 1;
  }
  ItemMenuPage page(Language language) const override {
    return m_writer.page(language, messages_own());
  }

 private:
  MessageWriter m_writer{STONE_ROWS};
};
}  // namespace

// The counts must match the rows page() builds for the same step, because the cursor moves by
// these and is drawn against those.
std::size_t MessageWriter::row_count(std::size_t own) const {
  switch (m_step) {
    case WRITER_START:
    case WRITER_CONFIRM:
      return 2;
    case WRITER_OWN:
      return own;
    case WRITER_TEMPLATE:
      return MESSAGE_TEMPLATE_COUNT;
    case WRITER_KIND:
      return MESSAGE_KIND_COUNT;
    case WRITER_WORD:
      return message_words(m_kind).size();
  }
  return 0;
}

void MessageWriter::keep_in_view() {
  if (m_cursor < m_first) m_first = m_cursor;
  // Scrolls just far enough to make the cursor the last visible row: with 7 rows and the cursor at
  // 9, the first row becomes 3.
  if (m_cursor >= m_first + m_rows) m_first = m_cursor - m_rows + 1;
}

void MessageWriter::go(std::uint8_t step, std::size_t cursor) {
  m_step = step;
  m_cursor = cursor;
  m_first = 0;
  keep_in_view();
}

// Returns to the word list of a blank that is already filled, with the cursor on the word chosen
// before. The draft holds only the word's value, so its kind and row are found by searching each
// kind's list; a value found in none falls back to the first row of the first kind.
void MessageWriter::reopen_word(std::size_t blank) {
  const std::uint16_t chosen = word(blank);
  std::uint8_t kind = 0;
  std::size_t row = 0;
  for (std::uint8_t k = 0; k < MESSAGE_KIND_COUNT; ++k) {
    const auto words = message_words(k);
    const auto found = std::find_if(words.begin(), words.end(),
                                    [&](const MessageWord& w) { return w.value == chosen; });
    if (found != words.end()) {
      kind = k;
      row = static_cast<std::size_t>(found - words.begin());
      break;
    }
  }
  m_blank = blank;
  m_kind = kind;
  // Cleared only after the search has read it, so that the footer shows the blank as open again.
  word(blank) = MESSAGE_NO_WORD;
  go(WRITER_WORD, row);
}

WriterPress MessageWriter::back() {
  switch (m_step) {
    case WRITER_START:
      return {1, std::nullopt};
    case WRITER_OWN:
      go(WRITER_START, 1);
      break;
    case WRITER_TEMPLATE:
      go(WRITER_START, 0);
      break;
    case WRITER_KIND:
      // On the second blank, going back leads to the first blank's word, not to the templates.
      if (m_blank > 0) {
        reopen_word(m_blank - 1);
      } else {
        go(WRITER_TEMPLATE, m_draft.template_id);
      }
      break;
    case WRITER_WORD:
      word(m_blank) = MESSAGE_NO_WORD;
      go(WRITER_KIND, m_kind);
      break;
    case WRITER_CONFIRM:
      if (blanks_of(m_draft) > 0) {
        reopen_word(blanks_of(m_draft) - 1u);
      } else {
        go(WRITER_TEMPLATE, m_draft.template_id);
      }
      break;
  }
  return {};
}

WriterPress MessageWriter::press(ItemMenuKey key, const std::vector<MessageOut>& own) {
  if (key == MESSAGE_KEY_BACK) return back();
  if (m_step == WRITER_OWN) {
    // This list has no cursor, so the keys scroll it and confirm does nothing. With 10 messages
    // and 7 rows the first visible row stops at 3, which keeps the page full.
    const std::size_t last_first = own.size() > m_rows ? own.size() - m_rows : 0;
    if (key == MESSAGE_KEY_DOWN && m_first < last_first) ++m_first;
    if (key == MESSAGE_KEY_UP && m_first > 0) --m_first;
    return {};
  }
  const std::size_t rows = row_count(own.size());
  if (key == MESSAGE_KEY_UP || key == MESSAGE_KEY_DOWN) {
    if (rows == 0) return {};
    if (key == MESSAGE_KEY_UP) {
      m_cursor = m_cursor == 0 ? rows - 1 : m_cursor - 1;
    } else {
      m_cursor = m_cursor + 1 >= rows ? 0 : m_cursor + 1;
    }
    keep_in_view();
    return {};
  }
  if (key != MESSAGE_KEY_CONFIRM) return {};
  switch (m_step) {
    case WRITER_START:
      go(m_cursor == 0 ? WRITER_TEMPLATE : WRITER_OWN, 0);
      break;
    case WRITER_TEMPLATE:
      // The row number is the template id. Both words start empty, so nothing from an earlier
      // draft remains in a blank the new template lacks.
      m_draft = {static_cast<std::uint8_t>(m_cursor), MESSAGE_NO_WORD, MESSAGE_NO_WORD};
      m_blank = 0;
      // A template without blanks, such as TURN BACK, has no words to ask for and goes straight to
      // confirm.
      go(blanks_of(m_draft) > 0 ? WRITER_KIND : WRITER_CONFIRM, 0);
      break;
    case WRITER_KIND:
      m_kind = static_cast<std::uint8_t>(m_cursor);
      go(WRITER_WORD, 0);
      break;
    case WRITER_WORD: {
      const auto words = message_words(m_kind);
      if (m_cursor >= words.size()) break;
      word(m_blank) = words[m_cursor].value;
      // With two blanks, filling blank 0 leads to the kinds again for blank 1; filling blank 1
      // leads to confirm.
      if (m_blank + 1 < blanks_of(m_draft)) {
        ++m_blank;
        go(WRITER_KIND, 0);
      } else {
        go(WRITER_CONFIRM, 0);
      }
      break;
    }
    case WRITER_CONFIRM:
      if (m_cursor == 0) return {2, m_draft};
      // The BACK row takes the same path as the back key, so both reopen the last word.
      return back();
  }
  return {};
}

ItemMenuPage MessageWriter::page(Language language, const std::vector<MessageOut>& own) const {
  std::vector<std::vector<MessagePiece>> rows;
  switch (m_step) {
    case WRITER_START:
      rows = {text_row(LEAVE_ROW.in(language)), text_row(MINE_ROW.in(language))};
      break;
    case WRITER_CONFIRM:
      rows = {text_row(LEAVE_HERE.in(language)), text_row(BACK_ROW.in(language))};
      break;
    case WRITER_OWN:
      for (const MessageOut& out : own) {
        std::vector<MessagePiece> row = message_pieces(out.message, language);
        row.push_back({out.unsent ? std::string(NOT_SENT.in(language))
                                  : std::string(GOOD_COUNT.in(language)) + std::to_string(out.good),
                       255});
        rows.push_back(std::move(row));
      }
      // The placeholder is drawn only; row_count() still answers 0 for an empty list.
      if (rows.empty()) rows.push_back(text_row(NONE_ROW.in(language)));
      break;
    case WRITER_TEMPLATE:
      for (std::uint8_t t = 0; t < MESSAGE_TEMPLATE_COUNT; ++t) {
        rows.push_back(message_pieces({t, MESSAGE_NO_WORD, MESSAGE_NO_WORD}, language, true));
      }
      break;
    case WRITER_KIND:
      for (std::uint8_t k = 0; k < MESSAGE_KIND_COUNT; ++k) {
        rows.push_back(text_row(message_kind_name(k, language)));
      }
      break;
    case WRITER_WORD:
      for (const MessageWord& w : message_words(m_kind)) {
        rows.push_back({message_word_piece(w.value, language)});
      }
      break;
  }
  ItemMenuPage page;
  page.title = text_row(STEP_TITLES[m_step].in(language));
  const std::size_t n = rows.size();
  // Clamped again here because the own list may have shrunk since the last key: with m_first at 3,
  // 8 messages and 7 rows, drawing starts at 1.
  const std::size_t first = std::min(m_first, n > m_rows ? n - m_rows : 0);
  const std::size_t last = std::min(n, first + m_rows);
  page.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first),
                   rows.begin() + static_cast<std::ptrdiff_t>(last));
  page.hidden_above = first > 0;
  page.hidden_below = last < n;
  const bool selected = m_step != WRITER_OWN && m_cursor >= first && m_cursor < last;
  // One past the last visible row stands for no selection, as on the own messages.
  page.selected_row = static_cast<int>(selected ? m_cursor - first : page.rows.size());
  if (m_step == WRITER_KIND || m_step == WRITER_WORD || m_step == WRITER_CONFIRM) {
    page.footer.push_back(message_pieces(m_draft, language, true));
  }
  return page;
}

std::unique_ptr<ItemMenu> messages_stone_open() {
  if (!messages_stone_offered()) return nullptr;
  return std::make_unique<StoneMenu>();
}
}  // namespace qv::ext
