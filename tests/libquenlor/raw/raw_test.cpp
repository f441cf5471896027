// tests/libquenlor/raw/raw_test.cpp: leaf checks, and qv.raw's proxies, paths and refusals over the fixture layer.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "libquenlor/src/raw/raw_leaves.h"
#include "tests/support/mod_folder.h"
#include "tests/support/raw_fixture.h"

using namespace quenlor;
using qvtest::fx_player;
using qvtest::ModBench;

namespace {
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// The context pointer is ignored, so every leaf error in the first test names the value "g.f", and
// the expected texts there depend on that spelling.
std::string leaf_name(const void*) { return "g.f"; }

// The constructor only fills in the configuration; the host starts in the first run(). A test may
// therefore still change bench.config between building a bench and running its first script.
struct RawBench {
  ModBench bench;
  RawBench() { qvtest::use_fx_layers(bench.config); }
  // Loads a mod running `script`; the first line of its error, empty when it runs.
  std::string run(const std::string& script) {
    // The counter is shared by all benches of the process, so folders are named m1, m2 and so on
    // without repeating, and a second script on one bench never overwrites the first.
    static int serial = 0;
    const std::string folder = "m" + std::to_string(++serial);
    // The folder has to be on disk before the host starts or scans, because that is when it is
    // picked up.
    qvtest::write_mod(bench.mods_dir(), folder, script, ENABLED);
    // Output printed while the mod loads is captured and thrown away. Each capture needs its
    // matching GetCapturedStdout before the next one begins.
    testing::internal::CaptureStdout();
    // The first script of a bench starts the host; later ones make the running host scan again.
    if (!bench.host) bench.start();
    else bench.host->scan();
    testing::internal::GetCapturedStdout();
    // Cases compare one line of text, so anything that follows the message, such as further lines
    // of a Lua error, is cut here.
    return qvtest::first_line(bench.info(folder).error);
  }
};
}  // namespace

TEST(RawLeaf, ChecksEveryKindWithItsText) {
  const RawType i8 = raw_integer_type<std::int8_t>();
  const RawType u8 = raw_integer_type<std::uint8_t>();
  const RawType number = raw_number_type();
  // Seven bytes of storage leave room for six characters and the terminator: "abcdef" is accepted
  // below, and "abcdefg" is refused with "at most 6 bytes".
  const RawType text = raw_string_type<7>();
  // The gap at 1 separates two refusals: 1 fits the byte but names no enumerator, while 300 fails
  // the 0 to 255 range before the enumerators matter.
  const RawEnumerator modes[] = {{"A", 0}, {"B", 2}};
  const RawType mode = raw_enumeration_type<std::uint8_t>(RawKind::enumeration, "Mode", modes);
  // Without any enumerators only 0 is accepted, since every set bit is then an unknown flag.
  const RawType no_flags = raw_enumeration_type<std::uint8_t>(RawKind::flags, "None", {});
  // 5 is 1 + 4 and passes. 7 is 1 + 2 + 4, and the error names only the bits left over after the
  // known flags are removed, which is 2.
  const RawEnumerator bits[] = {{"A", 1}, {"B", 4}};
  const RawType flags = raw_enumeration_type<std::uint8_t>(RawKind::flags, "Bits", bits);
  const RawType boolean = raw_boolean_type();
  const RawType structure = raw_struct_type("S", {});
  // The default range {} adds no limit of its own, so the type's limits apply; an empty error
  // means that the value is accepted.
  struct Case {
    const RawType* type;
    RawRange range;
    RawValue value;
    std::string error;
  };
  // A given range is intersected with the type's limits. For u8 with 300 to 400 the lower bound
  // becomes the larger of 0 and 300 and the upper the smaller of 255 and 400, giving "300 to 255".
  // For numbers, 3.4028234663852886e38 is the largest finite float and passes, while 3.5e38 is
  // finite as a double but too large for a float.
  const Case cases[] = {
      {&u8, {}, std::int64_t{255}, ""},
      {&u8, {}, std::int64_t{256}, "256 is out of range for g.f (0 to 255)"},
      {&i8, {0, 10}, std::int64_t{-1}, "-1 is out of range for g.f (0 to 10)"},
      {&i8, {}, std::int64_t{128}, "128 is out of range for g.f (-128 to 127)"},
      {&u8, {300, 400}, std::int64_t{0}, "0 is out of range for g.f (300 to 255)"},  // an empty range refuses all
      {&u8, {}, 2.5, "g.f needs an integer, not a number"},
      {&u8, {}, true, "g.f needs an integer, not a boolean"},
      {&mode, {}, std::int64_t{2}, ""},
      {&mode, {}, std::int64_t{1}, "1 is not a value of g.f"},
      {&mode, {}, std::int64_t{300}, "300 is out of range for g.f (0 to 255)"},
      {&no_flags, {}, std::int64_t{0}, ""},
      {&no_flags, {}, std::int64_t{8}, "8 is not a flag of g.f"},
      {&flags, {}, std::int64_t{5}, ""},
      {&flags, {}, std::int64_t{7}, "2 is not a flag of g.f"},
      {&boolean, {}, std::int64_t{1}, "g.f needs a boolean, not an integer"},
      {&number, {}, 3.4028234663852886e38, ""},
      {&number, {}, 3.5e38, "g.f is out of range for a float"},
      {&number, {}, std::nan(""), "g.f is not a finite number"},
      {&number, {}, std::string("1"), "g.f needs a number, not a string"},
      {&text, {}, std::string("abcdef"), ""},
      {&text, {}, std::string("abcdefg"), "g.f is too long (at most 6 bytes)"},
      {&text, {}, std::string("a\0b", 3), "g.f contains a NUL byte"},
      {&structure, {}, std::int64_t{1}, "g.f is a struct, not a value"},
  };
  // The value goes through raw_as_kind before the check, so the leaf check sees it already
  // converted to the kind of its type where such a conversion exists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(raw_leaf_error(*c.type, c.range, raw_as_kind(*c.type, c.value), {nullptr, leaf_name}), c.error);
  }
  // An integer becomes a double for a number type. This is what lets a Lua integer such as 2 be
  // stored in a float field.
  EXPECT_EQ(raw_as_kind(number, std::int64_t{3}), RawValue(3.0));
  EXPECT_EQ(raw_range_text({0, 255}), "(0 to 255)");
}

// The whole script runs as one mod. A failing Lua assert comes back as the text from run(), and
// the C++ checks afterwards read the same memory directly, so a write that only the proxies could
// see would fail here.
TEST(RawLayer, ReadsAndWritesGlobalsThroughProxies) {
  RawBench raw;
  // Arrays count from 0, so a copy of the two-element pair has entries 0 and 1 and nil at 2. A
  // float key with a whole value, 1.0, works as index 1. pairs() follows field order and lists the
  // read-only hp_max as well. The proxy q is kept across both collections and then reads 40,
  // written through a newly fetched proxy, so proxies refer to memory and hold no copied value.
  EXPECT_EQ(raw.run(R"(
    local p = qv.raw.fx_player
    assert(p.vitals.hp == 50 and qv.raw.fx_counter == 0)
    p.vitals.hp = 120
    p.list[3] = -5
    p.pos.x = 2.0
    p.speed = 2
    p.name = 'xyz'
    p.alive = false
    p.flags = 5
    p.mode = 4
    qv.raw.fx_counter = 1000
    assert(p.list[1.0] == 11 and #p.list == 4 and #p.pair == 2)
    assert(tostring(p.list) == 'fx_player.list' and qv.raw.path(p.pair[1]) == 'fx_player.pair[1]')
    local names = {}
    for k, v in pairs(p.vitals) do names[#names + 1] = k .. '=' .. v end
    assert(table.concat(names, ',') == 'hp=120,hp_max=100,level=3')
    local n = 0 for k in pairs(p.vitals) do n = n + 1 end assert(n == 3)
    local c = qv.raw.copy(p.pair)
    assert(c[0].x == 1 and c[1].z == 6 and c[2] == nil)
    local q = p.pair[1]
    p = nil collectgarbage() collectgarbage()
    qv.raw.fx_player.pair[1].x = 40
    assert(q.x == 40 and qv.raw.fx_player.pair[1].y == 5)  -- proxies outlive collections and show the current value
    p = qv.raw.fx_player
    assert(getmetatable(qv.raw) == 'locked' and getmetatable(p) == 'locked')
    -- A proxy whose children were asked for answers as every other: the same child each time, and
    -- the proxy's type name in Lua's own errors.
    assert(p.pos == p.pos and p.pair[1] == p.pair[1] and p.pos ~= p.pair[0] and tostring(p) == 'fx_player')
    assert(select(2, pcall(function() return p < p end)):find('two quenlor.raw.proxy values', 1, true))
    assert(select(2, pcall(function() return p.pos < p.pos end)):find('two quenlor.raw.proxy values', 1, true))
    assert(not pcall(setmetatable, qv.raw, {}))
  )"),
            "");
  // 120 is above hp_max, which is 100, yet it is stored: a write is checked against the field's
  // declared range of 0 to 999 and not against other fields.
  EXPECT_EQ(fx_player.vitals.hp, 120);
  EXPECT_EQ(fx_player.list[3], -5);
  EXPECT_EQ(fx_player.pos.x, 2);
  // The script assigned the Lua integer 2, which was converted for the float field.
  EXPECT_EQ(fx_player.speed, 2.0f);
  EXPECT_STREQ(fx_player.name, "xyz");
  EXPECT_FALSE(fx_player.alive);
  EXPECT_EQ(fx_player.flags, 5);
  EXPECT_EQ(fx_player.pair[1].x, 40);
  EXPECT_EQ(qvtest::fx_counter, 1000);
}

TEST(RawLayer, RefusesWithExactTextsAndLeavesMemoryUnchanged) {
  // An empty error marks a script that must run; the memory checks are then skipped.
  struct Case {
    std::string script, error;
  };
  // Several rules meet in these cases. Read-only on a struct covers what lies inside it, and the
  // error names the struct: writing fx_locked.inner.x reports fx_locked.inner. A string key is
  // treated as a field name even if it looks like a number, so list['1'] fails as "not a struct".
  // Cases that first fetch p.pos or p.pair[0] repeat a refusal on a proxy that has already handed
  // out a child. In the last two, 16 steps below the global are allowed and the 17th is refused.
  const Case cases[] = {
      {"local x = qv.raw.nothing", "qv.raw has no global 'nothing'"},
      {"local x = qv.raw[1]", "the raw layer is indexed by a global's name, not number"},
      {"qv.raw.fx_player.vitals.hp = 1000", "1000 is out of range for fx_player.vitals.hp (0 to 999)"},
      {"qv.raw.fx_player.vitals.hp = -1", "-1 is out of range for fx_player.vitals.hp (0 to 999)"},
      {"qv.raw.fx_player.vitals.hp = 2.5", "fx_player.vitals.hp needs an integer, not a number"},
      {"qv.raw.fx_player.vitals.hp = nil", "fx_player.vitals.hp needs an integer, not nil"},
      {"qv.raw.fx_player.vitals.hp = {}", "fx_player.vitals.hp needs an integer, not table"},
      {"qv.raw.fx_player.vitals.hp_max = 1", "fx_player.vitals.hp_max is read-only: the game sets it from the level"},
      {"qv.raw.fx_locked.inner.x = 1", "fx_locked.inner is read-only: kept by the game"},
      {"qv.raw.fx_player.vitals = 1", "fx_player.vitals is a struct, not a value"},
      {"qv.raw.fx_player.list = 1", "fx_player.list is an array, not a value"},
      {"local x = qv.raw.fx_player.list[1.5]", "a raw proxy is indexed by a name or a number, not number"},
      {"local x = qv.raw.fx_player.list[true]", "a raw proxy is indexed by a name or a number, not boolean"},
      {"local x = qv.raw.fx_player.list[-1]", "raw arrays index from 0, and -1 is not an index"},
      {"local x = qv.raw.fx_player.list['1']", "fx_player.list is not a struct"},
      {"local x = qv.raw.fx_player.list[4]", "fx_player.list[4] is past the end (4 elements)"},
      {"local x = qv.raw.fx_player[0]", "fx_player is not an array"},
      {"local x = qv.raw.fx_player.nope", "fx_player has no field 'nope'"},
      {"local p = qv.raw.fx_player local _ = p.pos local x = p.nope", "fx_player has no field 'nope'"},
      {"local p = qv.raw.fx_player local _ = p.pos p.pos = 1", "fx_player.pos is a struct, not a value"},
      {"local p = qv.raw.fx_player local _ = p.pair[0] local x = p.pair[2]", "fx_player.pair[2] is past the end (2 elements)"},
      {"local x = #qv.raw.fx_player", "fx_player is a struct, not an array"},
      {"qv.raw.fx_player.name = 'abcdefg'", "fx_player.name is too long (at most 6 bytes)"},
      {"qv.raw.fx_player.mode = 2", "2 is not a value of fx_player.mode"},
      {"qv.raw.fx_player.flags = 2", "2 is not a flag of fx_player.flags"},
      {"qv.raw.fx_player.speed = 1e39", "fx_player.speed is out of range for a float"},
      {"qv.raw.fx_player.alive = 1", "fx_player.alive needs a boolean, not an integer"},
      {"qv.raw.fx_counter = 1001", "1001 is out of range for fx_counter (0 to 1000)"},
      {"qv.raw.copy({})", "expected a raw proxy, got table"},
      {"qv.raw.path(1)", "expected a raw proxy, got number"},
      {"qv.raw.path('x')", "expected a raw proxy, got string"},
      {"qv.raw.copy(setmetatable({}, {}))", "expected a raw proxy, got table"},
      {"local d = qv.raw.fx_deep for i = 1, 16 do d = d[0] end", ""},
      {"local d = qv.raw.fx_deep for i = 1, 17 do d = d[0] end", "path too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Every case gets a new bench, so no script sees a host that an earlier refusal has run in.
    RawBench raw;
    // The snapshot is taken after the bench is built, so whatever the constructor sets up does not
    // count as a change made by the script.
    const qvtest::FxPlayer before = fx_player;
    EXPECT_EQ(raw.run(c.script), c.error);
    if (!c.error.empty()) {
      // Comparing the whole struct also catches a stray write to a field other than the one the
      // script addressed. The counter lies outside that struct and needs its own check.
      EXPECT_EQ(std::memcmp(&before, &fx_player, sizeof before), 0);
      EXPECT_EQ(qvtest::fx_counter, 0);
    }
  }
}

TEST(RawLayer, HostPathsFollowTheGrammar) {
  // This test builds no RawBench, so it resets the fixture itself; the 50 and 5 read below would
  // otherwise depend on what ran before.
  qvtest::fx_reset();
  const RawLayer& layer = qvtest::fx_raw_layer();
  // The read must yield a value and hold it as an integer: std::get throws if the variant holds
  // another alternative.
  EXPECT_EQ(std::get<std::int64_t>(*raw_read(layer, "fx_player.vitals.hp").value), 50);
  EXPECT_EQ(std::get<std::int64_t>(*raw_read(layer, "fx_player.pair[1].y").value), 5);
  EXPECT_EQ(raw_write(layer, "fx_player.list[2]", std::int64_t{-9}), "");
  EXPECT_EQ(fx_player.list[2], -9);
  // As from Lua, an integer is accepted for a float and converted, here 3 to 3.0f.
  EXPECT_EQ(raw_write(layer, "fx_player.speed", std::int64_t{3}), "");
  EXPECT_EQ(fx_player.speed, 3.0f);
  struct Case {
    std::string path, error;
  };
  // Index 1000000000 is still parsed and then refused by the array's length of 4, while 1000000001
  // already fails as a bad path. A path that is well formed but leads nowhere gets a text about
  // the global or field that is missing.
  const Case cases[] = {
      {"", "empty path"},
      {"fx_player..vitals", "bad path 'fx_player..vitals'"},
      {"fx_player.list[]", "bad path 'fx_player.list[]'"},
      {"fx_player.list[1", "bad path 'fx_player.list[1'"},
      {"[1]", "bad path '[1]'"},
      {"fx_player.list[1000000001]", "bad path 'fx_player.list[1000000001]'"},
      {"fx_player.list[1000000000]", "fx_player.list[1000000000] is past the end (4 elements)"},
      {"fx_player.vitals.", "bad path 'fx_player.vitals.'"},
      {"fx_player vitals", "bad path 'fx_player vitals'"},
      {"nobody.hp", "no global 'nobody'"},
      {"fx_player.vitals", "fx_player.vitals is a struct, not a value"},
      {"fx_player.vitals.mp", "fx_player.vitals has no field 'mp'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RawRead read = raw_read(layer, c.path);
    // Reading and writing must give the same text, since these refusals come from the path or its
    // target and not from the value 1.
    EXPECT_FALSE(read.value);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(raw_write(layer, c.path, std::int64_t{1}), c.error);
  }
  EXPECT_EQ(raw_write(layer, "fx_player.vitals.hp", std::int64_t{1000}),
            "1000 is out of range for fx_player.vitals.hp (0 to 999)");
  EXPECT_EQ(raw_write(layer, "fx_player.vitals.hp_max", std::int64_t{1}),
            "fx_player.vitals.hp_max is read-only: the game sets it from the level");
  EXPECT_EQ(raw_write(layer, "fx_player.name", std::string("a\0b", 3)), "fx_player.name contains a NUL byte");
  // The refused writes above must have left both fields at their reset values.
  EXPECT_EQ(fx_player.vitals.hp, 50);
  EXPECT_EQ(fx_player.vitals.hp_max, 100);
}

TEST(RawLayer, RefusesALayerWithAGlobalNamedCopyOrPath) {
  RawBench raw;
  // These objects are static so that they outlive the bench that refers to them; static storage
  // also lets the accessor lambda use `value` without a capture.
  static const RawType type = raw_integer_type<std::int32_t>();
  static std::int32_t value;
  static const RawGlobal globals[] = {{"path", &type, [] { return static_cast<void*>(&value); }, {}}};
  // The layer is replaced before run(), which starts the host. The name "path" would collide with
  // the function qv.raw.path that scripts call.
  raw.bench.config.raw_layer = {"qv.raw", "", globals};
  // The script itself cannot fail, so the error it reports comes from the refused layer.
  EXPECT_EQ(raw.run("x = 1"), "a raw global may not be named 'path'");
}

TEST(RawLayer, MakesTheTablePathOverWhateverHeldIt) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  // The first part of the path starts out as a number, which must be replaced by a table before
  // "raw" can be placed in it.
  luaL_dostring(lua, "qv = 5");
  raw_push_table_at(lua, "qv.raw");
  // The call leaves exactly one value on the stack, which the caller has to pop or use.
  EXPECT_EQ(lua_gettop(lua), 1);
  EXPECT_EQ(luaL_dostring(lua, "assert(type(qv) == 'table' and type(qv.raw) == 'table')"), LUA_OK);
  lua_close(lua);
}

// Valid slots of a pool of four are 0 to 3. A slot of -1, or one equal to the size, gives null and
// no pointer outside the array.
TEST(RawLayer, APoolSlotBecomesAPointerOnlyInsideItsPool) {
  int pool[4] = {};
  EXPECT_EQ(raw_pool_entry<int>(-1, pool, 4), nullptr);
  EXPECT_EQ(raw_pool_entry<int>(4, pool, 4), nullptr);
  EXPECT_EQ(raw_pool_entry<int>(3, pool, 4), pool + 3);
}
