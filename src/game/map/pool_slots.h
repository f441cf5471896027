// src/game/map/pool_slots.h: marks of the pool slots that may be in use, so that a reader walks the
// marked slots instead of a whole pool.
//
// The marks hold every used slot and may hold free ones too: every write that makes a slot used
// marks it, a write that replaces a whole pool marks them all, and only a reader that finds a
// marked slot free takes its mark away.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

constexpr int QV_POOL_SLOT_WORDS = 3;  // room for the larger pool, the 190 map objects

// One bit per slot, slot 0 the lowest bit of the first word.
struct QvPoolSlotMarks {
  std::uint64_t words[QV_POOL_SLOT_WORDS];
};

// Debug builds check at each walk that no used slot is without its mark.
#ifdef NDEBUG
constexpr bool QV_POOL_SLOT_CHECKS = false;
#else
constexpr bool QV_POOL_SLOT_CHECKS = true;
#endif

inline void pool_slots_mark(QvPoolSlotMarks& marks, int slot, int slots) {
  if (slot < 0 || slot >= slots) return;
  marks.words[slot / 64] |= std::uint64_t{1} << (slot % 64);
}

inline void pool_slots_mark_all(QvPoolSlotMarks& marks, int slots) {
  for (int w = 0; w < QV_POOL_SLOT_WORDS; ++w) {
    const int in_word = slots - w * 64;
    marks.words[w] = in_word >= 64 ? ~std::uint64_t{0} : in_word > 0 ? (std::uint64_t{1} << in_word) - 1 : 0;
  }
}

// Visits the marked slots in slot order and takes away the mark of each one the visit finds free
// (it returns false).
template <typename Visit>
void pool_slots_walk(QvPoolSlotMarks& marks, Visit visit) {
  for (int w = 0; w < QV_POOL_SLOT_WORDS; ++w) {
    for (std::uint64_t bits = marks.words[w]; bits != 0; bits &= bits - 1) {
      const int slot = w * 64 + std::countr_zero(bits);
      if (!visit(slot)) marks.words[w] &= ~(std::uint64_t{1} << (slot % 64));
    }
  }
}

// Stops the program when a used slot has no mark: some write made it used without marking it.
template <typename Used>
void pool_slots_check(const QvPoolSlotMarks& marks, int slots, Used used, const char* pool) {
  for (int slot = 0; slot < slots; ++slot) {
    if ((marks.words[slot / 64] >> (slot % 64) & 1) != 0 || !used(slot)) continue;
    std::fprintf(stderr, "[%s] slot %d is used but not marked: a write made it used without marking it\n", pool,
                 slot);
    std::fflush(stderr);
    std::abort();
  }
}
