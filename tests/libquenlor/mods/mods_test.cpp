// tests/libquenlor/mods/mods_test.cpp: the mod host: discovery, the manifest, loading and failing.
#include "libquenlor/src/mods/mods.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>
#include <lua.h>

#include "tests/support/mod_folder.h"

using quenlor::ModCallback;
using quenlor::ModStatus;
using qvtest::ModBench;
using qvtest::write_file;
using qvtest::write_mod;

namespace {
// Gives a file a newer time than any before, so the next scan sees a change even within one
// clock tick.
void touch(const std::filesystem::path& path) {
  // The counter is shared by all tests in the process and never goes back: the first call sets a
  // time one hour ahead, the second two. Call this after writing the file, since a write would set
  // the time back to now.
  static int step = 0;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(++step));
}
}  // namespace

// Only the first two parts are read, so "1.1.x" passes as 1.1, but each of them must be all
// digits. 4294967296 is one more than 32 bits hold and is refused instead of wrapping to 0.
TEST(ModManifest, ParsesApiVersions) {
  struct Case {
    const char* text;
    bool version;
    std::uint32_t major, minor;
  };
  const Case cases[] = {{"1", true, 1, 0},      {"1.0", true, 1, 0},  {"1.2.3", true, 1, 2},
                        {"01.02", true, 1, 2},  {"1.1.x", true, 1, 1}, {"1.", false, 0, 0},
                        {".5", false, 0, 0},    {"1.x", false, 0, 0},  {"1.0x", false, 0, 0},
                        {" 1", false, 0, 0},    {"4294967296", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = quenlor::parse_api_version(c.text);
    ASSERT_EQ(version.has_value(), c.version);
    if (c.version) {
      // Major and minor are folded into one number, so 1.2 compares as 1002; that stays
      // unambiguous while minors are below 1000.
      EXPECT_EQ(version->major * 1000 + version->minor, c.major * 1000 + c.minor);
    }
  }
  // Names are matched without regard to case, and a mod.json in a subfolder counts like the one at
  // the top.
  EXPECT_TRUE(quenlor::reloads_mod("main.LUA"));
  EXPECT_TRUE(quenlor::reloads_mod("Mod.json"));
  EXPECT_TRUE(quenlor::reloads_mod("sub/mod.json"));
  EXPECT_TRUE(quenlor::is_assets_name("Assets"));
  EXPECT_FALSE(quenlor::is_assets_name("assets2"));
}

// The limit is inclusive: 100 bytes pass at 100 and are refused at 99. A folder gives no value,
// just like a missing file, whereas an empty file gives an empty string, which callers must tell
// apart from a failed read.
TEST(ModManifest, ReadsFilesUpToTheLimit) {
  qvtest::TempDir dir;
  write_file(dir / "f", std::string(100, 'x'));
  EXPECT_EQ(quenlor::read_file(dir / "f", 100)->size(), 100u);
  EXPECT_FALSE(quenlor::read_file(dir / "f", 99));
  EXPECT_FALSE(quenlor::read_file(dir / "missing", 100));
  EXPECT_FALSE(quenlor::read_file(dir.path(), 100));
  write_file(dir / "empty", "");
  EXPECT_EQ(quenlor::read_file(dir / "empty", 0), "");
}

TEST(ModHost, ChecksTheApiVersionAndManifest) {
  ModBench bench;
  struct Case {
    const char* folder;
    std::string manifest, error;
  };
  // The game's API is 1.1: an equal or lower minor of the same major runs, a third part is
  // ignored, and 1.2 and 2.0 are refused. The manifest text is 24 bytes, so "fits" is padded to
  // exactly 1048576 and "big" is one byte over, which reads as no JSON object. In "strflag" the
  // text "true" is not the boolean, so the mod stays off without an error.
  const Case cases[] = {
      {"v10", "{\"api_version\":\"1.0\",\"default_enabled\":true}", ""},
      {"v1", "{\"api_version\":\"1\",\"default_enabled\":true}", ""},
      {"v119", "{\"api_version\":\"1.1.9\",\"default_enabled\":true}", ""},
      {"v12", "{\"api_version\":\"1.2\",\"default_enabled\":true}", "written for API 1.2, and this game has 1.1"},
      {"v20", "{\"api_version\":\"2.0\",\"default_enabled\":true}", "written for API 2.0, and this game has 1.1"},
      {"v1x", "{\"api_version\":\"1.x\",\"default_enabled\":true}",
       "mod.json's api_version '1.x' is not a version like 1.0"},
      {"menu", "{\"default_enabled\":true,\"menu\":{}}", "mod.json's menu must be an array"},
      {"broken", "{\"default_enabled\":true", "mod.json is not a JSON object"},
      {"big", "{\"default_enabled\":true}" + std::string(1048576 - 24, ' ') + " ", "mod.json is not a JSON object"},
      {"fits", "{\"default_enabled\":true}" + std::string(1048576 - 24, ' '), ""},
      {"strflag", "{\"default_enabled\":\"true\"}", ""},
  };
  for (const Case& c : cases) write_mod(bench.mods_dir(), c.folder, "x = 1", c.manifest);
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const quenlor::ModInfo info = bench.info(c.folder);
    EXPECT_EQ(info.error, c.error);
    const bool runs = std::string(c.folder) != "strflag" && c.error.empty();
    // Without an error a mod is running or, for strflag, merely not running; with one it has
    // failed.
    EXPECT_EQ(info.status, runs ? ModStatus::running : c.error.empty() ? ModStatus::not_running : ModStatus::failed);
  }
}

// The names decide the order: a, ab, b, then only_assets, which has no manifest and goes by its
// folder, then zz. An empty id in the manifest falls back to the folder too, so f2 keeps that id.
TEST(ModHost, FindsOrdersAndNamesMods) {
  ModBench bench;
  write_mod(bench.mods_dir(), "f1", "", "{\"name\":\"b\"}");
  write_mod(bench.mods_dir(), "f2", "", "{\"name\":\"a\",\"id\":\"\"}");
  write_mod(bench.mods_dir(), "f3", "", "{\"name\":\"ab\"}");
  write_mod(bench.mods_dir(), "only_assets", "");
  std::filesystem::create_directories(bench.mods_dir() / "only_assets" / "assets");
  // A folder with neither a script, a manifest nor an assets folder is not listed at all.
  write_file(bench.mods_dir() / "not_a_mod" / "readme.txt", "x");
  write_mod(bench.mods_dir(), "zdup", "", "{\"id\":\"f1\",\"name\":\"zz\"}");
  testing::internal::CaptureStdout();
  bench.start();
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> order;
  for (const quenlor::ModInfo& mod : bench.host->mods()) order.push_back(mod.id);
  EXPECT_EQ(order, (std::vector<std::string>{"f2", "f3", "f1", "only_assets", "f1"}));
  // The second mod under an id stays in the list with this error, so a player can see why it does
  // not run.
  EXPECT_EQ(bench.host->mods()[4].error, "another mod (f1) has the id 'f1'");
  EXPECT_NE(out.find("[mods] zdup: another mod (f1) has the id 'f1'\n"), std::string::npos);
  EXPECT_NE(out.find("[mods] found f2\n"), std::string::npos);
}

// The running list names each id once, by the mod listed first under it (by name), also after
// that mod leaves and the other one under its id is enabled.
TEST(ModHost, RunningModsAreListedOncePerIdByTheFirstModUnderIt) {
  ModBench bench;
  write_mod(bench.mods_dir(), "a1", "x = 1", "{\"id\":\"same\",\"name\":\"a\",\"default_enabled\":true}");
  write_mod(bench.mods_dir(), "a2", "x = 1", "{\"id\":\"same\",\"name\":\"c\",\"default_enabled\":true}");
  write_mod(bench.mods_dir(), "b", "x = 1", "{\"name\":\"b\",\"default_enabled\":true}");
  // Static storage lets the lambda passed to each_running reach the list without a capture. It is
  // cleared on every call, so results do not add up.
  static std::vector<std::string> listed;
  const auto running = [&] {
    listed.clear();
    bench.host->each_running([](std::string_view id) { listed.emplace_back(id); });
    return listed;
  };
  const auto scan = [&] {
    testing::internal::CaptureStdout();
    bench.host->scan();
    testing::internal::GetCapturedStdout();
  };
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(running(), (std::vector<std::string>{"same", "b"}));
  std::filesystem::remove_all(bench.mods_dir() / "a1");
  scan();
  EXPECT_EQ(running(), std::vector<std::string>{"b"});  // the other one was never enabled
  testing::internal::CaptureStdout();
  bench.host->enable("same");
  testing::internal::GetCapturedStdout();
  // Enabling by id now reaches a2, as a1 is gone. Its name is "c", so it comes after b, although
  // the same id was first before.
  EXPECT_EQ(running(), (std::vector<std::string>{"b", "same"}));
}

// A scan reports a change for Lua files, for a mod.json at any depth and for files under the
// assets folder, whatever the case of their names. Other files, such as notes.txt, may change
// without a reload.
TEST(ModHost, ReloadsWhenCountedFilesChange) {
  ModBench bench;
  write_mod(bench.mods_dir(), "m", "x = 1", "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  const auto scan = [&] {
    testing::internal::CaptureStdout();
    bench.host->scan();
    return testing::internal::GetCapturedStdout();
  };
  struct Case {
    const char* file;
    bool reloads;
  };
  const Case cases[] = {{"notes.txt", false}, {"lib/util.LUA", true}, {"mod.json", true},
                        {"Assets/QV/X.TIM", true}, {"deep/mod.json", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = bench.mods_dir() / "m" / c.file;
    // mod.json is already there and only gets a new time; the others are created here. Creating
    // and touching both come before the one scan, so each case is judged by a single look at the
    // folder.
    if (!std::filesystem::exists(path)) write_file(path, c.file == std::string("mod.json") ? "{}" : "x");
    touch(path);
    const std::string out = scan();
    EXPECT_EQ(out.find("[m] changed on disk") != std::string::npos, c.reloads) << out;
  }
  // Removing a counted file has to reload the mod as well, though no remaining file has a newer
  // time.
  std::filesystem::remove(bench.mods_dir() / "m" / "lib" / "util.LUA");
  EXPECT_NE(scan().find("[m] changed on disk"), std::string::npos);
  std::filesystem::remove_all(bench.mods_dir() / "m");
  EXPECT_NE(scan().find("[mods] m removed\n"), std::string::npos);
  EXPECT_TRUE(bench.host->mods().empty());
}

// A bad manifest must not leave the old script running. The scan unloads the mod, marks it failed,
// and the bench records exactly one "m" as forgotten.
TEST(ModHost, UnloadsARunningModWhoseManifestTurnsBad) {
  ModBench bench;
  write_mod(bench.mods_dir(), "m", "x = 1", "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  bench.start();
  ASSERT_EQ(bench.info("m").status, ModStatus::running);
  write_file(bench.mods_dir() / "m" / "mod.json", "{ broken");
  touch(bench.mods_dir() / "m" / "mod.json");
  bench.host->scan();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").status, ModStatus::failed);
  EXPECT_EQ(bench.host->running_count(), 0u);
  EXPECT_EQ(bench.forgotten, std::vector<std::string>{"m"});
}

TEST(ModHost, FailsWithOneLineAndRetries) {
  ModBench bench;
  bench.config.instruction_budget = 1000000;
  write_mod(bench.mods_dir(), "m", "function on_update() error('boom') end", "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  // A second capture starts here, so the text checked below holds only what the failing callback
  // printed.
  testing::internal::CaptureStdout();
  bench.host->call_each(ModCallback::on_update);
  const std::string out = testing::internal::GetCapturedStdout();
  const quenlor::ModInfo info = bench.info("m");
  EXPECT_EQ(info.status, ModStatus::failed);
  // Failing does not switch a mod off: it stays enabled, which is why reload_all below tries it
  // again.
  EXPECT_TRUE(info.enabled);
  // rfind with position 0 finds a match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(info.error.rfind("on_update: main.lua:1: boom\nstack traceback:", 0), 0u) << info.error;
  EXPECT_EQ(out.rfind("[m] error: on_update: main.lua:1: boom", 0), 0u) << out;
  testing::internal::CaptureStdout();
  bench.host->reload_all();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").status, ModStatus::running);
  // An endless loop inside pcall still ends: after the overrun every instruction raises again.
  write_mod(bench.mods_dir(), "m",
            "function on_update() pcall(error, 'inner') local ok = pcall(function() while true do end end) end",
            "");
  touch(bench.mods_dir() / "m" / "main.lua");
  testing::internal::CaptureStdout();
  bench.host->scan();
  bench.host->call_each(ModCallback::on_update);
  testing::internal::GetCapturedStdout();
  // The whole text is compared, so an overrun carries no stack traceback. The error 'inner',
  // caught before it by a plain pcall, leaves no trace in it either.
  EXPECT_EQ(bench.info("m").error, "on_update: over its instruction budget (1000000 per call)");
}

// A main chunk that does not compile stops its mod with the compiler's message, which names the file
// and line, and no traceback of host functions; the game is told of each stop with the mod's name.
TEST(ModHost, ASyntaxErrorShowsOnlyTheCompilersMessageAndTheStopIsTold) {
  ModBench bench;
  std::vector<std::string> stops;
  // Recording id and name together shows that the name is the one from the manifest, not the
  // folder's.
  bench.config.mod_stopped = [&](std::string_view id, std::string_view name) {
    stops.push_back(std::string(id) + "/" + std::string(name));
  };
  write_mod(bench.mods_dir(), "m", "x = 1\nlocal = 2", "{\"default_enabled\":true,\"name\":\"Lamps\"}");
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  const quenlor::ModInfo info = bench.info("m");
  EXPECT_EQ(info.status, ModStatus::failed);
  // Equality, and not a prefix, is what proves that no traceback follows the compiler's message.
  EXPECT_EQ(info.error, "main.lua:2: <name> expected near '='");
  EXPECT_EQ(stops, std::vector<std::string>{"m/Lamps"});
  // A runtime error in the main chunk keeps its traceback: there it names the Lua code.
  write_mod(bench.mods_dir(), "m", "local t = nil\nlocal y = t.x", "");
  touch(bench.mods_dir() / "m" / "main.lua");
  testing::internal::CaptureStdout();
  bench.host->scan();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").error.rfind("main.lua:2: attempt to index a nil value (local 't')\nstack traceback:", 0), 0u)
      << bench.info("m").error;
  // A mod that had failed already and fails again after its reload is told as a new stop, so two
  // are recorded.
  EXPECT_EQ(stops.size(), 2u);
}

// The stored choice wins over the manifest: default_enabled is true, yet the stored false keeps
// the mod off until enable is called. Both calls write the new choice back and leave the stored
// config text as it was.
TEST(ModHost, EnablesDisablesAndStores) {
  ModBench bench;
  bench.stored["m"] = {false, "{\"volume\":3}"};
  write_mod(bench.mods_dir(), "m", "function on_unload() save.left = true end",
            "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  bench.start();
  EXPECT_EQ(bench.info("m").status, ModStatus::not_running);
  bench.host->enable("m");
  EXPECT_EQ(bench.info("m").status, ModStatus::running);
  EXPECT_TRUE(bench.stored["m"].enabled);
  bench.host->disable("m");
  // The second call finds the mod off and must do nothing; the count of "[m] disabled" lines at
  // the end checks that.
  bench.host->disable("m");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").status, ModStatus::not_running);
  EXPECT_FALSE(bench.stored["m"].enabled);
  EXPECT_EQ(bench.stored["m"].config_text, "{\"volume\":3}");
  // What on_unload puts into save is still collected, and it is kept after the mod is gone from
  // the running ones.
  EXPECT_EQ(bench.host->save_tables(), "{\"m\":{\"left\":true}}");
  std::size_t lines = 0;
  // Each search starts one past the last match, so the loop moves on and ends when no further line
  // is found.
  for (std::size_t at = out.find("[m] disabled"); at != std::string::npos; at = out.find("[m] disabled", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
}

// Each of eight mods keeps a config near the one-mod limit: the mod that would take all configs
// together past their cap is told so and keeps what it had stored, and room made is taken again.
TEST(ModHost, ConfigsOfAllModsTogetherStayUnderTheirCap) {
  // One config takes 1000010 bytes as JSON, the million x plus {"big":""}. Four make 4000040,
  // under the 4194304 of 4 MiB, and a fifth would make 5000050, so m5 is the first to be refused.
  ModBench bench;
  for (int i = 1; i <= 8; ++i) {
    write_mod(bench.mods_dir(), "m" + std::to_string(i),
              "function on_update() config.big = string.rep('x', 1000000) mod.save_config() end\n"
              "function on_between_updates() config.big = nil mod.save_config() end",
              "{\"default_enabled\":true}");
  }
  write_mod(bench.mods_dir(), "off", "", "{}");
  testing::internal::CaptureStdout();
  bench.start();
  // One mod a frame, in load order, so a slow machine cannot put any of them off to a later frame.
  for (int i = 1; i <= 8; ++i) {
    bench.host->frame_passed();
    bench.host->call("m" + std::to_string(i), ModCallback::on_update);
  }
  // The shared cap also holds for values set from the host, and for a mod that is not running.
  EXPECT_FALSE(bench.host->set_config_value("off", "big", std::string(1000000, 'y')));
  std::string out = testing::internal::GetCapturedStdout();
  std::size_t total = 0;
  for (const auto& [id, stored] : bench.stored) total += stored.config_text.size();
  EXPECT_LE(total, quenlor::MOD_CONFIG_TOTAL_LIMIT);
  EXPECT_GT(bench.stored["m4"].config_text.size(), 1000000u);
  EXPECT_EQ(bench.stored["m5"].config_text, "{}");
  const std::string refusal =
      "config is too large: the configs of all mods together may take at most 4 MiB";
  EXPECT_NE(out.find("[m5] cannot save config: " + refusal), std::string::npos)
      << out.substr(0, 2000);
  EXPECT_NE(out.find("[off] cannot set config.big: " + refusal + "\n"), std::string::npos);
  // A refused save is only reported; the mod itself goes on.
  EXPECT_EQ(bench.info("m5").status, ModStatus::running);

  testing::internal::CaptureStdout();
  bench.host->frame_passed();
  // m1 gives its million bytes back. With three large configs left, 3000030 bytes, m5 fits again
  // and the total returns to 4000040.
  bench.host->call("m1", ModCallback::on_between_updates);
  bench.host->frame_passed();
  bench.host->call("m5", ModCallback::on_update);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("cannot save config"), std::string::npos) << out.substr(0, 2000);
  EXPECT_EQ(bench.stored["m1"].config_text, "{}");
  EXPECT_GT(bench.stored["m5"].config_text.size(), 1000000u);
}

// The host compares the file's content with what it would write. Leaving an equal file alone keeps
// its time, and a file that differs, here by one added space, is written anew at the next start.
TEST(ModHost, WritesTheDefinitionsFileOnlyWhenChanged) {
  ModBench bench;
  bench.start();
  const std::filesystem::path path = bench.mods_dir() / "api.d.lua";
  const std::string text = qvtest::read_file(path);
  EXPECT_EQ(text.rfind("---@meta\n-- The API a mod is given, version 1.1.\n", 0), 0u);
  EXPECT_NE(text.find("---@class mod\n---@field id string (read-only) The mod's id"), std::string::npos);
  // The time is set an hour back so that a rewrite would show even within one clock tick.
  const auto old_time = std::filesystem::last_write_time(path) - std::chrono::hours(1);
  std::filesystem::last_write_time(path, old_time);
  bench.host.reset();
  bench.start();
  EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
  write_file(path, text + " ");
  bench.host.reset();
  bench.start();
  EXPECT_EQ(qvtest::read_file(path), text);
}

namespace {
// Functions bound into Lua are plain function pointers and cannot capture the bench, so they reach
// the host through this. It is set only while the test below makes its calls.
quenlor::ModHost* s_host = nullptr;

int disable_me(lua_State*) {
  s_host->disable("m");
  return 0;
}

// The exception must not pass through Lua's frames: the host turns it into a Lua error with the
// same text, which the script's pcall catches.
int throw_error(lua_State*) { throw std::runtime_error("bad thing"); }
}  // namespace

TEST(ModHost, BoundFunctionsRunGuarded) {
  ModBench bench;
  // The dotted name becomes nested tables, so a script reaches the functions as game.test.throw
  // and game.test.disable_me.
  bench.config.tables.push_back({"game.test", "", {{"disable_me", "fun()", "", disable_me},
                                                   {"throw", "fun()", "", throw_error}}, {}});
  write_mod(bench.mods_dir(), "m",
            "function on_update() local ok, e = pcall(game.test.throw) assert(not ok and e:find('bad thing'))"
            " game.test.disable_me() x = 1 end",
            "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  bench.start();
  // The pointer can only be set once start has made the host, and it must be set before the first
  // callback uses it.
  s_host = bench.host.get();
  // Disabling a mod from inside its own callback waits until the callback has returned.
  bench.host->call_each(ModCallback::on_update);
  const std::string out = testing::internal::GetCapturedStdout();
  // Cleared while the bench still exists, so that it does not outlive the host it points to.
  s_host = nullptr;
  // The script's own assert would show here, so an empty text also proves that the thrown
  // exception arrived as a Lua error holding 'bad thing'.
  EXPECT_EQ(bench.info("m").error, "");
  EXPECT_EQ(bench.info("m").status, ModStatus::not_running);
  EXPECT_NE(out.find("[m] disabled"), std::string::npos);
}
