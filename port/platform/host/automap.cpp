// port/platform/host/automap.cpp: the game's published floor snapshot and the explored cells of each floor.
#include "port/platform/host/automap.h"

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

// Everything a look round reads, as it was after the last one. A look marks a cell only by its own
// explored bit, the player's place and the cells of the view's box and their neighbours (a ray
// that leaves the box has missed its cell for good), so a look with all of these unchanged marks
// nothing and is skipped. Compared whole, so a write by anyone (a load, a reset, a test) counts;
// only the cells are taken as they were when the publisher vouches for them.
constexpr int LOOK_SPAN = 21;  // the box of 19 cells and a neighbour on each side
// The bytes of a floor's bitmap that hold the box's bits: from the box's first bit to its last,
// 18 rows and 18 cells on, and the two part bytes at the ends.
constexpr int LOOK_SEEN_BYTES = (18 * AUTOMAP_SIZE + 18) / 8 + 2;
struct LastLook {
  bool known;
  bool cells_current;  // `cells` were the snapshot's at the end of the last call
  int floor;
  std::uint32_t player_x, player_z;  // the exact bits
  int cells_x, cells_z;              // the first column and row of `cells`
  int seen_first;                    // the first byte of `seen` in the floor's bitmap
  std::uint8_t cells[LOOK_SPAN][LOOK_SPAN];
  std::uint8_t seen[LOOK_SEEN_BYTES];
};
static LastLook s_last_look;

// The first column or row of the copied cells round the player's cell `c`: the box's span and
// its neighbours, kept on the map.
static int look_first(int c) { return std::clamp(c - 10, 0, AUTOMAP_SIZE - LOOK_SPAN); }

// The first of the bitmap bytes kept for a box whose first bit is `bit`, kept inside the floor's
// bitmap; the kept bytes hold the box's last bit too.
static int look_seen_first(int bit) { return std::min(bit / 8, AUTOMAP_BITMAP_BYTES - LOOK_SEEN_BYTES); }

static bool same_place(const LastLook& look, int floor, float px, float pz) {
  return look.floor == floor && look.player_x == std::bit_cast<std::uint32_t>(px) &&
         look.player_z == std::bit_cast<std::uint32_t>(pz);
}

static bool same_look(const LastLook& look, const std::uint8_t* bits, int seen_first, bool cells_as_before) {
  if (!look.known || look.seen_first != seen_first || std::memcmp(look.seen, bits + seen_first, LOOK_SEEN_BYTES) != 0) {
    return false;
  }
  if (cells_as_before) return true;
  for (int row = 0; row < LOOK_SPAN; ++row) {
    const std::uint8_t* cells = snapshot.cells + look.cells_x + (look.cells_z + row) * AUTOMAP_SIZE;
    if (std::memcmp(look.cells[row], cells, LOOK_SPAN) != 0) return false;
  }
  return true;
}

static void keep_look(LastLook& look, int cx, int cz, const std::uint8_t* bits, int seen_first) {
  look.known = true;
  look.cells_x = look_first(cx);
  look.cells_z = look_first(cz);
  look.seen_first = seen_first;
  for (int row = 0; row < LOOK_SPAN; ++row) {
    std::memcpy(look.cells[row], snapshot.cells + look.cells_x + (look.cells_z + row) * AUTOMAP_SIZE, LOOK_SPAN);
  }
  std::memcpy(look.seen, bits + seen_first, LOOK_SEEN_BYTES);
}

void automap_published(bool cells_as_before) {
  LastLook& look = s_last_look;
  // The kept cells still stand for the snapshot's when this call is vouched for and the last one
  // ended with them current.
  const bool cells_kept = cells_as_before && look.cells_current;
  look.cells_current = false;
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
  if (x1 < x0 || z1 < z0) return;
  std::uint8_t* const floor_bits = seen + (floor - 1) * AUTOMAP_BITMAP_BYTES;
  const int seen_first = look_seen_first(x0 + z0 * AUTOMAP_SIZE);
  const bool standing = same_place(look, floor, px, pz);
  if (standing && same_look(look, floor_bits, seen_first, cells_kept)) {
    look.cells_current = true;
    return;
  }
  const std::uint32_t whole_row = (1u << (x1 - x0 + 1)) - 1u;
  for (int z = z0; z <= z1; ++z) {
    for (std::uint32_t unseen = ~row_seen(floor_bits, x0, x1, z) & whole_row; unseen != 0; unseen &= unseen - 1) {
      const int x = x0 + std::countr_zero(unseen);
      const float ox = x + 0.5f - px, oz = z + 0.5f - pz;
      if (ox * ox + oz * oz > 90.25f) continue;
      const bool near = std::abs(x - cx) <= 1 && std::abs(z - cz) <= 1;
      if (near || (open_beside(x, z) && ray_reaches(px, pz, x, z))) mark(floor, x, z);
    }
  }
  // Kept whole only for a player standing still, so a walk pays for no copies.
  if (standing) {
    keep_look(look, cx, cz, floor_bits, seen_first);
    look.cells_current = true;
  } else {
    look.known = false;
    look.floor = floor;
    look.player_x = std::bit_cast<std::uint32_t>(px);
    look.player_z = std::bit_cast<std::uint32_t>(pz);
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
