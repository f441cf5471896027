// tests/generated/hook_list_test.cpp: the hook list's order and index lookup.
#include "generated/hook_list.h"

#include <gtest/gtest.h>

namespace {
// Strictly ascending order also rules out duplicate names. The static asserts fix sample indexes
// at compile time, and an unknown name gives -1.
TEST(HookList, NamesAreSortedAndIndexed) {
  for (int i = 1; i < QV_HOOK_COUNT; ++i) EXPECT_LT(qv_hook_names[i - 1], qv_hook_names[i]);
  static_assert(qv_hook_index("actor_advance_animation_clamped") == 0);
  static_assert(qv_hook_index("game_play") == 101);
  static_assert(qv_hook_index("talk_show_dialogue_page") == 271);
  static_assert(qv_hook_index("not_a_hook") == -1);
}
}  // namespace
