// port/ext/mods/floor_check.cpp: a mod floor's four files measured against the disc's own floors, and
// refused with one English reason whenever the game could not run them.
#include "port/ext/mods/floor_check.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "port/ext/mods/mod_assets.h"
#include "src/audio/sound_bank.h"
#include "src/game/render/model_asset.h"
#include "src/lib/codec.h"

namespace qv::ext {
namespace {
using Span = std::span<const std::uint8_t>;
using Refusal = std::optional<std::string>;

// Each grid is 100 by 100 bytes and the five lie one after another, so cell (x, z) of grid g is at
// g * 10000 + z * 100 + x. The collision of cell (3, 2) is byte 40203.
constexpr std::size_t MAP_CELLS = 10000, GRID_BYTES = 5 * MAP_CELLS;
constexpr std::size_t KIND_BYTES = 152, MOST_KINDS = 32;
constexpr std::uint64_t ITEMS_AND_FITTINGS = 133;
constexpr int MOST_SPRITES = 64, MOST_HAZARDS = 24, MOST_DOORS = 120;
constexpr std::size_t MOST_OBJECTS = 190, MOST_MONSTERS = 128;
const char* const FILE_NAMES[4] = {"MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ"};

// The clips count only when refusal is empty, since a refusal can leave the list cut short. A
// model without animation still has its entry, 0, so that an index here stays the model's index in
// the archive.
struct ArchiveRead {
  Refusal refusal;
  std::vector<std::uint64_t> clips;  // per model, in archive order
};

// Neither this nor u32 checks the range: the caller first proves that the bytes at that offset
// exist.
std::uint16_t u16(Span bytes, std::size_t at) { return codec::load_u16(bytes.data() + at); }
std::uint32_t u32(Span bytes, std::size_t at) { return codec::load_u32(bytes.data() + at); }
Bytes view(Span bytes) { return Bytes{bytes.data(), bytes.size()}; }

// The first n chunks (a 32-bit size, then that many bytes); none when fewer are whole.
std::optional<std::vector<Span>> chunks_of(Span bytes, std::size_t n) {
  // The chunks are views into the given bytes, which must outlive them. Bytes after the n-th chunk
  // are ignored.
  std::vector<Span> chunks;
  std::size_t at = 0;
  while (chunks.size() < n) {
    // The offset stays within the size, so this subtraction cannot wrap. In a 10-byte file whose
    // first size is 6, the offset goes to 4 and then to 10, and a second chunk is refused because
    // no bytes are left for its size.
    if (bytes.size() - at < 4) return std::nullopt;
    const std::uint32_t size = u32(bytes, at);
    at += 4;
    if (size > bytes.size() - at) return std::nullopt;
    chunks.push_back(bytes.subspan(at, size));
    at += size;
  }
  return chunks;
}

// What a game decoder throws while a named part is read, as a refusal of that part.
template <typename Read>
Refusal decoded(const std::string& name, Read read) {
  // std::length_error is a logic error, not a runtime error, so it needs its own handler. An
  // exception of a type not listed here passes through to the caller.
  try {
    return read();
  } catch (const codec::Error& error) {
    return name + ": " + error.message;
  } catch (const std::bad_alloc&) {
    return name + ": out of memory";
  } catch (const std::length_error&) {
    return name + ": too large";
  } catch (const std::runtime_error& error) {
    return name + ": " + error.what();
  }
}

// The empty marker 255 is not an item, so callers whose byte may be empty accept 255 themselves.
bool item_id(std::uint8_t id) { return id < 80 || (id >= 160 && id <= 254); }

// The largest size comes from mod_floor_needs_add. While no floor has been measured it is 0, and a
// file with any bytes is refused.
Refusal size_refusal(const std::string& name, std::uint64_t size, std::uint64_t largest) {
  if (size == 0) return name + " is empty";
  if (size > largest) return name + " is larger than the disc's largest";
  return std::nullopt;
}

// The TMD must be a view into the same file, because alignment is measured from the file's start
// and not from its chunk. A first chunk of 6 bytes puts the next one's data at 4 + 6 + 4 = 14,
// which is refused.
Refusal tmd_refusal_of(const std::string& name, Span file, Span tmd) {
  if ((tmd.data() - file.data()) % 4 != 0) return name + " does not start on a word";
  if (Refusal refusal = mod_tmd_refusal(tmd)) return name + " " + *refusal;
  return std::nullopt;
}

// The archive has a 4-byte header with the model count in its first two bytes. The models follow
// back to back, each found by adding the total size of the one before.
ArchiveRead read_archive(const std::string& name, Span file, Span archive, std::uint64_t most) {
  ArchiveRead read;
  if (archive.size() < 4) {
    read.refusal = name + ": is shorter than its header";
    return read;
  }
  const std::uint16_t count = u16(archive, 0);
  if (count > most) {
    read.refusal = name + ": has more models than the game keeps";
    return read;
  }
  read.refusal = decoded(name, [&]() -> Refusal {
    std::uint64_t at = 4;
    for (std::uint16_t m = 0; m < count; ++m) {
      // The offset is held to the archive's end because subspan must not start past it; a model
      // that would start beyond gets an empty view.
      const QvAsset asset(view(archive.subspan(std::min<std::uint64_t>(at, archive.size()))));
      const Span tmd = archive.subspan(at + asset.tmd_offset, asset.total_size - asset.tmd_offset);
      if (Refusal refusal = tmd_refusal_of(name, file, tmd)) return refusal;
      std::uint64_t clips = 0;
      if (asset.clip_count != 0) {
        // This is the second word of the first entry in the object table, its vertex count. The
        // check above has proved that the header and at least one entry are there.
        const std::uint32_t vertices = u32(tmd, 12 + 4);
        if (vertices > 1000) return name + ": an animated model has more vertices than the game projects";
        // The clips are decoded just to be counted, and a throw on the way becomes the archive's
        // refusal.
        clips = asset.animation(vertices).clips.size();
      }
      read.clips.push_back(clips);
      at += asset.total_size;
    }
    return std::nullopt;
  });
  return read;
}

Refusal grid_refusal(Span grids, Span map_model, std::uint8_t entry_x, std::uint8_t entry_z) {
  // This check keeps every grid read below in range, the entrance's included.
  if (grids.size() < GRID_BYTES) return "its map grids are short";
  // The object count of the TMD is at byte 8, so the map model must have passed tmd_refusal_of
  // before this call.
  const std::uint32_t models = u32(map_model, 8);
  for (std::size_t cell = 0; cell < MAP_CELLS; ++cell) {
    // Model 255 leaves the cell without a model. With 40 models, 0 to 39 and 255 pass. Orientation
    // and collision are checked for empty cells too.
    const std::uint8_t model = grids[cell], orientation = grids[2 * MAP_CELLS + cell];
    const std::uint8_t collision = grids[4 * MAP_CELLS + cell];
    if (model != 255 && model >= models) return "a cell names a map model the floor does not have";
    if (orientation < 1 || orientation > 4) return "a cell's orientation is not one of the four";
    if (collision > 6) return "a cell's collision is not a kind the game has";
  }
  if (entry_x > 99 || entry_z > 99) return "its entrance is off the map";
  // The range check above must come first. At the far corner (99, 99) the index is 40000 + 9999 =
  // 49999, the last byte of the five grids.
  if (grids[4 * MAP_CELLS + entry_z * 100 + entry_x] == 0) return "its entrance is a blocked cell";
  return std::nullopt;
}

Refusal floor_items_refusal(Span sprites) {
  int records = 0;
  // Records are 12 bytes and a type of 0xFFFF ends the list, so the end needs just two bytes.
  for (std::size_t at = 0; sprites.size() - at >= 2; at += 12) {
    const std::uint16_t type = u16(sprites, at);
    if (type == 0xFFFF) return std::nullopt;
    // The end mark is tested before the limit, so 64 records and their end pass, while a 65th
    // record is refused.
    if (sprites.size() - at < 12 || records == MOST_SPRITES) return "its floor sprites are cut short or too many";
    // The highest value of the low four bits falls as the type rises: type 0 allows 0 to 7, type 6
    // only 0 and 1. Testing the type first keeps 7 - type above zero.
    if (type > 6 || (sprites[at + 2] & 15) > 7 - type || sprites[at + 4] > 99 || sprites[at + 5] > 99)
      return "a floor sprite is out of range";
    ++records;
  }
  return "its floor sprites have no end";
}

bool link_ok(std::uint8_t byte, int most_slot) { return byte == 255 || byte <= most_slot; }

Refusal objects_refusal(Span placements, const ModFloorNeeds& needs) {
  std::vector<QvObjectPlacementData> list(MOST_OBJECTS);
  std::size_t count = 0;
  if (Refusal refusal = decoded("its objects", [&]() -> Refusal {
        count = qv_object_placements_decode(view(placements), {100, 255, 2000}, list);
        return std::nullopt;
      }))
    return refusal;
  int hazards = 0, doors = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint8_t* bytes = list[p].bytes;
    const std::uint8_t id = bytes[0];
    if (id == 130 || id == 131) return "signs and inscriptions are not allowed yet";
    // The count goes up only for these four ids, as the id test comes first; the 25th is refused.
    if ((id == 135 || id == 136 || id == 138 || id == 139) && ++hazards > MOST_HAZARDS)
      return "it has more moving hazards than the game's effects can hold";
    // The kind table has 160 entries, so larger ids must leave before the lookup. They also take
    // no share of the door limit.
    if (id >= 160) continue;
    const std::uint8_t kind = needs.object_kinds[id];
    // Objects of these kinds have no link checked and do not count towards the door limit.
    if (kind == 255 || kind == 13 || kind == 14 || kind == 64 || kind == 65) continue;
    bool linked = true;
    // The last slot is one below the 190 objects a floor can list; 255 means no link.
    if (kind == 0 || kind == 1) linked = link_ok(bytes[13], 189);
    if (kind == 10) linked = link_ok(bytes[13], 4);
    if (kind == 9 || kind == 8) {
      // Kind 9 has its four item bytes at 12 to 15, kind 8 at 13 to 16. Each must be an item id or
      // 255.
      const int first = kind == 9 ? 12 : 13;
      for (int b = first; b < first + 4; ++b) linked = linked && (bytes[b] == 255 || item_id(bytes[b]));
    }
    if (!linked) return "an object's link is not one the game can load";
    if (++doors > MOST_DOORS) return "it has more doors and fittings than a save can hold";
  }
  return std::nullopt;
}

Refusal actors_refusal(Span placements, Span kinds_bytes, const ArchiveRead& models) {
  std::vector<QvActorPlacementData> list(MOST_MONSTERS);
  std::size_t count = 0;
  if (Refusal refusal = decoded("its monsters", [&]() -> Refusal {
        count = qv_actor_placements_decode(view(placements), {100, 32, 2000}, list);
        return std::nullopt;
      }))
    return refusal;
  // Only whole records count: 708 bytes hold 4 kinds, and the 100 bytes left over are ignored. The
  // cap also matches the size of the used array.
  const std::size_t kinds = std::min(kinds_bytes.size() / KIND_BYTES, MOST_KINDS);
  bool used[MOST_KINDS] = {};
  for (std::size_t p = 0; p < count; ++p) {
    // This must precede the write to used below, which the definition id indexes.
    if (list[p].definition_id >= kinds) return "a monster's kind is not one of the floor's";
    // Both 99 and 255 are accepted although item_id refuses them.
    const std::uint8_t drop = list[p].death_drop_object_id;
    if (drop != 99 && drop != 255 && !item_id(drop)) return "a monster drops an id that is not an item";
    used[list[p].definition_id] = true;
  }
  if (models.clips.empty()) return "it has no monster models";
  for (std::size_t k = 0; k < kinds; ++k) {
    const Span kind = kinds_bytes.subspan(k * KIND_BYTES, KIND_BYTES);
    const std::uint16_t health = u16(kind, 128);
    // A kind with no health that no monster uses is an empty record and is skipped whole. One that
    // is used goes on, to be refused for its health at the end of the loop.
    if (health == 0 && !used[k]) continue;
    // The byte is split in two: 0x12 would be model 2 with texture 1, and any texture but 0 is
    // refused below.
    const std::size_t model = kind[1] & 15;
    if (model >= models.clips.size()) return "a monster kind names a model the floor does not have";
    if ((kind[1] >> 4) != 0) return "a monster kind asks for a texture only floor 5 has";
    const std::uint64_t clips = models.clips[model];
    for (int s = 0; s < 16; ++s) {
      const std::uint8_t clip = kind[14 + s];
      // Slot value 255 plays nothing, and a model with no clips has no range to compare with. With
      // 5 clips, 0 to 4 pass.
      if (clip != 255 && clips != 0 && clip >= clips)
        return "a monster kind plays clip " + std::to_string(clip) + " in action slot " + std::to_string(s) +
               ", and its model " + std::to_string(model) + " has " + std::to_string(clips);
    }
    for (int step = 0; step < 16; ++step)
      if (u16(kind, 58 + 2 * step) == 0) return "a monster kind has an animation step of 0";
    // Slots 8, 9 and 10 pair with bytes 5, 6 and 7, whose low five bits are the action. It is
    // checked only when the slot has a clip: slot 9 is byte 23 and its action is in byte 6.
    for (int s = 8; s <= 10; ++s)
      if (kind[14 + s] != 255 && (kind[5 + s - 8] & 31) > 24) return "a monster kind names an action the game does not have";
    if (used[k] && health == 0) return "a monster kind has no health";
  }
  return std::nullopt;
}

Refusal effects_refusal(const ArchiveRead& effects, const ModFloorNeeds& needs) {
  // Having more models than needed is fine here; read_archive has already capped them at 18. This
  // check also keeps the loop below inside the clip list.
  if (effects.clips.size() < needs.effect_models) return "it has fewer effect models than the game asks for";
  for (std::uint64_t i = 0; i < needs.effect_models && i < 18; ++i)
    if (effects.clips[i] < needs.effect_clips[i]) return "an effect model has fewer clips than the game asks for";
  return std::nullopt;
}
}  // namespace

std::optional<std::string> mod_floor_needs_add(ModFloorNeeds& needs, const ModFloorFiles& files) {
  // Only the first four chunks are needed for measuring, as the effect models are the fourth.
  const auto mixb = chunks_of(files.mixb, 4);
  if (!mixb) return "MIXB.DAT is not made of the chunks the game reads";
  const ArchiveRead effects = read_archive("its effect models", files.mixb, (*mixb)[3], 18);
  if (effects.refusal) return effects.refusal;
  // Both refusals come before the first write, so a refused floor leaves the needs as they were.
  // Taking maxima makes the order of the floors irrelevant.
  needs.effect_models = std::max<std::uint64_t>(needs.effect_models, effects.clips.size());
  for (std::size_t i = 0; i < effects.clips.size() && i < 18; ++i)
    needs.effect_clips[i] = std::max(needs.effect_clips[i], effects.clips[i]);
  const Span parts[4] = {files.tim, files.mixa, files.mixb, files.snd0};
  for (int f = 0; f < 4; ++f) needs.largest[f] = std::max<std::uint64_t>(needs.largest[f], parts[f].size());
  return std::nullopt;
}

bool mod_floor_needs_read_objects(ModFloorNeeds& needs, std::span<const std::uint8_t> com) {
  const auto chunks = chunks_of(com, 6);
  if (!chunks) return false;
  const Span definitions = (*chunks)[5];
  const std::size_t from = static_cast<std::size_t>(definitions.data() - com.data());
  // The 1280 bytes of definitions are measured from the sixth chunk's start to the end of the
  // file, not to the end of that chunk.
  if (com.size() - from < 8 * 160) return false;
  for (int i = 0; i < 160; ++i) needs.object_kinds[i] = com[from + 8 * i];
  return true;
}

// The needs must already hold the disc's floors and object kinds. The checks run in an order where
// later ones read what earlier ones proved, and the first reason found is returned.
std::optional<std::string> mod_floor_refusal(const ModFloorFiles& files, const ModFloorNeeds& needs,
                                             std::uint8_t entry_x, std::uint8_t entry_z) {
  const Span parts[4] = {files.tim, files.mixa, files.mixb, files.snd0};
  for (int f = 0; f < 4; ++f)
    if (Refusal refusal = size_refusal(FILE_NAMES[f], parts[f].size(), needs.largest[f])) return refusal;
  if (Refusal refusal = mod_tim_refusal(files.tim)) return "MIX.TIM " + *refusal;
  if (Refusal refusal = mod_seq_refusal(files.snd0)) return "SND0.SEQ " + *refusal;
  const auto mixa = chunks_of(files.mixa, 8);
  if (!mixa) return "MIXA.DAT is not made of the chunks the game reads";
  const auto mixb = chunks_of(files.mixb, 5);
  if (!mixb) return "MIXB.DAT is not made of the chunks the game reads";
  // In MIXA, chunks 0 and 1 are the sound bank, 2 the grids, 3 the floor sprites, 4 the objects, 5
  // the monsters, 6 their kinds and 7 the people. In MIXB, 0 is the objects' model, 1 the map
  // model, 3 the effects and 4 the monster models.
  const std::vector<Span>& a = *mixa;
  const std::vector<Span>& b = *mixb;
  if (Refusal refusal = decoded("its sound bank", [&]() -> Refusal {
        QvAudioBankData bank{};
        qv_audio_bank_decode(view(a[0]), view(a[1]), bank);
        return std::nullopt;
      }))
    return refusal;
  // These two checks come before the grid and item checks, which read the object counts at byte 8
  // without testing the length.
  if (Refusal refusal = tmd_refusal_of("its objects' model", files.mixb, b[0])) return refusal;
  if (Refusal refusal = tmd_refusal_of("its map model", files.mixb, b[1])) return refusal;
  if (Refusal refusal = grid_refusal(a[2], b[1], entry_x, entry_z)) return refusal;
  if (Refusal refusal = floor_items_refusal(a[3])) return refusal;
  if (u32(b[0], 8) < ITEMS_AND_FITTINGS) return "its objects' model has fewer objects than the game's items and fittings";
  if (Refusal refusal = objects_refusal(a[4], needs)) return refusal;
  const ArchiveRead monsters = read_archive("its monster models", files.mixb, b[4], 10);
  if (monsters.refusal) return monsters.refusal;
  if (Refusal refusal = actors_refusal(a[5], a[6], monsters)) return refusal;
  // A first byte of 255 is an empty list. A chunk with no bytes at all is refused as well.
  if (a[7].empty() || a[7][0] != 255) return "it has people or events, which are not allowed yet";
  const ArchiveRead effects = read_archive("its effect models", files.mixb, b[3], 18);
  if (effects.refusal) return effects.refusal;
  return effects_refusal(effects, needs);
}
}  // namespace qv::ext
