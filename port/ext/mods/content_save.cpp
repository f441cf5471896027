// port/ext/mods/content_save.cpp: the mods' items and floors of a saved game, in a side file per slot.
#include "port/ext/mods/content_save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port/ext/mods/mod_content.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/saves/save_card.h"

namespace qv::ext {
namespace {
// Keeps the mods' item counts and floor records for each save slot in a small binary file,
// separate from the game's own tables. Writing gathers the non-zero counts and non-empty floor
// records into a ContentSave, encodes it and hands the bytes to the save storage. Reading first
// clears the live tables, then decodes the whole file before it puts any row back, so a damaged
// file changes nothing further. The floor fingerprints are shared state: they are saved beside
// each record and compared on reading with those of the floors now held.
constexpr char MAGIC[4] = {'Q', 'V', 'C', '1'};
// Floor number, fingerprint, then the record. The encoder writes only the records array, so that
// array must fill the whole struct or the rows stop lining up with this size.
constexpr std::size_t FLOOR_ROW = 1 + 4 + sizeof(QvMapSavedFloor);
constexpr std::uint8_t FIRST_ITEM = 160, LAST_ITEM = 254, FIRST_FLOOR = 6, LAST_FLOOR = 21;

// Indexed by floor number minus 6, like map_mod_floor_records: floors 6 to 21 fill the 16 entries.
std::array<std::uint32_t, 16> s_fingerprints{};

// Only the first element decides, so a record that starts with 0 is not saved.
bool record_empty(const QvMapSavedFloor& record) { return record.records[0] == 0; }
}  // namespace

std::array<std::uint32_t, 16>& saved_floor_fingerprints() { return s_fingerprints; }

std::vector<std::uint8_t> content_save_encode(const ContentSave& save) {
  std::vector<std::uint8_t> out(MAGIC, MAGIC + 4);
  const std::size_t rows = save.stock.size();
  // Two bytes, low first, because three banks of 95 items can give 285 rows: 0x011D is stored as
  // 1D 01.
  out.push_back(static_cast<std::uint8_t>(rows & 0xFF));
  out.push_back(static_cast<std::uint8_t>(rows >> 8));
  for (const ContentStockRow& row : save.stock) out.insert(out.end(), {row.bank, row.item, row.count});
  out.push_back(static_cast<std::uint8_t>(save.floors.size()));
  for (const ContentFloorRow& row : save.floors) {
    out.push_back(row.floor);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(row.fingerprint >> shift));
    out.insert(out.end(), row.record.records, row.record.records + sizeof row.record.records);
  }
  return out;
}

std::optional<ContentSave> content_save_decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), MAGIC, 4) != 0) return std::nullopt;
  const std::size_t rows = bytes[4] | (bytes[5] << 8);
  // The size is at least 6 here, so the subtraction cannot wrap.
  if (rows * 3 > bytes.size() - 6) return std::nullopt;
  ContentSave save;
  bool seen[3][256] = {};
  std::size_t at = 6;
  for (std::size_t r = 0; r < rows; ++r, at += 3) {
    const ContentStockRow row{bytes[at], bytes[at + 1], bytes[at + 2]};
    // A repeated bank and item pair refuses the whole file, as does a count outside 1 to 99.
    if (row.bank > 2 || row.item < FIRST_ITEM || row.item > LAST_ITEM || row.count < 1 || row.count > 99 ||
        seen[row.bank][row.item])
      return std::nullopt;
    seen[row.bank][row.item] = true;
    save.stock.push_back(row);
  }
  if (at >= bytes.size()) return std::nullopt;
  const std::size_t floors = bytes[at++];
  bool floor_seen[LAST_FLOOR + 1] = {};
  for (std::size_t f = 0; f < floors; ++f) {
    if (bytes.size() - at < FLOOR_ROW) return std::nullopt;
    ContentFloorRow row{};
    row.floor = bytes[at];
    if (row.floor < FIRST_FLOOR || row.floor > LAST_FLOOR || floor_seen[row.floor]) return std::nullopt;
    floor_seen[row.floor] = true;
    for (int i = 0; i < 4; ++i) row.fingerprint |= static_cast<std::uint32_t>(bytes[at + 1 + i]) << (8 * i);
    std::memcpy(row.record.records, bytes.data() + at + 5, sizeof row.record.records);
    save.floors.push_back(row);
    at += FLOOR_ROW;
  }
  // Bytes left over after the last floor also mean damage.
  if (at != bytes.size()) return std::nullopt;
  return save;
}

void mod_content_save_write(int slot) {
  ContentSave save;
  // Counts are capped at 99 because the decoder refuses more: 120 is saved as 99.
  for (std::uint8_t bank = 0; bank < QV_ITEM_STOCK_BANKS; ++bank)
    for (int item = FIRST_ITEM; item <= LAST_ITEM; ++item)
      if (const std::uint8_t count = item_stock[bank][item]; count != 0)
        save.stock.push_back({bank, static_cast<std::uint8_t>(item), std::min<std::uint8_t>(count, 99)});
  for (int floor = FIRST_FLOOR; floor <= LAST_FLOOR; ++floor) {
    const QvMapSavedFloor& record = map_mod_floor_records[floor - FIRST_FLOOR];
    if (!record_empty(record))
      save.floors.push_back({static_cast<std::uint8_t>(floor), s_fingerprints[floor - FIRST_FLOOR], record});
  }
  const int result = save_content_write(slot, content_save_encode(save));
  if (result != SAVE_DONE && result != SAVE_NOT_OPEN) {
    std::printf("[mods] cannot save the mods' items and floors (%d)\n", result);
    std::fflush(stdout);
  }
}

void mod_content_save_read(int slot) {
  // Cleared before the file is read, so a slot without one does not inherit the previous game's
  // items and floors.
  for (auto& bank : item_stock) std::memset(bank + 80, 0, QV_ITEM_STOCK_BANK_ENTRIES - 80);
  std::memset(map_mod_floor_records, 0, sizeof map_mod_floor_records);
  std::vector<std::uint8_t> bytes;
  const int result = save_content_read(slot, bytes);
  if (result == SAVE_MISSING || result == SAVE_NOT_OPEN) return;
  if (result != SAVE_DONE) {
    std::printf("[mods] cannot read the mods' items and floors (%d)\n", result);
    std::fflush(stdout);
    return;
  }
  const std::optional<ContentSave> save = content_save_decode(bytes);
  if (!save) {
    std::printf("[mods] the file of the mods' items and floors is damaged; they are left out\n");
    std::fflush(stdout);
    return;
  }
  for (const ContentStockRow& row : save->stock) item_stock[row.bank][row.item] = row.count;
  for (const ContentFloorRow& row : save->floors) {
    if (!save_system_floor_record_valid(row.record, &map_object_state.definitions)) continue;
    // A floor that no mod holds now has no fingerprint to compare, so its record is kept; a
    // differing fingerprint leaves the floor cleared.
    if (const std::optional<std::uint32_t> held = mod_content_floor_fingerprint(row.floor);
        held && *held != row.fingerprint)
      continue;
    s_fingerprints[row.floor - FIRST_FLOOR] = row.fingerprint;
    map_mod_floor_records[row.floor - FIRST_FLOOR] = row.record;
  }
}
}  // namespace qv::ext
