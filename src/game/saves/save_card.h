// src/game/saves/save_card.h: the memory-card image of saved games: header, record directory, summaries, checks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/saves/save_codec.h"

constexpr int QV_CARD_BYTES = 40960;
constexpr int QV_CARD_RECORDS = 4;
constexpr int QV_CARD_TITLE_BYTES = 53;  // with its NUL
constexpr int QV_CARD_DIRECTORY = 512;
constexpr int QV_CARD_SUMMARIES = 544;
constexpr int QV_CARD_SUMMARY_BYTES = 24;
constexpr int QV_CARD_FIRST_RECORD = 640;
constexpr int QV_CARD_CATALOG_BYTES = 128;  // directory, its zero tail and the summaries
constexpr int QV_SAVE_SLOTS = 3;

enum QvCardDirectory : std::uint8_t { QV_CARD_RECORD_EMPTY = 0, QV_CARD_RECORD_SUPERSEDED = 4 };
enum QvSaveSlotStatus : std::uint8_t {
  QV_SAVE_SLOT_EMPTY = 0,
  QV_SAVE_SLOT_PRESENT = 1,
  QV_SAVE_SLOT_UNREADABLE = 2,
  QV_SAVE_SLOT_FILE_UNREADABLE = 3,
};

// One slot of the catalog the load and save menus show.
struct QvSaveSlotSummary {
  std::uint32_t experience;
  std::uint32_t floor;
  std::uint32_t current_hp, maximum_hp, current_mp, maximum_mp;
  std::uint8_t status;  // QvSaveSlotStatus
};

struct QvMapObjectDefinitionTable;

extern const std::uint8_t card_title[QV_CARD_TITLE_BYTES];

constexpr int card_record_start(int record) { return QV_CARD_FIRST_RECORD + 9600 * record; }
void card_initialize(std::uint8_t* image);
// The first record (0 to 3) filed under `slot`, or -1.
int card_find_record(const std::uint8_t* image, int slot);
bool card_store(std::uint8_t* image, int slot, SavedGameState& state);
// Decodes record `record` into a zeroed `state`; true when the codec ended ok.
bool card_decode(std::uint8_t* image, int record, SavedGameState& state);
// Fills the summaries of slots 1 to 3 from a readable card image (printing a line per bad slot).
void card_catalog(std::uint8_t* image, QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]);

// Why the save's checks refuse `state`, in words for the log and the player; none when they pass.
// The text lasts until the next call.
const char* save_state_fault(const SavedGameState& state);
bool save_state_valid(const SavedGameState& state);
bool save_world_valid(const QvMapSavedWorld& world, const QvMapObjectDefinitionTable* definitions);
bool save_system_floor_record_valid(const QvMapSavedFloor& record,
                                    const QvMapObjectDefinitionTable* definitions);
