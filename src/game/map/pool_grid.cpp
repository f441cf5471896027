// src/game/map/pool_grid.cpp: bucket grids over the map that name the creature and map object slots
// standing near a point, kept while the creatures' pass runs.
#include "src/game/map/pool_grid.h"

#include <initializer_list>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_object_pool.h"

// Sorts actor and map object slots into coarse square buckets, each a bitmask, so that a search
// near a point need not visit the whole pool. A grid goes live only inside an open pass and after
// enough queries; from then on moved slots have to be refiled. Gathering joins the masks of the
// buckets under a square, which gives candidates rather than exact hits. When it returns false,
// the mask holds no answer and the pool itself has to be scanned.
static_assert(QV_ACTOR_POOL_SIZE <= QV_POOL_GRID_SLOTS);
static_assert(QV_MAP_OBJECT_POOL_SIZE <= QV_POOL_GRID_SLOTS);
static_assert(QV_POOL_GRID_SIZE * QV_POOL_GRID_BUCKET_UNITS == QV_MAP_GRID_SIZE * 2000);

QvPoolGrid actor_pool_grid;
QvPoolGrid map_object_pool_grid;

namespace {
bool pass_running = false;

// Positions off the map go to the edge buckets. Filing and gathering clamp alike, so such slots
// are still found.
int bucket_of(std::int64_t units) {
  if (units < 0) return 0;
  const std::int64_t b = units / QV_POOL_GRID_BUCKET_UNITS;
  return b >= QV_POOL_GRID_SIZE ? QV_POOL_GRID_SIZE - 1 : static_cast<int>(b);
}

// Counts the query; files the grid once the pass has asked enough of them. Slots stay filed
// between passes, so filing again moves only those that moved.
template <typename Reach, typename Position>
bool ready(QvPoolGrid& grid, int slots, Reach reach, Position position) {
  if (grid.live) return true;
  // The first QV_POOL_GRID_SCANS queries of a pass return false; the next one files every slot,
  // free ones included, so a gathered bit does not show that a slot is in use.
  if (!pass_running || ++grid.queries <= QV_POOL_GRID_SCANS) return false;
  grid.reach = reach();
  for (int slot = 0; slot < slots; ++slot) {
    const VECTOR& p = position(slot);
    pool_grid_file(grid, slot, p.vx, p.vz);
  }
  grid.live = true;
  return true;
}
}  // namespace

void pool_grid_file(QvPoolGrid& grid, int slot, std::int32_t x, std::int32_t z) {
  const int b = bucket_of(x) + bucket_of(z) * QV_POOL_GRID_SIZE;
  // Stored as bucket + 1, so 0 means not yet filed. In the masks, slot 70 is word 1, bit 6.
  const std::uint16_t filed = grid.filed_bucket[slot];
  if (filed == b + 1) return;
  const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if (filed != 0) grid.buckets[filed - 1].words[slot / 64] &= ~bit;
  grid.buckets[b].words[slot / 64] |= bit;
  grid.filed_bucket[slot] = static_cast<std::uint16_t>(b + 1);
}

bool pool_grid_gather(const QvPoolGrid& grid, std::int32_t x, std::int32_t z, std::int64_t half,
                      QvPoolGridMask& out) {
  if (!grid.live) return false;
  out = QvPoolGridMask{};
  if (half < 0) return true;  // no square: nothing can be inside it
  const int x0 = bucket_of(x - half), x1 = bucket_of(x + half);
  const int z0 = bucket_of(z - half), z1 = bucket_of(z + half);
  if (x1 - x0 >= QV_POOL_GRID_WIDEST || z1 - z0 >= QV_POOL_GRID_WIDEST) return false;
  for (int bz = z0; bz <= z1; ++bz) {
    for (int bx = x0; bx <= x1; ++bx) {
      const QvPoolGridMask& m = grid.buckets[bx + bz * QV_POOL_GRID_SIZE];
      for (int w = 0; w < QV_POOL_GRID_WORDS; ++w) out.words[w] |= m.words[w];
    }
  }
  return true;
}

void pool_grids_open() { pass_running = true; }

void pool_grids_close() {
  // Only the live mark and the count are cleared; the buckets keep their bits, which may go stale
  // until the next build refiles them.
  pass_running = false;
  for (QvPoolGrid* grid : {&actor_pool_grid, &map_object_pool_grid}) {
    grid->live = false;
    grid->queries = 0;
  }
}

bool actor_pool_grid_ready() {
  return ready(
      actor_pool_grid, QV_ACTOR_POOL_SIZE,
      [] {
        // Finds the largest collision radius among the definitions, taken once per build.
        std::int32_t reach = 0;
        for (const QvActorDefinition& d : actor_state.definitions.entries) {
          if (d.collision_radius > reach) reach = d.collision_radius;
        }
        return reach;
      },
      [](int slot) -> const VECTOR& { return actor_state.actors[slot].position; });
}

bool map_object_pool_grid_ready() {
  return ready(
      map_object_pool_grid, QV_MAP_OBJECT_POOL_SIZE,
      [] {
        std::int32_t reach = 0;
        for (const QvMapObjectDefinition& d : map_object_state.definitions.entries) {
          if (d.collision_radius > reach) reach = d.collision_radius;
        }
        return reach;
      },
      [](int slot) -> const VECTOR& { return map_object_state.objects[slot].position; });
}

// Reads the stored position, so it has to be called after the move. While the grid is not live it
// does nothing, and the next build catches up.
void actor_pool_grid_refile(int slot) {
  if (!actor_pool_grid.live || slot < 0 || slot >= QV_ACTOR_POOL_SIZE) return;
  const QvActor& a = actor_state.actors[slot];
  pool_grid_file(actor_pool_grid, slot, a.position.vx, a.position.vz);
}

void map_object_pool_grid_refile(int slot) {
  if (!map_object_pool_grid.live || slot < 0 || slot >= QV_MAP_OBJECT_POOL_SIZE) return;
  const QvMapObject& o = map_object_state.objects[slot];
  pool_grid_file(map_object_pool_grid, slot, o.position.vx, o.position.vz);
}

void pool_grid_reset_module_state() { pool_grids_close(); }
