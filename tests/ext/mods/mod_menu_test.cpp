// tests/ext/mods/mod_menu_test.cpp: a real mod's menu rows as options of the PC option table: their
// values, stepping, and a table rebuilt only when the rows change.
#include "port/ext/mods/mod_menu.h"

#include <string>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_state.h"
#include "port/ext/mods/mods.h"
#include "port/ext/options/options.h"
#include "port/ext/settings/settings.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::Language;
// The rows' order matters: row(0) in the tests is "speed" and row(1) is "mode". Only the choice
// "b" has a Japanese label, and only the "mode" row has one, so both languages can be checked on
// the same row.
const std::string MANIFEST =
    R"({"default_enabled": true, "menu": [)"
    R"({"key": "speed", "label": "walk speed", "type": "number", "min": 0, "max": 4, "step": 0.25, "default": 1},)"
    R"({"key": "mode", "label": "mode", "japanese": "モード", "type": "choice", "default": "a",)"
    R"( "choices": [{"value": "a", "label": "calm"}, {"value": "b", "label": "wild", "japanese": "あらい"}]}]})";

class ModMenuRows : public qvtest::GameModsTest {
 protected:
  // The rebuild follows the base teardown, so the table is made from the state that teardown
  // leaves and not from the one the test ran with.
  void TearDown() override {
    GameModsTest::TearDown();
    qv::ext::options_rebuild();
  }
  // Returned by value, so a later scan cannot change a row already taken. at() throws if the mod
  // or the row is absent, which fails the test instead of reading past the end.
  quenlor::ModMenuRow row(std::size_t index) { return qv::ext::mods_list().at(0).menu.at(index); }
};

TEST_F(ModMenuRows, RowsReadStepAndRebuildTheTableOnlyWhenTheyChange) {
  // A stored text where the row's default is a number reads as the default.
  qvtest::write_file(
      dir / "settings.json",
      R"({"mods": {"m": {"enabled": true, "config": {"speed": "fast", "mode": "b"}}}})");
  // The stored config has to be loaded before the mods start: "mode" then begins at "b" and shows
  // as WILD, not as its default "a".
  qv::ext::settings_load();
  qvtest::write_mod(dir / "mods", "m", "x = 1", MANIFEST);
  testing::internal::CaptureStdout();
  qv::ext::mods_start();
  testing::internal::GetCapturedStdout();
  const quenlor::OptionRow* speed = qv::ext::options().find("mods.m.speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->label, "walk speed");
  EXPECT_EQ(qv::ext::mod_menu_value("m", row(0), Language::English), "1");
  EXPECT_EQ(qv::ext::mod_menu_value("m", row(1), Language::English), "WILD");
  EXPECT_EQ(qv::ext::mod_menu_value("m", row(1), Language::Japanese), "あらい");
  EXPECT_EQ(qv::ext::mod_menu_label(row(1), Language::Japanese), "モード");
  EXPECT_EQ(qv::ext::mod_menu_label(row(1), Language::English), "MODE");

  // The second number counts steps of the row's own size: from the default 1, one step of 0.25
  // gives 1.25.
  qv::ext::mod_menu_step("m", row(0), 1);
  EXPECT_EQ(qv::ext::mod_menu_value("m", row(0), Language::English), "1.25");
  // One step back from the second choice, "b", reaches the first, "a", labelled "calm".
  qv::ext::mod_menu_step("m", row(1), -1);
  EXPECT_EQ(qv::ext::mod_menu_value("m", row(1), Language::English), "CALM");

  // Refreshes without a change keep the table; a changed row rebuilds it.
  qv::ext::mod_menu_refresh_options();
  qv::ext::mod_menu_refresh_options();
  // The address is compared, not the contents: the steps above changed values but no row, so the
  // option must still be the same object.
  EXPECT_EQ(qv::ext::options().find("mods.m.speed"), speed);
  std::string changed = MANIFEST;
  // The 10 is the length of "walk speed"; the rest of the manifest stays as it was, so one label
  // is the whole change.
  changed.replace(changed.find("walk speed"), 10, "run speed");
  qvtest::write_mod(dir / "mods", "m", "x = 2", changed);
  testing::internal::CaptureStdout();
  qv::ext::mod_host()->scan();
  testing::internal::GetCapturedStdout();
  qv::ext::mod_menu_refresh_options();
  // The option is looked up again because a rebuild may end the life of the one that `speed`
  // points to.
  ASSERT_NE(qv::ext::options().find("mods.m.speed"), nullptr);
  EXPECT_EQ(qv::ext::options().find("mods.m.speed")->label, "run speed");
}
}  // namespace
