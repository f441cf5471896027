// port/ext/title/title.h: the PC title screen menu as the host and the play session see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/title/title_menu.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/coop/coop.h"
#include "port/ext/coop/wire/world_file.h"
#include "port/ext/online/online.h"
#include "port/platform/files/language.h"

struct QvSaveSlotSummary;

namespace qv {
void title_open();  // opens the title screen menu for one visit
void title_reset_module_state();  // closed, no menu yet, the program's clock and services
// Takes the newly pressed pad bits; answers 0 while the title goes on, 0x100 for a new game, 0x101
// for a load done by title_between_updates and 0x102 for a co-op session that starts.
std::uint16_t title_update(std::uint16_t pressed);
bool title_type(char character);  // true when the title screen's text field took the character
void title_between_updates();  // a load chosen on the title screen
bool title_return_requested();  // the flag, cleared by the call
// The menu the title texts and the title picture show; null before the first title.
const quenlor::TitleMenu* title_menu();
const QvSaveSlotSummary* title_catalog();  // the three slots last read

// The title menu's page as finished texts of one language, for the title picture and the agent.
struct TitleRowText {
  std::string text;
  std::string value;  // empty when the row has none
  bool enabled = true;
  bool selected = false;
};
struct TitleHelmet {
  std::uint8_t helmet = 0, symbol = 0, colour = 0;
};
struct TitleText {
  std::string heading;  // empty on the main page, whose rows stand side by side
  std::string typed;    // the code or name on the room code and name pages
  std::vector<TitleRowText> rows;
  std::int32_t letters = 0;  // the first rows that form the grid
  std::int32_t columns = 0;
  std::vector<std::string> intro;
  std::int32_t fixed_rows = 0;  // the last rows kept visible below the scrolling part
  std::vector<std::string> details;
  std::string note;
  std::optional<TitleHelmet> figure;  // on the profile page
};
TitleText title_text(Language language);
// The words the title shows for a failure id, such as "THAT ROOM IS FULL" for "full".
std::string title_failure_text(std::string_view id, Language language);

// The clock of the host and join time-out; tests hand in their own, null puts the steady one back.
using TitleClock = std::chrono::steady_clock::time_point (*)();
void title_set_clock(TitleClock clock);

// What the title asks of online play and of the stored co-op worlds' format; tests hand in their
// own, null puts the program's own back. The record must outlive its use.
struct TitleServices {
  void (*join)(std::string_view code, ext::RoomRole role, std::string_view name);
  ext::OnlineStatus (*status)();
  void (*stop)();
  void (*list_open)();
  void (*list_close)();
  bool (*rooms)(std::vector<quenlor::TitleRoom>& rooms, quenlor::RoomListState& state);
  std::optional<ext::CoopWorldFile> (*decode_world)(std::span<const std::uint8_t> bytes);
};
void title_set_services(const TitleServices* services);
}  // namespace qv
