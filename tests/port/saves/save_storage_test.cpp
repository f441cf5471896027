// tests/port/saves/save_storage_test.cpp: save files on disk: result codes, atomic writes, co-op and side files.
#include "port/platform/saves/save_storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "port/platform/saves/save_file.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using qvtest::read_file;
using qvtest::TempDir;
using qvtest::write_file;

// Checks save storage against real files in a temporary folder, from both sides: some tests save
// through the qv calls and then look at the files, others plant files by hand and look at the
// result codes. The fixture starts storage on an empty folder before its test and shuts it down
// afterwards. The SaveStorageStart tests do without it, because they need files in place before
// the start or check a start that fails. The open storage and the injected write error belong to
// the whole process, so a test must not leave either behind for the next one.
class SaveStorage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qv::save_storage_start(dir.path().c_str())); }
  void TearDown() override {
    // Reset here and not at the end of a test, because a failed ASSERT leaves the test body early
    // and the error would then hit the next test's writes.
    qv::save_file_write_fault = 0;
    // One test has already shut storage down by itself, so a second shutdown in a row must do no
    // harm.
    qv::save_storage_shutdown();
  }
  // Looks at the top level of the folder only. The extension is the part from the last dot, so
  // ".save.1f.3.tmp" counts and "slot2.qvs.tmpx" does not.
  std::vector<fs::path> temporaries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".tmp") found.push_back(entry.path());
    }
    return found;
  }
  // As a member it is created before SetUp and destroyed after TearDown, so the folder outlives
  // the storage opened on it.
  TempDir dir;
};

// A full-size card of one repeated byte, so that a file's content tells which write it came from.
std::vector<std::uint8_t> card_of(std::uint8_t value) {
  return std::vector<std::uint8_t>(qv::SAVE_CARD_BYTES, value);
}

TEST(SaveStorageStart, RefusesAMissingFolderOrAFileAndPrintsTheFolder) {
  TempDir dir;
  write_file(dir / "plain", "x");
  // The first path exists but is a plain file, the second does not exist; both must fail with the
  // same message.
  for (const fs::path& folder : {dir / "plain", dir / "absent"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::save_storage_start(folder.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot open save directory: " + folder.string() + "\n");
  }
  std::uint8_t card[qv::SAVE_CARD_BYTES];
  // A refused start leaves storage closed: the answer is "not open" and not "missing", although
  // there is no card either.
  EXPECT_EQ(qv::save_card_read(qv::SaveCard::Main, card), qv::SAVE_NOT_OPEN);
}

TEST(SaveStorageStart, SweepsTemporaryFilesOfAnInterruptedWrite) {
  TempDir dir;
  // The files are planted before the start because the start itself does the sweep. Three carry
  // temporary names of save storage; "keep.tmp" shares only the ending and "slot2.qvs.tmpx" only
  // the beginning, so both must survive.
  write_file(dir / ".save.1f.3.tmp", "torn");
  write_file(dir / "quicksave.qvs.map.tmp", "torn");
  write_file(dir / "slot2.qvs.map.tmp", "torn");
  write_file(dir / "keep.tmp", "other");
  write_file(dir / "slot2.qvs.tmpx", "other");
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  for (const char* name : {".save.1f.3.tmp", "quicksave.qvs.map.tmp", "slot2.qvs.map.tmp"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  EXPECT_TRUE(fs::exists(dir / "keep.tmp"));
  EXPECT_TRUE(fs::exists(dir / "slot2.qvs.tmpx"));
  qv::save_storage_shutdown();
}

// Copying a folder's saves takes the files save storage keeps, and leaves the user folder's other
// files, temporary files and folders behind.
TEST(SaveStorageStart, CopiesOnlyTheSaveFilesOfAFolder) {
  TempDir dir;
  const char* saves[] = {"BISQXT-09412QV",     "BISQXT-09412QV.quick", "BISQXT-09412QV.quick.bak",
                         "BISQXT-09412QV.aside", "slot1.qvs",          "quicksave.qvs.map",
                         "slot3.mods.json",    "quick.modlist.json",   "aside.content",
                         "coop-room_1.qvcoop", "coop-room_1.qvcoop.bak"};
  // Several of these are near misses of a save name: a co-op file with an empty room, one with a
  // character rooms may not have, a slot past 5 and an unknown card suffix.
  const char* others[] = {"settings.json", "qv.log",       ".save.1f.3.tmp", "quicksave.qvs.map.tmp",
                          "coop-.qvcoop",  "coop-a!.qvcoop", "slot6.qvs",     "BISQXT-09412QV.other"};
  // Each file holds its own name, so the comparison after the copy also catches contents that
  // ended up under another name.
  for (const char* name : saves) write_file(dir / "from" / name, name);
  for (const char* name : others) write_file(dir / "from" / name, name);
  // A folder must be left out even though its name begins like a slot's file.
  fs::create_directories(dir / "from" / "slot2.qvs.d");
  // Works on two given folders without a started storage, and "to" does not exist yet, so the copy
  // has to create it.
  ASSERT_TRUE(qv::save_files_copy(dir / "from", dir / "to"));
  for (const char* name : saves) EXPECT_EQ(read_file(dir / "to" / name), name);
  for (const char* name : others) EXPECT_FALSE(fs::exists(dir / "to" / name)) << name;
  EXPECT_FALSE(fs::exists(dir / "to" / "slot2.qvs.d"));
  EXPECT_FALSE(qv::save_files_copy(dir / "absent", dir / "elsewhere"));
}

TEST_F(SaveStorage, EveryOperationAnswersNotOpenAfterShutdown) {
  qv::save_storage_shutdown();
  std::uint8_t card[qv::SAVE_CARD_BYTES] = {};
  std::vector<std::uint8_t> bytes{1};
  std::string text;
  // Starts at a value other than 0 to show that a refused read still sets the size to 0.
  std::size_t size = 7;
  EXPECT_EQ(qv::save_card_read(qv::SaveCard::Quick, card), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::save_card_write(qv::SaveCard::Quick, card), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::save_card_remove(qv::SaveCard::Aside), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::coop_world_write("room", bytes), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::save_mods_read(1, text), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::save_side_read(1, ".map", card, 10, size), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(qv::save_side_write(1, ".map", card, 10), qv::SAVE_NOT_OPEN);
  EXPECT_TRUE(qv::coop_world_rooms().empty());
  // Proves that the refused writes touched nothing, and also that starting storage leaves no file
  // of its own.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(SaveStorage, CardReadResultCodes) {
  // A byte count of 0 plants no file at all. The "empty" case is picked out by its name and writes
  // a file of 0 bytes; its count of 1 is not used.
  struct Case {
    const char* what;
    std::size_t bytes;  // SIZE_MAX: a folder in the card's place
    int result;
  };
  const Case cases[] = {
      {"missing", 0, qv::SAVE_MISSING},
      {"exact", qv::SAVE_CARD_BYTES, qv::SAVE_DONE},
      {"one byte over", qv::SAVE_CARD_BYTES + 1, qv::SAVE_REFUSED},
      {"short", 100, qv::SAVE_REFUSED},
      {"empty", 1, qv::SAVE_REFUSED},
      {"folder", SIZE_MAX, qv::SAVE_REFUSED},
  };
  const fs::path card = dir / "BISQXT-09412QV";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a file or a folder, and remove_all clears either.
    fs::remove_all(card);
    if (c.bytes == SIZE_MAX) {
      fs::create_directory(card);
    } else if (std::string(c.what) == "empty") {
      write_file(card, "");
    } else if (c.bytes > 0) {
      write_file(card, std::string(c.bytes, 'c'));
    }
    // One byte longer than a card: this last byte must stay 0 in every case, also when the file is
    // one byte too long.
    std::vector<std::uint8_t> buffer(qv::SAVE_CARD_BYTES + 1, 0);
    EXPECT_EQ(qv::save_card_read(qv::SaveCard::Main, buffer.data()), c.result);
    if (c.result == qv::SAVE_DONE) {
      EXPECT_EQ(buffer[qv::SAVE_CARD_BYTES - 1], 'c');
    }
    EXPECT_EQ(buffer[qv::SAVE_CARD_BYTES], 0);
  }
  fs::remove_all(card);
  // The other readers follow the same rule: a file that exists but is empty is refused, not
  // reported as missing.
  write_file(card, "");
  std::vector<std::uint8_t> bytes;
  write_file(dir / "coop-r.qvcoop", "");
  EXPECT_EQ(qv::coop_world_read("r", bytes), qv::SAVE_REFUSED);
  // The old text must be gone after a refused read, so a caller can't take it for the slot's
  // content.
  std::string text = "old";
  write_file(dir / "slot1.mods.json", "");
  EXPECT_EQ(qv::save_mods_read(1, text), qv::SAVE_REFUSED);
  EXPECT_TRUE(text.empty());
}

TEST_F(SaveStorage, OnlyTheQuickCardKeepsItsPreviousImage) {
  const auto first = card_of(1), second = card_of(2);
  for (qv::SaveCard card : {qv::SaveCard::Main, qv::SaveCard::Quick, qv::SaveCard::Aside}) {
    ASSERT_EQ(qv::save_card_write(card, first.data()), qv::SAVE_DONE);
    ASSERT_EQ(qv::save_card_write(card, second.data()), qv::SAVE_DONE);
    std::vector<std::uint8_t> back(qv::SAVE_CARD_BYTES);
    ASSERT_EQ(qv::save_card_read(card, back.data()), qv::SAVE_DONE);
    EXPECT_EQ(back, second);
  }
  // The second write kept the image it replaced, so the backup holds the 1s while the card holds
  // the 2s.
  EXPECT_EQ(read_file(dir / "BISQXT-09412QV.quick.bak"), std::string(qv::SAVE_CARD_BYTES, '\1'));
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.bak"));
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.aside.bak"));
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(qv::save_card_remove(qv::SaveCard::Aside), qv::SAVE_DONE);
  EXPECT_EQ(qv::save_card_remove(qv::SaveCard::Aside), qv::SAVE_DONE);  // already gone
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.aside"));
}

TEST_F(SaveStorage, AFullDiskKeepsTheOldCardAndLeavesNoTemporaryFile) {
  const auto old_card = card_of(5), new_card = card_of(6);
  ASSERT_EQ(qv::save_card_write(qv::SaveCard::Quick, old_card.data()), qv::SAVE_DONE);
  // The value is the errno the next writes fail with. It stays in force until changed, so the EIO
  // below hits both the card and the side file. Only ENOSPC gets a result of its own here; EIO is
  // reported as a general failure.
  qv::save_file_write_fault = ENOSPC;
  EXPECT_EQ(qv::save_card_write(qv::SaveCard::Quick, new_card.data()), qv::SAVE_DISK_FULL);
  qv::save_file_write_fault = EIO;
  EXPECT_EQ(qv::save_card_write(qv::SaveCard::Quick, new_card.data()), qv::SAVE_IO_FAILED);
  EXPECT_EQ(qv::save_side_write(2, ".map", new_card.data(), 10), qv::SAVE_IO_FAILED);
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(read_file(dir / "BISQXT-09412QV.quick"), std::string(qv::SAVE_CARD_BYTES, '\5'));
  // The 5s are the only image ever saved, so card and backup may hold nothing else; no byte of the
  // failed 6s may reach either.
  EXPECT_EQ(read_file(dir / "BISQXT-09412QV.quick.bak"), std::string(qv::SAVE_CARD_BYTES, '\5'));
  EXPECT_FALSE(fs::exists(dir / "slot2.qvs.map"));
}

TEST_F(SaveStorage, CoopRoomNames) {
  const std::vector<std::uint8_t> world{1, 2, 3};
  struct Case {
    std::string room;
    int result;
  };
  // The room becomes part of a file name. 64 characters are the longest accepted name and 65 are
  // refused, as are a slash, a blank, dots and an empty name.
  const Case cases[] = {
      {"a/b", qv::SAVE_REFUSED},           {"", qv::SAVE_REFUSED},
      {std::string(65, 'a'), qv::SAVE_REFUSED}, {"has blank", qv::SAVE_REFUSED},
      {"..", qv::SAVE_REFUSED},            {std::string(64, '-'), qv::SAVE_DONE},
      {"Room_7", qv::SAVE_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(qv::coop_world_write(c.room, world), c.result);
  }
  EXPECT_EQ(qv::coop_world_write("empty", {}), qv::SAVE_REFUSED);
  EXPECT_EQ(qv::coop_world_write("big", std::vector<std::uint8_t>(qv::SAVE_WORLD_LIMIT + 1)),
            qv::SAVE_REFUSED);
  // Holds a byte beforehand to show that a refused read empties the vector.
  std::vector<std::uint8_t> back{9};
  EXPECT_EQ(qv::coop_world_read("a/b", back), qv::SAVE_REFUSED);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(qv::coop_world_read("Room_7", back), qv::SAVE_DONE);
  EXPECT_EQ(back, world);

  ASSERT_EQ(qv::coop_world_write("Room_7", {4}), qv::SAVE_DONE);
  EXPECT_EQ(read_file(dir / "coop-Room_7.qvcoop.bak"), "\1\2\3");
  // Planted past the room check: an empty room, a room with a blank and a folder. None of them may
  // show up in the list of rooms.
  write_file(dir / "coop-.qvcoop", "x");
  write_file(dir / "coop-a b.qvcoop", "x");
  fs::create_directory(dir / "coop-folder.qvcoop");
  auto rooms = qv::coop_world_rooms();
  // The order of the listing is not part of what is tested; sorted, '-' comes before 'R'.
  std::sort(rooms.begin(), rooms.end());
  EXPECT_EQ(rooms, (std::vector<std::string>{std::string(64, '-'), "Room_7"}));

  // Removing a room takes its backup along, otherwise the old world would stay on disk.
  EXPECT_EQ(qv::coop_world_remove("Room_7"), qv::SAVE_DONE);
  EXPECT_FALSE(fs::exists(dir / "coop-Room_7.qvcoop"));
  EXPECT_FALSE(fs::exists(dir / "coop-Room_7.qvcoop.bak"));
  EXPECT_EQ(qv::coop_world_read("Room_7", back), qv::SAVE_MISSING);
}

TEST_F(SaveStorage, SideFilesOfASlot) {
  // Slot 4 is the quick save. Slot 5 is numbered here but called "aside" in the names of the mods
  // files.
  EXPECT_EQ(qv::earlier_name(4), "quicksave.qvs");
  EXPECT_EQ(qv::earlier_name(5), "slot5.qvs");
  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(qv::save_side_write(4, ".map", bytes, 6), qv::SAVE_DONE);
  EXPECT_EQ(read_file(dir / "quicksave.qvs.map"), std::string("\1\2\3\4\5\6", 6));
  std::uint8_t back[8] = {};
  std::size_t size = 0;
  EXPECT_EQ(qv::save_side_read(4, ".map", back, 4, size), qv::SAVE_DONE);
  EXPECT_EQ(size, 4u);  // a longer file is cut
  EXPECT_EQ(qv::save_side_read(4, ".map", back, 7, size), qv::SAVE_DONE);
  EXPECT_EQ(size, 6u);  // one spare byte tells the whole file was read
  EXPECT_EQ(qv::save_side_read(1, ".map", back, 7, size), qv::SAVE_MISSING);
  // Slots run from 1 to 5. For side files a slot outside them answers "not open" even while
  // storage is open, whereas the mods files answer "refused".
  EXPECT_EQ(qv::save_side_read(6, ".map", back, 7, size), qv::SAVE_NOT_OPEN);
  EXPECT_EQ(qv::save_side_write(0, ".map", bytes, 6), qv::SAVE_NOT_OPEN);
}

TEST_F(SaveStorage, ModsFilesOfASlot) {
  EXPECT_EQ(qv::mods_name(2), "slot2.mods.json");
  EXPECT_EQ(qv::mod_list_name(4), "quick.modlist.json");
  EXPECT_EQ(qv::content_name(5), "aside.content");
  // An empty name stands for a slot out of range, and the read below turns it into a refusal.
  EXPECT_EQ(qv::mods_name(6), "");
  std::string text = "stale";
  EXPECT_EQ(qv::save_mods_read(6, text), qv::SAVE_REFUSED);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(qv::save_mods_write(1, ""), qv::SAVE_REFUSED);
  ASSERT_EQ(qv::save_mod_list_write(5, "[\"a\"]"), qv::SAVE_DONE);
  EXPECT_EQ(qv::save_mod_list_read(5, text), qv::SAVE_DONE);
  EXPECT_EQ(text, "[\"a\"]");
  EXPECT_EQ(qv::save_content_write(1, std::vector<std::uint8_t>(qv::SAVE_CONTENT_LIMIT + 1)),
            qv::SAVE_REFUSED);
  // Planted by hand with one byte more than the limit; the read must refuse it whole and not
  // return a cut part.
  write_file(dir / "slot3.qvs", std::string(qv::SAVE_EARLIER_LIMIT + 1, 'x'));
  std::vector<std::uint8_t> bytes{1};
  EXPECT_EQ(qv::save_earlier_read(3, bytes), qv::SAVE_REFUSED);
  EXPECT_TRUE(bytes.empty());
}
}  // namespace
