// tests/libquenlor/title/menu_settings_test.cpp: the paged settings menu model: the lists it makes from
// the options, the rows and pages it drops, stepping with wrap and unlisted values, actions, the
// put-back order and the view.
#include "libquenlor/src/title/menu_settings.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
using quenlor::MenuSettings;
using quenlor::MenuSettingsPage;
using quenlor::OptionKind;
using quenlor::OptionRow;
using quenlor::OptionValue;

// The values behind the options, and every write in order.
struct Store {
  // A reader that asks for an id nobody has set gets a default value and creates the entry,
  // because the rows read through operator[].
  std::map<std::string, OptionValue> values;
  // Only set through a row appends here; tests that assign to values directly leave no trace, so
  // the count shows what the menu itself wrote.
  std::vector<std::pair<std::string, OptionValue>> writes;
  int runs = 0;
  bool enabled = true;
};

// Builds a row whose callbacks hold the store by reference, so the store must outlive the table
// and each menu made from it. The id is copied into the callbacks, since the parameter is gone by
// the time they run.
OptionRow row(Store& store, std::string id, OptionKind kind) {
  OptionRow made;
  made.id = id;
  made.kind = kind;
  // An action returns early with run alone. It has no get, set or state, so anything that reads a
  // row's value has to allow for an empty callback.
  if (kind == OptionKind::action) {
    made.run = [&store] { ++store.runs; };
    return made;
  }
  made.get = [&store, id] { return store.values[id]; };
  made.set = [&store, id](const OptionValue& value) {
    store.values[id] = value;
    store.writes.emplace_back(id, value);
  };
  // The flag is read at each call, so a test can disable the options after the menu is built. One
  // flag serves all rows of the store that have a state.
  made.state = [&store] { return quenlor::OptionState{true, store.enabled, ""}; };
  return made;
}

// A step of 0 means the option gives no grid of values. Such a row needs a list of its own in the
// menu, or it is dropped from its page.
OptionRow number(Store& store, std::string id, double min, double max, double step) {
  OptionRow made = row(store, std::move(id), OptionKind::number);
  made.min = min;
  made.max = max;
  made.step = step;
  return made;
}

// All choices share the label "x", as the menu's lists are compared by value and not by label.
OptionRow choice(Store& store, std::string id, std::vector<OptionValue> values) {
  OptionRow made = row(store, std::move(id), OptionKind::choice);
  for (OptionValue& v : values) made.choices.push_back({std::move(v), "x"});
  return made;
}

quenlor::OptionTable table_of(std::vector<OptionRow> rows) {
  return quenlor::OptionTable({{"Page", {{"Section", std::move(rows)}}}});
}

// std::get throws when a value holds another type, so this also checks that a number's list is
// made of doubles.
std::vector<double> doubles(const std::vector<OptionValue>& values) {
  std::vector<double> out;
  for (const OptionValue& v : values) out.push_back(std::get<double>(v));
  return out;
}

// Page "one" asks for eleven rows and keeps seven. The number without a step, the status row, the
// row whose needs are not met and the unknown id go; the second n.quarter stays, so an id may
// appear twice on a page.
TEST(MenuSettings, ListsComeFromTheOptionWhenTheRowHasNone) {
  Store store;
  OptionRow needs_touch = row(store, "t.touch", OptionKind::toggle);
  // The menu below is given 0x6F, which has bit 0x10 clear, so this toggle is left out.
  needs_touch.needs = 0x10;
  quenlor::OptionTable table = table_of({
      row(store, "t.toggle", OptionKind::toggle), number(store, "n.quarter", 0, 1, 0.25),
      number(store, "n.tenth", 0.1, 0.3, 0.1), number(store, "n.third", 0, 1, 0.3), number(store, "n.free", 0, 1, 0),
      choice(store, "c.aspect", {std::string("4:3"), std::string("16:9")}), row(store, "a.run", OptionKind::action),
      row(store, "s.status", OptionKind::status), needs_touch,
  });
  MenuSettings menu(table,
                    {{"one",
                      {{"t.toggle", {}},
                       {"n.quarter", {}},
                       {"n.tenth", {}},
                       {"n.third", {}},
                       {"n.free", {}},
                       {"c.aspect", {}},
                       {"a.run", {}},
                       {"s.status", {}},
                       {"t.touch", {}},
                       {"missing", {}},
                       {"n.quarter", {1.0, 0.0}}}},
                     {"gone", {{"n.free", {}}, {"missing", {}}}},
                     {"two", {{"t.toggle", {}}}}},
                    0x6F);
  ASSERT_EQ(menu.pages().size(), 2u);  // "gone" had nothing left
  const std::vector<quenlor::MenuSettingsRow>& rows = menu.pages()[0].rows;
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].values, (std::vector<OptionValue>{false, true}));
  EXPECT_EQ(doubles(rows[1].values), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(doubles(rows[2].values), (std::vector<double>{0.1, 0.2, 0.3}));  // the last one is max itself
  // Steps of 0.3 give 0, 0.3, 0.6 and 0.9. The next would be 1.2, past the max of 1, and the max
  // is not added as a stop of its own.
  ASSERT_EQ(rows[3].values.size(), 4u);
  EXPECT_DOUBLE_EQ(std::get<double>(rows[3].values[3]), 3 * 0.3);
  EXPECT_EQ(rows[4].values, (std::vector<OptionValue>{std::string("4:3"), std::string("16:9")}));
  EXPECT_EQ(rows[5].id, "a.run");
  EXPECT_TRUE(rows[5].values.empty());
  EXPECT_EQ(rows[6].values, (std::vector<OptionValue>{1.0, 0.0}));  // a list of its own stays

  // With two pages left, a step past the last one comes round to the first, and a step back from
  // the first lands on the last.
  menu.move_page(1);
  EXPECT_EQ(menu.view().title, "two");
  menu.move_page(1);
  EXPECT_EQ(menu.view().title, "one");
  menu.move_page(-1);
  EXPECT_EQ(menu.view().title, "two");
}

TEST(MenuSettings, StepsThroughListedValuesWithWrap) {
  const std::vector<OptionValue> stops = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
  struct Case {
    OptionValue from;
    int delta;
    OptionValue to;
  };
  // An unlisted number goes to its nearest listed neighbour in the direction of the step: 1.1 goes
  // up to 1.25 or down to 1.0. With no neighbour on that side it wraps, so -1.0 stepped down gives
  // 3.0. A value of another type enters at the first stop going up and at the last going down.
  // Larger deltas count stops: 0.5 by -2 passes 3.0 and ends on 2.5.
  const Case cases[] = {
      {1.1, 1, 1.25},  {1.1, -1, 1.0},     {-1.0, 1, 0.5}, {-1.0, -1, 3.0},         {3.0, 1, 0.5},
      {0.5, -1, 3.0},  {0.5, 3, 1.25},     {0.5, -2, 2.5}, {1.0000000001, 1, 1.25}, {std::string("x"), 1, 0.5},
      {false, -1, 3.0}, {4.0, 1, 0.5},     {0.6, -1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delta " << c.delta);
    Store store;
    // The range of -1 to 5 is wider than the stops, so the starting values -1.0 and 4.0 lie inside
    // the option but outside the list.
    quenlor::OptionTable table = table_of({number(store, "a.sens", -1, 5, 0)});
    MenuSettings menu(table, {{"p", {{"a.sens", stops}}}}, 0);
    // Set after the menu is built: the step has to start from the option's present value, not from
    // one read at construction.
    store.values["a.sens"] = c.from;
    EXPECT_TRUE(menu.step(c.delta));
    ASSERT_EQ(store.writes.size(), 1u);  // one write, whatever the delta
    EXPECT_EQ(store.writes[0].second, c.to);
  }
}

// At 1000000 the allowance is 0.001, so a difference of 0.0005 is equal and 0.01 is not. Values of
// different types are unequal, even 1.0 and true.
TEST(MenuSettings, EqualityAllowsABillionthOfTheLargerValue) {
  EXPECT_TRUE(quenlor::menu_settings_equal(0.30000000000000004, 0.3));
  EXPECT_TRUE(quenlor::menu_settings_equal(1000000.0, 1000000.0005));
  EXPECT_FALSE(quenlor::menu_settings_equal(1000000.0, 1000000.01));
  EXPECT_FALSE(quenlor::menu_settings_equal(1.0, true));
  EXPECT_TRUE(quenlor::menu_settings_equal(std::string("jp"), std::string("jp")));

  Store store;
  quenlor::OptionTable table = table_of({row(store, "t.toggle", OptionKind::toggle), number(store, "n", 0, 1, 0)});
  MenuSettings menu(table, {{"p", {{"t.toggle", {}}, {"n", {0.1, 0.2, 0.3, 0.4}}}}}, 0);
  store.values["t.toggle"] = false;
  EXPECT_TRUE(menu.step(1));
  EXPECT_EQ(store.values["t.toggle"], OptionValue(true));
  EXPECT_TRUE(menu.step(1));
  EXPECT_EQ(store.values["t.toggle"], OptionValue(false));
  // With two values, wrap makes a step in either direction flip the toggle.
  EXPECT_TRUE(menu.step(-1));
  EXPECT_EQ(store.values["t.toggle"], OptionValue(true));
  menu.move_row(1);
  store.values["n"] = 0.30000000000000004;  // found as the listed 0.3
  EXPECT_TRUE(menu.step(1));
  EXPECT_EQ(store.values["n"], OptionValue(0.4));
}

TEST(MenuSettings, RefusedOrImpossibleStepsChangeNothing) {
  Store store;
  quenlor::OptionTable table = table_of({number(store, "n.one", 0, 1, 0), row(store, "t.toggle", OptionKind::toggle)});
  MenuSettings menu(table, {{"p", {{"n.one", {0.5}}, {"t.toggle", {}}}}}, 0);
  store.values["n.one"] = 0.5;
  store.values["t.toggle"] = false;
  EXPECT_FALSE(menu.step(1));  // a single listed value
  EXPECT_FALSE(menu.step(0));
  menu.move_row(1);
  store.enabled = false;  // the table refuses a disabled option
  EXPECT_FALSE(menu.step(1));
  EXPECT_TRUE(store.writes.empty());
  EXPECT_FALSE(menu.changed());
  store.enabled = true;
  EXPECT_TRUE(menu.view().rows[0].enabled);  // enabled speaks of the option, not of its list
  store.enabled = false;
  EXPECT_FALSE(menu.view().rows[1].enabled);
  store.enabled = true;

  // The only row is unknown, so the page is dropped and the menu has none. Each call must cope
  // with that: step refuses and the view comes back blank.
  MenuSettings empty(table, {{"p", {{"missing", {}}}}}, 0);
  EXPECT_FALSE(empty.step(1));
  const quenlor::MenuSettingsView view = empty.view();
  EXPECT_EQ(view.title, "");
  EXPECT_EQ(view.page, 0u);
  EXPECT_EQ(view.pages, 0u);
  EXPECT_TRUE(view.rows.empty());
  // Nothing is asserted after these calls; the test passes if they return with no page to act on.
  empty.move_row(1);
  empty.move_page(1);
  empty.select_row(0);
}

// Row a goes 2, 3, 4 and row b goes 5, 4. Putting back writes b = 5 and then a = 2: one write per
// option, with the value it had before its first step and not the 3 in between.
TEST(MenuSettings, PutBackRestoresFirstValuesLastChangedFirst) {
  Store store;
  quenlor::OptionTable table = table_of({number(store, "a", 0, 10, 1), number(store, "b", 0, 10, 1)});
  MenuSettings menu(table, {{"p", {{"a", {}}, {"b", {}}}}}, 0);
  store.values["a"] = 2.0;
  store.values["b"] = 5.0;
  menu.open();
  EXPECT_TRUE(menu.step(1));
  EXPECT_TRUE(menu.step(1));
  menu.move_row(1);
  EXPECT_TRUE(menu.step(-1));
  EXPECT_TRUE(menu.changed());
  // Drops the three writes of the steps so that the next checks see those of put_back alone.
  store.writes.clear();
  menu.put_back();
  ASSERT_EQ(store.writes.size(), 2u);
  EXPECT_EQ(store.writes[0], (std::pair<std::string, OptionValue>{"b", 5.0}));
  EXPECT_EQ(store.writes[1], (std::pair<std::string, OptionValue>{"a", 2.0}));
  EXPECT_FALSE(menu.changed());
  store.writes.clear();
  menu.put_back();  // nothing remembered any more
  EXPECT_TRUE(store.writes.empty());

  // Away and back again is not a change; keep forgets without writing.
  menu.step(1);
  // The cursor is still on b, which went from 5 to 6 and is now 5 again, equal to its remembered
  // first value.
  menu.step(-1);
  EXPECT_FALSE(menu.changed());
  menu.step(1);
  EXPECT_TRUE(menu.changed());
  store.writes.clear();
  menu.keep();
  EXPECT_FALSE(menu.changed());
  menu.put_back();
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(store.values["b"], OptionValue(6.0));
}

TEST(MenuSettings, AnActionPutsBackFirstAndOnlyRunsForwards) {
  Store store;
  quenlor::OptionTable table = table_of({number(store, "a", 0, 10, 1), row(store, "setup", OptionKind::action)});
  MenuSettings menu(table, {{"p", {{"a", {}}, {"setup", {}}}}}, 0);
  store.values["a"] = 3.0;
  menu.step(1);
  menu.move_row(1);
  // A backwards step on an action is refused whole: it neither runs nor puts back, so a keeps its
  // 4. The forward step after it returns a to 3.
  EXPECT_FALSE(menu.step(-1));
  EXPECT_EQ(store.runs, 0);
  EXPECT_EQ(store.values["a"], OptionValue(4.0));
  EXPECT_TRUE(menu.step(1));
  EXPECT_EQ(store.runs, 1);
  EXPECT_EQ(store.values["a"], OptionValue(3.0));
  EXPECT_FALSE(menu.changed());
}

TEST(MenuSettings, CursorWrapsAndTheViewMarksTheSelectedRow) {
  Store store;
  quenlor::OptionTable table = table_of(
      {row(store, "x", OptionKind::toggle), row(store, "y", OptionKind::toggle), row(store, "z", OptionKind::toggle),
       row(store, "go", OptionKind::action)});
  MenuSettings menu(table, {{"p", {{"x", {}}, {"y", {}}, {"z", {}}}}, {"q", {{"go", {}}}}}, 0);
  store.values["x"] = true;
  menu.move_row(-1);
  EXPECT_EQ(menu.row_index(), 2u);
  // There are three rows, so 7 names none of them and the cursor stays on 2.
  menu.select_row(7);
  EXPECT_EQ(menu.row_index(), 2u);
  menu.select_row(1);
  quenlor::MenuSettingsView view = menu.view();
  EXPECT_EQ(view.pages, 2u);
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(view.rows[0].value, OptionValue(true));
  EXPECT_FALSE(view.rows[0].selected);
  EXPECT_TRUE(view.rows[1].selected);
  menu.move_page(1);
  // A page change puts the cursor on the first row; the 1 selected on the page before is not
  // carried over.
  EXPECT_EQ(menu.row_index(), 0u);
  // The view is a snapshot held by value, so it has to be taken again after the page has moved.
  view = menu.view();
  EXPECT_EQ(view.page, 1u);
  EXPECT_EQ(view.rows[0].value, OptionValue(std::string()));  // an action has no get
  EXPECT_TRUE(view.rows[0].enabled);
  menu.open();  // the page stays
  EXPECT_EQ(menu.page_index(), 1u);
}
}  // namespace
