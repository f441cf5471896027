// src/game/saves/save_codec.h: a saved game to bytes and back, in the card record and the compact layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/game/items/item_stock.h"
#include "src/game/map/map_saved_world.h"
#include "src/game/player/player.h"

constexpr int QV_SAVE_STOCK_CARRIED = 80;  // entries of each bank a saved game carries
constexpr int QV_SAVE_LEARNED_MAGIC = 24;
constexpr int QV_SAVE_CARD_RECORD_BYTES = 9600;
constexpr int QV_SAVE_COMPACT_RECORD_BYTES = 8944;
constexpr int QV_SAVE_CARD_PLAYER_BYTES = 224;
constexpr int QV_SAVE_COMPACT_PLAYER_BYTES = 180;
constexpr int QV_SAVE_WORLD_BYTES = 8500;

// The decoded game: the player record, the saved world, the item stock and the learned magic.
struct SavedGameState {
  QvPlayerState player;
  QvMapSavedWorld world;
  std::uint8_t stock[QV_ITEM_STOCK_BANKS][QV_ITEM_STOCK_BANK_ENTRIES];
  std::uint8_t learned_magic[QV_SAVE_LEARNED_MAGIC];
};
static_assert(offsetof(SavedGameState, world) == 296);
static_assert(offsetof(SavedGameState, stock) == 296 + 8459);
static_assert(sizeof(SavedGameState) == 9544);

enum QvSaveDirection : std::uint32_t { QV_SAVE_DIRECTION_READ = 0, QV_SAVE_DIRECTION_WRITE = 1 };
enum QvSaveLayout : std::uint32_t { QV_SAVE_LAYOUT_COMPACT = 0, QV_SAVE_LAYOUT_CARD = 1 };

// A cursor over a caller's bytes; `ok` falls for good once an operation runs out of room.
struct SaveCodec {
  std::uint8_t* buffer;
  std::uint64_t end;
  std::uint64_t position;
  std::uint32_t direction;  // QvSaveDirection
  bool ok;
  std::uint32_t layout;  // QvSaveLayout
};

SaveCodec save_codec_make(std::uint8_t* buffer, std::uint64_t start, std::uint64_t end,
                          QvSaveDirection direction, QvSaveLayout layout);
void save_byte(SaveCodec& codec, std::uint8_t& value);
void save_u16(SaveCodec& codec, std::uint16_t& value);
void save_s16(SaveCodec& codec, std::int16_t& value);
void save_u32(SaveCodec& codec, std::uint32_t& value);
void save_s32(SaveCodec& codec, std::int32_t& value);
void save_enum_byte(SaveCodec& codec, std::int32_t& value);  // a 32-bit enumeration as one byte
// A one-byte enumeration as its byte.
template <typename E>
  requires(std::is_enum_v<E> && sizeof(E) == 1)
void save_byte(SaveCodec& codec, E& value) {
  auto raw = static_cast<std::uint8_t>(value);
  save_byte(codec, raw);
  value = static_cast<E>(raw);
}
template <typename E>
  requires(std::is_enum_v<E> && sizeof(E) == 4)
void save_enum_byte(SaveCodec& codec, E& value) {
  auto raw = static_cast<std::int32_t>(value);
  save_enum_byte(codec, raw);
  value = static_cast<E>(raw);
}
void save_gap(SaveCodec& codec, int count);                  // card layout only
void save_zeros(SaveCodec& codec, int count);                // both layouts, skipped on reading
void save_card_pointer(SaveCodec& codec, std::uint32_t value);
void save_cell(SaveCodec& codec, QvMapCellCoordinates& cell);

void save_player_fields(SaveCodec& codec, QvPlayerState& player);
void save_world_fields(SaveCodec& codec, QvMapSavedWorld& world);
void save_state_fields(SaveCodec& codec, SavedGameState& state);

// The running game as a saved game: the player record, the saved world, the whole item stock and
// the learned flags of the magic records.
void save_state_from_game(SavedGameState& state);
// Puts a decoded and validated game into the running game, rebuilding the player's record pointers
// from their ids; reloading the floor and telling others is the caller's.
void save_state_apply(const SavedGameState& state);
