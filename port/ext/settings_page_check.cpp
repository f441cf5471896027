// port/ext/settings_page_check.cpp: the start-up check that every label and value text of the
// settings pages can be drawn with the menu font and fits its box.
#include <cstdio>
#include <string>
#include <string_view>

#include "port/ext/settings_page.h"
#include "port/ext/settings_page_tables.h"
#include "src/game/menu_text.h"

namespace qv::ext {
namespace {
constexpr int MAX_ROWS = 8;  // rows one menu screen holds
constexpr int LABEL_BOX = 120;
constexpr int VALUE_BOX = 94;

// Characters that should each give a glyph: UTF-8 lead bytes and ASCII bytes, blanks left out.
int drawable_characters(std::string_view text) {
  int count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != ' ' && (byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

void problem(std::string_view what, const char* why, int& problems) {
  std::printf("[settings page] %.*s: %s\n", static_cast<int>(what.size()), what.data(), why);
  ++problems;
}

void check_text(const std::string& text, Language language, int box, int& problems) {
  const std::vector<MenuTextGlyph> glyphs = menu_spell(text, language);
  if (static_cast<int>(glyphs.size()) != drawable_characters(text)) {
    problem(text, "the menu font cannot draw all of it", problems);
  } else if (menu_text_width(glyphs) > box) {
    problem(text, "wider than its box", problems);
  }
}

void check_page(const settings_pages::Page& page, int& rows, int& problems) {
  if (page.rows.size() > MAX_ROWS) problem(page.id, "more rows than the screen fits", problems);
  for (const settings_pages::Row& row : page.rows) {
    ++rows;
    for (const Language language : {Language::English, Language::Japanese}) {
      check_text(settings_pages::text_in(row.label, language), language, LABEL_BOX, problems);
      for (const settings_pages::ValueText& t : row.texts) {
        check_text(settings_pages::text_in(t.text, language), language, VALUE_BOX, problems);
      }
    }
  }
}
}  // namespace

void settings_page_check() {
  int rows = 0, problems = 0;
  for (const settings_pages::Page& page : settings_pages::page_table()) check_page(page, rows, problems);
  check_page(settings_pages::multiplayer_page(), rows, problems);
  check_page(settings_pages::host_page(), rows, problems);
  for (const Language language : {Language::English, Language::Japanese}) {
    check_text(settings_pages::text_in(settings_pages::send_away_text, language), language, VALUE_BOX, problems);
  }
  std::printf("[settings page] check: %d rows, %d problem(s)\n", rows, problems);
  std::fflush(stdout);
}
}  // namespace qv::ext
