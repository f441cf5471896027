// port/platform/automap.cpp: the game's published floor snapshot and the explored cells of each floor.
#include "port/platform/automap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {
AutomapSnapshot snapshot;
std::uint8_t seen[AUTOMAP_FLOORS * AUTOMAP_BITMAP_BYTES];

AutomapSnapshot* automap_snapshot() { return &snapshot; }

static bool on_map(int x, int z) { return x >= 0 && x < AUTOMAP_SIZE && z >= 0 && z < AUTOMAP_SIZE; }

static void mark(int floor, int x, int z) {
  const int bit = x + z * AUTOMAP_SIZE;
  seen[(floor - 1) * AUTOMAP_BITMAP_BYTES + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

static bool blocks(std::uint8_t cell_class) { return cell_class == 0 || cell_class == 1 || cell_class == 7; }

// Walks the grid from the player toward the centre of (tx, tz); true when it gets there.
static bool ray_reaches(float px, float pz, int tx, int tz) {
  const float dx = tx + 0.5f - px, dz = tz + 0.5f - pz;
  int x = static_cast<int>(std::floor(px)), z = static_cast<int>(std::floor(pz));
  const int step_x = dx > 0 ? 1 : -1, step_z = dz > 0 ? 1 : -1;
  const float delta_x = dx != 0 ? std::fabs(1.0f / dx) : INFINITY;
  const float delta_z = dz != 0 ? std::fabs(1.0f / dz) : INFINITY;
  float next_x = dx != 0 ? (dx > 0 ? (x + 1 - px) : (px - x)) * delta_x : INFINITY;
  float next_z = dz != 0 ? (dz > 0 ? (z + 1 - pz) : (pz - z)) * delta_z : INFINITY;
  for (int steps = 0; steps < 63; ++steps) {
    if (next_z <= next_x) {
      z += step_z;
      next_z += delta_z;
    } else {
      x += step_x;
      next_x += delta_x;
    }
    if (x == tx && z == tz) return true;  // reached, whatever its class
    if (!on_map(x, z) || blocks(snapshot.cells[x + z * AUTOMAP_SIZE])) return false;
  }
  return false;
}

// Whether a walk could end in (x, z) from a cell that is not next to it: the cell before the last
// is one of its four neighbours, on the map and open.
static bool open_beside(int x, int z) {
  const int sides[4][2] = {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}};
  for (const auto& s : sides) {
    if (on_map(s[0], s[1]) && !blocks(snapshot.cells[s[0] + s[1] * AUTOMAP_SIZE])) return true;
  }
  return false;
}

// The explored bits of cells x0..x1 (at most 25) of row z, cell x0 in bit 0, gathered from at most
// four bytes.
static std::uint32_t row_seen(const std::uint8_t* bits, int x0, int x1, int z) {
  const int first = x0 + z * AUTOMAP_SIZE, last = x1 + z * AUTOMAP_SIZE;
  std::uint32_t row = 0;
  for (int byte = first / 8, shift = 0; byte <= last / 8; ++byte, shift += 8) {
    row |= static_cast<std::uint32_t>(bits[byte]) << shift;
  }
  return (row >> (first % 8)) & ((1u << (x1 - x0 + 1)) - 1u);
}

void automap_published() {
  const int floor = snapshot.floor;
  if (floor < 1 || floor > AUTOMAP_FLOORS) return;
  if (snapshot.owns_map) {
    std::memset(seen + (floor - 1) * AUTOMAP_BITMAP_BYTES, 0xFF, AUTOMAP_BITMAP_BYTES);
    return;
  }
  const float px = snapshot.player_x, pz = snapshot.player_z;
  const int cx = static_cast<int>(std::floor(px)), cz = static_cast<int>(std::floor(pz));
  // The view's box clipped to the map; a cell seen before stays seen, so only the unseen cells of
  // each row are looked at (no ray is cast to a seen cell again).
  const int x0 = std::max(cx - 9, 0), x1 = std::min(cx + 9, AUTOMAP_SIZE - 1);
  const int z0 = std::max(cz - 9, 0), z1 = std::min(cz + 9, AUTOMAP_SIZE - 1);
  if (x1 < x0) return;
  const std::uint8_t* bits = seen + (floor - 1) * AUTOMAP_BITMAP_BYTES;
  const std::uint32_t whole_row = (1u << (x1 - x0 + 1)) - 1u;
  for (int z = z0; z <= z1; ++z) {
    for (std::uint32_t unseen = ~row_seen(bits, x0, x1, z) & whole_row; unseen != 0; unseen &= unseen - 1) {
      const int x = x0 + std::countr_zero(unseen);
      const float ox = x + 0.5f - px, oz = z + 0.5f - pz;
      if (ox * ox + oz * oz > 90.25f) continue;
      const bool near = std::abs(x - cx) <= 1 && std::abs(z - cz) <= 1;
      if (near || (open_beside(x, z) && ray_reaches(px, pz, x, z))) mark(floor, x, z);
    }
  }
}

void automap_reset() { std::memset(seen, 0, sizeof seen); }

bool automap_seen(int floor, int x, int z) {
  if (floor < 1 || floor > AUTOMAP_FLOORS || !on_map(x, z)) return false;
  const int bit = x + z * AUTOMAP_SIZE;
  return (seen[(floor - 1) * AUTOMAP_BITMAP_BYTES + bit / 8] >> (bit % 8)) & 1;
}

void automap_save(SaveSlot slot) {
  static std::uint8_t file[AUTOMAP_FILE_BYTES];
  std::memcpy(file, "QVAM", 4);
  file[4] = 1;
  std::memcpy(file + 5, seen, sizeof seen);
  const int result = save_side_write(slot, ".map", file, sizeof file);
  if (result != SAVE_DONE && result != SAVE_NOT_OPEN) {
    std::fprintf(stderr, "[automap] cannot save explored map (%d)\n", result);
  }
}

void automap_load(SaveSlot slot) {
  automap_reset();
  static std::uint8_t file[AUTOMAP_FILE_BYTES + 1];  // one spare byte tells a longer file
  std::size_t size = 0;
  if (save_side_read(slot, ".map", file, sizeof file, size) != SAVE_DONE) return;
  if (size != AUTOMAP_FILE_BYTES || std::memcmp(file, "QVAM", 4) != 0 || file[4] != 1) {
    std::printf("[automap] explored map file is not valid; starting unexplored\n");
    return;
  }
  std::memcpy(seen, file + 5, sizeof seen);
}
}  // namespace qv
