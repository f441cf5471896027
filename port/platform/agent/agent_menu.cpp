// port/platform/agent/agent_menu.cpp: the agent shell's menu commands: the rows the menu pointer holds, and
// the mouse moved over or clicked on a menu in game pixels.
#include "port/platform/agent/agent_menu.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/crash/crash_report.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/title/title.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/game_language.h"

namespace qv {
namespace {
// Answers the agent shell's menu commands as JSON. The row listing and the title page report what
// is shown, while the pointer commands first require the Menu input context and then pass their
// point to the shared menu pointer. Pointer words are checked in full before that pointer is
// touched, so a refused command leaves it as it was. Typing on the title page is different: it
// goes in character by character and may stop partway.
bool menu_is_up() { return host_input_context() == InputContext::Menu; }

// Six significant digits without trailing zeros: 12.5 stays 12.5 and 1234567 becomes 1.23457e+06,
// which JSON still reads as a number.
std::string general(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

// The size test comes first, so both words exist before they are read. x may already be written
// when the second word fails, so use the pair only on true.
bool two_numbers(AgentArgs args, float& x, float& y) {
  return args.size() == 2 && agent_decimal_number(args[0], x) && agent_decimal_number(args[1], y);
}
}  // namespace

// Walks the grammar by hand because strtof alone would also take leading spaces, hex, "inf" and
// "nan", and would stop quietly at trailing text. "-1.5e2" passes as sign, two mantissa digits and
// one exponent digit, and reads as -150. value is written only on success.
bool agent_decimal_number(const std::string& word, float& value) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])) != 0) ++i;
    return i - start;
  };
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < word.size() && word[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on one side of the point are enough, so "5." and ".5" pass, while an empty word, "-"
  // and "." end here.
  if (mantissa == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != word.size()) return false;
  value = std::strtof(word.c_str(), nullptr);
  return true;
}

std::string do_menu(AgentArgs) {
  std::string rows;
  for (const quenlor::MenuRow& row : host_menu_pointer().shown) {
    if (!rows.empty()) rows += ",";
    rows += "{\"widget\":" + std::to_string(row.widget) + ",\"row\":" + std::to_string(row.row) + ",\"box\":[" +
            general(row.box.x) + "," + general(row.box.y) + "," + general(row.box.w) + "," + general(row.box.h) +
            "],\"cursor\":" + (row.selected ? "true" : "false") + ",\"input\":" + (row.active ? "true" : "false") +
            "}";
  }
  std::string preview;
  // Kinds 0..254 are shown as an item; a negative kind or 255 leaves the preview field out. The
  // same range makes the cast to eight bits lossless.
  if (const MenuPreview shown = host_menu_preview(); shown.kind >= 0 && shown.kind < 255) {
    const auto item = static_cast<std::uint8_t>(shown.kind);
    preview = ",\"preview\":{\"item\":" + std::to_string(item);
    // A mod's item or the message stone is drawn under the name the mods' content gives it.
    const std::string name = extra_item_name(item, game_text_language());
    if (!name.empty()) preview += ",\"name\":" + quenlor::json_quote(name);
    preview += "}";
  }
  return quenlor::json_ok("menu", ",\"rows\":[" + rows + "]" + preview);
}

std::string do_point(AgentArgs args) {
  if (!menu_is_up()) return quenlor::json_error("no menu is up");
  float x = 0, y = 0;
  if (!two_numbers(args, x, y)) return quenlor::json_error("point <x> <y>");
  host_menu_pointer().moved(x, y);
  return quenlor::json_ok("point", "");
}

std::string do_click(AgentArgs args) {
  if (!menu_is_up()) return quenlor::json_error("no menu is up");
  if (args.size() == 1 && args[0] == "right") {
    host_menu_pointer().back();
    quenlor::crash_event("agent: click right");
    return quenlor::json_ok("click", "");
  }
  float x = 0, y = 0;
  if (!two_numbers(args, x, y)) return quenlor::json_error("click <x> <y> | click right");
  // Both halves go in at the same point within one command, so no press is left waiting for its
  // release.
  host_menu_pointer().pressed(x, y);
  host_menu_pointer().released(x, y);
  quenlor::crash_event("agent: click " + args[0] + " " + args[1]);
  return quenlor::json_ok("click", "");
}

std::string do_title(AgentArgs args) {
  if (!(args.empty() || (args.size() == 2 && args[0] == "type"))) {
    return quenlor::json_error("title [type <text>]");
  }
  if (!args.empty()) {
    // The first refused character ends the command with an error; those taken before it are not
    // withdrawn here.
    for (char c : args[1]) {
      if (!title_type(c)) return quenlor::json_error("the join or name page is not up, or it does not take that key");
    }
  }
  // Read after the typing, so the answer already shows the new text.
  const TitleText text = title_text(Language::English);
  auto list = [](const std::vector<std::string>& lines) {
    std::string out = "[";
    // The opening bracket makes the size 1, so the comma starts with the second line.
    for (const std::string& line : lines) out += (out.size() > 1 ? "," : "") + quenlor::json_quote(line);
    return out + "]";
  };
  std::string rows = "[";
  for (const TitleRowText& row : text.rows) {
    if (rows.size() > 1) rows += ",";
    rows += "{\"text\":" + quenlor::json_quote(row.text) + ",\"value\":" + quenlor::json_quote(row.value) +
            ",\"enabled\":" + (row.enabled ? "true" : "false") + ",\"selected\":" +
            (row.selected ? "true" : "false") + "}";
  }
  rows += "]";
  return quenlor::json_ok("title", std::string(",\"open\":") + (title_is_open() ? "true" : "false") +
                                       ",\"heading\":" + quenlor::json_quote(text.heading) +
                                       ",\"code\":" + quenlor::json_quote(text.typed) +
                                       ",\"lines\":" + list(text.intro) + ",\"details\":" + list(text.details) +
                                       ",\"note\":" + quenlor::json_quote(text.note) + ",\"rows\":" + rows);
}
}  // namespace qv
