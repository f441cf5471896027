// port/ext/presence/discord.h: the player's place and state published as Discord rich presence.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ext {
struct Settings;

void discord_start();  // reads QV_DISCORD and QV_DISCORD_APP
void discord_poll();   // per event pump: every 50 ms, the activity wanted now
void discord_stop();
bool discord_forced();   // QV_DISCORD decided the presence for this run
bool discord_enabled();  // the forced value when forced, else the stored switch

// What the presence tells of the game in play.
struct PresenceFacts {
  std::uint8_t level = 0;
  std::int32_t floor = 0;   // 1 to 5 on the game's floors
  std::string_view place;   // "" for none
  std::uint8_t screen = 0;  // 0 none, 1 the game's menu, 2 a shop, 3 the save screen
  std::uint16_t hp = 0, hp_max = 0, mp = 0, mp_max = 0;
  std::int32_t experience = 0, next_level_experience = 0;
};
// The activity's two lines, as the level, location, vitals and EXP switches allow.
std::string discord_details(const PresenceFacts& facts, const Settings& settings);
std::string discord_state(const PresenceFacts& facts, const Settings& settings);
}  // namespace qv::ext
