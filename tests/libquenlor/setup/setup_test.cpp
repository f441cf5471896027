// tests/libquenlor/setup/setup_test.cpp: the setup state machine over small synthetic content and an option table:
// presets and tiers staged, pages shown by what the table can use, the dependent finish, its text
// commands and its view as JSON.
#include "libquenlor/src/setup/setup.h"

#include <map>

#include <cJSON.h>
#include <gtest/gtest.h>

namespace {
using quenlor::OptionKind;
using quenlor::OptionRow;
using quenlor::OptionValue;
using quenlor::SetupStep;
using quenlor::SetupValue;

// Live values of the table's rows; "a.lock" on disables "a.level".
struct Live {
  // The starting values matter to the tests. Level 1 equals neither choice of group "g1", which
  // offers 0 and 2, and the lock is on, so the level cannot be set at first.
  std::map<std::string, OptionValue> values = {{"a.mode", false},     {"a.level", 1.0}, {"a.lock", true},
                                               {"t.touch", false},    {"a.speed", 5.0}, {"a.name", std::string("x")}};
  // Counts every write through a row, so a test can prove that nothing was written even where the
  // values would look the same.
  int sets = 0;
};

// Both closures refer to the caller's Live, which must outlive the table; the id is copied into
// each of them.
OptionRow row(Live& live, const char* id, OptionKind kind) {
  OptionRow made;
  made.id = id;
  made.kind = kind;
  made.label = std::string("Label ") + id;
  made.get = [&live, key = std::string(id)] { return live.values[key]; };
  made.set = [&live, key = std::string(id)](const OptionValue& value) {
    live.values[key] = value;
    ++live.sets;
  };
  return made;
}

quenlor::OptionTable table_of(Live& live) {
  OptionRow mode = row(live, "a.mode", OptionKind::toggle);
  OptionRow level = row(live, "a.level", OptionKind::choice);
  level.choices = {{0.0, "Zero"}, {1.0, "One"}, {2.0, "Two"}};
  // The state is worked out from the live lock on each call, so switching the lock off makes the
  // level usable at once.
  level.state = [&live] {
    return quenlor::OptionState{true, !std::get<bool>(live.values["a.lock"]), ""};
  };
  OptionRow lock = row(live, "a.lock", OptionKind::toggle);
  OptionRow touch = row(live, "t.touch", OptionKind::toggle);
  // The setup gets the features 0x6F, which lack this bit, so the row and whatever depends on it
  // alone count as unusable.
  touch.needs = 0x10;
  OptionRow speed = row(live, "a.speed", OptionKind::number);
  speed.max = 10;
  OptionRow name = row(live, "a.name", OptionKind::choice);
  // The value "y b" contains a space, which the text command test needs.
  name.choices = {{std::string("x"), "100% x"}, {std::string("y b"), "Y"}};
  return quenlor::OptionTable(
      {{"Page", {{"", {std::move(mode), std::move(level), std::move(lock), std::move(touch),
                       std::move(speed), std::move(name)}}}}});
}

quenlor::SetupChoice choice(const char* label, std::vector<std::string> tiers,
                            std::vector<SetupValue> values) {
  return {label, std::string("help ") + label, std::move(tiers), std::move(values), false};
}

// The content is built around conflicts. Preset "both" takes tier "high", whose choice sets the
// level to 2, and then asks for level 0 itself. Preset "plain" has neither a tier nor values.
// "Locked" belongs to no tier, so tier "low" has nothing to choose in that group.
quenlor::SetupContent small_content() {
  quenlor::SetupContent content;
  content.version = 2;
  content.welcome = {"W", "T", "P", "Skip"};
  content.tiers = {{"low", "Low", "l"}, {"high", "High", "h"}};
  content.presets = {{"low", "Low", "lh", "low", {{"a.mode", true}}, "s"},
                  {"plain", "Plain", "ph", "", {}, ""},
                  {"both", "Both", "bh", "high", {{"a.level", 0.0}}, ""}};
  quenlor::SetupGroup level{"g1", "Level", "", {choice("Zero", {"low"}, {{"a.level", 0.0}}),
                                                choice("Two", {"high"}, {{"a.level", 2.0}})}};
  quenlor::SetupGroup touch{"touch", "Touch", "", {choice("On", {"low", "high"}, {{"t.touch", true}})}};
  quenlor::SetupGroup lock{"lockg", "Lock", "", {choice("Locked", {}, {{"a.lock", true}}),
                                                 choice("Open", {"high"}, {{"a.lock", false}})}};
  // The touch group stands beside a usable group on the first page and alone on the last one, so
  // it tests a dropped item as well as a dropped page. The "a.name" item shows only while "a.mode"
  // is true.
  content.pages = {
      {"first", "First", "", {level, touch}, true},
      {"second", "Second", "", {quenlor::SetupOptionItem{"a.speed", std::nullopt, quenlor::SetupLook::slider},
                                quenlor::SetupOptionItem{"a.name", SetupValue{"a.mode", true}, quenlor::SetupLook::stepper},
                                lock},
       false},
      {"hidden", "Hidden", "", {touch}, true},
  };
  return content;
}

// Each view is turned into JSON as it arrives, and `last` keeps only the latest one, so tests can
// compare what a screen was given after a step.
class NullScreen : public quenlor::SetupScreen {
 public:
  void show(const quenlor::SetupPageView& view) override {
    ++shows;
    last = quenlor::setup_json(view);
  }
  void close() override { ++closes; }
  int shows = 0, closes = 0;
  std::string last;
};

// The order of the members matters: they are built from top to bottom, and the setup is built from
// the content and the table, which in turn refers to `live`. The callback captures this object, so
// a Fixture must stay where it was built.
struct Fixture {
  Live live;
  quenlor::OptionTable table = table_of(live);
  quenlor::SetupContent content = small_content();
  std::vector<int> seen;
  quenlor::Setup setup{content, table, 0x6F, [this](int version) { seen.push_back(version); }};
  NullScreen screen;
};

// The parser returns null for malformed text. A parsed tree belongs to the caller and is freed
// here; deleting null does nothing.
bool parses(const std::string& text) {
  cJSON* tree = cJSON_Parse(text.c_str());
  const bool ok = tree != nullptr;
  cJSON_Delete(tree);
  return ok;
}

TEST(Setup, DueStartAndWelcomeView) {
  Fixture f;
  // The content has version 2, so it is due for someone who last saw version 1 and not for someone
  // who saw version 2.
  EXPECT_TRUE(quenlor::setup_due(f.content, 1));
  EXPECT_FALSE(quenlor::setup_due(f.content, 2));
  EXPECT_FALSE(f.setup.next());  // closed
  f.setup.start(f.screen);
  ASSERT_TRUE(f.setup.choose_preset("low"));
  f.setup.start(f.screen);  // a second start clears what was staged
  EXPECT_TRUE(f.setup.staged().empty());
  const quenlor::SetupPageView view = f.setup.view();
  EXPECT_EQ(view.step, SetupStep::welcome);
  EXPECT_EQ(view.page_count, 2u);  // the page of an unusable option only is not shown
  ASSERT_EQ(view.presets.size(), 3u);
  EXPECT_EQ(view.presets[2]->id, "both");
  // The welcome step does not give way to next(); choosing a preset is what leads on from it.
  EXPECT_FALSE(f.setup.next());
  EXPECT_EQ(f.screen.last,
            R"({"step":"welcome","page":0,"pageCount":2,"id":"","title":"","text":"","welcome":{"title":"W","text":"T","prompt":"P","skipLabel":"Skip"},"presets":[{"id":"low","label":"Low","help":"lh","summary":"s"},{"id":"plain","label":"Plain","help":"ph","summary":""},{"id":"both","label":"Both","help":"bh","summary":""}],"items":[],"tiers":[],"pageTier":null,"summary":[]})");
}

TEST(Setup, PresetsStageTierChoicesThenTheirOwnValuesInPlace) {
  Fixture f;
  f.setup.start(f.screen);
  // Tier "high" would stage level 2, touch on and lock off. Touch is left out because its feature
  // is missing, which is why only two values remain.
  ASSERT_TRUE(f.setup.choose_preset("both"));
  // The tier's "Two" is staged first and then replaced in place by the preset's own value.
  ASSERT_EQ(f.setup.staged().size(), 2u);
  EXPECT_EQ(f.setup.staged()[0].option, "a.level");
  EXPECT_EQ(f.setup.staged()[0].value, OptionValue(0.0));
  EXPECT_EQ(f.setup.staged()[1].option, "a.lock");
  EXPECT_EQ(f.live.sets, 0);  // nothing is written while the setup runs

  const quenlor::SetupPageView page = f.setup.view();
  EXPECT_EQ(page.step, SetupStep::page);
  ASSERT_EQ(page.items.size(), 1u);  // the touch group needs a missing feature
  const auto& group = std::get<quenlor::SetupGroupView>(page.items[0]);
  // The chosen entry follows the staged level 0, which is "Zero", while the offer to keep is
  // judged by the live value.
  EXPECT_EQ(group.chosen, 0u);
  EXPECT_TRUE(group.keep_offered);  // the live level 1 matches no choice
  EXPECT_EQ(page.page_tier, 0u);    // "Zero" is the low tier's choice

  EXPECT_TRUE(f.setup.back());
  EXPECT_EQ(f.setup.staged().size(), 2u);  // back to the welcome step keeps them
  // Choosing another preset starts afresh: "plain" stages nothing, and nothing from "both" may
  // survive.
  ASSERT_TRUE(f.setup.choose_preset("plain"));
  EXPECT_TRUE(f.setup.staged().empty());
  const quenlor::SetupPageView plain = f.setup.view();
  // With nothing staged the live level decides, and 1 matches neither choice, so no entry is
  // chosen and no tier fits the page.
  EXPECT_FALSE(std::get<quenlor::SetupGroupView>(plain.items[0]).chosen);
  EXPECT_FALSE(plain.page_tier);
  EXPECT_NE(f.screen.last.find(R"("chosen":null,"keepOffered":true,)"), std::string::npos) << f.screen.last;
  EXPECT_NE(f.screen.last.find(R"("tiers":[{"id":"low","label":"Low","help":"l"},{"id":"high","label":"High","help":"h"}],"pageTier":null,)"),
            std::string::npos)
      << f.screen.last;
}

TEST(Setup, ShownWhenKeepSummaryAndTierButtons) {
  Fixture f;
  f.setup.start(f.screen);
  ASSERT_TRUE(f.setup.choose_preset("plain"));
  // This stages the choice of tier "high" for the page, level 2, so the page then reports tier
  // index 1.
  EXPECT_TRUE(f.setup.choose_page_tier("high"));
  EXPECT_EQ(f.setup.view().page_tier, 1u);
  EXPECT_FALSE(f.setup.choose_page_tier("mid"));
  // Keeping removes the group's staged value, so the list is empty again.
  EXPECT_TRUE(f.setup.keep("g1"));  // live 1 matches nothing: keeping is offered
  EXPECT_TRUE(f.setup.staged().empty());
  // The group has two choices, 0 and 1, so index 2 is one past the end.
  EXPECT_FALSE(f.setup.choose("g1", 2));
  EXPECT_FALSE(f.setup.set_option("a.speed", 3.0));  // not on this page
  ASSERT_TRUE(f.setup.next());

  // "a.name" shows only while "a.mode" is on, which it is not.
  quenlor::SetupPageView second = f.setup.view();
  // What remains is the speed option and the lock group.
  ASSERT_EQ(second.items.size(), 2u);
  EXPECT_FALSE(f.setup.set_option("a.name", std::string("x")));
  EXPECT_FALSE(f.setup.keep("lockg"));  // live lock on matches "Locked"
  EXPECT_TRUE(f.setup.set_option("a.speed", 3.0));
  EXPECT_FALSE(f.setup.set_option("a.speed", std::string("3")));  // a value the row refuses
  ASSERT_TRUE(f.setup.next());
  // The summary is the last step; from there only finishing, going back or leaving is possible.
  EXPECT_FALSE(f.setup.next());

  const quenlor::SetupPageView summary = f.setup.view();
  // Pages count from 0, so on the summary the page number equals the page count, one past the last
  // page.
  EXPECT_EQ(summary.page, 2u);
  EXPECT_EQ(summary.page_count, 2u);
  // A group with nothing staged shows its live state: the level matches no choice and reads "Keep
  // as is", while the lock reads "Locked". The staged 3.0 is printed as "3".
  EXPECT_EQ(f.screen.last.substr(f.screen.last.find("\"summary\":[")),
            R"("summary":[{"title":"First","lines":[{"label":"Level","value":"Keep as is"}]},{"title":"Second","lines":[{"label":"Label a.speed","value":"3"},{"label":"Lock","value":"Locked"}]}]})");
  EXPECT_TRUE(f.setup.back());
  EXPECT_EQ(f.setup.view().page, 1u);
}

TEST(Setup, FinishSetsDependentValuesInPassesAndMarksSeen) {
  Fixture f;
  f.setup.start(f.screen);
  ASSERT_TRUE(f.setup.choose_preset("both"));  // level 0 while the live lock still disables it
  ASSERT_TRUE(f.setup.next());
  ASSERT_TRUE(f.setup.next());
  // The level is staged before the lock. The first pass cannot set it while the lock is on, but it
  // does switch the lock off, so a later pass can set the level to 0.
  ASSERT_TRUE(f.setup.finish());
  EXPECT_EQ(f.live.values["a.level"], OptionValue(0.0));
  EXPECT_EQ(f.live.values["a.lock"], OptionValue(false));
  // The callback receives the version of the content, and exactly once.
  EXPECT_EQ(f.seen, std::vector<int>{2});
  EXPECT_EQ(f.screen.closes, 1);
  EXPECT_FALSE(f.setup.is_open());
  EXPECT_FALSE(f.setup.back());

  // A value its row refuses in every pass is dropped; the setup is still seen once.
  Fixture g;
  g.setup.start(g.screen);
  ASSERT_TRUE(g.setup.choose_preset("plain"));
  // Level 2 is staged but the lock is never opened, so the row stays disabled and the live level
  // remains 1.
  ASSERT_TRUE(g.setup.choose("g1", 1));
  ASSERT_TRUE(g.setup.next());
  ASSERT_TRUE(g.setup.next());
  ASSERT_TRUE(g.setup.finish());
  EXPECT_EQ(g.live.values["a.level"], OptionValue(1.0));
  EXPECT_EQ(g.seen, std::vector<int>{2});

  // Skipping applies nothing and is seen too; closing is not.
  Fixture h;
  h.setup.start(h.screen);
  ASSERT_TRUE(h.setup.choose_preset("low"));
  // Closing reports nothing as seen, so the same setup can be started again. Skipping, tried below
  // from a page and not from the welcome step, does report it.
  h.setup.close();
  EXPECT_TRUE(h.seen.empty());
  h.setup.start(h.screen);
  ASSERT_TRUE(h.setup.choose_preset("low"));
  EXPECT_TRUE(h.setup.command("skip"));
  EXPECT_EQ(h.live.sets, 0);
  EXPECT_EQ(h.seen, std::vector<int>{2});
}

TEST(Setup, TextCommands) {
  struct Case {
    const char* text;
    bool done;
  };
  Fixture f;
  f.setup.start(f.screen);
  // Commands must match exactly: a missing argument, a doubled space or a capital letter is
  // refused.
  const Case welcome[] = {{"next", false}, {"preset", false}, {"preset  low", false}, {"Preset low", false}};
  for (const Case& c : welcome) EXPECT_EQ(f.setup.command(c.text), c.done) << c.text;
  ASSERT_TRUE(f.setup.command("preset low"));  // a.mode on: the name row shows
  // The rows run in order on one setup, so each sees what earlier ones staged. An index may have
  // up to six digits, leading zeros included: "000001" is choice 1, while "0000001" is refused.
  const Case page[] = {
      {"next ", false},          {"Next", false},           {"choose g1", false},
      {"choose g1 0000001", false}, {"choose g1 -1", false},   {"choose g1 keep", true},
      {"choose g1 000001", true}, {"tier high", true},        {"tier", false},
      {"option a.mode", false},  {"jump", false},
  };
  for (const Case& c : page) EXPECT_EQ(f.setup.command(c.text), c.done) << c.text;
  ASSERT_TRUE(f.setup.command("next"));
  // Everything after the option's id is the value, spaces included, so "y b" arrives whole.
  // Keeping the lock is refused because its live value already matches "Locked".
  const Case second[] = {
      {"option a.speed 2.5", true}, {"option a.name y b", true}, {"option a.nope 1", false},
      {"option a.speed", false},   {"choose lockg keep", false},
  };
  for (const Case& c : second) EXPECT_EQ(f.setup.command(c.text), c.done) << c.text;
  // A staged value takes precedence over the live one, which is still "x" at this point.
  EXPECT_EQ(f.setup.value_now("a.name"), OptionValue(std::string("y b")));
  EXPECT_TRUE(parses(f.screen.last)) << f.screen.last;
  EXPECT_NE(f.screen.last.find(R"({"type":"option","look":"slider","row":{"id":"a.speed","kind":"number")"),
            std::string::npos)
      << f.screen.last;
  // The lock still shows choice 0: the "tier high" command was given on the first page and did not
  // stage that tier's "Open" for this one.
  EXPECT_NE(f.screen.last.find(R"({"type":"group","id":"lockg","label":"Lock","help":"","chosen":0,"keepOffered":false,"choices":[{"label":"Locked","help":"help Locked","gpuCost":false},)"),
            std::string::npos)
      << f.screen.last;
}

TEST(Setup, WithoutUsableOptionsAPresetGoesStraightToAnEmptySummary) {
  Live live;
  // With an empty table no item on any page is usable, so no page is left to show and no value of
  // the preset can appear in the summary.
  quenlor::OptionTable table;
  quenlor::SetupContent content = small_content();
  int seen = 0;
  quenlor::Setup setup(content, table, 0x6F, [&seen](int) { ++seen; });
  NullScreen screen;
  setup.start(screen);
  ASSERT_TRUE(setup.choose_preset("both"));
  const quenlor::SetupPageView view = setup.view();
  EXPECT_EQ(view.step, SetupStep::summary);
  EXPECT_EQ(view.page, 0u);
  EXPECT_EQ(view.page_count, 0u);
  EXPECT_TRUE(view.summary.empty());
  // With no pages in between, going back from the summary leads straight to the welcome step.
  EXPECT_TRUE(setup.back());
  EXPECT_EQ(setup.view().step, SetupStep::welcome);
}
}  // namespace
