// tests/port/fuzz/fuzz_reflect_test.cpp: the fuzzer's values for game leaves, their texts, and the "raw"
// and "call" macros' argument texts as the reflection layer reads them.
#include "port/platform/fuzz/fuzz_reflect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "generated/call_layer.h"
#include "generated/raw_layer.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/player/player.h"

namespace {
using quenlor::RawKind;
using quenlor::RawRange;
using quenlor::RawType;
using quenlor::RawValue;

// Checks the text form of fuzz values in both directions: values are drawn from a seeded
// generator, written as a kind letter plus text, and read back with fuzz_read_value. The same text
// form then drives the raw and call macros, where malformed arguments must be refused and chosen
// ones must reach the player record. The last tests pass extreme arguments to game functions,
// mostly through the call layer. player_state is shared by the whole process, and tests that write
// it leave their values behind.
constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t HIGHEST = std::numeric_limits<std::int64_t>::max();
constexpr quenlor::RawEnumerator ROWS[] = {{"one", 1}, {"two", 2}, {"four", 4}, {"nine", 9}};

// For a string the count is the size of the char array with its terminator, so 4 allows three
// characters and 1 allows none. The bounds stay at RawType's defaults; a case that needs others
// sets them afterwards, as `narrow` does.
RawType leaf(RawKind kind, std::uint64_t count = 0) {
  RawType type;
  type.kind = kind;
  type.count = count;
  if (kind == RawKind::enumeration || kind == RawKind::flags) type.enumerators = ROWS;
  return type;
}

// The distinct texts of many values, with their kind letters; "-" when a value could not be made.
std::set<std::string> made(const RawType& type, RawRange range, int draws = 4000) {
  quenlor::FuzzRandom random(11);
  std::set<std::string> texts;
  for (int i = 0; i < draws; ++i) {
    const std::optional<qv::FuzzValueText> value = qv::fuzz_make_value(random, type, range);
    // One failed draw is enough to put "-" in the set and break an exact comparison. Those
    // comparisons also need every allowed value to turn up, so the number of draws must stay far
    // above the number of values.
    texts.insert(value ? std::string(1, value->kind) + value->text : "-");
  }
  return texts;
}

TEST(FuzzValues, EachKindMakesValuesInItsRangeWithTheEdgesAmongThem) {
  struct Case {
    const char* what;
    RawType type;
    RawRange range;
    std::set<std::string> exactly;  // empty: checked below instead
  };
  RawType narrow = leaf(RawKind::integer);
  // 0..255 and the requested 300..400 do not overlap, which leaves nothing to draw.
  narrow.min = 0, narrow.max = 255;
  // Ranges include both ends, as 5..5 shows. An enumeration gives single rows, so 2..9 yields 2, 4
  // and 9, while flags can be combined: within 0..3 the rows 1 and 2 give 0, 1, 2 and 1|2 = 3.
  const Case cases[] = {
      {"one value", leaf(RawKind::integer), {5, 5}, {"i5"}},
      {"empty range", leaf(RawKind::integer), {4, 3}, {"-"}},
      {"type bounds narrow the range", narrow, {300, 400}, {"-"}},
      {"declared values in range, in order", leaf(RawKind::enumeration), {2, 9}, {"e2", "e4", "e9"}},
      {"no declared value in range", leaf(RawKind::enumeration), {5, 8}, {"-"}},
      {"flags within 0..3", leaf(RawKind::flags), {0, 3}, {"f0", "f1", "f2", "f3"}},
      {"booleans", leaf(RawKind::boolean), {}, {"bfalse", "btrue"}},
      {"a string of no characters", leaf(RawKind::string, 1), {}, {"-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(made(c.type, c.range), c.exactly) << c.what;

  // -3..7 holds everything in between, the five edge values among them.
  const std::set<std::string> small = made(leaf(RawKind::integer), {-3, 7});
  // Both ends count: 7 - (-3) + 1 = 11.
  EXPECT_EQ(small.size(), 11u);
  for (const char* edge : {"i-3", "i7", "i-2", "i6", "i0"}) EXPECT_TRUE(small.contains(edge)) << edge;

  // The full span: both ends, and raw draws that read back to 64-bit integers.
  const std::set<std::string> full = made(leaf(RawKind::integer), {});
  // Uniform draws from 2^64 values would practically never hit either end in 4000 tries, so
  // finding both shows that edges are drawn on purpose.
  EXPECT_TRUE(full.contains("i" + std::to_string(LOWEST)));
  EXPECT_TRUE(full.contains("i" + std::to_string(HIGHEST)));
  EXPECT_GT(full.size(), 100u);
  // Dropping the kind letter leaves the number. A "-" from a failed draw would become an empty
  // text, which 'i' refuses, so failures are caught here too.
  for (const std::string& text : full) EXPECT_TRUE(qv::fuzz_read_value('i', text.substr(1))) << text;

  for (const std::string& text : made(leaf(RawKind::number), {}, 200)) {
    ASSERT_EQ(text[0], 'n');
    const std::optional<RawValue> value = qv::fuzz_read_value('n', text.substr(1));
    ASSERT_TRUE(value) << text;
    // With no range given, numbers stay within a million either side of zero.
    EXPECT_LE(std::abs(std::get<double>(*value)), 1000000.0) << text;
  }

  // Strings of up to 3 printable characters (a char array of 4), as lower-case hexadecimal.
  for (const std::string& text : made(leaf(RawKind::string, 4), {}, 500)) {
    ASSERT_EQ(text[0], 's');
    const std::optional<RawValue> value = qv::fuzz_read_value('s', text.substr(1));
    ASSERT_TRUE(value) << text;
    const std::string& bytes = std::get<std::string>(*value);
    EXPECT_LE(bytes.size(), 3u);
    // 32 is the space and 127 the delete character, hence the open upper end.
    for (const char c : bytes) EXPECT_TRUE(c >= 32 && c < 127) << text;
  }
}

TEST(FuzzValues, TextsReadBackByTheirKindLetter) {
  struct Case {
    char kind;
    const char* text;
    // Empty when the text must be refused.
    std::optional<RawValue> value;
  };
  // 9223372036854775808 is one more than HIGHEST and is refused, not clamped. Integers take
  // neither a plus sign nor trailing characters. Strings need pairs of lower-case hexadecimal
  // digits: "41" is the byte 0x41, 'A', while "4" is half a byte. An empty text is a valid string
  // of no bytes but not a valid number.
  const Case cases[] = {
      {'i', "120", RawValue(std::int64_t{120})},
      {'e', "-9223372036854775808", RawValue(LOWEST)},
      {'f', "9223372036854775808", std::nullopt},
      {'i', "", std::nullopt},
      {'i', "-", std::nullopt},
      {'i', "+3", std::nullopt},
      {'i', "3 ", std::nullopt},
      {'b', "true", RawValue(true)},
      {'b', "TRUE", std::nullopt},
      {'n', "-2.5", RawValue(-2.5)},
      {'n', "", std::nullopt},
      {'n', "1x", std::nullopt},
      {'s', "41", RawValue(std::string("A"))},
      {'s', "", RawValue(std::string())},
      {'s', "4", std::nullopt},
      {'s', "4A", std::nullopt},
      {'s', "4g", std::nullopt},
      {'x', "1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::fuzz_read_value(c.kind, c.text), c.value) << c.kind << c.text;
}

TEST(FuzzRawMacro, ArgumentTextsParseOrAreRefused) {
  player_state.vitals.current_hp = 1;
  EXPECT_TRUE(qv::fuzz_raw_run("player_state.vitals.current_hp i 120"));
  EXPECT_EQ(player_state.vitals.current_hp, 120);
  // The texts fail for different reasons: missing parts, a kind of two letters, a value that does
  // not suit its kind, an unknown field. The last one is a well-formed integer that foot_height
  // still may not take.
  for (const char* refused : {"player_state.vitals.current_hp", "player_state.vitals.current_hp ix 5",
                              "player_state.vitals.current_hp i", "player_state.vitals.current_hp i x",
                              "player_state.vitals.current_hp b 1", "player_state.no_such_field i 1",
                              "player_state.foot_height i -2147483647"}) {
    EXPECT_FALSE(qv::fuzz_raw_run(refused)) << refused;
  }
  // A refused text must not have written anything on its way to failing.
  EXPECT_EQ(player_state.vitals.current_hp, 120);
}

TEST(FuzzRawMacro, ChosenTextsAreWrittenByTheRawLayerAndReadBackEqual) {
  quenlor::FuzzRandom random(3);
  int written = 0;
  for (int i = 0; i < 300; ++i) {
    const std::optional<std::string> text = qv::fuzz_raw_choose(random);
    if (!text) continue;
    // Only the player record is written here, so that the rest of the process keeps its state.
    if (text->rfind("player_state.", 0) != 0) continue;
    ASSERT_TRUE(qv::fuzz_raw_run(*text)) << *text;
    // A text is path, space, kind letter, space, value. In "player_state.vitals.current_hp i 120"
    // the first space is at 30, so kind is 31, the path is the first 30 characters and the value
    // starts at 33.
    const std::size_t kind = text->find(' ') + 1;
    const quenlor::RawRead read = quenlor::raw_read(qv_raw_layer(), text->substr(0, kind - 1));
    const std::optional<RawValue> value = qv::fuzz_read_value((*text)[kind], text->substr(kind + 2));
    ASSERT_TRUE(read.value && value) << *text << read.error;
    // For the variant's alternative 2 it is enough that both sides read; the others must also
    // compare equal.
    if (value->index() != 2) {
      EXPECT_TRUE(quenlor::raw_same_value(*read.value, *value)) << *text;
    }
    ++written;
  }
  // Without this the test would pass even if the loop had skipped every text.
  EXPECT_GT(written, 0);
}

TEST(FuzzCallMacro, TokensThatDoNotParseAreRefused) {
  // A token is a kind letter, a colon and a value; these lack a part, use an unknown letter or
  // have trailing text, and the last names no function.
  for (const char* refused : {"player_select_magic i:", "player_select_magic i", "player_select_magic x:1",
                              "player_select_magic i:1x", "no_such_function"}) {
    EXPECT_FALSE(qv::fuzz_call_run(refused)) << refused;
  }
}
}  // namespace

// What fuzzing found: arguments the game cannot hold are refused before the call, and the game's
// own arithmetic holds at the edges of what is allowed.
namespace {
// An empty error in the result means that the call was accepted.
quenlor::RawCallResult call(std::string_view name, std::vector<RawValue> values) {
  return quenlor::raw_call(qv_call_layer(), name, values);
}

TEST(FuzzFound, ArgumentsBeyondWhatTheGameHoldsAreRefused) {
  // Held in 64 bits, so -big - 1 gives the lowest 32-bit integer without overflowing in the test
  // itself.
  const std::int64_t big = std::numeric_limits<std::int32_t>::max();
  // Limits belong to the function, not just to the integer width: 1, 1, 100 is already refused for
  // collision_adjust_cell_occupancy.
  const std::pair<std::string_view, std::vector<RawValue>> cases[] = {
      {"player_adjust_hp", {big}},
      {"map_object_pool_find_interaction_from", {std::int64_t{0}, big, std::int64_t{0}, std::int64_t{0}}},
      {"map_event_pool_find_overlap", {std::int64_t{0}, -big, std::int64_t{0}}},
      {"effect_floor_deform_line", {std::int64_t{0}, -big - 1, -big - 1}},
      {"effect_pool_spawn_floor_deformation",
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{1}, std::int64_t{0}, std::int64_t{0}, -big}},
      {"collision_query_world",
       {std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{100}, -big, std::int64_t{0}}},
      {"collision_adjust_cell_occupancy", {std::int64_t{1}, std::int64_t{1}, std::int64_t{100}}},
      {"player_apply_damage",
       {std::int64_t{65535}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0},
        std::int64_t{4096}, std::int64_t{10}}},
  };
  for (const auto& [name, values] : cases) EXPECT_NE(call(name, values).error, "") << name;
}

TEST(FuzzFound, TheLargestAllowedHitTakesTheWholeLifeWithoutOverflow) {
  // Life starts full at 500, and the hit must stop at 0 instead of going below it.
  player_state.vitals.current_hp = player_state.vitals.maximum_hp = 500;
  player_state.physical_power = 0;
  const std::int64_t most = 3276;
  const quenlor::RawCallResult result =
      call("player_apply_damage", {most, most, most, most, most, most, std::int64_t{65535}, std::int64_t{65535}});
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(player_state.vitals.current_hp, 0);
}

TEST(FuzzFound, AnActorFarBeyondTheMapIsOutOfReach) {
  QvActor actor{};
  // Measured against 1000 and -1000, the differences are the lowest 32-bit integer less 1000 and
  // the highest plus 1000. Neither fits 32 bits, and a wrapped result could look like a short
  // distance.
  actor.position = {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 0};
  EXPECT_EQ(qv_game_actor_distance_to_point(&actor, 1000, 0, -1000, 5000, 1000, 1000), -1);
}
}  // namespace
