// tests/game/save_system_test.cpp: the slot catalog read from the main card in the save folder.
#include "src/game/save_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/platform/save_storage.h"
#include "tests/support/temp_dir.h"

namespace {
// Fixture that starts save storage in an empty temporary folder, so the first catalog read finds
// no card. Shutdown ends that storage before the next test starts its own.
class SaveSystem : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qv::save_storage_start(dir.path().c_str())); }
  void TearDown() override { qv::save_storage_shutdown(); }
  qvtest::TempDir dir;
};

TEST_F(SaveSystem, CatalogOfAMissingShortAndGoodCard) {
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  // Filling with 0xAA makes sure the statuses checked below were written by the read and not left
  // over.
  std::memset(summaries, 0xAA, sizeof summaries);
  EXPECT_TRUE(save_system_read_catalog(summaries));
  for (const QvSaveSlotSummary& entry : summaries) EXPECT_EQ(entry.status, QV_SAVE_SLOT_EMPTY);
  // A missing card gives empty slots, but it does not count as a catalog that has been read.
  EXPECT_FALSE(save_catalog_read);

  // One byte less than a full card is enough to make all slots unreadable, which is kept apart
  // from empty.
  qvtest::write_file(dir / "BISQXT-09412QV", std::string(QV_CARD_BYTES - 1, '\0'));
  testing::internal::CaptureStderr();
  save_system_read_catalog(summaries);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The save file cannot be read (2)\n");
  for (const QvSaveSlotSummary& entry : summaries) EXPECT_EQ(entry.status, QV_SAVE_SLOT_UNREADABLE);

  std::vector<std::uint8_t> image(QV_CARD_BYTES, 0);
  SavedGameState state;
  std::memset(&state, 0, sizeof state);
  state.player.experience = 42;
  state.player.progress_state.current_floor = state.player.progress_state.highest_floor = 1;
  state.player.vitals = {9, 9, 9, 9};
  state.player.selected_magic_id = state.player.equipped_weapon_id = 255;
  state.player.equipped_head_armor_id = state.player.equipped_body_armor_id = 255;
  state.player.equipped_shield_id = state.player.equipped_arm_armor_id = 255;
  state.player.equipped_leg_armor_id = state.player.equipped_accessory_id = 255;
  // Slots are numbered from 1 here while the summaries are indexed from 0, so slot 2 appears as
  // summaries[1].
  ASSERT_TRUE(card_store(image.data(), 2, state));
  // This replaces the short card file from the previous step.
  ASSERT_EQ(qv::save_card_write(qv::SaveCard::Main, image.data()), qv::SAVE_DONE);
  save_system_read_catalog(summaries);
  EXPECT_EQ(summaries[1].status, QV_SAVE_SLOT_PRESENT);
  EXPECT_EQ(summaries[1].experience, 42u);
  EXPECT_TRUE(save_catalog_read);
  // The kept directory is a byte-for-byte copy of the catalog, which begins at offset 512 of the
  // card image.
  EXPECT_EQ(std::memcmp(save_catalog_directory, image.data() + 512, QV_CARD_CATALOG_BYTES), 0);

  // A new play session keeps the catalog the title screen read.
  save_system_reset_module_state();
  EXPECT_TRUE(save_catalog_read);
  EXPECT_EQ(std::memcmp(save_catalog_directory, image.data() + 512, QV_CARD_CATALOG_BYTES), 0);
}
}  // namespace
