// tests/port/saves/save_storage_kill_test.cpp: a process killed while saving leaves the old or the new card
// and backup, never a mix, and the next start removes what the write left half done.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "port/platform/saves/save_storage.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// The child saves cards of one repeated byte 1, 2, 3 ... and tells the parent after each one.
[[noreturn]] void save_forever(const fs::path& folder, int report) {
  if (!qv::save_storage_start(folder.c_str())) _exit(2);
  static std::uint8_t image[qv::SAVE_CARD_BYTES];
  for (std::uint8_t value = 1;; value = static_cast<std::uint8_t>(value % 250 + 1)) {
    std::memset(image, value, sizeof image);
    if (qv::save_card_write(qv::SaveCard::Quick, image) != qv::SAVE_DONE) _exit(3);
    if (qv::save_side_write(qv::SAVE_SLOT_QUICK, ".map", image, 4096) != qv::SAVE_DONE) _exit(3);
    if (write(report, &value, 1) != 1) _exit(4);
  }
}

TEST(SaveStorageKill, AKilledWriterLeavesAWholeCard) {
  qvtest::TempDir dir;
  std::mt19937 random(12345);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      save_forever(dir.path(), pipe_ends[1]);
    }
    close(pipe_ends[1]);
    const int saves = static_cast<int>(random() % 4);
    std::uint8_t last = 0;
    for (int i = 0; i < saves; ++i) ASSERT_EQ(read(pipe_ends[0], &last, 1), 1);
    volatile unsigned sink = 0;
    for (unsigned spin = random() % 200000; spin > 0; --spin) sink = sink + spin;  // a random moment
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipe_ends[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Whatever the moment, the backup is a whole card too, and a new start leaves no temporary file.
    const fs::path backup = dir / "BISQXT-09412QV.quick.bak";
    if (fs::exists(backup)) {
      const std::string kept = qvtest::read_file(backup);
      ASSERT_EQ(kept.size(), static_cast<std::size_t>(qv::SAVE_CARD_BYTES));
      EXPECT_EQ(kept.find_first_not_of(kept[0]), std::string::npos) << "a torn backup";
    }
    ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
    qv::save_storage_shutdown();
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }

    const fs::path card = dir / "BISQXT-09412QV.quick";
    if (!fs::exists(card)) {
      EXPECT_EQ(trial, 0);  // only before the first save ever finished
      EXPECT_EQ(saves, 0);
      continue;
    }
    const std::string bytes = qvtest::read_file(card);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(qv::SAVE_CARD_BYTES));
    EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "a torn card";
    // The writer may finish more saves between the last report and the kill, so only a card
    // that was never written (0) would be wrong once a save was reported.
    if (saves > 0) {
      EXPECT_NE(static_cast<std::uint8_t>(bytes[0]), 0) << "after " << int(last);
    }
  }
}
}  // namespace
