// src/lib/memory_arena.cpp: the game's 16 MiB resource arena, filled like a stack and emptied in
// one stroke, with a heap mode for what the game allocates during play.
#include "src/lib/memory_arena.h"

#include <cstdlib>

#include "port/platform/host/host.h"
#include "src/lib/restore_initial_value.h"

// Hands out memory by moving a cursor through one large block, and records each allocation so that
// the newest can be undone first. A null cursor makes memory_allocate take separate heap blocks
// instead, tracked in the same records. Fresh mode has to come before arena use, since the cursor
// starts out null. A reset drops the records and returns to the base, while destroying also frees
// the block.
QvMemoryArena memory_arena;

namespace {
void free_records(QvMemoryArena* arena) {
  for (QvMemoryAllocation& record : arena->records) {
    std::free(record.heap_block);
    record.heap_block = nullptr;
    record.previous_cursor = nullptr;
  }
  arena->count = 0;
}
}  // namespace

void memory_set_allocation_mode(QvMemoryArena* arena, int mode) {
  if (mode == QV_MEMORY_ALLOCATION_MODE_FRESH) {
    memory_destroy_arena(arena);
    arena->block = static_cast<std::uint8_t*>(std::malloc(QV_MEMORY_ARENA_BYTES));
    if (arena->block == nullptr) qv::host_fail("Cannot allocate the resource arena.");
    arena->base = arena->block;
    arena->end = arena->block + QV_MEMORY_ARENA_BYTES;
  } else if (mode == QV_MEMORY_ALLOCATION_MODE_RESIDENT) {
    // Arena allocations made so far now lie below the base, and their records are dropped further
    // down, so memory_release_last can no longer pop them.
    arena->base = arena->cursor;
  } else if (mode == QV_MEMORY_ALLOCATION_MODE_HEAP) {
    // The base stays, so memory_allocation_reset can lead back from heap mode to the arena.
    arena->cursor = nullptr;
    return;
  } else {
    return;
  }
  free_records(arena);
  arena->cursor = arena->base;
}

std::uint8_t* memory_allocate(QvMemoryArena* arena, std::uint64_t size) {
  if (size == 0 || arena->count >= QV_MEMORY_ALLOCATION_COUNT) return nullptr;
  std::uint8_t* result;
  std::uint8_t* heap_block = nullptr;
  if (arena->cursor != nullptr) {
    const auto cursor = reinterpret_cast<std::uintptr_t>(arena->cursor);
    const auto base = reinterpret_cast<std::uintptr_t>(arena->base);
    const auto end = reinterpret_cast<std::uintptr_t>(arena->end);
    if (cursor < base || cursor > end) return nullptr;
    // Bytes up to the next multiple of 16: an address ending in hex 5 gives 11, an aligned one 0.
    const std::uintptr_t pad = (0 - cursor) & 15;
    const std::uintptr_t room = end - cursor;
    // The pad is tested first, because the unsigned room - pad would otherwise wrap to a huge
    // value.
    if (room < pad || room - pad < size) return nullptr;
    result = arena->cursor + pad;
  } else {
    heap_block = static_cast<std::uint8_t*>(std::malloc(size));
    if (heap_block == nullptr) return nullptr;
    result = heap_block;
  }
  QvMemoryAllocation& record = arena->records[arena->count];
  std::free(record.heap_block);
  record.heap_block = heap_block;
  record.previous_cursor = arena->cursor;
  if (arena->cursor != nullptr) arena->cursor = result + size;
  ++arena->count;
  return result;
}

void memory_release_last(QvMemoryArena* arena) {
  if (arena->count == 0) return;
  QvMemoryAllocation& record = arena->records[--arena->count];
  if (record.heap_block != nullptr) {
    std::free(record.heap_block);
    record.heap_block = nullptr;
  } else {
    arena->cursor = record.previous_cursor;
  }
}

void memory_allocation_reset(QvMemoryArena* arena) {
  free_records(arena);
  arena->cursor = arena->base;
}

void memory_destroy_arena(QvMemoryArena* arena) {
  free_records(arena);
  std::free(arena->block);
  arena->block = nullptr;
  arena->base = nullptr;
  arena->end = nullptr;
  arena->cursor = nullptr;
}

void memory_arena_reset_module_state() {
  // Destroying first frees the block while its address is still known, and leaves null pointers
  // for the snapshot that the first restore takes.
  memory_destroy_arena(&memory_arena);
  qv::restore_initial_value(memory_arena);
}
