// tests/game/resources/resource_file_test.cpp: required and optional game files, chunks and item models.
#include "src/game/resources/resource_file.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/chunk_builder.h"
#include "tests/support/temp_dir.h"

namespace {
// Fixture with an empty arena in fresh mode and a small data root: one file of 12 bytes and one of
// no bytes. The arena is reset again afterwards because it is global and the next test counts its
// allocations from zero.
class ResourceFile : public testing::Test {
 protected:
  void SetUp() override {
    memory_arena_reset_module_state();
    resource_file_reset_module_state();
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
    qvtest::write_file(dir / "QV/COM/COM.DAT", "common bytes");
    qvtest::write_file(dir / "QV/EMPTY.DAT", "");
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
  }
  void TearDown() override { memory_arena_reset_module_state(); }

  qvtest::TempDir dir;
};

// Wraps a string without copying it. Chunks read from the view point into the string, so it must
// outlive them.
Bytes view(const std::string& bytes) {
  return Bytes{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}
}  // namespace

TEST_F(ResourceFile, LoadsIntoTheArena) {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  resource_file_load_allocated(&memory_arena, &data, "COM/COM.DAT", &size);
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "common bytes");
  EXPECT_EQ(memory_arena.count, 1u);
}

TEST_F(ResourceFile, OptionalFailuresReportAndLeaveTheArena) {
  struct Case {
    const char* name;
    const char* line;
  };
  const std::string long_name(125, 'A');  // "QV/" + 125 = 128 characters
  const Case cases[] = {
      {"MISSING.DAT", "Resource MISSING.DAT: not found\n"},
      {"EMPTY.DAT", "Resource EMPTY.DAT: file I/O failed\n"},
      {long_name.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    // The outputs start with values that are neither null nor zero, so the checks below prove that
    // a failure clears them.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
    std::uint64_t size = 9;
    testing::internal::CaptureStderr();
    // The try variant returns true on failure, and the reason goes to stderr.
    EXPECT_TRUE(resource_file_try_load_allocated(&memory_arena, &data, c.name, &size));
    const std::string err = testing::internal::GetCapturedStderr();
    // The overlong name has no expected line; only its result and cleared outputs are checked.
    if (c.line != nullptr) EXPECT_EQ(err, c.line);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(memory_arena.count, 0u);
  }
  qv::DataFile record;
  EXPECT_EQ(resource_file_open(&record, long_name.c_str()), qv::FileResult::InvalidPath);
  // "QV/" plus 124 characters makes 127, the longest path accepted: it gets as far as the search
  // and fails there with NotFound.
  EXPECT_EQ(resource_file_open(&record, std::string(124, 'A').c_str()), qv::FileResult::NotFound);

  // No room in the arena: out of memory, nothing left allocated.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  // The filler block leaves at most 8 bytes, too few for the 12-byte file. It is also the one
  // allocation still counted at the end.
  ASSERT_NE(memory_allocate(&memory_arena, QV_MEMORY_ARENA_BYTES - 8), nullptr);
  std::uint8_t* data = nullptr;
  testing::internal::CaptureStderr();
  // The size output is optional, so null is accepted here.
  EXPECT_TRUE(resource_file_try_load_allocated(&memory_arena, &data, "COM/COM.DAT", nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resource COM/COM.DAT: out of memory\n");
  EXPECT_EQ(memory_arena.count, 1u);
}

TEST_F(ResourceFile, LoadIntoBuffer) {
  char buffer[12];
  std::uint64_t size = 0;
  // False means success. A buffer of exactly the file's 12 bytes is enough, since no terminator is
  // added; with a capacity of 11 the load fails.
  EXPECT_FALSE(resource_file_load_into(buffer, sizeof buffer, "COM/COM.DAT", &size));
  EXPECT_EQ(size, 12u);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resource_file_load_into(buffer, 11, "COM/COM.DAT", &size));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Resource COM/COM.DAT: file exceeds destination capacity\n");
}

TEST_F(ResourceFile, ChunksSplitInPlace) {
  const std::string file = qvtest::make_chunked_file({{"first"}, {""}, {std::string(1000, 'x')}});
  std::uint64_t offset = 0;
  // Each read moves offset past the chunk it returns, so the calls must come in file order; after
  // the last one offset equals the file size.
  const QvResourceChunk a = resource_chunk_read(view(file), offset);
  const QvResourceChunk b = resource_chunk_read(view(file), offset);
  const QvResourceChunk c = resource_chunk_read(view(file), offset);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data), a.size), "first");
  // The payload starts right after a 4-byte header and is not copied.
  EXPECT_EQ(a.data, reinterpret_cast<const std::uint8_t*>(file.data()) + 4);
  // An empty chunk is valid and does not end the sequence.
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(c.size, 1000u);
  EXPECT_EQ(offset, file.size());
}

TEST_F(ResourceFile, TruncatedChunksStopTheProgram) {
  const std::string short_header = qvtest::make_chunked_file({{"ab"}}) + "xyz";
  // This chunk declares 4 bytes but carries only 3.
  const std::string long_payload = qvtest::make_chunked_file({{"abc", 4}});
  std::uint64_t offset = 0;
  // Reading the good chunk leaves offset at the three stray bytes, one short of a header.
  resource_chunk_read(view(short_header), offset);
  EXPECT_DEATH(resource_chunk_read(view(short_header), offset), "Truncated resource chunk header");
  // An offset beyond the end must be caught as well: an unsigned size minus offset would wrap
  // round to a huge remainder.
  std::uint64_t past = short_header.size() + 1;
  EXPECT_DEATH(resource_chunk_read(view(short_header), past), "Truncated resource chunk header");
  std::uint64_t start = 0;
  EXPECT_DEATH(resource_chunk_read(view(long_payload), start), "Truncated resource chunk payload");
  std::uint8_t* data = nullptr;
  // The required load prints the same reason as the optional one, then names the file and stops
  // the program.
  EXPECT_DEATH(resource_file_load_allocated(&memory_arena, &data, "MISSING.DAT", nullptr),
               "Resource MISSING.DAT: not found\nCannot load required resource QV/MISSING.DAT.");
}

TEST_F(ResourceFile, ItemModelIndex) {
  qvtest::write_file(dir / "QV/ITEM1/I001.TMD", "model-1");
  qvtest::write_file(dir / "QV/ITEM2/I031.TMD", "model-31");
  qvtest::write_file(dir / "QV/ITEM3/I080.TMD", "m80");
  std::filesystem::create_directories(dir / "QV/ITEM1/I002.TMD");  // a folder: reported
  testing::internal::CaptureStderr();
  resource_file_index_item_models();
  // Only the folder is reported. The many item files that do not exist are passed over silently,
  // as no other line appears.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resource ITEM1/I002.TMD: file I/O failed\n");
  // The index is the file number less one: I031 is entry 30 and I080 is entry 79.
  EXPECT_STREQ(item_model_files[30].path, "ITEM2/I031.TMD");
  EXPECT_STREQ(item_model_files[79].path, "ITEM3/I080.TMD");
  EXPECT_EQ(item_model_files[0].size, 7u);
  EXPECT_EQ(item_model_files[30].size, 8u);
  // A file that cannot be read is left with size 0, and loading entry 1 below then fails.
  EXPECT_EQ(item_model_files[1].size, 0u);

  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  EXPECT_FALSE(resource_file_load_item_model(&data, 30, &size));
  EXPECT_EQ(size, 8u);
  EXPECT_TRUE(resource_file_load_item_model(&data, 1, &size));    // absent file
  EXPECT_TRUE(resource_file_load_item_model(&data, 255, &size));  // no such item
  // The successful load of entry 30 had set this pointer; the failed loads cleared it again.
  EXPECT_EQ(data, nullptr);
  // Items of 160 and more borrow model 41, which is absent here.
  EXPECT_TRUE(resource_file_load_item_model(&data, 200, &size));
}
