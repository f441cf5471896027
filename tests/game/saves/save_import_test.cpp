// tests/game/saves/save_import_test.cpp: earlier one-file-per-slot saves brought once into the card images.
#include "src/game/saves/save_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "src/game/saves/save_system.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Earlier save files are written into a temporary folder, the import runs there, and the tests
// read its printed lines and the card files it leaves behind. Storage is started on that folder
// before each test and shut down before the folder goes away.
class SaveImport : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qv::save_storage_start(dir.path().c_str())); }
  void TearDown() override { qv::save_storage_shutdown(); }
  // Returns what the import prints for the player. Stderr is captured as well but dropped.
  std::string run_import() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();  // the missing icon pictures
    save_system_import_earlier();
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
  qvtest::TempDir dir;
};

TEST_F(SaveImport, SlotsOneAndThreeAndADamagedQuickSave) {
  qvtest::write_file(dir / "slot1.qvs", qvtest::earlier_save_file(qvtest::valid_saved_game(11)));
  qvtest::write_file(dir / "slot3.qvs", qvtest::earlier_save_file(qvtest::valid_saved_game(33)));
  std::string quick = qvtest::earlier_save_file(qvtest::valid_saved_game(44));
  // Flipping one bit keeps the size and the file's start as they were, so the checksum alone has
  // to catch the damage.
  quick[30] ^= 1;  // the checksum no longer matches
  qvtest::write_file(dir / "quicksave.qvs", quick);
  EXPECT_EQ(run_import(),
            "Brought 2 earlier saves into the save file\n"
            "An earlier save (slot 4) could not be read and was left as it is\n");
  // A quick save that cannot be read must not leave a quick card behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.quick"));
  const std::string card = qvtest::read_file(dir / "BISQXT-09412QV");
  ASSERT_EQ(card.size(), static_cast<std::size_t>(QV_CARD_BYTES));
  // Slots 1 and 3 take records 0 and 1, in the order they were brought in. The length is given
  // because the expected text contains zero bytes.
  EXPECT_EQ(card.substr(512, 4), std::string("\1\3\0\0", 4));
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  save_system_read_catalog(summaries);
  EXPECT_EQ(summaries[2].status, QV_SAVE_SLOT_PRESENT);
  EXPECT_EQ(summaries[2].experience, 33u);
  EXPECT_TRUE(fs::exists(dir / "slot1.qvs"));  // earlier files are never removed

  // Once the card exists, earlier files are ignored.
  qvtest::write_file(dir / "slot2.qvs", qvtest::earlier_save_file(qvtest::valid_saved_game(22)));
  // The main card and the quick card are judged separately: slot 2 is passed over because the main
  // card exists, while the damaged quick save is tried and reported again because there is still
  // no quick card.
  EXPECT_EQ(run_import(), "An earlier save (slot 4) could not be read and was left as it is\n");
  // Byte for byte the same card, so the second run did not rewrite it either.
  EXPECT_EQ(qvtest::read_file(dir / "BISQXT-09412QV"), card);
}

TEST_F(SaveImport, BadHeadersAndSizes) {
  std::string version = qvtest::earlier_save_file(qvtest::valid_saved_game());
  // Changes the version in the header, while the next file is valid apart from one extra byte at
  // its end.
  version[8] = 2;
  std::string longer = qvtest::earlier_save_file(qvtest::valid_saved_game()) + "x";
  qvtest::write_file(dir / "slot1.qvs", version);
  qvtest::write_file(dir / "slot2.qvs", longer);
  // One byte more than 16384. No line for slot 3 is expected below, unlike the two files that were
  // read and refused.
  qvtest::write_file(dir / "slot3.qvs", std::string(16385, 'x'));  // too large: skipped silently
  qvtest::write_file(dir / "quicksave.qvs", qvtest::earlier_save_file(qvtest::valid_saved_game(5)));
  EXPECT_EQ(run_import(),
            "An earlier save (slot 1) could not be read and was left as it is\n"
            "An earlier save (slot 2) could not be read and was left as it is\n"
            "Brought 1 earlier save into the quick save file\n");
  // With no readable slot among the three, the main card is not created, so a later import can
  // still try them.
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV"));
  // The quick save is slot 4 in the messages but is stored as slot 1 of its own card.
  EXPECT_EQ(qvtest::read_file(dir / "BISQXT-09412QV.quick").substr(512, 4), std::string("\1\0\0\0", 4));
}
}  // namespace
