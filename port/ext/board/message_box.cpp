// port/ext/board/message_box.cpp: the box that reads the messages on one cell: its pages, its choices
// (leave, good, next) and its status line, and the good ratings the player's own messages gained.
#include "port/ext/board/message_box.h"

#include <algorithm>
#include <cstdlib>

namespace qv::ext {
namespace {
// Keeps the ids of the messages on one cell, a page into them and a cursor into the choices on
// offer. An empty id list is what closed means, so opening with no ids leaves the box closed. The
// choice list is not stored but rebuilt from the rating the caller passes, so cursor() and press()
// must be given the rating of the current message. press() changes the page and cursor itself, and
// hands back an id only when GOOD is confirmed.
const char* in_language(Language language, const char* english, const char* japanese) {
  return language == Language::English ? english : japanese;
}
}  // namespace

void MessageBox::open(std::vector<std::uint64_t> ids, MessageCell cell) {
  m_ids = std::move(ids);
  m_cell = cell;
  m_page = 0;
  m_cursor = 0;
}

void MessageBox::close() {
  m_ids.clear();
  m_page = 0;
  m_cursor = 0;
}

std::optional<std::uint64_t> MessageBox::current() const {
  if (m_page >= m_ids.size()) return std::nullopt;
  return m_ids[m_page];
}

std::vector<MessageChoice> MessageBox::choices(MessageRating rating) const {
  // Leave is on every list, so the list is never empty and cursor() can subtract one from its
  // size.
  std::vector<MessageChoice> out{MESSAGE_CHOICE_LEAVE};
  if (rating == MESSAGE_MAY_RATE) out.push_back(MESSAGE_CHOICE_GOOD);
  if (m_ids.size() > 1) out.push_back(MESSAGE_CHOICE_NEXT);
  return out;
}

std::size_t MessageBox::cursor(MessageRating rating) const {
  // The list can shrink under a stored cursor: on NEXT at 2 of leave, good, next, losing GOOD
  // leaves two rows and the cursor reads 1, still NEXT.
  return std::min(m_cursor, choices(rating).size() - 1);
}

void MessageBox::follow(float x, float z) {
  if (!is_open()) return;
  const MessageCell at = message_cell_at(x, z);
  // The larger of the two axis distances counts, so the eight neighbouring cells, diagonals
  // included, keep the box open.
  if (std::max(std::abs(at.x - m_cell.x), std::abs(at.z - m_cell.z)) > 1) close();
}

std::optional<std::uint64_t> MessageBox::press(MessageKey key, MessageRating rating) {
  if (!is_open()) return std::nullopt;
  const std::vector<MessageChoice> list = choices(rating);
  const std::size_t n = list.size();
  const std::size_t at = cursor(rating);
  switch (key) {
    case MESSAGE_KEY_UP:
      // Adding n first keeps the unsigned value from wrapping below zero: from 0 of 3 rows, (0 + 3
      // - 1) % 3 gives 2.
      m_cursor = (at + n - 1) % n;
      return std::nullopt;
    case MESSAGE_KEY_DOWN:
      m_cursor = (at + 1) % n;
      return std::nullopt;
    case MESSAGE_KEY_BACK:
      close();
      return std::nullopt;
    case MESSAGE_KEY_CONFIRM:
      break;
  }
  // The chosen row was already taken into `at`, so the cursor can return to LEAVE for whatever is
  // shown next.
  m_cursor = 0;
  switch (list[at]) {
    case MESSAGE_CHOICE_LEAVE:
      close();
      return std::nullopt;
    case MESSAGE_CHOICE_GOOD:
      // The box stays open on the same page; recording the rating is left to the caller.
      return current();
    case MESSAGE_CHOICE_NEXT:
      m_page = (m_page + 1) % m_ids.size();
      return std::nullopt;
  }
  return std::nullopt;
}

std::uint32_t message_good_gained(const std::vector<MessageCount>& before,
                                  const std::vector<MessageCount>& after) {
  std::uint32_t gained = 0;
  for (const MessageCount& now : after) {
    for (const MessageCount& old : before) {
      // Only a rise is added, since subtracting a larger old count would wrap the unsigned total.
      if (old.id == now.id && now.good > old.good) gained += now.good - old.good;
      if (old.id == now.id) break;
    }
  }
  return gained;
}

std::string message_status(Language language, std::size_t page, std::size_t count, bool own,
                           bool rated, std::uint32_t good) {
  std::vector<std::string> lines;
  if (count > 1) {
    const std::string p = std::to_string(page + 1), n = std::to_string(count);
    lines.push_back(language == Language::English ? p + " OF " + n : n + " のうち " + p);
  }
  if (own) lines.push_back(in_language(language, "YOUR MESSAGE", "じぶんの ことば"));
  // The count is taken to include the player's own rating, so 0 or 1 means nobody else is to be
  // named.
  if (rated && good < 2) {
    lines.push_back(in_language(language, "YOU FOUND IT GOOD", "よいと つたえた"));
  } else if (good > 0) {
    std::string line = rated ? in_language(language, "YOU AND ", "あなたと ") : "";
    // With 5 ratings, one of them the player's, the line reads YOU AND 4 FOUND IT GOOD.
    line += std::to_string(rated ? good - 1 : good) + " " +
            in_language(language, "FOUND IT GOOD", "にんが よいと した");
    lines.push_back(line);
  }
  std::string out;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!out.empty()) out += "  ";
    out += line;
  }
  return out;
}

const char* message_choice_label(MessageChoice choice, Language language) {
  switch (choice) {
    case MESSAGE_CHOICE_LEAVE:
      return in_language(language, "LEAVE", "とじる");
    case MESSAGE_CHOICE_GOOD:
      return in_language(language, "GOOD", "よい");
    case MESSAGE_CHOICE_NEXT:
      return in_language(language, "NEXT", "つぎ");
  }
  return "";
}
}  // namespace qv::ext
