// port/ext/title/title.cpp: the PC title screen menu as the host and the play session see it: the menu
// model fed with saves, worlds, the co-op profile and mods, pad bits and pointer picks turned into
// menu inputs, and the choices carried out.
#include "port/ext/title/title.h"

#include <algorithm>
#include <random>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/identity.h"
#include "port/ext/mods/mod_menu.h"
#include "port/ext/mods/mods.h"
#include "port/ext/online/online.h"
#include "port/ext/options/settings_page.h"
#include "port/platform/host/host.h"
#include "port/platform/files/language.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/player/player_update.h"
#include "src/game/saves/save_system.h"

namespace qv {
namespace {
using quenlor::TitleInput;

// Runs the title menu around one menu model. title_open loads saves, worlds, profile and mods into
// it; each title_update then refreshes the room list and mods, passes on the pointer and one
// button, carries out the choice the model hands back and, while a co-op join is pending, polls
// the online service. All of it shares this one record, and closing the title leaves the menu in
// place, so it can still be drawn afterwards. A chosen load is only noted in load_slot:
// title_between_updates has to run after title_update has answered 0x101.
struct Title {
  std::optional<quenlor::TitleMenu> menu;
  bool open = false;
  QvSaveSlotSummary catalog[QV_SAVE_SLOTS] = {};
  std::optional<std::uint8_t> load_slot;
  bool return_requested = false;
  bool waiting = false;
  std::chrono::steady_clock::time_point waiting_since{};
  bool room_list_open = false;
  std::vector<quenlor::TitleRoom> rooms;
  quenlor::RoomListState room_list = quenlor::RoomListState::Waiting;
  std::string mods_seen;
  bool typed_on_keys = false;  // the code or name was last changed by typing, not by the grid
};
Title title;
TitleClock title_clock = std::chrono::steady_clock::now;

constexpr TitleServices PROGRAM_SERVICES = {ext::online_join_from_title, ext::online_status,
                                            ext::online_stop,           ext::online_list_open,
                                            ext::online_list_close,     ext::online_rooms,
                                            ext::coop_world_decode};
// The join, status, stop, room list and world decoding calls go through this pointer. Calls to the
// co-op profile, the mods and the save system do not, so replacing the services leaves those as
// they are.
const TitleServices* s_services = &PROGRAM_SERVICES;

// 30 seconds in nanoseconds. The value does not fit in 32 bits, hence the 64-bit type.
constexpr std::int64_t WAIT_LIMIT_NS = 30'000'000'000;

// Makes the menu on first use and keeps it for later visits, so the seed and the hosting
// permission are fixed at that moment until title_reset_module_state drops the menu.
quenlor::TitleMenu& menu() {
  if (!title.menu) {
    std::random_device device("/dev/urandom");
    const std::uint64_t a = device();
    const std::uint64_t b = device();
    // Two 32-bit draws are joined into one 64-bit seed: with a = 1 and b = 2 the result is
    // 0x100000002.
    title.menu.emplace((a << 32) | (b & 0xFFFFFFFFu), ext::online_may_host()
                                                          ? quenlor::TitleHosting::Allowed
                                                          : quenlor::TitleHosting::NotAllowed);
  }
  return *title.menu;
}

// Builds a text fingerprint of the mod list that keep_mods_current compares with the last one. It
// covers id, name, version, status and the on/off switch, but neither the held flag nor the values
// of a mod's settings, so a change in those alone does not show here.
std::string mods_seen_now() {
  std::string lines;
  for (const quenlor::ModInfo& m : ext::mods_list()) {
    lines += m.id + '\t' + m.name + '\t' + m.version + '\t' +
             std::to_string(static_cast<int>(m.status)) + '\t' + (m.enabled ? "on" : "off") + '\n';
  }
  return lines;
}

// Refills title.catalog and builds one TitleSave per slot from it. Slots that hold no save still
// get an entry, because take() turns a list index back into a slot number by adding 1: index 0 is
// slot 1.
std::vector<quenlor::TitleSave> read_saves() {
  std::fill(std::begin(title.catalog), std::end(title.catalog), QvSaveSlotSummary{});
  if (!save_system_read_catalog(title.catalog)) {
    // After a failed read the catalog is blanked again, so entries that were filled before the
    // failure are not shown.
    std::fill(std::begin(title.catalog), std::end(title.catalog), QvSaveSlotSummary{});
  }
  std::vector<quenlor::TitleSave> saves;
  for (int slot = 1; slot <= QV_SAVE_SLOTS; ++slot) {
    quenlor::TitleSave save;
    if (title.catalog[slot - 1].status == QV_SAVE_SLOT_PRESENT) {
      // The mod functions count slots from 1 while the catalog array counts from 0, so slot 1
      // pairs with catalog[0].
      const ext::SaveModInfo info = ext::mods_save_info(slot);
      save.used = true;
      save.mods_saved = static_cast<std::uint64_t>(info.count);
      for (const quenlor::SavedModDifference& d : info.differences) {
        const quenlor::SaveModChange change =
            d.change == quenlor::SavedModChange::missing ? quenlor::SaveModChange::OffNow
            : d.change == quenlor::SavedModChange::added ? quenlor::SaveModChange::New
                                                         : quenlor::SaveModChange::Changed;
        save.mod_changes.push_back({d.mod.name, change});
      }
    }
    saves.push_back(std::move(save));
  }
  return saves;
}

// Lists the stored co-op worlds. A room with an invalid code, a file that cannot be read or bytes
// that do not decode drop only that one world; the rest are still listed.
std::vector<quenlor::TitleWorld> read_worlds() {
  std::vector<quenlor::TitleWorld> worlds;
  for (const std::string& room : coop_world_rooms()) {
    if (!quenlor::room_code_valid(room)) continue;
    std::vector<std::uint8_t> bytes;
    if (coop_world_read(room, bytes) != 0) continue;
    const std::optional<ext::CoopWorldFile> file = s_services->decode_world(bytes);
    if (!file) continue;
    quenlor::TitleWorld world;
    world.room = room;
    world.highest_floor = static_cast<std::uint32_t>(file->current.party.highest_floor());
    for (const ext::CoopCharacter& c : file->current.party.characters()) {
      // The player's own character is left out, so an empty list means a world played alone.
      if (c.player_id != ext::coop_own_id()) world.others.push_back(c.name);
    }
    // 0 stands for no save point; world_details leaves out its saved line on that value.
    world.save_floor = file->save_point ? static_cast<std::uint32_t>(file->save_point->floor) : 0;
    world.played_s = file->played_ms / 1000;
    world.saved_at = file->saved_at;
    worlds.push_back(std::move(world));
  }
  return worlds;
}

// The counts 8, 2 and 2 are the limits the menu gets for colour, helmet and symbol. row_value
// shows names only for indexes 0 to 7, 0 to 1 and 0 to 1, so the two places have to change
// together.
quenlor::TitleProfile read_profile() {
  const ext::CoopProfile p = ext::coop_own_profile();
  quenlor::TitleProfile profile;
  profile.name = p.name;
  profile.colour = p.colour;
  profile.colours = 8;
  profile.helmet = p.helmet;
  profile.helmets = 2;
  profile.symbol = p.symbol;
  profile.symbols = 2;
  profile.set_up = ext::coop_own_profile_is_set_up();
  return profile;
}

std::vector<quenlor::TitleMod> read_mods() {
  const Language language = game_language();
  std::vector<quenlor::TitleMod> mods;
  for (const quenlor::ModInfo& m : ext::mods_list()) {
    quenlor::TitleMod mod;
    mod.id = m.id;
    mod.name = m.name;
    // The order decides: a failed mod shows as an error even when it is enabled or held, and a
    // held mod shows as held even when its switch is on.
    mod.state = m.status == quenlor::ModStatus::failed ? quenlor::TitleModState::Error
                : m.held                               ? quenlor::TitleModState::Held
                : m.enabled                            ? quenlor::TitleModState::On
                                                       : quenlor::TitleModState::Off;
    for (const quenlor::ModMenuRow& row : m.menu) {
      mod.settings.push_back({ext::mod_menu_label(row, language),
                              ext::mod_menu_value(m.id, row, language),
                              ext::mod_menu_rows_enabled()});
    }
    mods.push_back(std::move(mod));
  }
  return mods;
}

// Finds the mod by id rather than by position. An unknown id or an index past the mod's last
// setting changes nothing.
void step_mod_setting(const std::string& id, std::uint64_t index, int step) {
  for (const quenlor::ModInfo& m : ext::mods_list()) {
    if (m.id != id) continue;
    if (index < m.menu.size()) ext::mod_menu_step(id, m.menu[index], step);
    return;
  }
}

// Turns the online service's failure number into the id that title_failure_text looks up. Codes
// start at 1, so 3 gives ids[2], "full"; 0 and anything above 11 give "other".
const char* failure_id(std::uint8_t code) {
  static const char* const ids[] = {"no_host",     "in_use",        "full",
                                    "other_build", "unreachable",   "no_online",
                                    "needs_english", "room_closed", "sent_away",
                                    "other",       "already_in"};
  return code >= 1 && code <= 11 ? ids[code - 1] : "other";
}

// Ends the visit. The room list has to be closed here because keep_room_list, which otherwise
// closes it, no longer runs once title.open is false. load_slot is left alone, as a chosen load
// still needs it.
void finish() {
  title.open = false;
  title.waiting = false;
  if (title.room_list_open) {
    s_services->list_close();
    title.room_list_open = false;
  }
}

void wait_on() {
  title.waiting = true;
  title.waiting_since = title_clock();
}

// Opens or closes the online room list when the menu's wish differs from the current state, so
// each service call is made once per change and not on every update. Old rooms are cleared on both
// changes, so a reopened list starts as waiting instead of showing earlier rooms.
void keep_room_list() {
  quenlor::TitleMenu& m = *title.menu;
  if (m.wants_room_list() != title.room_list_open) {
    title.room_list_open = m.wants_room_list();
    title.rooms.clear();
    title.room_list = quenlor::RoomListState::Waiting;
    if (title.room_list_open) {
      s_services->list_open();
    } else {
      s_services->list_close();
    }
  }
  if (title.room_list_open && s_services->rooms(title.rooms, title.room_list)) {
    // A room whose code is not a valid one cannot be joined: it is not listed.
    std::erase_if(title.rooms,
                  [](const quenlor::TitleRoom& r) { return !quenlor::room_code_valid(r.code); });
    m.set_rooms(title.rooms, title.room_list);
  }
}

// Reads saves and mods again when the fingerprint has changed; the saves are included because
// their list of mod differences depends on the installed mods.
void keep_mods_current() {
  quenlor::TitleMenu& m = *title.menu;
  std::string seen = mods_seen_now();
  if (seen != title.mods_seen) {
    title.mods_seen = std::move(seen);
    m.set_saves(read_saves());
    m.set_mods(read_mods());
  } else if (m.page() == quenlor::TitlePage::Mods || m.page() == quenlor::TitlePage::Mod) {
    // The fingerprint misses setting values and held mods, so the pages that show them get a fresh
    // list on every update.
    m.set_mods(read_mods());
  }
  if (m.shows_coop_settings()) {
    m.set_coop_settings(ext::title_coop_settings(ext::TitleCoopRows::Player, game_language()),
                        ext::title_coop_settings(ext::TitleCoopRows::Room, game_language()));
  }
}

// Carries out at most one choice from the menu. A nonzero answer ends the title and goes straight
// back to title_update's caller; choices that stay on the title, including the start of a join,
// answer 0.
std::uint16_t take() {
  quenlor::TitleMenu& m = *title.menu;
  std::optional<quenlor::TitleChoice> choice = m.take_choice();
  if (!choice) return 0;
  const auto profile_of = [](const quenlor::TitleProfile& p) {
    return ext::CoopProfile{p.name, static_cast<std::uint8_t>(p.colour),
                            static_cast<std::uint8_t>(p.helmet), static_cast<std::uint8_t>(p.symbol)};
  };
  switch (choice->kind) {
    case quenlor::TitleChoiceKind::NewGame:
      finish();
      return 0x100;
    case quenlor::TitleChoiceKind::Load:
      // The menu counts saves from 0 and the save system from 1: index 2 loads slot 3. The read
      // itself waits for title_between_updates.
      title.load_slot = static_cast<std::uint8_t>(choice->index + 1);
      ext::coop_keep_leftover_aside();
      finish();
      return 0x101;
    case quenlor::TitleChoiceKind::Host:
      s_services->join(choice->text, ext::RoomRole::Host,
                                  choice->flag ? ext::coop_own_profile().name : std::string());
      wait_on();
      break;
    case quenlor::TitleChoiceKind::Join:
      // A code is checked once more before it goes to the online service.
      if (!quenlor::room_code_valid(choice->text)) {
        m.coop_failed("other");
        break;
      }
      s_services->join(choice->text, ext::RoomRole::Guest, {});
      wait_on();
      break;
    case quenlor::TitleChoiceKind::StopWaiting:
      s_services->stop();
      title.waiting = false;
      break;
    case quenlor::TitleChoiceKind::ChangeProfile:
      ext::coop_set_own_profile(profile_of(choice->profile));
      break;
    case quenlor::TitleChoiceKind::SetUpProfile:
      ext::coop_set_up_own_profile(profile_of(choice->profile));
      break;
    case quenlor::TitleChoiceKind::EnableMod:
    case quenlor::TitleChoiceKind::DisableMod:
      ext::mods_set_enabled(choice->text, choice->kind == quenlor::TitleChoiceKind::EnableMod);
      break;
    case quenlor::TitleChoiceKind::StepModSetting:
      step_mod_setting(choice->text, choice->index, choice->step);
      break;
    case quenlor::TitleChoiceKind::StepCoopSetting:
      ext::title_coop_setting_step(choice->flag ? ext::TitleCoopRows::Room : ext::TitleCoopRows::Player,
                                   choice->index, choice->step);
      break;
    case quenlor::TitleChoiceKind::DeleteWorld:
      if (coop_world_remove(choice->text) != 0) m.failed_to_delete_world("delete_failed");
      // The worlds are read again whether or not the removal worked, so the page shows what is
      // really stored.
      m.set_worlds(read_worlds());
      break;
  }
  return 0;
}

// Polls a pending host or join. It ends in one of three ways: the session is ready (0x102), the
// time limit passes, or the service is neither joining nor in a room, which counts as a failure
// and shows its reason.
std::uint16_t keep_waiting() {
  quenlor::TitleMenu& m = *title.menu;
  const ext::OnlineStatus status = s_services->status();
  if (status.in_room && ext::coop_ready_from_title()) {
    m.coop_started();
    ext::coop_start_from_title();
    finish();
    return 0x102;
  }
  if (status.joining || status.in_room) {
    // A host that has the hello and is held (the page says so) lets the player in when it goes on.
    const bool host_busy = status.in_room && ext::coop_waiting_for_host();
    // While the host is known to be busy the time limit is not applied, so the player is not
    // dropped during the hold.
    if (!host_busy && title_clock() - title.waiting_since > std::chrono::nanoseconds(WAIT_LIMIT_NS)) {
      s_services->stop();
      title.waiting = false;
      m.coop_failed("no_answer");
    }
    return 0;
  }
  title.waiting = false;
  m.coop_failed(failure_id(status.failure));
  return 0;
}

// Gives one input per update. When several buttons are newly pressed together, the first in the
// table wins: up and confirm together, 0x1020, give Up.
std::optional<TitleInput> input_of(std::uint32_t pressed) {
  static const std::pair<std::uint32_t, TitleInput> bits[] = {
      {0x1000, TitleInput::Up},      {0x4000, TitleInput::Down},    {0x8000, TitleInput::Left},
      {0x2000, TitleInput::Right},   {0x20, TitleInput::Confirm},   {0x100, TitleInput::Confirm},
      {0x40, TitleInput::Back},
  };
  for (const auto& [bit, input] : bits) {
    if ((pressed & bit) != 0) return input;
  }
  return std::nullopt;
}
}  // namespace

void title_set_services(const TitleServices* fakes) {
  s_services = fakes != nullptr ? fakes : &PROGRAM_SERVICES;
}

// Destroys the menu, so a pointer taken from title_menu before this call must not be used after
// it.
void title_reset_module_state() {
  title = {};
  title_clock = std::chrono::steady_clock::now;
  s_services = &PROGRAM_SERVICES;
}

void title_set_clock(TitleClock clock) { title_clock = clock != nullptr ? clock : std::chrono::steady_clock::now; }

void title_open() {
  // Noted before the lists are read, so the first update does not read them all a second time
  // unless the mods have changed since.
  title.mods_seen = mods_seen_now();
  quenlor::TitleMenu& m = menu();
  std::vector<quenlor::TitleSave> saves = read_saves();
  m.open(std::move(saves), read_worlds(), read_profile(), read_mods());
  title.open = true;
  title.typed_on_keys = false;
  // Drops a return request left over from the game that has just ended; otherwise it would be
  // answered in the next one.
  title.return_requested = false;
  title.waiting = false;
  title.load_slot.reset();
  // A session played from here that ended tells why.
  // A join that failed on its way into the room tells why on the page it was made from.
  if (const ext::CoopTitleNote note = ext::coop_title_note_take(); note.join_failed) {
    m.coop_start_failed(!note.id.empty() ? note.id : failure_id(s_services->status().failure));
  } else if (!note.id.empty()) {
    m.tell(note.id);
  }
  // A room named at start is entered as soon as the title shows, as one joined from here.
  if (!coop_world_in_play()) {
    if (const std::optional<std::string> room = ext::online_take_room_at_start()) {
      // No join is made from here on this path; the title only shows the waiting page and starts
      // the time limit, and keep_waiting then follows the service's status.
      m.show_waiting(*room);
      wait_on();
    }
  }
}

std::uint16_t title_update(std::uint16_t pressed) {
  if (!title.open || !title.menu) return 0;
  keep_room_list();
  keep_mods_current();
  // A missing or negative row leaves the selection as it is. The pointer is passed on before the
  // button, so the menu hears of the new row first.
  if (const std::optional<int> row = host_menu_pointed_row(1); row && *row >= 0) {
    title.menu->point(static_cast<std::uint64_t>(*row));
  }
  if (const std::optional<TitleInput> input = input_of(pressed)) {
    title.typed_on_keys = false;
    title.menu->press(*input);
  }
  // Choices come before the waiting check, so a player who stops waiting in this update is not
  // also polled for a session start.
  if (const std::uint16_t done = take(); done != 0) return done;
  if (title.waiting) return keep_waiting();
  return 0;
}

// Takes keys only on the room code and name pages. Digits work on both, letters only for a name,
// and a key that is not taken answers false.
bool title_type(char c) {
  if (!title.open || !title.menu) return false;
  const quenlor::TitlePage page = title.menu->page();
  if (page != quenlor::TitlePage::JoinCode && page != quenlor::TitlePage::Name) return false;
  if (c == '\r') {
    // After typing, Enter finishes the code or name; after picking letters on the grid it stays
    // the confirm button that picks the next one.
    if (!title.typed_on_keys) return false;
    title.typed_on_keys = false;
    return title.menu->finish_typing();
  }
  if (c == 8) {
    title.menu->erase();
    title.typed_on_keys = true;
    return true;
  }
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if ((c >= '0' && c <= '9') || (letter && page == quenlor::TitlePage::Name)) {
    title.menu->type_key(c);
    title.typed_on_keys = true;
    return true;
  }
  return false;
}

bool title_is_open() { return title.open; }

std::string title_failure_words(std::uint8_t failure, Language language) {
  return title_failure_text(failure_id(failure), language);
}

const quenlor::TitleMenu* title_menu() { return title.menu ? &*title.menu : nullptr; }
const QvSaveSlotSummary* title_catalog() { return title.catalog; }

void title_between_updates() {
  if (!title.load_slot) return;
  static int slot = 0;
  slot = *title.load_slot;
  title.load_slot.reset();
  if (!player_replace_game([] { return save_system_read_slot(slot) == 1; })) {
    host_show_message("That save could not be loaded.");
  }
}

// Reading the flag clears it, so one title_return gives a single true answer, and several calls
// before the read count as one.
bool title_return_requested() {
  const bool requested = title.return_requested;
  title.return_requested = false;
  return requested;
}

}  // namespace qv

namespace qv::ext {
void title_return() { title.return_requested = true; }
}  // namespace qv::ext
