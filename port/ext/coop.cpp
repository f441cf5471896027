// port/ext/coop.cpp: the co-op session as the host and the game see it.
#include "port/ext/coop.h"

namespace qv {
// For now: a single player's game, with no co-op work between updates.
void coop_between_updates() {}
// For now: a single player's game never backs out of a menu.
bool coop_backs_out_of_menu() { return false; }
// For now: without co-op play the local player is never down.
bool coop_player_down() { return false; }
// For now: without a co-op session a dead player always restarts.
bool coop_player_died() { return false; }
// For now: a single player is never down, so there is nothing to update.
void coop_down_update(bool) {}
// For now: no co-op world is ever in play.
bool coop_world_in_play() { return false; }
// For now: no party, so no feed rows.
std::vector<CoopFeedRow> coop_feed_view() { return {}; }
// For now: no party, so nobody is watched.
std::string coop_watching_text() { return {}; }
// For now: a single player's highest floor is their own.
std::uint8_t coop_highest_floor(std::uint8_t floor) { return floor; }
// For now: without co-op play no floor is shared, so leaving one tells nobody.
void coop_floor_unloading() {}
// For now: without co-op play the game opens its own save menu.
bool coop_save_point() { return false; }
// For now: a single player runs every floor.
bool coop_runs_floor() { return true; }
// For now: without co-op play there is nothing to step.
void coop_update() {}
// For now: without co-op play no party fight timer runs.
void coop_player_fought() {}
// For now: never called, since this peer runs every floor.
void coop_hit_actor_elsewhere(const CoopActorHitArgs&) {}
// For now: there is no party to tell of a kill.
void coop_actor_killed(std::uint16_t) {}
// For now: there are no other players to swing at.
void coop_swing_at_other(std::uint32_t, const CoopSwingArgs&) {}
// For now: there are no other players to hit.
void coop_hit_other_player(std::uint32_t, const CoopPlayerHitArgs&) {}
}  // namespace qv

namespace qv::ext {
// For now: this game never hosts nor follows a co-op room.
bool coop_hosting() { return false; }
bool coop_follows_host() { return false; }
// For now: without a hosted room there are no guests to tell.
void coop_room_settings_changed() {}
// For now: no guest holds any slot.
std::string coop_guest_name(std::size_t) { return {}; }
// For now: there is no guest to send away.
void coop_send_away(std::size_t) {}

bool coop_item_fits(std::size_t worn_slot, std::uint8_t item) {
  struct Range {
    std::uint8_t first, last;
  };
  constexpr Range RANGES[7] = {{0, 12}, {13, 18}, {19, 25}, {26, 31}, {32, 34}, {35, 38}, {48, 51}};
  if (worn_slot >= 7) return false;
  if (item == 255) return true;
  return item >= RANGES[worn_slot].first && item <= RANGES[worn_slot].last;
}

namespace {
CoopProfile own_profile{"PLAYER0001", 0, 0, 0};
bool own_profile_set_up = false;

bool profile_valid(const CoopProfile& p) {
  if (p.name.empty() || p.name.size() > 12 || p.colour > 7 || p.helmet > 1 || p.symbol > 1) return false;
  for (char c : p.name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}
}  // namespace

// For now: the profile is kept for this run only ("coop.profile" is not written yet).
CoopProfile coop_own_profile() { return own_profile; }
bool coop_own_profile_is_set_up() { return own_profile_set_up; }
void coop_set_own_profile(const CoopProfile& profile) {
  if (profile_valid(profile)) own_profile = profile;
}
void coop_set_up_own_profile(const CoopProfile& profile) {
  if (profile_valid(profile)) own_profile = profile;
  own_profile_set_up = true;
}
// For now: one fixed install id until "coop.id" is kept.
std::uint64_t coop_own_id() { return 1; }
// For now: there is no co-op world file format yet, so no stored world decodes.
std::optional<CoopWorldFile> coop_world_decode(std::span<const std::uint8_t>) { return std::nullopt; }
// For now: no co-op session sets a game aside, so nothing is kept.
void coop_keep_leftover_aside() {}
// For now: no room is ever entered, so co-op is never ready to start.
bool coop_ready_from_title() { return false; }
// For now: there is no co-op session to start.
void coop_start_from_title() {}

const std::array<CoopColour, 8>& coop_colours() {
  static const std::array<CoopColour, 8> colours = {{
      {"RED", "あか", {{200, 40, 40}, {120, 20, 20}}},
      {"BLUE", "あお", {{40, 80, 200}, {20, 40, 120}}},
      {"GREEN", "みどり", {{40, 170, 60}, {20, 100, 30}}},
      {"YELLOW", "きいろ", {{220, 200, 40}, {130, 110, 20}}},
      {"PURPLE", "むらさき", {{150, 60, 190}, {80, 30, 110}}},
      {"ORANGE", "だいだい", {{230, 130, 30}, {140, 70, 15}}},
      {"WHITE", "しろ", {{230, 230, 230}, {140, 140, 140}}},
      {"BLACK", "くろ", {{50, 50, 50}, {20, 20, 20}}},
  }};
  return colours;
}
const std::array<CoopTextPair, 2>& coop_helmet_names() {
  static const std::array<CoopTextPair, 2> names = {{{"OPEN", "あり"}, {"CLOSED", "なし"}}};
  return names;
}
const std::array<CoopTextPair, 2>& coop_symbol_names() {
  static const std::array<CoopTextPair, 2> names = {{{"CREST", "もん"}, {"STAR", "ほし"}}};
  return names;
}
}  // namespace qv::ext
