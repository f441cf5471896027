// port/ext/coop/coop_saves.cpp: the co-op party's saves: the room's world file, party saves at save
// points (the host's own and those its guests ask for), and the return of everyone to the party's
// last save when the whole party fell.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/coop_steps.h"
#include "port/platform/host/host.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/saves/save_system.h"

namespace qv::ext {
namespace {
// The length of one save point cell in the units of the camera position; coop_standing_here
// divides by it.
constexpr std::int32_t CELL = 2000;
constexpr const char* BACK_AT_SAVE = "Everyone fell: the party is back at its last save.";
constexpr const char* PARTY_SAVED = "The party is saved.";

// The map's live state is persisted first, so that the world then taken from the save system
// includes it.
void make_live_world() {
  map_world_state_persist();
  coop.host.world.current.world = save_system_coop_world();
}

// What a player starts from at the party's save: its character there, the party and the world.
CoopWelcome start_at_save(const CoopCharacter& character) {
  // Reads the current state, not last_save, so coop_host_wipe must put the saved state back into
  // current before calling this. Without a save point yet, the place where the host stands is
  // used.
  const CoopWorldFile& world = coop.host.world;
  const CoopParty& party = world.current.party;
  return {character.character,
          character.worn,
          party.pack(),
          party.gold(),
          static_cast<std::uint8_t>(party.highest_floor()),
          world.current.world,
          world.save_point.value_or(coop_standing_here())};
}

// Takes the welcome by value so that its character and world can be moved out. The highest floor
// is not among what is kept; coop_guest_wipe stores that itself.
void fill_entering(CoopWelcome welcome) {
  coop.entering = {std::move(welcome.character),
                   std::move(welcome.world),
                   welcome.pack,
                   welcome.gold,
                   welcome.worn,
                   welcome.start};
}
}  // namespace

// Turns a position into cells held within 0 to 99, so that each fits a byte: 4100 / 2000 gives
// cell 2, and -4100 gives -2, which becomes 0.
CoopSavePoint coop_standing_here() {
  const auto cell = [](std::int32_t at) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(at / CELL, 0, 99));
  };
  return {player_state.progress_state.current_floor, cell(player_state.camera_position.vx),
          cell(player_state.camera_position.vz)};
}

// The clamp comes before the cast to a byte, and a highest floor of 0 is reported as 1.
std::uint8_t coop_player_highest_floor() {
  return static_cast<std::uint8_t>(
      std::clamp<std::int32_t>(player_state.progress_state.highest_floor, 1, COOP_HIGHEST_FLOOR));
}

void coop_write_world_file() {
  make_live_world();
  CoopWorldFile& file = coop.host.world;
  const std::uint64_t now = coop_now_ms();
  // Adds the time since the last write. The min keeps the unsigned subtraction from wrapping if
  // the clock reads earlier than before: from 5000 to 7500 adds 2500, from 5000 to 4000 adds 0.
  file.played_ms += now - std::min(now, coop.host.play_clock_ms);
  coop.host.play_clock_ms = now;
  file.saved_at = static_cast<std::uint64_t>(std::time(nullptr));
  if (const int result = coop_world_write(coop.room, coop_world_encode(file));
      result != SAVE_DONE) {
    std::printf("[coop] cannot write the world of room %s (%d)\n", coop.room.c_str(), result);
  }
  coop.host.world_dirty = false;
  coop.host.last_write_ms = now;  // also after a failure, so the next try waits
}

void coop_host_save(const CoopSavePoint& point) {
  CoopWorldFile& world = coop.host.world;
  // The host's own character and the live world must be in current before it is copied to
  // last_save, or a later wipe would bring back older ones. Guests' characters are saved as they
  // last sent them.
  world.current.party.store(coop.own_id, save_system_coop_character(), coop_player_highest_floor());
  make_live_world();
  world.last_save = world.current;
  world.save_point = point;
  coop_write_world_file();
  coop.host.save_asks.saved(coop_now_ms());
  host_show_message(PARTY_SAVED);
}

// save_asks decides by the clock whether an asked save may run now. host_receives tries this right
// after noting an ask; when nothing is due, nothing happens.
void coop_make_asked_save() {
  if (const std::optional<CoopSavePoint> due = coop.host.save_asks.due(coop_now_ms())) {
    coop_host_save(*due);
  }
}

// Lists the players whose last reported life is below this game's, meaning that they have not yet
// returned from a wipe, and hands them to coop_death_party_down. A player without an entry in
// coop.lives is not listed.
bool coop_party_down() {
  std::vector<std::uint64_t> behind;
  for (const auto& [id, life] : coop.lives) {
    if (life < coop.life) behind.push_back(id);
  }
  return coop_death_party_down(behind);
}

// Must run before the caller raises coop.life: a player entered at life 2 counts as behind once it
// becomes 3. Existing entries are kept, as one may already hold a newer report. The loop starts at
// 1 because the host comes first in the list.
void coop_others_not_yet_back() {
  const auto players = coop_room_players();
  for (std::size_t i = 1; i < players.size(); ++i) {
    if (players[i].first != coop.own_id) coop.lives.try_emplace(players[i].first, coop.life);
  }
}

void coop_host_wipe() {
  CoopWorldFile& world = coop.host.world;
  const CoopWorldState saved = world.last_save.value_or(world.current);
  // A player who joined after the last save keeps its character as it is now.
  std::vector<CoopCharacter> characters = saved.party.characters();
  for (const CoopCharacter& character : world.current.party.characters()) {
    if (saved.party.find(character.player_id) == nullptr) characters.push_back(character);
  }
  CoopParty party(std::move(characters), saved.party.pack(), saved.party.gold());
  for (const std::uint64_t id : world.current.party.in_room()) {
    // The name is copied before the join, so no reference into the party is held while join
    // changes it.
    const std::string name = party.find(id)->name;
    party.join(id, name);  // what they wear is granted again from the saved pack
  }
  world.current = {std::move(party), saved.world};
  // Sequences taken and saves asked for before the fall belong to the state being thrown away. A
  // leftover ask would otherwise cause a save just after the return.
  coop.host.pack_taken.clear();
  coop.host.wear_taken.clear();
  coop.host.save_asks.forget();
  coop_others_not_yet_back();
  ++coop.life;
  // Sent after the life was raised, since a guest takes a wipe only when its life is above its
  // own.
  for (const auto& [peer, id] : coop.host.guests) {
    if (const CoopCharacter* character = world.current.party.find(id)) {
      coop_send(peer, CoopWipe{coop.life, start_at_save(*character)});
    }
  }
  CoopCharacter own;  // the host is always in its party; an empty one keeps the game's character
  if (const CoopCharacter* found = world.current.party.find(coop.own_id)) own = *found;
  fill_entering(start_at_save(own));
  if (!coop_enter_again()) return;
  coop.host.party_changed = true;
  coop_write_world_file();
  host_show_message(BACK_AT_SAVE);
  std::printf("[coop] the party went back to its last save (%u)\n", coop.life);
}

void coop_guest_wipe(CoopWipe wipe) {
  // The others are marked at the old life before the new one is taken, and the highest floor is
  // read before the welcome is moved away.
  coop_others_not_yet_back();
  coop.life = wipe.life;
  coop.guest.highest_floor = wipe.welcome.highest_floor;
  coop.guest.pack.reset();
  fill_entering(std::move(wipe.welcome));
  if (!coop_enter_again()) return;
  // Sent only once this game has entered again. On hearing it, the others stop ignoring this
  // player's messages.
  coop_broadcast(CoopWiped{coop.life});
  host_show_message(BACK_AT_SAVE);
  std::printf("[coop] back at the party's last save (%u)\n", coop.life);
}
}  // namespace qv::ext

namespace qv {
bool coop_save_point() {
  using namespace qv::ext;
  if (!coop.in_play) return false;
  if (coop.role == COOP_ROLE_GUEST) {
    // The character goes before the request, so that the host, handling them in that order, stores
    // it before it saves the party.
    coop_send(coop.guest.welcomed_by,
              CoopCharacterUpdate{++coop.guest.character_sequence, save_system_coop_character(),
                                  coop_player_highest_floor()});
    coop_send(coop.guest.welcomed_by, CoopSaveRequest{coop_standing_here()});
    host_show_message(PARTY_SAVED);
  } else {
    coop_host_save(coop_standing_here());
  }
  return true;
}
}  // namespace qv
