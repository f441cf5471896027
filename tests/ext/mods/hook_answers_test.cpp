// tests/ext/mods/hook_answers_test.cpp: replacements of the game's own hooks whose answers the game could
// not go on with are refused: the body's answer is used and the mod is stopped with its reason.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "generated/game_functions.h"
#include "generated/hook_list.h"
#include "tests/support/mod_folder.h"

namespace {
class HookAnswers : public testing::Test {
 protected:
  void SetUp() override {
    for (QvEffectRecord& record : effect_state.records) record.type = QV_EFFECT_SLOT_FREE;
  }
  void TearDown() override {
    stop();
    for (QvEffectRecord& record : effect_state.records) record.type = QV_EFFECT_SLOT_FREE;
  }
  // Starts one mod with the script on the game's own hook layer.
  void start(const std::string& script) {
    bench = std::make_unique<qvtest::ModBench>();
    bench->config.hook_layer = qv_hook_layer();
    EXPECT_EQ(bench->run("m", script), "");
  }
  void stop() {
    if (!bench) return;
    testing::internal::CaptureStdout();
    bench->host.reset();
    testing::internal::GetCapturedStdout();
    bench.reset();
  }
  std::string error() const {
    const std::string text = bench->info("m").error;
    return text.substr(0, text.find('\n'));
  }
  bool running() const { return bench->info("m").status == quenlor::ModStatus::running; }

  std::unique_ptr<qvtest::ModBench> bench;
};

template <typename F>
QvEffectRecord* quietly(F f) {
  testing::internal::CaptureStdout();
  QvEffectRecord* record = f();
  testing::internal::GetCapturedStdout();
  return record;
}

TEST_F(HookAnswers, NilWhereTheGameNeedsASlotIsRefusedAndTheBodyAnswers) {
  const VECTOR at{1000, 0, 2000, 0};
  const SVECTOR still{};
  struct Case {
    const char* hook;
    std::function<QvEffectRecord*()> call;
  };
  const Case cases[] = {
      {"effect_pool_find_free", [] { return effect_pool_find_free(); }},
      {"effect_spawn_map_switch", [&] { return effect_spawn_map_switch(0, static_cast<QvEffectType>(1), at, still, still); }},
      {"effect_spawn_orbiting_projectile", [&] { return effect_spawn_orbiting_projectile(0, static_cast<QvEffectType>(1), at, still); }},
      {"effect_spawn_swinging_hazard_long", [&] { return effect_spawn_swinging_hazard_long(0, static_cast<QvEffectType>(1), at, still, still); }},
      {"effect_spawn_swinging_hazard_short",
       [&] { return effect_spawn_swinging_hazard_short(0, static_cast<QvEffectType>(1), at, still, still); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    SetUp();
    start(std::string("qv.hook.replace.") + c.hook + "(function() return nil end)");
    EXPECT_EQ(quietly(c.call), &effect_state.records[0]);
    EXPECT_FALSE(running());
    EXPECT_EQ(error(), std::string("hook replace ") + c.hook + ": " + c.hook +
                           "'s replacement may not give nil: the game cannot go on without its slot");
    stop();
  }
}

// The same nil passed on from the body, which found the pool full, is the game's own answer.
TEST_F(HookAnswers, NilTheBodyGaveIsTakenAsItIs) {
  for (QvEffectRecord& record : effect_state.records) record.type = static_cast<QvEffectType>(1);
  start("qv.hook.replace.effect_pool_find_free(function(original) return original() end)\n"
        "qv.hook.replace.effect_spawn_map_switch(function(original, ...) return original(...) end)");
  const SVECTOR still{};
  EXPECT_EQ(quietly([] { return effect_pool_find_free(); }), nullptr);
  EXPECT_EQ(quietly([&] { return effect_spawn_map_switch(0, static_cast<QvEffectType>(1), VECTOR{}, still, still); }), nullptr);
  EXPECT_TRUE(running()) << error();
}

// Other hooks whose result may be none keep taking nil from a replacement.
TEST_F(HookAnswers, NilStaysAnAnswerWhereTheCallersTakeNone) {
  start("qv.hook.replace.effect_spawn_fire_ball(function() return nil end)");
  EXPECT_EQ(quietly([] { return effect_spawn_fire_ball(0, static_cast<QvEffectType>(1), VECTOR{}, SVECTOR{}); }), nullptr);
  EXPECT_TRUE(running()) << error();
  EXPECT_EQ(effect_state.records[0].type, QV_EFFECT_SLOT_FREE);
}
}  // namespace
