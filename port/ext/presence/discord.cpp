// port/ext/presence/discord.cpp: the player's place and state published as Discord rich presence.
#include "port/ext/presence/discord.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/presence/discord_ipc.h"
#include "libquenlor/src/presence/place_map.h"
#include "port/ext/presence/place_seeds.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/automap.h"
#include "port/platform/input/pad_word.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Turns the player's level, floor, place, vitals and experience into a Discord activity, refreshed
// from the event pump. The start call only reads the environment; the first poll that finds the
// presence enabled opens the connection. Each later poll passes the gates in order: the off flag,
// the 50 ms pace, the switch, the title screen and the idle limit. Only then does it look up the
// place and build the two text lines. One static record carries the timers, the cached place map
// and the last logged place from poll to poll.
constexpr const char* TAG = "QV1";
constexpr const char* IMAGE = "qv1";
constexpr const char* LARGE_TEXT = "Qerenvald \u00B7 the Royal Cemetery";
constexpr const char* JOIN = " \u00B7 ";
constexpr std::uint64_t POLL_EVERY_MS = 50;
constexpr std::uint64_t IDLE_MS = 600'000;
constexpr int PLACE_REACH = 10;

// When forced is false, value means nothing and the stored setting decides.
struct Forcing {
  bool forced;
  bool value;
};

// QV_DISCORD, when set and not empty, forces the presence for the whole run; read once.
const Forcing& forcing() {
  // The local static runs its initialiser on the first call, so changing the variable later in the
  // run has no effect. discord_start calls this early for that reason.
  static const Forcing read = [] {
    const char* text = std::getenv("QV_DISCORD");
    if (text == nullptr || *text == '\0') return Forcing{false, false};
    return Forcing{true, quenlor::agent_switch_from(text)};
  }();
  return read;
}

struct Presence {
  std::string application_id = QUENLOR_DISCORD_APP_ID;
  bool started = false;
  bool off = false;  // no application id: off for the run
  bool in_game = false;
  std::int64_t in_game_start_s = 0;
  std::int32_t last_serial = 0;
  std::uint64_t last_change_ms = 0;
  // Zero is no valid floor, so the first valid one always builds the map.
  std::int32_t map_floor = 0;
  quenlor::PlaceMap map;
  std::string last_place;
  std::uint64_t last_poll_ms = 0;
  bool polled = false;
};
Presence s_presence;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : JOIN) + part;
  return out;
}

// 12345678 as "12,345,678".
std::string with_commas(std::int64_t value) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 1234567 that is before
    // index 1 (six left) and index 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Finds the name for the player's cell. The map is built once on entering a floor and reused until
// the floor number changes, so cells that change during a stay are not taken in.
std::string_view place_of(const AutomapSnapshot& snapshot) {
  if (snapshot.floor < 1 || snapshot.floor > AUTOMAP_FLOORS) return {};
  if (snapshot.floor != s_presence.map_floor) {
    std::vector<std::uint8_t> walkable(AUTOMAP_SIZE * AUTOMAP_SIZE);
    // Cell values of 2 and above count as walkable; 0 and 1 block the map.
    for (std::size_t i = 0; i < walkable.size(); ++i) walkable[i] = snapshot.cells[i] >= 2;
    std::vector<quenlor::PlaceSeed> seeds;
    for (const FloorPlaceSeed& row : place_seeds) {
      if (row.floor == snapshot.floor) seeds.push_back(row.seed);
    }
    s_presence.map = quenlor::PlaceMap(AUTOMAP_SIZE, AUTOMAP_SIZE, walkable, seeds, PLACE_REACH);
    s_presence.map_floor = snapshot.floor;
  }
  // A position that no cell holds (not a number, or far off) names no place.
  const float x = std::floor(snapshot.player_x), z = std::floor(snapshot.player_z);
  // Written as a negated "inside" test because a NaN fails each comparison and so ends up here,
  // before the casts to integer, which would be undefined for it.
  if (!(x >= 0.0f && x < float(AUTOMAP_SIZE) && z >= 0.0f && z < float(AUTOMAP_SIZE))) return {};
  return s_presence.map.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
}

quenlor::DiscordActivity activity(std::string details, std::string state, std::int64_t start) {
  return {std::move(details), std::move(state), IMAGE, LARGE_TEXT, start};
}
}  // namespace

// Level 0 counts as unknown and is left out. The place appears only behind a valid floor, and when
// nothing is left the line reads "Exploring" so that it is never empty.
std::string discord_details(const PresenceFacts& facts, const Settings& settings) {
  std::vector<std::string> parts;
  if (facts.level != 0 && settings.discord_level)
    parts.push_back("Level " + std::to_string(facts.level));
  if (settings.discord_location && facts.floor >= 1 && facts.floor <= AUTOMAP_FLOORS) {
    parts.push_back("Floor " + std::to_string(facts.floor));
    if (!facts.place.empty()) parts.emplace_back(facts.place);
  }
  return parts.empty() ? "Exploring" : joined(parts);
}

std::string discord_state(const PresenceFacts& facts, const Settings& settings) {
  std::vector<std::string> parts;
  const char* screens[] = {nullptr, "In the menu", "Shopping", "Saving"};
  // Entry 0 is null and must not reach the string constructor; the range test also keeps larger
  // screen values out of the array.
  if (facts.screen >= 1 && facts.screen <= 3) parts.push_back(screens[facts.screen]);
  if (settings.discord_vitals) {
    parts.push_back("HP " + std::to_string(facts.hp) + "/" + std::to_string(facts.hp_max) + JOIN +
                    "MP " + std::to_string(facts.mp) + "/" + std::to_string(facts.mp_max));
  }
  // Left out once the experience has reached the next level's mark. The subtraction is done in 64
  // bits: 1500 needed with 250 held gives "1,250 EXP to next level".
  if (settings.discord_exp && facts.next_level_experience > facts.experience) {
    parts.push_back(with_commas(std::int64_t(facts.next_level_experience) - facts.experience) +
                    " EXP to next level");
  }
  return joined(parts);
}

void discord_start() {
  const char* application = std::getenv("QV_DISCORD_APP");
  if (application != nullptr && *application != '\0') s_presence.application_id = application;
  forcing();
}

// Must be called again and again: it starts the connection, applies the switch and refreshes the
// activity, and returns early at the first gate that fails.
void discord_poll() {
  if (!s_presence.started) {
    if (!discord_enabled()) return;
    s_presence.started = true;
    if (!quenlor::discord_start({s_presence.application_id, TAG})) {
      std::printf("[%s] discord: no application id (QV_DISCORD_APP); presence off\n", TAG);
      std::fflush(stdout);
      s_presence.off = true;
    }
  }
  if (s_presence.off) return;
  const std::uint64_t now = settings_now();
  // The polled flag lets the first poll through, when no earlier time exists to measure from.
  if (s_presence.polled && now - s_presence.last_poll_ms < POLL_EVERY_MS) return;
  s_presence.polled = true;
  s_presence.last_poll_ms = now;
  // Clears the activity but leaves started set, so switching the presence on again resumes without
  // a second start.
  if (!discord_enabled()) {
    quenlor::discord_clear();
    return;
  }
  const QvPlayerState& player = player_state;
  // A maximum HP of zero is taken as no game loaded. Dropping in_game here makes the next game
  // begin with a new start time and a new idle timer.
  if (host_input_context() == InputContext::Opening || player.vitals.maximum_hp == 0) {
    s_presence.in_game = false;
    quenlor::discord_show(activity("At the title screen", "", 0));
    return;
  }
  const AutomapSnapshot& snapshot = *automap_snapshot();
  const std::uint8_t level = player.progress_state.level;
  if (!s_presence.in_game) {
    s_presence.in_game = true;
    s_presence.in_game_start_s = seconds_now();
    s_presence.last_change_ms = now;
    std::printf("[%s] discord: in game, floor %d, level %u\n", TAG, int(snapshot.floor),
                unsigned(level));
    std::fflush(stdout);
  }
  // A new snapshot serial is the sign of activity that restarts the idle timer.
  if (snapshot.serial != s_presence.last_serial) {
    s_presence.last_serial = snapshot.serial;
    s_presence.last_change_ms = now;
  }
  const GameScreen screen = host_screen();
  // Only the World screen can go idle; a player in a menu or shop stays shown. After 600,000 ms
  // (ten minutes) without a new serial the activity is cleared, and the next serial brings it back
  // with the same start time.
  if (screen == GameScreen::World && now - s_presence.last_change_ms > IDLE_MS) {
    quenlor::discord_clear();
    return;
  }
  const std::string_view place = place_of(snapshot);
  if (place != s_presence.last_place) {
    // Copied into a string before printing, since a string view need not end in a null character.
    s_presence.last_place = place;
    std::printf("[%s] discord: place %s\n", TAG,
                place.empty() ? "(none)" : s_presence.last_place.c_str());
    std::fflush(stdout);
  }
  const PresenceFacts facts{level,
                            snapshot.floor,
                            place,
                            static_cast<std::uint8_t>(screen),
                            player.vitals.current_hp,
                            player.vitals.maximum_hp,
                            player.vitals.current_mp,
                            player.vitals.maximum_mp,
                            player.experience,
                            player.next_level_experience};
  quenlor::discord_show(activity(discord_details(facts, settings()),
                                 discord_state(facts, settings()), s_presence.in_game_start_s));
}

void discord_stop() { quenlor::discord_stop(); }

bool discord_forced() { return forcing().forced; }
bool discord_enabled() { return forcing().forced ? forcing().value : settings().discord_enabled; }
}  // namespace qv::ext
