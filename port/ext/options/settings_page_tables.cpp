// port/ext/options/settings_page_tables.cpp: the fixed pages of the settings pages (four settings pages, the
// multiplayer page and the host page) with their labels and value texts in both languages, and the
// start-up check that the menu font draws every text within its box.
#include "port/ext/options/settings_page_tables.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "port/ext/settings/settings_choices.h"
#include "port/ext/options/settings_page.h"
#include "src/game/menus/menu_text.h"

namespace qv::ext::settings_pages {
// Holds the fixed settings pages as data and checks that their texts can be drawn. A row joins an
// option id to a label, to texts for particular values and to the values it steps through. The
// pages are built on first use and then stay in place, so other code may keep pointers into them.
// value_text() turns an option's current value into its word, falling back to digits or ON and
// OFF. The start-up check spells the row texts in both languages with the menu font, measures them
// and prints what doesn't fit.
const Text entry_text{"PORT SETTINGS", "カスタム"};
const Text multiplayer_entry_text{"MULTIPLAYER", "マルチプレイ"};
const Text save_text{"SAVE CHANGES", "ほぞんする"};
const Text discard_text{"DISCARD", "もとにもどす"};
const Text on_text{"ON", "オン"};
const Text off_text{"OFF", "オフ"};
// Copied into the stick and enemy turn texts when the page table is first built. Calling
// page_table() from another file's static initialiser could therefore come before this text
// exists.
const Text custom_text{"CUSTOM", "カスタム"};
const Text send_away_text{"SEND AWAY", "おいだす"};

// Returns a reference into the given text, so the text must outlive its use. Any language but
// Japanese gives the English one.
const std::string& text_in(const Text& text, Language language) {
  return language == Language::Japanese ? text.japanese : text.english;
}

namespace {
using Values = std::vector<quenlor::OptionValue>;

// Uses the same digits in both languages: 60.0 becomes "60". The unrounded value stays the key
// that value_text() compares with.
ValueText number(double value) {
  const std::string digits = std::to_string(std::lround(value));
  return {value, {digits, digits}};
}

// "1/2", "3/4", "1", "5/4", "3/2" ... for a stick sensitivity stop.
std::string fraction(double stop) {
  // Counts in quarters, so a stop between two quarters is shown as the nearer one. 0.75 gives q =
  // 3 and "3/4"; 1.5 gives q = 6 and "3/2".
  const long q = std::lround(4 * stop);
  // Whole numbers have to be tested first, or q = 4 would come out as "2/2" instead of "1".
  if (q % 4 == 0) return std::to_string(q / 4);
  if (q % 2 != 0) return std::to_string(q) + "/4";
  return std::to_string(q / 2) + "/2";
}

// The option's value is a multiple of 240 lines, not the line count: 1 shows as "240P" and 8 as
// "1920P". The value 0 stands for the window's size.
std::vector<ValueText> resolution_texts() {
  std::vector<ValueText> texts = {{0.0, {"WINDOW", "ウインドウ"}}};
  for (int k = 1; k <= 8; ++k) {
    const std::string lines = std::to_string(240 * k);
    texts.push_back({static_cast<double>(k), {lines + "P", lines}});
  }
  return texts;
}

// The values 20, 0 and -1 have words instead of digits. A rate that isn't listed still shows
// through the fallback in value_text(): 75 appears as "75".
std::vector<ValueText> frame_rate_texts() {
  std::vector<ValueText> texts = {{20.0, {"ORIGINAL", "オリジナル"}}, {0.0, {"MONITOR", "モニター"}}};
  for (double rate : {60.0, 120.0, 144.0, 165.0, 240.0}) texts.push_back(number(rate));
  texts.push_back({-1.0, {"UNLIMITED", "むせいげん"}});
  return texts;
}

std::vector<ValueText> stick_texts() {
  // The value -1 has a text but isn't in stick_values(), so CUSTOM can be shown but is not one of
  // the row's own steps.
  std::vector<ValueText> texts = {{-1.0, custom_text}};
  for (double stop : stick_sens_stops) {
    const std::string f = fraction(stop);
    texts.push_back({stop, {"X" + f, f + "ばい"}});
  }
  return texts;
}

// The row steps through 0 to 4, yet the option may hold a quarter step in between.
std::vector<ValueText> enemy_turn_texts() {
  std::vector<ValueText> texts = {{0.0, {"AUTO", "じどう"}}, {1.0, {"ORIGINAL", "オリジナル"}}};
  for (int k = 2; k <= 4; ++k) {
    const std::string n = std::to_string(k);
    texts.push_back({static_cast<double>(k), {n + "X", n + "ばい"}});
  }
  // Without these entries value_text() would round: 1.25 would read "1" and 2.5 would read "3".
  // Quarters are exact in a double, so the equality test finds them.
  for (double v : {1.25, 1.5, 1.75, 2.25, 2.5, 2.75, 3.25, 3.5, 3.75}) texts.push_back({v, custom_text});
  return texts;
}

// Reads the same stops as stick_texts(), so no value the row steps to lacks a text.
Values stick_values() {
  Values values;
  for (double stop : stick_sens_stops) values.push_back(stop);
  return values;
}

Values volume_values() {
  Values values;
  // Counting in whole numbers reaches 100 exactly, giving 11 stops. They need no texts, as
  // value_text() prints the digits.
  for (int v = 0; v <= 100; v += 10) values.push_back(static_cast<double>(v));
  return values;
}

std::vector<Page> build_page_table() {
  // A row's parts are the option id, the label, the value texts and the values to step through.
  // Empty texts leave the wording to value_text(); empty values leave the steps to the option
  // itself. The display and graphics pages already have 8 rows, the most that
  // settings_page_check() accepts. A value can have a text without being a step: analog.style
  // shows DPAD for 0 but steps through 2, 3 and 1.
  return {
      {"display",
       {"DISPLAY", "がめん"},
       {
           {"display.fullscreen", {"FULLSCREEN", "フルスクリーン"}, {}, {}},
           {"display.resolution", {"RESOLUTION", "かいぞうど"}, resolution_texts(), {}},
           {"display.aspect",
            {"ASPECT", "がめんのひりつ"},
            {{std::string("4:3"), {"4/3", "4/3"}},
             {std::string("16:9"), {"16/9", "16/9"}},
             {std::string("16:10"), {"16/10", "16/10"}},
             {std::string("21:9"), {"21/9", "21/9"}},
             {std::string("window"), {"WINDOW", "ウインドウ"}}},
            {}},
           {"display.hud_at_edges", {"HUD AT EDGES", "ゲージのいち"}, {}, {}},
           {"display.frame_rate", {"FRAME RATE", "フレームレート"}, frame_rate_texts(), {}},
           {"display.antialiasing",
            {"ANTIALIASING", "アンチエイリアス"},
            {{0.0, {"OFF", "オフ"}}, {1.0, {"FXAA", "かんい"}}, {2.0, {"4X SSAA", "4ばい"}}, {3.0, {"9X SSAA", "9ばい"}}},
            {}},
           {"gameplay.classic_mode", {"CLASSIC MODE", "オリジナルのまま"}, {}, {}},
           {"overlay.run_setup", {"RUN SETUP", "はじめのせつてい"}, {}, {}},
       }},
      {"graphics",
       {"GRAPHICS", "がしつ"},
       {
           {"display.wiggle", {"WIGGLE", "ポリゴンのゆれ"}, {}, {}},
           {"display.true_color", {"TRUE COLOUR", "なめらかないろ"}, {}, {}},
           {"display.texture_filter",
            {"FILTER", "もよう"},
            {{0.0, {"NEAREST", "オリジナル"}},
             {1.0, {"BILINEAR", "なめらか"}},
             {2.0, {"3 POINT", "3てん"}},
             {3.0, {"SHARP", "するどい"}}},
            {}},
           {"display.aniso",
            {"ANISO", "ななめのもよう"},
            {{0.0, {"OFF", "オフ"}},
             {1.0, {"TRILINEAR", "なめらか"}},
             {2.0, {"2X", "2ばい"}},
             {4.0, {"4X", "4ばい"}},
             {8.0, {"8X", "8ばい"}},
             {16.0, {"16X", "16ばい"}}},
            {}},
           {"display.pixel_lighting", {"PER PIXEL LIGHT", "ピクセルのひかり"}, {}, {}},
           {"display.ao",
            {"AO", "すみのかげ"},
            {{0.0, {"OFF", "オフ"}}, {1.0, {"LOW", "ひくい"}}, {2.0, {"MEDIUM", "ふつう"}}, {3.0, {"HIGH", "たかい"}}},
            {}},
           {"display.fog",
            {"FOG", "きり"},
            {{0.0, {"CORNERS", "かど"}}, {1.0, {"DEPTH", "ふかさ"}}, {2.0, {"DISTANCE", "とおさ"}}},
            {}},
           {"display.detailed_map", {"DETAILED MAP", "とおくのかべ"}, {}, {}},
       }},
      {"controls",
       {"CONTROLS", "そうさ"},
       {
           {"analog.style",
            {"CONTROLS", "そうさ"},
            {{0.0, {"DPAD", "じゆうじ"}},
             {1.0, {"3D", "ひとつ"}},
             {2.0, {"2D", "ふたつ"}},
             {3.0, {"2D ACCEL", "ふたつかそく"}}},
            {2.0, 3.0, 1.0}},
           {"controls.pad_layout",
            {"PAD BUTTONS", "ボタンはいち"},
            {{std::string("west"), {"WEST", "かいがい"}}, {std::string("jp"), {"JAPANESE", "にほん"}}},
            {}},
           {"analog.invert_pitch", {"INVERT CAMERA", "カメラのはんてん"}, {}, {}},
           {"analog.stick_sens", {"STICK SENS", "レバーのはやさ"}, stick_texts(), stick_values()},
           {"gameplay.enemy_turn_speed",
            {"ENEMY TURN", "てきのふりむき"},
            enemy_turn_texts(),
            {0.0, 1.0, 2.0, 3.0, 4.0}},
           {"gameplay.reload_on_death",
            {"ON DEATH", "しんだとき"},
            {{true, {"RELOAD", "ロード"}}, {false, {"RESTART", "はじめから"}}},
            {}},
       }},
      {"sound", {"SOUND", "おと"}, {{"audio.volume", {"VOLUME", "おとのおおきさ"}, {}, volume_values()}}},
  };
}

Page build_multiplayer_page() {
  return {"multiplayer",
          {"MULTIPLAYER", "マルチプレイ"},
          {
              {"online.name_bars",
               {"NAME BARS", "なまえのひようじ"},
               {{2.0, {"ALWAYS", "かべごしも"}}, {1.0, {"IN SIGHT", "みえるとき"}}, {0.0, {"OFF", "オフ"}}},
               {}},
              {"online.pickup_feed", {"PARTY FEED", "なかまのひろいもの"}, {}, {}},
          }};
}

// The keys must have the option's own type, since value_text() compares type as well as value:
// true and false for the room being open, doubles for the wait.
Page build_host_page() {
  Page page{"host",
            {"YOUR ROOM", "あなたのルーム"},
            {
                {"gameplay.tick_rate",
                 {"TICK RATE", "せかいのはやさ"},
                 {number(30), number(20), number(15), number(12)},
                 {}},
                {"online.room_open",
                 {"NEW PLAYERS", "あたらしいなかま"},
                 {{true, {"WELCOME", "さんかできる"}}, {false, {"CLOSED", "しめきり"}}},
                 {}},
                {"online.revive_wait_s",
                 {"REVIVE WAIT", "ふつかつまで"},
                 {{10.0, {"10 SECONDS", "10びよう"}}, {30.0, {"30 SECONDS", "30びよう"}}, {60.0, {"60 SECONDS", "60びよう"}}},
                 {}},
            }};
  // The label is empty because the guest's name is known only when the page is drawn. These rows
  // must stay last: the title screen's list drops them by cutting off the end of the page.
  for (const char* id : send_away_options) page.rows.push_back({id, {"", ""}, {}, {}});
  return page;
}
}  // namespace

// Built on the first call and kept until the program ends, so pointers to its pages and rows stay
// valid.
const std::vector<Page>& page_table() {
  static const std::vector<Page> pages = build_page_table();
  return pages;
}

const Page& multiplayer_page() {
  static const Page page = build_multiplayer_page();
  return page;
}

const Page& host_page() {
  static const Page page = build_host_page();
  return page;
}

std::string value_text(const Row& row, const quenlor::OptionValue& value, Language language) {
  for (const ValueText& t : row.texts) {
    // The first exact match wins, so a listed text overrides the fallbacks below. A double 1.0
    // doesn't match a bool true.
    if (t.value == value) return text_in(t.text, language);
  }
  // Covers values without a text of their own: a volume of 70.0 gives "70", and a plain toggle
  // gives ON or OFF.
  if (const double* d = std::get_if<double>(&value)) return std::to_string(std::llround(*d));
  if (const bool* b = std::get_if<bool>(&value)) return text_in(*b ? on_text : off_text, language);
  // A string value that no text covers ends here, and the row then shows no value.
  return "";
}
}  // namespace qv::ext::settings_pages

namespace qv::ext {
namespace {
constexpr int MAX_ROWS = 8;  // rows one menu screen holds
// The widest label, and below it the widest value, in the units that menu_text_width() returns.
constexpr int LABEL_BOX = 120;
constexpr int VALUE_BOX = 94;

// Characters that should each give a glyph: UTF-8 lead bytes and ASCII bytes, blanks left out.
int drawable_characters(std::string_view text) {
  int count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped. "オン" takes six bytes
    // but counts as 2, and "4X SSAA" counts as 6 without its blank.
    if (byte != ' ' && (byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

void problem(std::string_view what, const char* why, int& problems) {
  // A string_view need not end in a zero byte, so its length is passed along for printing.
  std::printf("[settings page] %.*s: %s\n", static_cast<int>(what.size()), what.data(), why);
  ++problems;
}

// Compares the glyphs the font returned with the characters that should each have one; a different
// count means the text can't be drawn in full.
void check_text(const std::string& text, Language language, int box, int& problems) {
  const std::vector<MenuTextGlyph> glyphs = menu_spell(text, language);
  if (static_cast<int>(glyphs.size()) != drawable_characters(text)) {
    // The width is measured only when all glyphs are there, since the width of an incomplete text
    // would say nothing. A text exactly as wide as its box passes.
    problem(text, "the menu font cannot draw all of it", problems);
  } else if (menu_text_width(glyphs) > box) {
    problem(text, "wider than its box", problems);
  }
}

// Adds to the caller's counts, so one total covers several pages. Both languages are checked
// whatever the current one is. The empty send-away labels pass, with no characters and no glyphs.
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

// Reports and goes on: a problem is printed and counted but stops nothing, so one run lists them
// all.
void settings_page_check() {
  int rows = 0, problems = 0;
  for (const settings_pages::Page& page : settings_pages::page_table()) check_page(page, rows, problems);
  check_page(settings_pages::multiplayer_page(), rows, problems);
  check_page(settings_pages::host_page(), rows, problems);
  for (const Language language : {Language::English, Language::Japanese}) {
    // The send-away rows have no value text in the host page, so the loop over pages misses this
    // one and it is checked by itself.
    check_text(settings_pages::text_in(settings_pages::send_away_text, language), language, VALUE_BOX, problems);
  }
  std::printf("[settings page] check: %d rows, %d problem(s)\n", rows, problems);
  std::fflush(stdout);
}
}  // namespace qv::ext
