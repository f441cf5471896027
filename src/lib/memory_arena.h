// src/lib/memory_arena.h: the game's 16 MiB resource arena, filled like a stack and emptied in one
// stroke, with a heap mode for what the game allocates during play.
#pragma once
#include <cstdint>

constexpr std::uint64_t QV_MEMORY_ARENA_BYTES = 16777216;
constexpr int QV_MEMORY_ALLOCATION_COUNT = 16;

enum QvMemoryAllocationMode : int {
  QV_MEMORY_ALLOCATION_MODE_FRESH = 0,     // a new block; cursor at its start
  QV_MEMORY_ALLOCATION_MODE_RESIDENT = 1,  // what is allocated so far stays across resets
  QV_MEMORY_ALLOCATION_MODE_HEAP = 2,      // every allocation is a heap block of its own
};

struct QvMemoryAllocation {
  std::uint8_t* heap_block;       // owned; null for an arena allocation
  std::uint8_t* previous_cursor;  // the cursor before the allocation
};

struct QvMemoryArena {
  std::uint8_t* block;  // owned 16 MiB block; null before the first fresh mode
  std::uint8_t* base;   // the resident base a reset returns to
  std::uint8_t* end;
  std::uint8_t* cursor;  // null: heap mode
  std::uint64_t count;   // live allocation records
  QvMemoryAllocation records[QV_MEMORY_ALLOCATION_COUNT];
};

extern QvMemoryArena memory_arena;

// Fresh mode stops the program when the block cannot be had; unknown modes do nothing.
void memory_set_allocation_mode(QvMemoryArena* arena, int mode);
// 16-byte aligned; null for a size of 0, a 17th live allocation or no room (without a message).
std::uint8_t* memory_allocate(QvMemoryArena* arena, std::uint64_t size);
// Pops the newest allocation: frees its heap block or moves the cursor back before it.
void memory_release_last(QvMemoryArena* arena);
// Back to the resident base, every record freed.
void memory_allocation_reset(QvMemoryArena* arena);
void memory_destroy_arena(QvMemoryArena* arena);
void memory_arena_reset_module_state();
