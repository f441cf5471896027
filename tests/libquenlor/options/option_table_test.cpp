// tests/libquenlor/options/option_table_test.cpp: finding, accepting, setting, running and viewing options.
#include "libquenlor/src/options/option_table.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {
using quenlor::OptionKind;
using quenlor::OptionRow;
using quenlor::OptionValue;

// Drives option tables built from hand-made rows and checks what they store, run, show and print.
// The rows' callbacks write into a Recorder held by the test, so a test sees both the table's
// answer and whether the call got through to the row. A value goes through check, which only
// computes what would be stored, or through set, which also calls the row's setter. The later
// tests need no table: they pass rows and views straight to the functions that make labels and
// JSON.
struct Recorder {
  int sets = 0;
  int runs = 0;
  // Holds a text until the first set, whatever the row's kind, so a getter called before that
  // returns an empty text.
  OptionValue last = std::string();
};

// The callbacks hold the recorder by reference, so it must outlive the row and any table the row
// is copied into. Actions and status rows get no setter, and only actions get a run callback. Rows
// given the same recorder share its counters and its last value.
OptionRow row(std::string id, OptionKind kind, Recorder& recorder) {
  OptionRow made;
  made.id = std::move(id);
  made.kind = kind;
  made.get = [&recorder] { return recorder.last; };
  if (kind != OptionKind::action && kind != OptionKind::status) {
    made.set = [&recorder](const OptionValue& value) {
      ++recorder.sets;
      recorder.last = value;
    };
  }
  if (kind == OptionKind::action) made.run = [&recorder] { ++recorder.runs; };
  return made;
}

OptionRow number_row(Recorder& recorder, double min, double max, double step) {
  OptionRow made = row("analog.number", OptionKind::number, recorder);
  made.min = min;
  made.max = max;
  made.step = step;
  return made;
}

// Wraps the rows in a single page and section, for tests that reach rows by id and don't care
// about layout.
quenlor::OptionTable table_of(std::vector<OptionRow> rows) {
  return quenlor::OptionTable({{"Page", {{"Section", std::move(rows)}}}});
}

TEST(OptionTable, NumbersAreRoundedHalfAwayFromZeroThenClamped) {
  struct Case { double min, max, step, given; double stored; };
  // Rounding comes first, then the limits: 16.4 rounds to 16 and is raised to 17. Halves move away
  // from zero, so 42.5 gives 43 and -2.5 gives -3. With step 0.25, 1.125 is 4.5 steps, which
  // becomes 5 steps or 1.25. A step of 0 leaves the value unrounded.
  const Case cases[] = {
      {17, 85, 1, 90, 85},         {17, 85, 1, 16.4, 17},      {17, 85, 1, 42.5, 43},
      {-5, 5, 1, -2.5, -3},        {0, 3, 0.25, 1.125, 1.25},  {0, 3, 0.25, 1.1, 1.0},
      {0.1, 3, 0.05, 0.124, 0.1},  {0, 1, 0, 0.123456, 0.123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " value " << c.given);
    Recorder recorder;
    quenlor::OptionTable table = table_of({number_row(recorder, c.min, c.max, c.step)});
    const std::optional<OptionValue> checked = table.check("analog.number", c.given);
    ASSERT_TRUE(checked.has_value());
    // Compared with a tolerance because multiples of steps such as 0.05 have no exact double.
    EXPECT_NEAR(std::get<double>(*checked), c.stored, 1e-12);
    EXPECT_EQ(recorder.sets, 0);  // check never stores
    ASSERT_TRUE(table.set("analog.number", c.given));
    EXPECT_NEAR(std::get<double>(recorder.last), c.stored, 1e-12);
  }
}

TEST(OptionTable, RefusesWrongAlternativesNonFiniteNumbersAndUnknownChoices) {
  Recorder recorder;
  OptionRow choice = row("display.aspect", OptionKind::choice, recorder);
  // One choice row holds texts and the next holds numbers, so a match has to agree in type as well
  // as in content.
  choice.choices = {{std::string("4:3"), "4:3"}, {std::string("16:9"), "16:9"}};
  OptionRow count = row("display.count", OptionKind::choice, recorder);
  count.choices = {{0.0, "Off"}, {1.0, "One"}};
  quenlor::OptionTable table = table_of({row("display.vsync", OptionKind::toggle, recorder),
                                         number_row(recorder, 0, 10, 1), choice, count,
                                         row("display.status", OptionKind::status, recorder)});
  EXPECT_FALSE(table.set("display.vsync", 1.0));
  EXPECT_FALSE(table.set("analog.number", true));
  // NaN compares false with both limits, so clamping alone would not catch it; infinity would be
  // clamped to 10 if it were not refused first.
  EXPECT_FALSE(table.set("analog.number", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(table.set("analog.number", std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(table.set("display.aspect", std::string("21:9")));
  EXPECT_FALSE(table.set("display.count", std::string("1")));  // a text never equals a number
  EXPECT_FALSE(table.set("display.status", std::string("x")));
  EXPECT_FALSE(table.set("display.nothing", true));
  // All five rows share this recorder, so one zero shows that none of the refusals above reached a
  // setter.
  EXPECT_EQ(recorder.sets, 0);
  EXPECT_TRUE(table.set("display.count", 1.0));
  EXPECT_TRUE(table.set("display.aspect", std::string("16:9")));
  EXPECT_EQ(recorder.sets, 2);
}

TEST(OptionTable, DisabledRowsRefuseButHiddenRowsStillTakeValues) {
  Recorder recorder;
  bool enabled = false;
  bool shown = false;
  OptionRow toggle = row("a.toggle", OptionKind::toggle, recorder);
  // The state is read through references at the time of the call, so changing the flags later
  // affects the rows already copied into the table. shown stays false for the whole test, which is
  // what makes the later successes prove that hiding does not block a set or a run.
  toggle.state = [&] { return quenlor::OptionState{shown, enabled, ""}; };
  OptionRow action = row("a.action", OptionKind::action, recorder);
  action.state = toggle.state;
  quenlor::OptionTable table = table_of({toggle, action});

  EXPECT_FALSE(table.set("a.toggle", true));
  EXPECT_FALSE(table.run("a.action"));
  EXPECT_TRUE(table.check("a.toggle", true).has_value());  // check ignores the state
  enabled = true;
  EXPECT_TRUE(table.set("a.toggle", true));
  EXPECT_TRUE(table.run("a.action"));
  // The toggle is enabled by now; it is refused because it is not an action.
  EXPECT_FALSE(table.run("a.toggle"));
  EXPECT_EQ(recorder.sets, 1);
  EXPECT_EQ(recorder.runs, 1);
}

TEST(OptionTable, ViewSkipsMissingFeaturesHiddenRowsAndEmptySectionsAndPages) {
  Recorder recorder;
  int getter_calls = 0;
  OptionRow touch = row("controls.touch", OptionKind::toggle, recorder);
  // The view below is asked for with 0x6F, which has every low bit up to 0x40 except 0x10, so this
  // row's need is not met.
  touch.needs = 0x10;
  touch.get = [&] { ++getter_calls; return OptionValue(true); };
  OptionRow hidden = row("controls.hidden", OptionKind::toggle, recorder);
  hidden.state = [] { return quenlor::OptionState{false, true, ""}; };
  // All three rows count into the same getter_calls, so the zero checked below covers the missing
  // feature, the hidden row and the action together.
  hidden.get = touch.get;
  OptionRow visible = row("display.shown", OptionKind::action, recorder);
  visible.get = touch.get;  // never consulted for actions
  // Controls loses both of its rows, then its section, then the page itself. Display loses only
  // the section named Gone and keeps the untitled one, since an empty title is no reason to drop a
  // section.
  quenlor::OptionTable table({{"Controls", {{"Touch", {touch, hidden}}}},
                              {"Display", {{"Gone", {hidden}}, {"", {visible}}}}});

  const std::vector<quenlor::OptionPageView> pages = table.view(0x6F);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].title, "Display");
  ASSERT_EQ(pages[0].sections.size(), 1u);
  ASSERT_EQ(pages[0].sections[0].rows.size(), 1u);
  EXPECT_EQ(pages[0].sections[0].rows[0].row->id, "display.shown");
  // An action carries an empty text as its value, since its getter is not called.
  EXPECT_EQ(pages[0].sections[0].rows[0].value, OptionValue(std::string()));
  EXPECT_EQ(getter_calls, 0);
  EXPECT_TRUE(table.set("controls.touch", true));  // still found and set by id
}

TEST(OptionTable, ValuesAsText) {
  OptionRow number;
  number.kind = OptionKind::number;
  number.format = "%.0f deg";
  OptionRow plain = number;
  plain.format.clear();
  OptionRow toggle;
  toggle.kind = OptionKind::toggle;
  OptionRow choice;
  choice.kind = OptionKind::choice;
  choice.choices = {{0.5, "Half"}, {1.0, "Full"}};

  EXPECT_EQ(quenlor::option_value_label(number, 17.0), "17 deg");
  EXPECT_EQ(quenlor::option_value_label(plain, 0.1), "0.1");
  EXPECT_EQ(quenlor::option_value_label(toggle, true), "On");
  EXPECT_EQ(quenlor::option_value_label(choice, 1.0), "Full");
  // 2.0 matches none of the choices, so the value itself is printed instead of a label; the same
  // goes for the bool and the text below.
  EXPECT_EQ(quenlor::option_value_label(choice, 2.0), "2");
  EXPECT_EQ(quenlor::option_value_label(choice, true), "true");
  EXPECT_EQ(quenlor::option_value_label(choice, std::string("as is")), "as is");

  // An empty value means the text is refused. Toggles take only the exact lower-case words. A
  // choice is matched by the text of its value, so "1" finds 1.0 but "1.0" does not. Numbers may
  // have a leading space but nothing after the last digit.
  struct Case { const OptionRow* row; const char* text; std::optional<OptionValue> value; };
  const Case cases[] = {
      {&toggle, "on", true},         {&toggle, "true", true},     {&toggle, "off", false},
      {&toggle, "false", false},     {&toggle, "On", {}},         {&toggle, "", {}},
      {&choice, "0.5", 0.5},         {&choice, "1", 1.0},         {&choice, "1.0", {}},
      {&number, "1.5", 1.5},         {&number, " 1.5", 1.5},      {&number, "1.5 ", {}},
      {&number, "", {}},             {&number, "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quenlor::option_value_from_text(*c.row, c.text), c.value);
  }
}

TEST(OptionTable, FormatsThatPrintOneDoubleOnly) {
  struct Case {
    const char* format;
    bool valid;
  };
  // A valid format consumes exactly one double. "%%" consumes nothing, "%f %f" would read a second
  // argument, and "%ld", "%s" and "%n" expect another type than double.
  const Case cases[] = {
      {"%.0f deg", true}, {"%.2fx", true}, {"%.0f%%", true}, {"%+08.3e", true}, {"%g", true},
      {"", false},        {"deg", false},  {"%s", false},    {"%f %f", false},  {"%n", false},
      {"%.2", false},     {"%ld", false},  {"100%", false},  {"%%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(quenlor::option_format_valid(c.format), c.valid);
  }
  OptionRow hostile;
  hostile.kind = OptionKind::number;
  hostile.format = "%s%s%n";
  EXPECT_EQ(quenlor::option_value_label(hostile, 2.5), "2.5");  // never handed to printf
}

TEST(OptionTable, RowsAsJson) {
  OptionRow vsync;
  vsync.id = "display.vsync";
  vsync.kind = OptionKind::toggle;
  vsync.label = "VSync";
  vsync.help = "Unlimited frame rate turns it off.";
  // The empty braces stand for a default state, which prints as enabled with an empty note.
  EXPECT_EQ(
      quenlor::option_row_json({&vsync, true, {}}),
      R"({"id":"display.vsync","kind":"toggle","label":"VSync","help":"Unlimited frame rate turns it off.","value":true,"enabled":true,"note":""})");

  OptionRow volume;
  volume.id = "audio.volume";
  volume.kind = OptionKind::number;
  volume.label = "Volume";
  volume.max = 100;
  volume.step = 1;
  volume.format = "%.0f%%";
  EXPECT_EQ(
      quenlor::option_row_json({&volume, 80.0, {}}),
      R"({"id":"audio.volume","kind":"number","label":"Volume","help":"","value":80,"enabled":true,"note":"","min":0,"max":100,"step":1,"format":"%.0f%%","settle":false})");

  OptionRow choice;
  choice.id = "c";
  choice.kind = OptionKind::choice;
  choice.label = "q\"b\\l\nt\t\x1b\xc3\xa9/";
  choice.choices = {{0.0, "A"}, {std::string("x"), "B"}};
  // The value printed is the one in the view, here a bool that is not among the choices; it is not
  // checked against them.
  EXPECT_EQ(quenlor::option_row_json({&choice, true, {true, false, "n"}}),
            "{\"id\":\"c\",\"kind\":\"choice\",\"label\":\"q\\\"b\\\\l\\nt\\t\\u001b\xc3\xa9/\","
            "\"help\":\"\",\"value\":true,\"enabled\":false,\"note\":\"n\",\"choices\":"
            "[{\"value\":0,\"label\":\"A\"},{\"value\":\"x\",\"label\":\"B\"}]}");
  // Without choices the key still appears, with an empty array, so a reader can count on it for
  // this kind.
  choice.choices.clear();
  EXPECT_NE(quenlor::option_row_json({&choice, 0.0, {}}).find(R"("choices":[]})"),
            std::string::npos);

  struct Number {
    double value;
    const char* text;
  };
  // Numbers carry up to ten significant digits: 0.1 + 0.2 prints as 0.3, and 9999999999 stays
  // whole while 1e10, with eleven digits, turns to exponent form. JSON has no infinity or NaN, so
  // these become null.
  const Number numbers[] = {
      {1, "1"},
      {0.25, "0.25"},
      {1.0 / 3, "0.3333333333"},
      {0.1 + 0.2, "0.3"},
      {1e10, "1e+10"},
      {9999999999, "9999999999"},
      {1e-5, "1e-05"},
      {-0.0, "-0"},
      {123456.7891234, "123456.7891"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  OptionRow status;
  status.id = "s";
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(quenlor::option_row_json({&status, n.value, {}}),
              std::string(R"({"id":"s","kind":"status","label":"","help":"","value":)") + n.text +
                  R"(,"enabled":true,"note":""})");
  }
}

TEST(OptionTable, PagesAsJson) {
  EXPECT_EQ(quenlor::options_json({}), R"({"pages":[]})");
  OptionRow row;
  row.id = "r";
  row.kind = OptionKind::action;
  // Empty sections and pages are printed as they stand: leaving them out is the work of view, not
  // of this function.
  const std::vector<quenlor::OptionPageView> pages = {
      {"A", {{"B", {{&row, std::string(), {}}, {&row, std::string(), {}}}}, {"C", {}}}},
      {"D", {}},
  };
  const std::string r =
      R"({"id":"r","kind":"action","label":"","help":"","value":"","enabled":true,"note":""})";
  EXPECT_EQ(quenlor::options_json(pages),
            R"({"pages":[{"title":"A","sections":[{"title":"B","rows":[)" + r + "," + r +
                R"(]},{"title":"C","rows":[]}]},{"title":"D","sections":[]}]})");
}
}  // namespace
