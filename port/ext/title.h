// port/ext/title.h: the PC title screen menu as the host and the play session see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "libquenlor/src/title_menu.h"

struct QvSaveSlotSummary;

namespace qv {
void title_open();  // opens the title screen menu for one visit
// Takes the newly pressed pad bits; answers 0 while the title goes on, 0x100 for a new game, 0x101
// for a load done by title_between_updates and 0x102 for a co-op session that starts.
std::uint16_t title_update(std::uint16_t pressed);
bool title_type(char character);  // true when the title screen's text field took the character
bool title_is_open();
void title_between_updates();  // a load chosen on the title screen
bool title_return_requested();  // the flag, cleared by the call
// The menu the title texts and the title picture show; null before the first title.
const quenlor::TitleMenu* title_menu();
const QvSaveSlotSummary* title_catalog();  // the three slots last read

// The co-op settings rows (room: the room settings of a hosted world) and one step of a row.
std::vector<quenlor::TitleModSetting> title_coop_settings(bool room);
void title_coop_setting_step(bool room, std::uint64_t index, int step);

// The clock of the host and join time-out; tests hand in their own, null puts the steady one back.
using TitleClock = std::chrono::steady_clock::time_point (*)();
void title_set_clock(TitleClock clock);
}  // namespace qv

namespace qv::ext {
void title_return();  // asks a running game to end at the title
}  // namespace qv::ext
