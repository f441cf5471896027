// tests/ext/online/online_weapon_model_test.cpp: the weapon files that remote players hold: read once per
// weapon, sampled along their swing, held at their rest pose with the arm folded into the grip, and
// refused when they are no weapon model.
#include "port/ext/online/online_weapon_model.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "src/game/items/equipment.h"
#include "tests/support/asset_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/weapon_models.h"

namespace {
constexpr int BLADE = 8;  // the fixture's first blade vertex, its back face at z -20

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::unique_ptr<qv::OnlineWeaponModel> read(const std::string& file, int weapon = 0) {
  return qv::ext::online_weapon_model_read(bytes_of(file), weapon, qv::ext::online_weapon_rotation({0, 0, 0, 0}));
}

std::int16_t blade_z_at(const qv::OnlineWeaponModel& model, int phase) {
  std::vector<SVECTOR> out(model.base.size());
  qv::online_weapon_sample(model, phase, out);
  EXPECT_EQ(out[0].vz, model.base[0].vz) << "the arm never moves";
  return out[BLADE].vz;
}

TEST(OnlineWeaponModel, TheSwingIsSampledKeyByKey) {
  const auto model = read(qvtest::weapon_model_asset(0));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->base.size(), 16u);
  struct Case {
    int phase;
    std::int16_t z;
  };
  // First key: its own push as it runs; second: the first's push in full, its pull as it runs; past
  // the keys the last one ends.
  for (const Case c : {Case{0, -20}, {1024, -320}, {2047, -620}, {2048, -620}, {3072, -320}, {4095, -21}, {5000, -20}}) {
    EXPECT_EQ(blade_z_at(*model, c.phase), c.z) << c.phase;
  }
  // A reversed key runs its push backwards.
  qvtest::TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {0, 0, 100, 0}, {0, 100, 0, 0}};
  const qvtest::AssetClip back{{{1, 4096, 1, {}}}};
  const auto reversed = read(qvtest::make_asset(qvtest::make_tmd({object}), {back}, {{0, {}}, {0, {{0, 0, -600}}}}));
  ASSERT_TRUE(reversed);
  std::vector<SVECTOR> out(3);
  qv::online_weapon_sample(*reversed, 1024, out);
  EXPECT_EQ(out[0].vz, -450);
}

TEST(OnlineWeaponModel, TheRestPoseFoldsTheArmIntoTheGripAndIsHalved) {
  for (const int weapon : {0, 3}) {
    const auto model = read(qvtest::weapon_model_asset(weapon), weapon);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->hold) << weapon;
    EXPECT_EQ(model->hold->arm_vertices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const SVECTOR& grip = model->hold->grip_point;
    EXPECT_EQ(grip.vz, 100);  // the arm's end at the hilt
    for (int v = 0; v < 8; ++v) {
      EXPECT_EQ(model->rest[v].vx, grip.vx >> 1);
      EXPECT_EQ(model->rest[v].vz, grip.vz >> 1);
    }
    // Weapon 3 rests at phase 1000 of the first key (-293), the others at 3072 (-300); then halved.
    EXPECT_EQ(model->rest[BLADE].vz, weapon == 3 ? (-20 - 293) >> 1 : (-20 - 300) >> 1) << weapon;
    EXPECT_EQ(model->rest[BLADE].vy, (-2400 - weapon) >> 1);
  }
}

TEST(OnlineWeaponModel, FilesThatAreNoWeaponModelAreRefused) {
  qvtest::TmdObjectSpec one_part;  // a single quad: no separate arm
  one_part.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {100, 100, 3000, 0}};
  qvtest::TmdFaceSpec quad{};
  quad.mode = 0x28;
  for (std::uint16_t i = 0; i < 4; ++i) quad.vertices[i] = i;
  one_part.packets = {qvtest::tmd_face_packet(quad)};
  const qvtest::AssetClip clip{{{0, 4096, 0, {}}}};
  const std::vector<qvtest::AssetMorph> morphs = {{0, {}}};
  const std::string good_tmd = qvtest::make_tmd({one_part});
  qvtest::TmdObjectSpec empty, too_many = one_part;
  too_many.vertices.resize(1001);
  struct Case {
    const char* what;
    std::string file;
  };
  const Case refused[] = {
      {"not a model asset", "not a model asset at all, only words"},
      {"a model at an unaligned offset", qvtest::make_asset(good_tmd, {clip}, morphs, -1, 22)},
      {"an object without vertices", qvtest::make_asset(qvtest::make_tmd({empty}), {clip}, morphs)},
      {"an object of 1001 vertices", qvtest::make_asset(qvtest::make_tmd({too_many}), {clip}, morphs)},
      {"no animation", qvtest::make_asset(good_tmd, {}, {})},
      {"no objects", qvtest::make_asset(qvtest::make_tmd({}), {clip}, morphs)},
      {"a morph past the model", qvtest::make_asset(good_tmd, {clip}, {{3, {{1, 1, 1}, {1, 1, 1}}}})},
  };
  for (const Case& c : refused) EXPECT_FALSE(read(c.file)) << c.what;
  const auto unheld = read(qvtest::make_asset(good_tmd, {clip}, morphs));
  ASSERT_TRUE(unheld);
  EXPECT_FALSE(unheld->hold) << "one connected mesh has no arm to hold it by";
}

TEST(OnlineWeaponModel, EachWeaponFileIsReadOnceAndMissingOnesAreNone) {
  qvtest::TempDir dir;
  qvtest::write_weapon_models(dir.path());
  std::filesystem::remove(dir.path() / "QV" / "WEPON" / "WEP05.MIM");
  ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
  equipment_reset_module_state();
  qv::online_weapon_slots_reset();
  const qv::OnlineWeaponModel* sword = qv::online_weapon_loaded(2);
  ASSERT_NE(sword, nullptr);
  EXPECT_TRUE(sword->hold);
  EXPECT_EQ(sword->rest[BLADE].vy, (-2400 - 2) >> 1);  // WEP02.MIM
  EXPECT_EQ(qv::online_weapon_loaded(5), nullptr);
  EXPECT_EQ(qv::online_weapon_loaded(16), nullptr);
  EXPECT_EQ(qv::online_weapon_loaded(-1), nullptr);
  // Tried once: a file written later is not read, and the model read stays the same.
  qvtest::write_weapon_models(dir.path());
  EXPECT_EQ(qv::online_weapon_loaded(5), nullptr);
  EXPECT_EQ(qv::online_weapon_loaded(2), sword);
  qv::online_weapon_slots_reset();
}
}  // namespace
