// tests/port/files/data_files_test.cpp: game-file paths, opens, reads and the mods' replacements.
#include "port/platform/files/data_files.h"

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {
using qv::FileResult;

// Counts calls so that a test can show the replacer was not asked at all.
int s_replacer_calls = 0;
// Gives the three possible answers: replacement bytes, a replacement of zero length, and null for
// no replacement, which leaves the file on disk in use.
qv::ReplacementBytes replace_patched(const std::string& relative) {
  ++s_replacer_calls;
  if (relative == "QV/PATCHED.DAT") {
    return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 8, 9});
  }
  if (relative == "QV/EMPTY.DAT") return std::make_shared<const std::vector<std::uint8_t>>();
  return nullptr;
}

class DataFiles : public testing::Test {
 protected:
  // Builds a small tree with names that look odd but are allowed, such as a leading dot or two
  // dots inside a name, and makes it the root for the test.
  void SetUp() override {
    qvtest::write_file(dir / "QV/COM/STAT.DAT", "12345678");
    qvtest::write_file(dir / "QV/EMPTY.DAT", "");
    qvtest::write_file(dir / "QV/.hidden", "h");
    qvtest::write_file(dir / "QV/a..b", "ab");
    std::filesystem::create_directories(dir / "QV/FOLDER");
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    s_replacer_calls = 0;
  }
  // The replacer is shared by the whole process, so it is removed here; otherwise the next test
  // would still get its bytes.
  void TearDown() override { qv::data_files_set_replacer(nullptr); }

  // Opens, reads and closes in one step and returns the first failure. The bytes are handed back
  // even when the read fails, but stay untouched when the open does.
  FileResult open_and_read(const char* relative, std::uint64_t capacity, std::string& bytes) {
    qv::DataFile record;
    FileResult result = qv::data_file_open(&record, relative);
    if (result == FileResult::Ok) {
      // One byte more than the capacity, filled with "#", so a write past the limit or a changed
      // buffer is visible to the caller.
      std::string buffer(capacity + 1, '#');
      result = qv::data_file_read(&record, buffer.data(), capacity);
      bytes = buffer;
    }
    qv::data_file_close(&record);
    return result;
  }

  qvtest::TempDir dir;
};
}  // namespace

// A refused path must be turned away before the replacer is asked or the disk is touched. The
// replacer is installed for this reason, and its call count must still be zero at the end.
TEST_F(DataFiles, PathCheckRefusesBeforeReplacerOrDisk) {
  struct Case {
    const char* path;
    bool valid;
  };
  const Case cases[] = {
      {"QV/COM/STAT.DAT", true},
      {"QV/.hidden", true},
      {"QV/a..b", true},
      {"/QV/COM", false},
      {"QV/COM/", false},
      {"QV//COM", false},
      {"QV/./COM", false},
      {"QV/../COM", false},
      {".", false},
      {"..", false},
      {"C:/QV", false},
      {"QV/GAME.EXE;1", false},
      {"QV\\COM", false},
      {"QV/\tX", false},
      {"", false},
      {nullptr, false},
      {"QV/\xC3\xA9t\xC3\xA9", true},
  };
  qv::data_files_set_replacer(replace_patched);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(qv::data_file_path_valid(c.path), c.valid);
    if (!c.valid) {
      qv::DataFile record;
      EXPECT_EQ(qv::data_file_open(&record, c.path), FileResult::InvalidPath);
    }
  }
  EXPECT_EQ(s_replacer_calls, 0);
}

// Separates failures of the open from failures of the read. An empty file opens with size 0, yet
// reading it fails, so callers get no success without data.
TEST_F(DataFiles, OpenAndReadResults) {
  struct Case {
    const char* path;
    std::uint64_t capacity;
    FileResult result;
  };
  const Case cases[] = {
      {"QV/COM/STAT.DAT", 8, FileResult::Ok},      {"QV/COM/STAT.DAT", 7, FileResult::TooLarge},
      {"QV/MISSING.DAT", 8, FileResult::NotFound}, {"QV/FOLDER", 8, FileResult::IoFailed},
      {"QV/EMPTY.DAT", 8, FileResult::IoFailed},   {"QV/.hidden", 1, FileResult::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes;
    EXPECT_EQ(open_and_read(c.path, c.capacity, bytes), c.result);
    if (c.result == FileResult::TooLarge) {
      // With capacity 7 for 8 bytes, all eight "#" must remain: a file that does not fit is
      // refused before anything is copied.
      EXPECT_EQ(bytes, std::string(c.capacity + 1, '#'));
    }
  }
  std::string bytes;
  ASSERT_EQ(open_and_read("QV/COM/STAT.DAT", 8, bytes), FileResult::Ok);
  // The file fills the buffer exactly and the "#" after it survives, so the read adds no closing
  // null.
  EXPECT_EQ(bytes, "12345678#");

  qv::DataFile record;
  ASSERT_EQ(qv::data_file_open(&record, "QV/EMPTY.DAT"), FileResult::Ok);
  EXPECT_EQ(record.size, 0u);
  qv::data_file_close(&record);
  qv::data_file_close(&record);  // closing twice is harmless
}

TEST_F(DataFiles, FileThatGrowsAfterOpenFailsToRead) {
  qv::DataFile record;
  ASSERT_EQ(qv::data_file_open(&record, "QV/COM/STAT.DAT"), FileResult::Ok);
  // The temporary stream closes at the end of this statement, so the ninth byte is in the file
  // before the read. The 16-byte buffer would hold it, which means the failure comes from the size
  // noted at open, 8, no longer being right.
  std::ofstream(dir / "QV/COM/STAT.DAT", std::ios::app | std::ios::binary) << "9";
  char buffer[16];
  EXPECT_EQ(qv::data_file_read(&record, buffer, sizeof buffer), FileResult::IoFailed);
  qv::data_file_close(&record);
}

TEST_F(DataFiles, ReadIntoVectorHonoursLimit) {
  qv::DataFile record;
  // Starts with contents to show that a refused read empties the vector and does not leave old
  // bytes to be mistaken for the file.
  std::vector<std::uint8_t> out{1, 2};
  ASSERT_EQ(qv::data_file_open(&record, "QV/COM/STAT.DAT"), FileResult::Ok);
  EXPECT_EQ(qv::data_file_read(&record, out, 7), FileResult::TooLarge);
  EXPECT_TRUE(out.empty());
  // The refusal leaves the record open and usable, so the same record can be read again with a
  // limit that fits.
  EXPECT_EQ(qv::data_file_read(&record, out, 8), FileResult::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "12345678");
  qv::data_file_close(&record);
}

TEST_F(DataFiles, ReplacerTakesPrecedenceButNotForDiscOpens) {
  qv::data_files_set_replacer(replace_patched);
  std::uint8_t buffer[4] = {};
  std::uint64_t size = 99;
  EXPECT_EQ(qv::data_file_read_into("QV/PATCHED.DAT", buffer, sizeof buffer, &size),
            FileResult::Ok);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 9);
  qv::DataFile record;
  // This open passes over the replacer, and no such file exists on disk, so the path that was just
  // read from the replacement is not found.
  EXPECT_EQ(qv::data_file_open_disc(&record, "QV/PATCHED.DAT"), FileResult::NotFound);
  // An empty replacement opens with size 0 and cannot be read, like an empty file.
  ASSERT_EQ(qv::data_file_open(&record, "QV/EMPTY.DAT"), FileResult::Ok);
  EXPECT_TRUE(record.replacement);
  EXPECT_EQ(qv::data_file_read(&record, buffer, sizeof buffer), FileResult::IoFailed);
  // A moved record carries the replacement and leaves nothing to close behind.
  qv::DataFile moved;
  moved = std::move(record);
  EXPECT_EQ(moved.name, "QV/EMPTY.DAT");
  EXPECT_FALSE(record.replacement);
  qv::data_file_close(&moved);
  // Closing the record that was moved from must also be harmless, as the replacement now belongs
  // to the other one.
  qv::data_file_close(&record);
}

TEST_F(DataFiles, FailuresAreWordedOnce) {
  std::uint8_t buffer[4];
  std::uint64_t size = 5;
  testing::internal::CaptureStderr();
  // This call prints its own failure, so a caller that reported it again would show the message
  // twice.
  EXPECT_EQ(qv::data_file_read_into("QV/MISSING.DAT", buffer, sizeof buffer, &size),
            FileResult::NotFound);
  // A value without wording gives "unknown error" and a null name prints as "(null)", while Ok on
  // the next line prints nothing.
  qv::data_file_report_error(static_cast<FileResult>(7), nullptr);
  qv::data_file_report_error(FileResult::Ok, "QV/X");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Resource QV/MISSING.DAT: not found\nResource (null): unknown error\n");
  // The size is set to 0 on failure, replacing the 5 it held, so an old size cannot be taken for a
  // result.
  EXPECT_EQ(size, 0u);
}

// A file, a missing folder and null are refused in turn, and the root set before the test must
// stay in effect after all three.
TEST_F(DataFiles, RootMustBeAnExistingFolder) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::data_files_set_root((dir / "QV/COM/STAT.DAT").c_str()));
  EXPECT_FALSE(qv::data_files_set_root((dir / "nowhere").c_str()));
  EXPECT_FALSE(qv::data_files_set_root(nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Resource directory is unavailable: (null)\n"), std::string::npos);
  EXPECT_EQ(qv::data_files_root(), dir.path().string());
  qv::DataFile record;
  // An empty root is refused and does not fall back to the one already set, under which this file
  // exists.
  EXPECT_EQ(qv::data_file_open_at(&record, "", "QV/COM/STAT.DAT"), FileResult::InvalidPath);
}
