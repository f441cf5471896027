// port/ext/coop/coop_steps.cpp: the co-op session between world updates: entering the room's world in
// place of the player's own game, welcoming guests, pacing the world file and character updates,
// and putting the own game back on leaving.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_downs.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/coop/coop_hits.h"
#include "port/ext/coop/coop_session.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/coop_steps.h"
#include "port/ext/online/online.h"
#include "port/ext/core/layer_state.h"
#include "port/platform/host/automap.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/player/player_update.h"
#include "src/game/saves/save_system.h"

namespace qv::ext {
namespace {
// Swaps the player's own game for the room's world and back, and keeps game and party in step in
// between. The room's events leave flags and messages in the shared `coop` record, and
// coop_between_updates acts on them in a fixed order: leaving first, then a return to the last
// save, then entering, then the pass of the host or guest. The host applies pack, wear and
// character changes to the party and broadcasts the result, while a guest sends requests and takes
// the host's pack as the truth. A game set aside on entering keeps its file until it has been put
// back.
constexpr std::uint64_t CHARACTER_EVERY_MS = 1000;
constexpr std::uint64_t WORLD_FILE_EVERY_MS = 5000;
constexpr std::int32_t CELL = 2000;

bool put_back_own_game() { return player_replace_game(save_system_aside_read); }

void put_back_leftover_game() {
  std::vector<std::uint8_t> card(40960, 0);
  // The bytes read here are not used: the read only tells whether a game is set aside, and
  // put_back_own_game does the loading.
  if (save_card_read(SaveCard::Aside, card.data()) != SAVE_DONE) return;
  if (!put_back_own_game()) {
    std::printf("[coop] a game set aside in a room could not be put back; it is still in its file\n");
    return;
  }
  // Removed only after the game is back, so a failed return keeps the file.
  save_card_remove(SaveCard::Aside);
  host_show_message("Your game from before the coop session is back.");
  std::printf("[coop] put back the game set aside in a room\n");
}

void stop_playing() {
  coop_floors_stop();
  coop_hits_stop();
  coop_death_stop();
}

void leave_world() {
  stop_playing();
  coop.in_play = false;
  std::printf("[coop] left the world of room %s\n", coop.room.c_str());
  // A session from the title set no game aside, so there is none to put back. The reset comes
  // after the last use of the session's record.
  if (coop.from_title) {
    coop_ended_notice_on_title();
    coop_reset_session();
    title_return();
    return;
  }
  if (put_back_own_game()) {
    save_card_remove(SaveCard::Aside);
  } else {
    host_show_message("Your own game could not be put back; it is still in its file.");
  }
  coop_ended_notice_from_now();  // its seconds were spent while the own game was being put back
  coop_reset_session();
}

// A missing file gives an empty world, which starts a new one. Any other failed read gives
// nothing, so enter_as_host gives up before anything is written over the file.
std::optional<CoopWorldFile> read_world_file() {
  std::vector<std::uint8_t> bytes;
  const int result = coop_world_read(coop.room, bytes);
  if (result == SAVE_DONE) return coop_world_decode(bytes);
  if (result == SAVE_MISSING) return CoopWorldFile{};
  return std::nullopt;
}

// Runs inside player_replace_game and takes all it needs from `coop.entering`, which must be
// filled beforehand and stay filled until start_playing has read it.
bool load_coop_world() {
  const CoopEntering& in = coop.entering;
  // When either half is empty a new game is started first, because the empty half is then read out
  // of that game. A player new to an old party thus gets a new character in the party's world.
  if (in.character.empty() || in.world.empty()) {
    game_state_start_new();
  } else {
    automap_reset();
  }
  const std::vector<std::uint8_t> character =
      in.character.empty() ? save_system_coop_character() : in.character;
  const std::vector<std::uint8_t> world = in.world.empty() ? save_system_coop_world() : in.world;
  std::uint8_t pack[QV_COOP_PACK_BYTES];
  std::copy(in.pack.begin(), in.pack.end(), pack);
  if (!save_system_coop_apply(character, world, pack, in.gold)) return false;
  QvPlayerVitals& vitals = player_state.vitals;
  // A character stored with no health would enter already fallen, so it gets full health and
  // magic.
  if (vitals.current_hp == 0) {
    vitals.current_hp = vitals.maximum_hp;
    vitals.current_mp = vitals.maximum_mp;
  }
  player_state.update_state = QV_PLAYER_UPDATE_NORMAL;
  player_state.death_visual_blend = 0;
  if (in.start) {
    // Compared before the next line overwrites the current floor: the map variant belongs to the
    // floor being left.
    if (in.start->floor != player_state.progress_state.current_floor) player_state.map_variant = QV_MAP_VARIANT_DEFAULT;
    player_state.progress_state.current_floor = static_cast<QvFloorId>(in.start->floor);
    // The middle of the cell: x = 3 gives 3 * 2000 + 1000 = 7000.
    player_state.camera_position.vx = in.start->x * CELL + CELL / 2;
    player_state.camera_position.vz = in.start->z * CELL + CELL / 2;
  }
  coop_put_on(in.worn);
  return true;
}

CoopPackCounts game_pack() {
  CoopPackCounts pack{};
  std::copy_n(item_stock[QV_ITEM_STOCK_PLAYER], pack.size(), pack.begin());
  return pack;
}

// Overwrites the game's pack and gold with the mirror's, so take_game_changes has to run first or
// changes the mirror has not seen would be lost.
void put_pack_in_game() {
  std::copy(coop.mirror.pack().begin(), coop.mirror.pack().end(), item_stock[QV_ITEM_STOCK_PLAYER]);
  player_state.gold = coop.mirror.gold();
}

// The game's own pack changes go to the party: the host applies them, a guest asks the host.
void take_game_changes() {
  const std::vector<CoopPackMirror::Sent> changes =
      coop.mirror.take_changes(game_pack(), player_state.gold);
  for (const CoopPackMirror::Sent& sent : changes) {
    // A cause noted beforehand wins. Without one the sign decides: an amount of -1 counts as used,
    // +1 as found.
    const CoopCause cause = coop.pack_cause != 0 ? static_cast<CoopCause>(coop.pack_cause)
                            : sent.amount < 0   ? CoopCause::Used
                                                : CoopCause::Found;
    const CoopPackChange change{sent.slot == 255 ? COOP_GOLD_SLOT : std::int16_t{sent.slot},
                                sent.amount};
    if (coop.role == COOP_ROLE_HOST) {
      coop_host_takes(coop.own_id, sent.sequence, change, cause);
    } else {
      coop_send(coop.guest.welcomed_by, CoopPackRequest{sent.sequence, change, cause});
    }
  }
  // The noted cause covers every change of one pass, such as the gold and the item of a purchase,
  // and it waits through passes in which nothing changed.
  if (!changes.empty()) coop.pack_cause = 0;
}

void start_playing() {
  coop_floors_start(coop.own_id, coop.role == COOP_ROLE_HOST ? coop.own_id : 0);
  if (coop.role == COOP_ROLE_HOST) coop_host_roster();
  if (coop.role == COOP_ROLE_GUEST) coop_floors_roster(coop.guest.roster);
  coop_death_start(coop.own_id);
  // The mirror starts from the same pack and gold that were loaded into the game, so entering is
  // not itself taken for a change. `coop.entering` can be emptied only after this.
  coop.mirror = CoopPackMirror(coop.entering.pack, coop.entering.gold);
  coop.last_worn = coop_game_worn();
  // With nothing remembered, the next timed check stores or sends the character afresh.
  coop.last_character.clear();
  coop.entering = CoopEntering{};
}

}  // namespace

// The caller fills `coop.entering` first. The floor, hit and death parts are stopped before the
// world is replaced under them and started again only once it has loaded.
bool coop_enter_again() {
  stop_playing();
  if (player_replace_game(load_coop_world)) {
    start_playing();
    return true;
  }
  coop_fail("The party's last save could not be loaded, so the room was left.");
  return false;
}

namespace {
void enter_world() {
  if (!coop.from_title) {
    // The current floor is persisted first, so that the game set aside includes it as it stands
    // now.
    map_world_state_persist();
    if (!save_system_aside_write()) {
      coop_fail("This game could not be set aside, so the room was left.");
      return;
    }
  }
  if (player_replace_game(load_coop_world)) {
    // enter_as_host and enter_as_guest read this flag to learn whether the entry worked, as
    // enter_world returns nothing.
    coop.in_play = true;
    start_playing();
    std::printf("[coop] playing the world of room %s\n", coop.room.c_str());
    return;
  }
  if (!coop.from_title) put_back_own_game();
  coop_fail("The coop world could not be loaded, so the room was left.");
}

void enter_as_host() {
  std::optional<CoopWorldFile> file = read_world_file();
  if (!file) {
    coop_fail("This room's coop world cannot be read; it was left as it is.");
    return;
  }
  coop.host.world = std::move(*file);
  coop.host.play_clock_ms = coop_now_ms();
  CoopWorldFile& world = coop.host.world;
  const CoopCharacter character = world.current.party.join(coop.own_id, coop.own_profile.name);
  coop.entering = {character.character, world.current.world, world.current.party.pack(),
                   world.current.party.gold(), character.worn, std::nullopt};
  enter_world();
  if (!coop.in_play) return;
  // A world without a save has just been started. Its fresh character and world are read back out
  // of the game and become the first save, so that the party has something to return to if
  // everyone falls.
  if (!world.last_save) {
    world.current.party.store(coop.own_id, save_system_coop_character(),
                              coop_player_highest_floor());
    map_world_state_persist();
    world.current.world = save_system_coop_world();
    world.last_save = world.current;
  }
  if (!world.save_point) world.save_point = coop_standing_here();
  coop.host.party_changed = true;
  coop_write_world_file();
}

void enter_as_guest(CoopWelcome welcome) {
  coop.guest.highest_floor = welcome.highest_floor;
  coop.entering = {std::move(welcome.character), std::move(welcome.world), welcome.pack,
                   welcome.gold, welcome.worn, welcome.start};
  enter_world();
  if (coop.in_play) coop_face_as(coop.guest.host_peer);
}

// Adds the player to the party and sends the welcome, then the rules. The floor is persisted first
// because the welcome carries the world as it is now.
void host_welcome(std::uint64_t peer, const CoopHello& hello) {
  map_world_state_persist();
  CoopParty& party = coop.host.world.current.party;
  const CoopCharacter character = party.join(hello.player_id, hello.profile.name);
  coop.host.guests[peer] = hello.player_id;
  coop.host.profiles[hello.player_id] = hello.profile;
  coop.lives.erase(hello.player_id);  // starts from the party as it is now, not behind
  // The cells promised to earlier guests are passed along, so that two guests welcomed in the same
  // pass are not both sent to one cell.
  std::vector<CoopSavePoint> held;
  for (const auto& [sent, cell] : coop.host.entries) held.push_back(cell);
  const CoopSavePoint entry = coop_entry_beside_here(held);
  coop.host.entries[peer] = entry;
  CoopWelcome welcome{character.character, character.worn, party.pack(), party.gold(),
                      static_cast<std::uint8_t>(party.highest_floor()), save_system_coop_world(),
                      entry};
  coop_send(peer, welcome);
  coop_send(peer, coop_host_rules());
  // Takes the first free slot of the three. When none is free the guest is still welcomed, only
  // without a slot.
  const auto free = std::find(coop.host.slots.begin(), coop.host.slots.end(), 0u);
  if (free != coop.host.slots.end()) *free = peer;
  coop.host.party_changed = coop.host.world_dirty = true;
  coop_host_roster();
  std::printf("[coop] %s joined the world\n", hello.profile.name.c_str());
}

// Builds the message that every guest takes its pack from. Each player in the room is listed with
// the newest pack and wear request taken from it, 0 for none, which lets a guest tell whether its
// own requests are already counted in.
CoopPack host_pack_message() {
  const CoopParty& party = coop.host.world.current.party;
  CoopPack pack{party.pack(), party.gold(), static_cast<std::uint8_t>(party.highest_floor()), {}};
  const auto taken = [](const std::map<std::uint64_t, std::uint32_t>& map, std::uint64_t id) {
    const auto found = map.find(id);
    return found != map.end() ? found->second : 0u;
  };
  for (const std::uint64_t id : party.in_room()) {
    const CoopCharacter* character = party.find(id);
    pack.players.push_back({id, character != nullptr ? character->worn : COOP_NOTHING_WORN,
                            taken(coop.host.pack_taken, id), taken(coop.host.wear_taken, id)});
  }
  return pack;
}

void welcome_waiting() {
  for (const auto& [peer, hello] : coop.host.hellos) host_welcome(peer, hello);
  coop.host.hellos.clear();
}

// Whether the host's pass ends here: everyone fell and the party went back to its last save.
bool between_updates_as_host() {
  // Asked before anything else, so that a fallen party's state is not stored or broadcast in the
  // pass that takes it back.
  if (coop_party_down()) {
    coop_host_wipe();
    return true;
  }
  coop_make_asked_save();
  // A cell is held until its guest has left or stands on it. This runs before welcome_waiting,
  // which keeps new guests off the cells still held.
  std::erase_if(coop.host.entries, [](const auto& entry) {
    return !coop.host.guests.contains(entry.first) || coop_peer_stands_on(entry.first, entry.second);
  });
  welcome_waiting();
  take_game_changes();
  CoopParty& party = coop.host.world.current.party;
  if (const CoopWorn worn = coop_game_worn(); worn != coop.last_worn) {
    party.wear(coop.own_id, worn);
    // The host's own wear goes straight into the party without a request, so there is no sequence
    // number to report.
    coop.host.wear_taken[coop.own_id] = 0;
    coop.host.party_changed = true;
    coop.last_worn = worn;
  }
  // The largest 32-bit number marks all of the host's own changes as taken, since
  // take_game_changes has already applied them to the party.
  coop.mirror.receive(party.pack(), party.gold(), 4294967295u);
  put_pack_in_game();
  if (const CoopCharacter* own = party.find(coop.own_id);
      own != nullptr && own->worn != coop_game_worn()) {
    coop_put_on(own->worn);  // the pack no longer holds what the host wore
  }
  coop.last_worn = coop_game_worn();
  if (coop.host.party_changed) {
    coop_broadcast(host_pack_message());
    coop.host.party_changed = false;
  }
  const std::uint64_t now = coop_now_ms();
  // With the last check at 10000 ms, a pass at 10999 does nothing and one at 11000 compares again.
  // An unchanged character is not stored.
  if (now - coop.last_character_ms >= CHARACTER_EVERY_MS) {
    coop.last_character_ms = now;
    std::vector<std::uint8_t> character = save_system_coop_character();
    if (character != coop.last_character) {
      coop.host.world.current.party.store(coop.own_id, character, coop_player_highest_floor());
      coop.host.world_dirty = true;
      coop.last_character = std::move(character);
    }
  }
  // Changes gather until 5000 ms have passed since the last write, which spares the file a write
  // on every pass.
  if (coop.host.world_dirty && now - coop.host.last_write_ms >= WORLD_FILE_EVERY_MS) {
    coop_write_world_file();
  }
  return false;
}

void between_updates_as_guest() {
  // The game's own changes are requested first, because the host's pack taken below overwrites the
  // game's pack and gold.
  take_game_changes();
  if (coop.guest.pack) {
    const CoopPack pack = std::move(*coop.guest.pack);
    coop.guest.pack.reset();
    coop.guest.highest_floor = std::max<std::int32_t>(coop.guest.highest_floor, pack.highest_floor);
    coop.guest.players = pack.players;
    const CoopPackPlayer* own = nullptr;
    for (const CoopPackPlayer& player : coop.guest.players) {
      if (player.player_id == coop.own_id) own = &player;
    }
    // The number tells the mirror which of this guest's requests the pack already includes; 0 when
    // the pack does not list this player.
    coop.mirror.receive(pack.pack, pack.gold, own != nullptr ? own->pack_taken : 0);
    put_pack_in_game();
    // What the host granted is worn once it has taken the newest wear request, unless the game has
    // put on something since that is not asked for yet: a pack that crossed an equip made in the
    // menu would take the new weapon off before the host ever heard of it.
    if (own != nullptr && own->wear_taken == coop.guest.wear_sequence &&
        coop_game_worn() == coop.last_worn && own->worn != coop_game_worn()) {
      coop_put_on(own->worn);
      coop.last_worn = coop_game_worn();
    }
  }
  if (const CoopWorn worn = coop_game_worn(); worn != coop.last_worn) {
    // The number lets the guest recognise the answer: after request 3, a pack that reports wear
    // request 2 does not change what is worn.
    coop_send(coop.guest.welcomed_by, CoopWearRequest{++coop.guest.wear_sequence, worn});
    coop.last_worn = worn;
  }
  const std::uint64_t now = coop_now_ms();
  if (now - coop.last_character_ms < CHARACTER_EVERY_MS) return;
  coop.last_character_ms = now;
  std::vector<std::uint8_t> character = save_system_coop_character();
  if (character == coop.last_character) return;
  // The sequence rises only with an update that is really sent, not with each check.
  coop_send(coop.guest.welcomed_by,
            CoopCharacterUpdate{++coop.guest.character_sequence, character,
                                coop_player_highest_floor()});
  coop.last_character = std::move(character);
}

// The test switch QV_TEST_ENTRY_WAIT_MS (milliseconds, read once): a session the title handed over
// waits that long before entering its world, so that a test can end the join on its way in.
bool entry_waits() {
  // An unset variable or one without a leading number gives 0, which means no wait.
  static const std::uint64_t wait_ms = [] {
    const char* value = std::getenv("QV_TEST_ENTRY_WAIT_MS");
    return value != nullptr ? std::strtoull(value, nullptr, 10) : 0ull;
  }();
  return coop.from_title && wait_ms != 0 && coop_now_ms() - coop.from_title_ms < wait_ms;
}

void enter_now() {
  // Cleared before the attempt, so that a failed entry is not tried again on every pass.
  coop.enter_now = false;
  if (coop.role == COOP_ROLE_HOST) {
    enter_as_host();
  } else if (coop.role == COOP_ROLE_GUEST && coop.guest.welcome) {
    CoopWelcome welcome = std::move(*coop.guest.welcome);
    coop.guest.welcome.reset();
    enter_as_guest(std::move(welcome));
  }
}
}  // namespace

// Before the world is entered the session simply ends. In play the host first saves its state, and
// the leaving itself waits for the next coop_between_updates, which sees `room_gone`.
void coop_room_left() {
  if (!coop.in_play) {
    // A join the title handed over that ends on its way in goes back to the title, not on in a
    // new game of the player's own.
    const bool from_title = coop.from_title;
    coop_reset_session();
    if (from_title) {
      coop_join_failed_on_title();
      title_return();
    }
    return;
  }
  if (coop.role == COOP_ROLE_HOST) {
    // Asking with the latest possible time makes a save that still waits for its moment due now,
    // as there will be no later pass to make it.
    if (const std::optional<CoopSavePoint> due =
            coop.host.save_asks.due(std::numeric_limits<std::uint64_t>::max())) {
      coop_host_save(*due);
    }
    // Stored outside the once-a-second check, so the last moments of play reach the file too.
    coop.host.world.current.party.store(coop.own_id, save_system_coop_character(),
                                        coop_player_highest_floor());
    coop_write_world_file();
  }
  coop.room_gone = true;
}

}  // namespace qv::ext

namespace qv {
void coop_between_updates() {
  using namespace qv::ext;
  if (player_state.update_state == QV_PLAYER_UPDATE_RECOVERY_FADE) return;
  // Checked once, ahead of entering: setting a game aside for a new room would otherwise write
  // over the one left from before.
  if (!coop.leftover_checked) {
    coop.leftover_checked = true;
    put_back_leftover_game();
  }
  if (coop.room_gone) {
    leave_world();
    return;
  }
  if (coop.in_play && coop.guest.wipe) {
    CoopWipe wipe = std::move(*coop.guest.wipe);
    coop.guest.wipe.reset();
    coop_guest_wipe(std::move(wipe));
    return;
  }
  if (!coop.in_play && !coop.enter_now) return;
  // Entering takes the whole pass; the regular steps begin with the next one.
  if (coop.enter_now) {
    if (!entry_waits()) enter_now();
    return;
  }
  if (coop.role == COOP_ROLE_HOST && between_updates_as_host()) return;
  if (coop.role == COOP_ROLE_GUEST) between_updates_as_guest();
  coop_floors_between_updates();
  coop_arrival_between_updates();
  if (coop.role == COOP_ROLE_HOST && coop_floors_world_changed()) coop.host.world_dirty = true;
}

// Lets a session from the title enter as soon as the player arrives. enter_now clears the flag, so
// coop_between_updates does not enter a second time.
void coop_enter_on_arrival() {
  using namespace qv::ext;
  if (coop.from_title && coop.enter_now && !coop.in_play && !coop.room_gone && !entry_waits()) {
    enter_now();
  }
}

void coop_update() {
  using namespace qv::ext;
  if (!coop.in_play) return;
  if (coop.role == COOP_ROLE_GUEST) take_game_changes();
  coop_hits_world_update();
  coop_floors_world_update();
  coop_death_world_update();
}

void coop_while_held() {
  using namespace qv::ext;
  if (!coop.in_play || coop.room_gone) return;
  // The floors go on being shared through any hold, the fades of a floor's change among them.
  coop_floors_while_held();
  if (coop.role == COOP_ROLE_HOST && coop_floors_world_changed()) coop.host.world_dirty = true;
  // Only a menu's hold welcomes: a scripted one (a warp, a floor's change) may hold the floor half loaded.
  if (coop.role != COOP_ROLE_HOST || coop.host.hellos.empty() || host_input_context() != InputContext::Menu) {
    return;
  }
  welcome_waiting();
  // The newcomer gets the pack message at once, and clearing the flag keeps the next pass from
  // repeating it.
  coop_broadcast(host_pack_message());
  coop.host.party_changed = false;
}

bool coop_world_in_play() { return ext::coop.in_play; }

// Outside a co-op world the floor comes back unchanged. In one the higher value counts: floor 2
// with a party that reached 4 gives 4.
std::uint8_t coop_highest_floor(std::uint8_t floor) {
  using namespace qv::ext;
  if (!coop.in_play) return floor;
  const std::int32_t party = coop.role == COOP_ROLE_HOST ? coop.host.world.current.party.highest_floor()
                                                         : coop.guest.highest_floor;
  return static_cast<std::uint8_t>(std::max<std::int32_t>(floor, party));
}
}  // namespace qv
