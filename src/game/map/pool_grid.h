// src/game/map/pool_grid.h: bucket grids over the map that name the creature and map object slots
// standing near a point, kept while the creatures' pass runs so that its collision queries look
// at a few slots instead of whole pools.
#pragma once
#include <bit>
#include <cstdint>

constexpr int QV_POOL_GRID_BUCKET_UNITS = 4000;  // two map cells a side
constexpr int QV_POOL_GRID_SIZE = 50;            // buckets a side over the 200000-unit map
constexpr int QV_POOL_GRID_SLOTS = 192;          // room for the larger pool, the 190 map objects
constexpr int QV_POOL_GRID_WORDS = QV_POOL_GRID_SLOTS / 64;
constexpr int QV_POOL_GRID_WIDEST = 6;  // buckets a side a query gathers before it scans instead
constexpr int QV_POOL_GRID_SCANS = 2;   // queries of a pass that scan before the grid is filed

// One bit per slot, slot 0 the lowest bit of the first word.
struct QvPoolGridMask {
  std::uint64_t words[QV_POOL_GRID_WORDS];
};

struct QvPoolGrid {
  QvPoolGridMask buckets[QV_POOL_GRID_SIZE * QV_POOL_GRID_SIZE];
  std::uint16_t filed_bucket[QV_POOL_GRID_SLOTS];  // by slot: bucket + 1, or 0 when not filed
  std::int32_t reach;    // the largest radius any slot adds to a query's own
  std::int32_t queries;  // asked in this pass
  bool live;             // every slot stands in the bucket it is filed in
};

extern QvPoolGrid actor_pool_grid;       // the creatures, by position
extern QvPoolGrid map_object_pool_grid;  // the map objects, by position

// Files the slot in the bucket of (x, z); points off the map go to the nearest edge bucket.
void pool_grid_file(QvPoolGrid& grid, int slot, std::int32_t x, std::int32_t z);
// The slots filed in the buckets that the square of the half size round (x, z) touches. False
// when the grid is not live or the square is too wide to be worth it: the caller scans its pool.
bool pool_grid_gather(const QvPoolGrid& grid, std::int32_t x, std::int32_t z, std::int64_t half,
                      QvPoolGridMask& out);

// The lowest slot of the mask that passes the test, or -1: the same answer as testing every slot
// in turn when the mask holds every slot that can pass.
template <typename Passes>
int pool_grid_first(const QvPoolGridMask& mask, Passes passes) {
  for (int w = 0; w < QV_POOL_GRID_WORDS; ++w) {
    for (std::uint64_t bits = mask.words[w]; bits != 0; bits &= bits - 1) {
      const int slot = w * 64 + std::countr_zero(bits);
      if (passes(slot)) return slot;
    }
  }
  return -1;
}

// The creatures' pass begins and ends. Only inside it are the grids filed, and only once a pass
// has asked enough queries for the filing to pay.
void pool_grids_open();
void pool_grids_close();
// True when the query may use the grid: it is live, or it is filed now.
bool actor_pool_grid_ready();
bool map_object_pool_grid_ready();
// Files the slot again where it now stands, when the grid is live.
void actor_pool_grid_refile(int slot);
void map_object_pool_grid_refile(int slot);

void pool_grid_reset_module_state();
