// tests/ext/mods/mod_play_test.cpp: the running mods' play settings combined into what the game obeys.
#include <cmath>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_play.h"

using qv::ext::CombinedPlay;
using qv::ext::ModPlay;

namespace {
// One number feeds the move, turn and top speeds, which is why a single expected permille serves
// all three in the test below.
ModPlay speeds(float move, float game) {
  ModPlay play;
  play.move_speed = move;
  play.turn_speed = move;
  play.top_speed = move;
  play.game_speed = game;
  return play;
}

ModPlay pausing(bool music) {
  ModPlay play;
  play.paused = true;
  play.music_while_paused = music;
  return play;
}
}  // namespace

TEST(ModPlay, NoRecordsGiveTheNeutralValue) {
  // The empty braces pass an empty list, as when no mod is running. The result must leave the game
  // unchanged: 1000 permille is a factor of 1.
  const CombinedPlay neutral = qv::ext::combine_mod_play({});
  EXPECT_TRUE(neutral.walls_block && neutral.hurts && neutral.enemies_attack && neutral.look_lead);
  EXPECT_FALSE(neutral.fly || neutral.paused || neutral.music_while_paused || neutral.takes_mouse);
  EXPECT_EQ(neutral.move_permille, 1000);
  EXPECT_EQ(neutral.top_permille, 1000);
  EXPECT_EQ(neutral.game_speed, 1.0f);
  EXPECT_EQ(neutral.overrides.force | neutral.overrides.block, 0u);
}

TEST(ModPlay, SpeedsMultiplyWithinTheirLimits) {
  struct Case {
    float a, b;
    std::int32_t permille;
    float game;
  };
  // The factors multiply first and the limits apply to the product: 4 x 4 = 16 is held to 8, 0.5 x
  // 0.25 = 0.125 is raised to 0.25, and 1.5 x 1.1 = 1.65 becomes 1650.
  const Case cases[] = {
      {4, 4, 8000, 8},            // capped
      {0.5f, 0.25f, 250, 0.25f},  // below the floor
      {1.5f, 1.1f, 1650, 1.65f},  // rounded to the nearest thousandth
      {2, 1, 2000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
    const ModPlay plays[] = {speeds(c.a, c.a), speeds(c.b, c.b)};
    const CombinedPlay combined = qv::ext::combine_mod_play(plays);
    EXPECT_EQ(combined.move_permille, c.permille);
    EXPECT_EQ(combined.turn_permille, c.permille);
    EXPECT_EQ(combined.top_permille, c.permille);
    // The game speed stays a float, and 1.1 has no exact binary form, so it is compared with a
    // tolerance while the permille values must match exactly.
    EXPECT_NEAR(combined.game_speed, c.game, 1e-5);
  }
}

TEST(ModPlay, SwitchesPauseAndActionsCombine) {
  // Each switch is set by just one of the two mods, so the result shows that a single mod is
  // enough to turn it on for the game.
  ModPlay ghost;
  ghost.noclip = true;
  ghost.invincible = true;
  ghost.held_actions = 1;
  ModPlay calm;
  calm.peaceful = true;
  calm.fly = true;
  calm.no_look_lead = true;
  calm.takes_mouse = true;
  // 6 is bits 1 and 2, while the other mod holds bit 0. The masks do not overlap, so both must
  // come through unchanged.
  calm.blocked_actions = 6;
  const ModPlay both[] = {ghost, calm};
  const CombinedPlay combined = qv::ext::combine_mod_play(both);
  EXPECT_FALSE(combined.walls_block || combined.hurts || combined.enemies_attack ||
               combined.look_lead);
  EXPECT_TRUE(combined.fly && combined.takes_mouse);
  EXPECT_EQ(combined.overrides.force, 1u);
  EXPECT_EQ(combined.overrides.block, 6u);

  const ModPlay music[] = {pausing(true)};
  EXPECT_TRUE(qv::ext::combine_mod_play(music).music_while_paused);
  // One pausing mod that does not want music is enough to silence it, even though the first one
  // asks for it.
  const ModPlay mixed[] = {pausing(true), ModPlay{}, pausing(false)};
  const CombinedPlay stopped = qv::ext::combine_mod_play(mixed);
  EXPECT_TRUE(stopped.paused);
  EXPECT_FALSE(stopped.music_while_paused);
}
