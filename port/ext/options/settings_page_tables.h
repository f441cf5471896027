// port/ext/options/settings_page_tables.h: the fixed pages of the settings pages (four settings pages, the
// multiplayer page and the host page) with their labels and value texts in both languages.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "libquenlor/src/options/option_table.h"
#include "port/platform/files/language.h"

namespace qv::ext::settings_pages {
struct Text {
  std::string english;
  std::string japanese;
};
// English unless the language is Japanese.
const std::string& text_in(const Text& text, Language language);

struct ValueText {
  quenlor::OptionValue value;
  Text text;
};

struct Row {
  const char* id;
  Text label;
  std::vector<ValueText> texts;  // the first whose value matches is used
  std::vector<quenlor::OptionValue> values;  // stepping order; empty: the option's own
};

struct Page {
  const char* id;  // the model page's title key
  Text title;
  std::vector<Row> rows;
};

extern const Text entry_text;
extern const Text multiplayer_entry_text;
extern const Text save_text;
extern const Text discard_text;
extern const Text on_text;
extern const Text off_text;
extern const Text custom_text;
extern const Text send_away_text;

// The send-away rows of the host page, in slot order.
inline constexpr std::array<const char*, 3> send_away_options = {
    "online.send_away.0", "online.send_away.1", "online.send_away.2"};

// Built on first use and kept for the run.
const std::vector<Page>& page_table();  // display, graphics, controls, sound
const Page& multiplayer_page();
const Page& host_page();

// A value as the row shows it: its value text when one equals it exactly; else a double as the
// nearest integer, a bool as ON or OFF, a string as nothing.
std::string value_text(const Row& row, const quenlor::OptionValue& value, Language language);
}  // namespace qv::ext::settings_pages
