// tests/ext/coop/death_reload_test.cpp: which save a death reloads, and when it stands aside.
#include "port/ext/coop/death_reload.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "port/ext/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::ext::DeathReloadFacts;

// Pins when a death is answered with a save slot and when the plain restart is left to happen.
// Save events feed a noted slot that lives outside the tests, the pure choice takes that slot
// together with the setting and the co-op state, and the reload acts on the result. Because the
// noted slot outlasts a test, tests that depend on it clear it first.
TEST(DeathReload, TheSlotComesOnlyWithTheSettingOutsideCoop) {
  struct Case {
    DeathReloadFacts facts;
    std::optional<qv::SaveSlot> slot;
  };
  const Case cases[] = {
      {{true, false, 2}, 2},
      {{true, false, 4}, 4},
      {{false, false, 2}, std::nullopt},
      {{true, true, 2}, std::nullopt},
      {{true, false, std::nullopt}, std::nullopt},
      {{true, false, 5}, std::nullopt},
      {{true, false, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A missing slot prints as -1 in the failure text, which no case uses as a slot.
    EXPECT_EQ(qv::ext::death_reload_slot(c.facts), c.slot)
        << c.facts.setting_on << c.facts.coop_in_play << c.facts.noted.value_or(-1);
  }
}

TEST(DeathReload, OnlyTheFourPlayerSlotsAreNotedAndANewGameForgetsThem) {
  qv::death_reload_new_game();
  EXPECT_EQ(qv::ext::death_reload_noted(), std::nullopt);
  qv::death_reload_note_save(3);
  qv::death_reload_note_save(qv::SAVE_SLOT_ASIDE);  // entering a co-op room sets the game aside
  qv::death_reload_note_save(0);
  // Neither the set-aside save nor slot 0 displaces the 3 noted before them.
  EXPECT_EQ(qv::ext::death_reload_noted(), 3);
  qv::death_reload_note_save(qv::SAVE_SLOT_QUICK);
  EXPECT_EQ(qv::ext::death_reload_noted(), qv::SAVE_SLOT_QUICK);
  qv::death_reload_new_game();
  EXPECT_EQ(qv::ext::death_reload_noted(), std::nullopt);
}

TEST(DeathReload, WithoutASlotTheGameRestartsAndSaysWhyOnlyWhenTheSettingIsOn) {
  qvtest::TempDir dir;
  qv::ext::settings_use_user_dir(dir.path());
  qv::ext::settings_forget();
  // With nothing noted, the reload must return false under both settings, so only the printed line
  // can differ.
  qv::death_reload_new_game();
  for (const bool on : {true, false}) {
    qv::ext::settings().reload_on_death = on;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(qv::death_reload_last_save());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, on ? "[reload on death] no save made or loaded yet; the game restarts\n" : "");
  }
  // Drops the changed setting, then the temporary directory, so neither leaks into later tests.
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir({});
}
}  // namespace
