// tests/ext/options/option_rows_test.cpp: option rows bound to settings fields, their apply hooks, the
// delayed save they schedule and the conditions that hide and grey them.
#include "port/ext/options/option_rows.h"

#include <gtest/gtest.h>

#include "port/ext/settings/settings_choices.h"

namespace {
using quenlor::OptionValue;

// Records, at each apply, whether the field already held the new value and the save was pending.
struct ApplySeen {
  // Each default is the opposite of what the test expects, so an apply hook that never ran cannot
  // pass for one that ran correctly.
  int calls = 0;
  bool field_written = false;
  bool dirty_before = true;
};
ApplySeen s_seen;

class OptionRows : public testing::Test {
 protected:
  // The settings are one shared object, so they are reset on both sides of a test; otherwise a
  // changed field or a pending save would carry over.
  void SetUp() override {
    qv::ext::settings_forget();
    s_seen = ApplySeen{};
  }
  void TearDown() override { qv::ext::settings_forget(); }
  // Wraps the rows in one page with one untitled section, the least a table needs for finding and
  // setting rows by id.
  static quenlor::OptionTable table_of(std::vector<quenlor::OptionRow> rows) {
    return quenlor::OptionTable({{"Page", {{"", std::move(rows)}}}});
  }
};

TEST_F(OptionRows, ToggleWritesThenAppliesThenSchedulesTheSave) {
  qv::ext::Settings& s = qv::ext::settings();
  s.vsync = false;
  quenlor::OptionTable table = table_of(
      {qv::ext::toggle("display.vsync", "Vsync", "", s.vsync,
                       [] {
                         ++s_seen.calls;
                         // The hook reads the settings afresh, as a real one would, so it shows
                         // that the field is written before the apply runs.
                         s_seen.field_written = qv::ext::settings().vsync;
                         s_seen.dirty_before = qv::ext::settings_dirty();
                       }),
       qv::ext::toggle("display.show_fps", "FPS", "", s.show_fps, qv::ext::store_only)});
  ASSERT_TRUE(table.set("display.vsync", true));
  EXPECT_TRUE(s.vsync);
  EXPECT_EQ(s_seen.calls, 1);
  EXPECT_TRUE(s_seen.field_written);
  // The save was not yet pending inside the hook but is pending once set returns, which fixes the
  // order: write, apply, schedule.
  EXPECT_FALSE(s_seen.dirty_before);
  EXPECT_TRUE(qv::ext::settings_dirty());
  EXPECT_EQ(table.find("display.vsync")->get(), OptionValue(true));
  EXPECT_TRUE(table.set("display.show_fps", true));
  EXPECT_TRUE(s.show_fps);
}

TEST_F(OptionRows, NumbersAndChoicesConvertBetweenFieldsAndValues) {
  qv::ext::Settings& s = qv::ext::settings();
  // As a float, 0.1 widens to about 0.1000000015. The row must still report exactly 0.1, so the
  // conversion has to round and not merely widen.
  s.analog.look_curve = 0.1f;
  quenlor::OptionTable table = table_of({
      qv::ext::number("analog.look_curve", "Curve", "", s.analog.look_curve,
                      {0.05, 4, 0.05, "%.2f"}, qv::ext::store_only),
      qv::ext::number("controls.look_limit", "Look", "", s.look_limit, {17, 85, 1, "%.0f deg"},
                      qv::ext::store_only),
      qv::ext::choice("display.fog", "Fog", "", s.fog, {{0, "Corners"}, {1, "Depth"}},
                      qv::ext::store_only),
      qv::ext::choice("display.aspect", "Aspect", "", s.aspect,
                      {{"4:3", "4:3"}, {"16:9", "16:9"}}, qv::ext::store_only),
      qv::ext::combined<qv::ext::ControlStyle>(
          "analog.style", "Style", "",
          {{qv::ext::ControlStyle::DPad, "D-pad"}, {qv::ext::ControlStyle::Tank, "Tank"},
           {qv::ext::ControlStyle::TwinStick, "Twin"},
           {qv::ext::ControlStyle::TwinStickAccelerated, "Twin, accelerated"}},
          qv::ext::control_style, qv::ext::set_control_style, qv::ext::store_only),
  });
  EXPECT_EQ(table.find("analog.look_curve")->get(), OptionValue(0.1));
  ASSERT_TRUE(table.set("analog.look_curve", 0.35));
  EXPECT_EQ(s.analog.look_curve, 0.35f);
  ASSERT_TRUE(table.set("controls.look_limit", 42.5));
  // The field holds whole degrees, so 42.5 is rounded up to 43, not cut to 42.
  EXPECT_EQ(s.look_limit, 43);
  // Only listed values are accepted. A refused set returns false, so callers can tell it from a
  // change.
  EXPECT_FALSE(table.set("display.fog", 2.0));
  ASSERT_TRUE(table.set("display.fog", 1.0));
  EXPECT_EQ(s.fog, 1);
  ASSERT_TRUE(table.set("display.aspect", std::string("16:9")));
  EXPECT_EQ(s.aspect, "16:9");
  // The style is bound to no single field: it is read through control_style and written through
  // set_control_style. 1.5 falls between two styles and 4.0 past the last, so both are refused,
  // while 3.0 picks the fourth.
  EXPECT_FALSE(table.set("analog.style", 1.5));
  EXPECT_FALSE(table.set("analog.style", 4.0));
  ASSERT_TRUE(table.set("analog.style", 3.0));
  EXPECT_EQ(qv::ext::control_style(s), qv::ext::ControlStyle::TwinStickAccelerated);
  EXPECT_EQ(table.find("analog.style")->get(), OptionValue(3.0));
}

TEST_F(OptionRows, ConditionsNestAndClassicModeLocksSections) {
  int later_calls = 0;
  bool first = false;
  quenlor::OptionRow row = qv::ext::toggle("a.b", "", "", qv::ext::settings().vsync,
                                           qv::ext::store_only);
  row = qv::ext::enabled_if(std::move(row), [&] { return first; });
  // A second enabled_if adds to the first and does not replace it. The earlier condition is asked
  // first, and while it is false the later one is not called, so a later condition may rely on the
  // earlier one holding.
  row = qv::ext::enabled_if(std::move(row), [&] {
    ++later_calls;
    return true;
  });
  EXPECT_FALSE(row.state().enabled);
  EXPECT_EQ(later_calls, 0);
  first = true;
  EXPECT_TRUE(row.state().enabled);
  EXPECT_EQ(later_calls, 1);

  quenlor::OptionSection section{"Pad", {}};
  for (const char* id : {"pad.a", "pad.b", "pad.c"}) {
    section.rows.push_back(qv::ext::toggle(id, "", "", qv::ext::settings().vsync,
                                           qv::ext::store_only));
  }
  section.rows.push_back(qv::ext::classic_note("controls"));
  // Hides pad.b without disabling it, so the two conditions can be told apart further down.
  section.rows[1] = qv::ext::shown_if(std::move(section.rows[1]), [] { return false; });
  section = qv::ext::gamepad_section(std::move(section));
  quenlor::OptionTable table({{"Controls", {section}}});

  // Collects the ids of the rows in view for a given set of features, in table order; hidden rows
  // are simply absent.
  auto ids = [&table](unsigned features) {
    std::vector<std::string> found;
    for (const auto& page : table.view(features)) {
      for (const auto& part : page.sections) {
        for (const auto& shown : part.rows) found.push_back(shown.row->id);
      }
    }
    return found;
  };
  EXPECT_EQ(ids(0x6F), (std::vector<std::string>{"pad.a", "pad.c"}));
  // The gamepad section depends on the features passed in: with 0x07 the whole section goes,
  // including rows that have no condition of their own.
  EXPECT_TRUE(ids(0x07).empty());
  EXPECT_TRUE(table.set("pad.b", true));  // hidden but enabled still takes values
  qv::ext::settings().classic_mode = true;
  // Classic mode locks the row but does not hide it: the set is refused, yet pad.a is still listed
  // below, now with the note that explains why.
  EXPECT_FALSE(table.set("pad.a", true));
  EXPECT_EQ(ids(0x6F), (std::vector<std::string>{"pad.a", "pad.c", "controls.classic_note"}));
  const quenlor::OptionRow* note = table.find("controls.classic_note");
  // The note carries its sentence as its value and leaves the label empty, so code that shows it
  // must read get().
  EXPECT_TRUE(note->label.empty());
  EXPECT_EQ(note->get(),
            OptionValue(std::string("Classic mode is on: these follow the original game.")));
}
}  // namespace
