// tests/lib/memory_arena_test.cpp: the resource arena's stack of allocations and its heap mode.
#include "src/lib/memory_arena.h"

#include <gtest/gtest.h>

namespace {
class MemoryArena : public testing::Test {
 protected:
  // The arena is one global shared by the tests, so it is reset on both sides of each one.
  void SetUp() override {
    memory_arena_reset_module_state();
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  }
  void TearDown() override { memory_arena_reset_module_state(); }
};
}  // namespace

TEST_F(MemoryArena, SixteenLiveAllocationsInEitherMode) {
  for (int mode : {QV_MEMORY_ALLOCATION_MODE_FRESH, QV_MEMORY_ALLOCATION_MODE_HEAP}) {
    // The seventeenth request fails for want of a record, not of bytes, in heap mode too. One
    // release makes room for one more, and the reset lets the second mode start empty.
    SCOPED_TRACE(mode);
    memory_set_allocation_mode(&memory_arena, mode);
    for (int i = 0; i < QV_MEMORY_ALLOCATION_COUNT; ++i) {
      ASSERT_NE(memory_allocate(&memory_arena, 100), nullptr);
    }
    EXPECT_EQ(memory_allocate(&memory_arena, 100), nullptr);
    memory_release_last(&memory_arena);
    EXPECT_NE(memory_allocate(&memory_arena, 100), nullptr);
    memory_allocation_reset(&memory_arena);
  }
}

TEST_F(MemoryArena, AllocationsAreAlignedAndConsecutive) {
  std::uint8_t* first = memory_allocate(&memory_arena, 1);
  std::uint8_t* second = memory_allocate(&memory_arena, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
  // Sizes round up to 16, so one byte takes sixteen. A request for nothing is refused below.
  EXPECT_EQ(second, first + 16);
  EXPECT_EQ(memory_allocate(&memory_arena, 0), nullptr);
  // A pop returns exactly the newest allocation's bytes.
  memory_release_last(&memory_arena);
  EXPECT_EQ(memory_allocate(&memory_arena, 5), second);
}

TEST_F(MemoryArena, OverflowLeavesCursorAndCount) {
  // The rounding takes this request to 16 bytes short of the end.
  ASSERT_NE(memory_allocate(&memory_arena, QV_MEMORY_ARENA_BYTES - 20), nullptr);
  std::uint8_t* cursor = memory_arena.cursor;
  EXPECT_EQ(memory_allocate(&memory_arena, 17), nullptr);  // 20 left, 16 after the padding
  // Rounding this size up would wrap past zero, so it has to be refused before it can look small.
  EXPECT_EQ(memory_allocate(&memory_arena, UINT64_MAX), nullptr);
  EXPECT_EQ(memory_arena.cursor, cursor);
  EXPECT_EQ(memory_arena.count, 1u);
  // A request that fills the arena exactly is still granted.
  EXPECT_NE(memory_allocate(&memory_arena, 16), nullptr);
  EXPECT_EQ(memory_arena.cursor, memory_arena.end);
}

TEST_F(MemoryArena, ResidentBaseSurvivesReset) {
  std::uint8_t* resident = memory_allocate(&memory_arena, 64);
  // Makes the present cursor the new floor and forgets the records below it, so later resets
  // return here and not to the start of the block.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  EXPECT_EQ(memory_arena.count, 0u);
  std::uint8_t* floor = memory_allocate(&memory_arena, 64);
  EXPECT_EQ(floor, resident + 64);
  memory_allocation_reset(&memory_arena);
  EXPECT_EQ(memory_allocate(&memory_arena, 64), floor);
  memory_set_allocation_mode(&memory_arena, 7);  // unknown modes do nothing
  // The allocation made after the reset is still counted.
  EXPECT_EQ(memory_arena.count, 1u);
}

TEST_F(MemoryArena, HeapModePopsFreeTheNewestBlock) {
  std::uint8_t* arena_bytes = memory_allocate(&memory_arena, 32);
  // Switching to the heap keeps the existing records: the arena allocation stays in record 0 and
  // the heap block goes into record 1.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
  std::uint8_t* heap = memory_allocate(&memory_arena, 32);
  ASSERT_NE(heap, nullptr);
  EXPECT_NE(heap, arena_bytes + 32);
  EXPECT_EQ(memory_arena.count, 2u);
  memory_release_last(&memory_arena);
  // Popping a heap block clears its record and leaves the cursor null.
  EXPECT_EQ(memory_arena.cursor, nullptr);
  EXPECT_EQ(memory_arena.records[1].heap_block, nullptr);
  memory_destroy_arena(&memory_arena);
  EXPECT_EQ(memory_arena.block, nullptr);
  EXPECT_EQ(memory_arena.count, 0u);
}
