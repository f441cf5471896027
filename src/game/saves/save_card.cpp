// src/game/saves/save_card.cpp: the memory-card image of saved games: header, record directory,
// summaries, checks.
#include "src/game/saves/save_card.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "port/ext/mods/mod_floors.h"
#include "port/platform/files/data_files.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/resources/resource_file.h"

// Full-width Shift-JIS: spaces, "<<", the game's title (padded to twelve characters), ">>".
const std::uint8_t card_title[QV_CARD_TITLE_BYTES] = {
    0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40,  // six spaces
    0x81, 0x83, 0x81, 0x83, 0x81, 0x40, 0x81, 0x40,                          // "<<", two spaces
    0x82, 0x70, 0x82, 0x85, 0x82, 0x92, 0x82, 0x85, 0x82, 0x8E,              // "Qeren"
    0x82, 0x96, 0x82, 0x81, 0x82, 0x8C, 0x82, 0x84,                          // "vald"
    0x81, 0x40, 0x81, 0x40, 0x81, 0x40,                                      // to twelve characters
    0x81, 0x40, 0x81, 0x40, 0x81, 0x84, 0x81, 0x84, 0x00,                    // two spaces, ">>"
};

// Copies the bytes, so the address needs no alignment. The value is in the machine's own byte
// order, the same as write_u32 stores.
static std::uint32_t read_u32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

static void write_u32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

// Builds a fresh card image: the header and title, then three icon pictures from the game data. A
// picture that cannot be loaded is reported and skipped, which leaves its area zero and the card
// still usable.
void card_initialize(std::uint8_t* image) {
  // The clearing starts at 57 because the 4 header bytes and the 53 bytes of title written below
  // cover 0 to 56.
  std::memset(image + 57, 0, QV_CARD_BYTES - 57);
  image[0] = 'S';
  image[1] = 'C';
  image[2] = 0x13;
  image[3] = 5;
  std::memcpy(image + 4, card_title, QV_CARD_TITLE_BYTES);
  for (std::size_t k = 1; k <= 3; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "TIM/ICO%zu.TIM", k);
    static std::uint8_t picture[2048];
    qv::DataFile file;
    qv::FileResult result = resource_file_open(&file, name);
    if (result == qv::FileResult::Ok) {
      // The copies below reach byte 64 + 128 = 192 of the picture, so a shorter file is refused.
      result = file.size < 192 ? qv::FileResult::IoFailed
                               : qv::data_file_read(&file, picture, sizeof picture);
      qv::data_file_close(&file);
    }
    if (result != qv::FileResult::Ok) {
      qv::data_file_report_error(result, name);
      continue;
    }
    // Only the first picture supplies these 32 bytes, the 16-colour palette of its TIM, so the
    // other two must be drawn with the same colours.
    if (k == 1) std::memcpy(image + 96, picture + 20, 32);
    // The pictures land at 128, 256 and 384, directly after the header block.
    std::memcpy(image + 128 * k, picture + 64, 128);
  }
}

// Returns the first match or -1. It is used with slot numbers and with the empty and superseded
// marks alike, since all of them share the one directory byte of a record.
int card_find_record(const std::uint8_t* image, int slot) {
  for (int record = 0; record < QV_CARD_RECORDS; ++record) {
    if (image[QV_CARD_DIRECTORY + record] == slot) return record;
  }
  return -1;
}

// Writes the new save into a spare record and switches the directory over only when encoding has
// succeeded, so the slot's previous save stays findable until then. It changes only the image in
// memory. False means there was no spare record or the state did not fit the codec.
bool card_store(std::uint8_t* image, int slot, SavedGameState& state) {
  // Superseded records are reused before empty ones. With slot 2 in record 0 and record 3
  // superseded, the save goes to record 3 and record 0 becomes the superseded one for the next
  // store.
  int chosen = card_find_record(image, QV_CARD_RECORD_SUPERSEDED);
  if (chosen < 0) chosen = card_find_record(image, QV_CARD_RECORD_EMPTY);
  if (chosen < 0) return false;
  SaveCodec codec = save_codec_make(image, card_record_start(chosen), card_record_start(chosen + 1),
                                    QV_SAVE_DIRECTION_WRITE, QV_SAVE_LAYOUT_CARD);
  save_state_fields(codec, state);
  // Leaves before the directory is touched: the chosen record may hold partial data but keeps its
  // spare mark.
  if (!codec.ok) return false;
  // Must be looked up before the new entry is written; otherwise the search could find the chosen
  // record itself and mark the new save as superseded.
  const int previous = card_find_record(image, slot);
  image[QV_CARD_DIRECTORY + chosen] = static_cast<std::uint8_t>(slot);
  if (previous >= 0) image[QV_CARD_DIRECTORY + previous] = QV_CARD_RECORD_SUPERSEDED;
  std::uint8_t* summary = image + QV_CARD_SUMMARIES + QV_CARD_SUMMARY_BYTES * chosen;
  // Clears the unused bytes too, such as 5 to 7 after the one-byte floor. card_catalog reads the
  // fields back at these same offsets, so both have to change together.
  std::memset(summary, 0, QV_CARD_SUMMARY_BYTES);
  const QvPlayerState& player = state.player;
  write_u32(summary, static_cast<std::uint32_t>(player.experience));
  summary[4] = static_cast<std::uint8_t>(player.progress_state.current_floor);
  write_u32(summary + 8, player.vitals.current_hp);
  write_u32(summary + 12, player.vitals.maximum_hp);
  write_u32(summary + 16, player.vitals.current_mp);
  write_u32(summary + 20, player.vitals.maximum_mp);
  return true;
}

// Success means only that the fields could be read within the record's bounds; whether the values
// make sense is for save_state_valid to decide.
bool card_decode(std::uint8_t* image, int record, SavedGameState& state) {
  SaveCodec codec = save_codec_make(image, card_record_start(record), card_record_start(record + 1),
                                    QV_SAVE_DIRECTION_READ, QV_SAVE_LAYOUT_CARD);
  save_state_fields(codec, state);
  return codec.ok;
}

void card_catalog(std::uint8_t* image, QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]) {
  for (std::size_t slot = 1; slot <= QV_SAVE_SLOTS; ++slot) {
    QvSaveSlotSummary& entry = summaries[slot - 1];
    const int record = card_find_record(image, static_cast<int>(slot));
    // An unused slot leaves its entry as the caller prepared it, so the caller must clear the
    // entries first, as save_system_read_catalog does.
    if (record < 0) continue;
    static SavedGameState state;
    // The state is static and shared by the slots, so it is cleared to keep one slot's values out
    // of the next.
    std::memset(&state, 0, sizeof state);
    // The full record is decoded only to prove that it can be loaded; the figures shown come from
    // the separate summary block.
    if (card_decode(image, record, state) && save_state_valid(state)) {
      const std::uint8_t* summary = image + QV_CARD_SUMMARIES + QV_CARD_SUMMARY_BYTES * record;
      entry.experience = read_u32(summary);
      entry.floor = summary[4];
      entry.current_hp = read_u32(summary + 8);
      entry.maximum_hp = read_u32(summary + 12);
      entry.current_mp = read_u32(summary + 16);
      entry.maximum_mp = read_u32(summary + 20);
      entry.status = QV_SAVE_SLOT_PRESENT;
    } else {
      entry.status = QV_SAVE_SLOT_UNREADABLE;
      std::fprintf(stderr, "Save slot %zu cannot be read; other slots remain available\n", slot);
    }
  }
}

static bool armour_id_valid(std::uint8_t id) { return (id >= 13 && id <= 54) || id == 255; }

// One buffer serves all faults, so a returned text lasts until the next formatted fault, which a
// call of save_state_valid can also cause. Text beyond 95 characters is cut.
static char save_fault_text[96];

// Fills the fault text and returns it.
__attribute__((format(printf, 1, 2))) static const char* save_fault(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(save_fault_text, sizeof save_fault_text, format, values);
  va_end(values);
  return save_fault_text;
}

// Returns the first fault found as text for a message, or null when the state can be used. The id
// checks let 255 through as a value outside the normal range.
const char* save_state_fault(const SavedGameState& state) {
  const QvPlayerState& p = state.player;
  const std::int32_t floor = p.progress_state.current_floor;
  const std::int32_t highest = p.progress_state.highest_floor;
  if (p.vitals.maximum_hp == 0) return "the maximum HP is 0";
  if (p.vitals.maximum_mp == 0) return "the maximum MP is 0";
  // Floors 1 to 5 are accepted directly and 0 never is; other numbers need a running mod that can
  // load them. The deepest floor checked next stays within 1 to 5 even then.
  if (floor == 0 || ((floor < 0 || floor >= 6) && !qv::mod_floor_loadable(floor)))
    return save_fault("the floor %d is not a floor", static_cast<int>(floor));
  if (highest < 1 || highest > 5)
    return save_fault("the deepest floor reached is %d, outside 1 to 5", static_cast<int>(highest));
  if (p.equipped_weapon_id > 15 && p.equipped_weapon_id != 255)
    return save_fault("the weapon id %d is not a weapon", int{p.equipped_weapon_id});
  if (p.selected_magic_id > 8 && p.selected_magic_id != 255)
    return save_fault("the selected magic %d is not a magic", int{p.selected_magic_id});
  // The cast folds two tests into one: -1 becomes 4294967295 and fails the same comparison as a
  // position that is too large.
  if (static_cast<std::uint32_t>(p.camera_position.vx) > 199999 ||
      static_cast<std::uint32_t>(p.camera_position.vz) > 199999) {
    return save_fault("the position %d, %d is off the map", static_cast<int>(p.camera_position.vx),
                      static_cast<int>(p.camera_position.vz));
  }
  if (p.motion_state.map_cell.z > 99 || p.motion_state.map_cell.x > 99) {
    return save_fault("the map cell %d, %d is off the map", int{p.motion_state.map_cell.x},
                      int{p.motion_state.map_cell.z});
  }
  // Variant 0 is allowed on each accepted floor, 1 to 3 only on floor 5.
  if (p.map_variant != 0 && !(floor == 5 && p.map_variant <= 3)) {
    return save_fault("the map variant %d is not one of floor %d", static_cast<int>(p.map_variant),
                      static_cast<int>(floor));
  }
  for (std::uint8_t id : {p.equipped_head_armor_id, p.equipped_body_armor_id, p.equipped_shield_id,
                          p.equipped_arm_armor_id, p.equipped_leg_armor_id}) {
    if (!armour_id_valid(id)) return save_fault("the armour id %d is not an armour", int{id});
  }
  if (p.equipped_accessory_id >= 80 && p.equipped_accessory_id != 255)
    return save_fault("the accessory id %d is not an item", int{p.equipped_accessory_id});
  // The game only ever sets 1000 at most and counts down to -1 (off); other values would reach the
  // colour blend as weights far beyond its range.
  if (p.darkness_timer < -1 || p.darkness_timer > 1000)
    return save_fault("the darkness timer is %d, outside -1 to 1000", int{p.darkness_timer});
  for (int magic = 0; magic < QV_SAVE_LEARNED_MAGIC; ++magic) {
    if (state.learned_magic[magic] > 1) {
      return save_fault("magic %d is marked learned with %d, not 0 or 1", magic,
                        int{state.learned_magic[magic]});
    }
  }
  // Checks links against the live definitions, so the map-object table must have been loaded
  // before a save is judged.
  if (!save_world_valid(state.world, &map_object_state.definitions))
    return "the floors' saved objects do not hold together";
  return nullptr;
}

bool save_state_valid(const SavedGameState& state) { return save_state_fault(state) == nullptr; }

static bool floor_record_valid(const std::uint8_t* r,
                               const QvMapObjectDefinitionTable* definitions) {
  // A first byte of 0 marks a record without content, so nothing after it is examined; otherwise
  // it must be 1.
  if (r[0] == 0) return true;
  if (r[0] != 1) return false;
  // Eight entries of 7 bytes fill 1 to 56, which puts the following count at byte 57.
  for (int talker = 0; talker < 8; ++talker) {
    const std::uint8_t* entry = r + 1 + 7 * talker;
    if (entry[1] > 5 || entry[2] > 5) return false;
    if (entry[0] != 255 && entry[2] == 0) return false;
  }
  const int n = r[57];
  if (n > 128) return false;
  for (int i = 0; i < n; ++i) {
    if (r[58 + 2 * i] >= 128) return false;
  }
  // The pairs before it vary in number, so the object bytes move: with n = 3 they start at 58 + 6
  // = 64.
  const std::uint8_t* objects = r + 58 + 2 * n;
  for (int slot = 160; slot < 190; ++slot) {
    const std::uint8_t value = objects[slot];
    // Slots 160 to 169 may hold only 39 or 255; slots 170 to 189 may hold anything except 80 to
    // 159.
    if (slot < 170 ? (value != 39 && value != 255) : !(value < 80 || value >= 160)) return false;
  }
  const int m = objects[190];
  // Adds up the whole layout before the links and tail are read. With n = 3 and m = 2 it is 58 + 6
  // + 190 + 1 + 18 + 100 = 373 bytes.
  if (m > 160 || 58 + 2 * n + 190 + 1 + 9 * m + 100 > QV_MAP_SAVED_FLOOR_BYTES) return false;
  const std::uint8_t* links = objects + 191;
  for (int i = 0; i < m; ++i) {
    const std::uint8_t slot = links[9 * i];
    // A link must name one of the first 160 slots, and that slot must not be 255.
    if (slot > 159 || objects[slot] == 255) return false;
    // Without definitions the slot test above still applies, but the link's contents cannot be
    // judged and are passed over.
    if (definitions == nullptr) continue;
    QvMapObjectLink link;
    // Copied out because links sit 9 bytes apart, which leaves them at odd as well as even
    // addresses.
    std::memcpy(&link, links + 9 * i + 1, sizeof link);
    const auto operation =
        static_cast<QvMapObjectOperation>(definitions->entries[objects[slot]].behavior_type);
    if (!map_saved_link_valid(operation, link)) return false;
  }
  const std::uint8_t* tail = links + 9 * m;
  // The tail is 10 entries of 4 bytes and then 20 of 3, together the 100 bytes counted in the size
  // test. The first two bytes of each must be at most 99, the same limit as for a map cell.
  for (int i = 0; i < 10; ++i) {
    if (tail[4 * i] > 99 || tail[4 * i + 1] > 99) return false;
  }
  for (int i = 0; i < 20; ++i) {
    if (tail[40 + 3 * i] > 99 || tail[40 + 3 * i + 1] > 99) return false;
  }
  return true;
}

bool save_world_valid(const QvMapSavedWorld& world, const QvMapObjectDefinitionTable* definitions) {
  for (const QvMapSavedFloor& floor : world.floors) {
    if (!floor_record_valid(floor.records, definitions)) return false;
  }
  return true;
}

bool save_system_floor_record_valid(const QvMapSavedFloor& record,
                                    const QvMapObjectDefinitionTable* definitions) {
  static QvMapSavedWorld world;
  std::memset(&world, 0, sizeof world);
  // The other floors stay zero and so pass as records without content, which makes the result
  // depend on this record alone.
  world.floors[0] = record;
  return save_world_valid(world, definitions);
}
