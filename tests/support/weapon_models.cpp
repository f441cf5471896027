// tests/support/weapon_models.cpp: the weapons' model files of a synthetic tree, and a model buffer
// for tests that equip weapons without a play session.
#include "tests/support/weapon_models.h"

#include <cstdio>
#include <string>

#include "tests/support/asset_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"

namespace qvtest {
namespace {
// An axis-aligned box of eight vertices from `low` to `high`, each side one flat quad drawn both ways.
void add_box(TmdObjectSpec& object, SVECTOR low, SVECTOR high, std::uint32_t rgb) {
  // Indices of this box start after the vertices already present, so the second box's faces use 8
  // to 15.
  const auto first = static_cast<std::uint16_t>(object.vertices.size());
  for (int i = 0; i < 8; ++i) {
    object.vertices.push_back({(i & 1) != 0 ? high.vx : low.vx, (i & 2) != 0 ? high.vy : low.vy,
                               (i & 4) != 0 ? high.vz : low.vz, 0});
  }
  const std::uint16_t sides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
  for (std::uint16_t n = 0; n < 6; ++n) {
    for (int way = 0; way < 2; ++way) {
      TmdFaceSpec face{};
      face.mode = 0x28;  // flat quadrilateral
      // The XOR swaps corners 0 with 1 and 2 with 3, which mirrors the quad and turns its winding
      // round to face the other way.
      for (int i = 0; i < 4; ++i) face.vertices[i] = static_cast<std::uint16_t>(first + sides[n][way == 0 ? i : i ^ 1]);
      face.normals[0] = static_cast<std::uint16_t>(n + 6 * way);
      face.color = rgb | 0x28000000u;
      object.packets.push_back(tmd_face_packet(face));
    }
  }
}

AssetMorph blade_push(std::int16_t z) { return {8, std::vector<AssetDelta>(8, AssetDelta{0, 0, z})}; }
}  // namespace

std::string weapon_model_asset(int id) {
  TmdObjectSpec object;
  // Both boxes share these twelve: the first six follow the order of the sides in add_box, and the
  // next six are their opposites for the reversed faces, found at n + 6.
  object.normals = {{0, 0, -4096, 0}, {0, 0, 4096, 0},  {-4096, 0, 0, 0}, {4096, 0, 0, 0},
                    {0, -4096, 0, 0}, {0, 4096, 0, 0},  {0, 0, 4096, 0},  {0, 0, -4096, 0},
                    {4096, 0, 0, 0},  {-4096, 0, 0, 0}, {0, 4096, 0, 0},  {0, -4096, 0, 0}};
  add_box(object, {-150, -150, 100, 0}, {150, 150, 3000, 0}, 0x6496C8);
  // Up is negative y, and the id lengthens the blade by one unit each, so id 3 ends at -2403 and
  // no two weapon files are alike.
  const auto tip = static_cast<std::int16_t>(-2400 - id);
  // Has to come after the arm: blade_push relies on the blade's vertices beginning at 8.
  add_box(object, {-120, tip, -20, 0}, {120, 0, 20, 0}, WEAPON_BLADE_RGB);
  // The second key holds morph 1 at -600 while morph 2 adds up to +600, so the blade ends where it
  // began.
  const AssetClip swing{{{0, 2048, 1, {}}, {0, 2048, 2, {1}}}};
  return make_asset(make_tmd({object}), {swing}, {{0, {}}, blade_push(-600), blade_push(600)});
}

void write_weapon_models(const std::filesystem::path& folder) {
  for (int id = 0; id < WEAPON_MODEL_FILES; ++id) {
    char name[16];
    std::snprintf(name, sizeof name, "WEP%02d.MIM", id);
    write_file(folder / "QV" / "WEPON" / name, weapon_model_asset(id));
  }
}

std::uint8_t* weapon_model_buffer() {
  // One static buffer for the whole process: callers share it, and what one writes stays there for
  // the next.
  alignas(8) static std::uint8_t buffer[0xC000];
  return buffer;
}
}  // namespace qvtest
