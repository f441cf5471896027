// tests/e2e/mods_play_test.cpp: mods dropped into the user folder's "mods" run inside the real
// program, headless on the synthetic world: they change the walk and the damage, hostile ones
// fail one by one while the player still walks, and what mods print stays in bounds.
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/hostile_mods.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// The new game's start and the distance a held "up" for 10 updates walks (the walk test's numbers).
constexpr int START_X = 31000, START_Z = 4000;
constexpr int WALKED = 1540 + 653;

struct ModRun {
  qvtest::TempDir dir;
  int port = qvtest::free_loopback_port();
  std::filesystem::path mods() const { return dir / "user" / "Quenlor" / "Quenlor1" / "mods"; }

  std::unique_ptr<qvtest::Child> child;
  qvtest::AgentClient client;

  // Starts the program on the synthetic world and connects to its agent shell; false when either fails.
  bool start(std::chrono::seconds limit) {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
    qvtest::ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                   {"HOME", dir.path().string()},
                   {"QV_SHELL", std::to_string(port)},
                   {"QV_TEST_INPUT", "0:up:10"}};
    options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_STICK", "QV_TEST_SPIN",
                     "QV_TEST_TILT", "QV_TEST_GIVE"};
    options.working_directory = dir.path().string();
    child = std::make_unique<qvtest::Child>(
        QUENLOR_PROGRAM, std::vector<std::string>{"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
        options);
    return child->wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), limit) &&
           client.connect(port);
  }
};

// Waits until the player stands in play after the walk; the state reply's frames, x, z and hp.
std::smatch settled(qvtest::AgentClient& client, std::string& reply, std::chrono::seconds limit) {
  static const std::regex playing(
      R"re(.*"context":"gameplay","inGame":true.*"frames":(\d+).*"hp":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\].*)re");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::smatch state;
  for (;;) {
    reply = client.command("state");
    if (std::regex_match(reply, state, playing) && std::stoull(state[1]) > 120) return state;
    if (std::chrono::steady_clock::now() > deadline) return {};
  }
}

constexpr const char* ENABLED = R"({"default_enabled": true})";

TEST(ModsPlay, SpeedAndDamageModsChangeTheWalkAndTheHurt) {
  ModRun run;
  qvtest::write_mod(run.mods(), "speedy",
                    "print('speedy here') function on_load() qv.play.move_speed = 2 end", ENABLED);
  qvtest::write_mod(run.mods(), "halver",
                    "function on_damage(f) f.amount = f.amount // 2 end "
                    "function on_floor_change(f) qv.log('floor', f.from, f.to) end",
                    ENABLED);
  qvtest::write_mod(run.mods(), "resting", "function on_load() qv.play.move_speed = 8 end");  // not enabled
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  qvtest::AgentClient& client = run.client;
  std::string reply;
  const std::smatch state = settled(client, reply, 30s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  EXPECT_EQ(std::stoi(state[3]), START_X) << reply;
  EXPECT_EQ(std::stoi(state[5]), START_Z + 2 * WALKED) << reply;

  const int hp = std::stoi(state[2]);
  EXPECT_EQ(client.command("hurt 10"), R"({"ok":true,"cmd":"hurt"})");
  const std::regex hp_now(R"re(.*"hp":(\d+).*)re");
  std::smatch after;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    reply = client.command("state");
    ASSERT_TRUE(std::regex_match(reply, after, hp_now)) << reply;
  } while (std::stoi(after[1]) == hp && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(std::stoi(after[1]), hp - 5) << reply;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[mods] found speedy (enabled)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[speedy] speedy here\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[halver] floor\t0\t1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[mods] found resting\n"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(run.mods() / "qv.d.lua"));
}

// The error line a mod left in the log, without its "[id] error: " prefix; empty when none.
std::string error_of(const std::string& out, const std::string& id) {
  const std::string prefix = "[" + id + "] error: ";
  const std::size_t at = out.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + prefix.size();
  return out.substr(begin, out.find('\n', begin) - begin);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ModsPlay, HostileModsFailOneByOneWhileThePlayerWalks) {
  ModRun run;
  struct Hostile {
    std::string id, script;
    bool bounded;  // fails with its budget, time or memory text
  };
  std::vector<Hostile> hostile = {
      {"memory", "function on_update() local t = {} while true do t[#t + 1] = string.rep('x', 65536) .. #t end end",
       true},
      {"doubling", "function on_update() local s = 'x' while true do s = s .. s end end", true},
      {"pattern", "function on_update() string.find(string.rep('a', 100000), '.-.-.-.-.-.-.-.-b') end", true},
      {"recursion", "local function f() return 1 + f() end function on_update() f() end", false},
      {"coroutine", "function on_update() coroutine.wrap(function() while true do end end)() end", false},
      {"swallow", "function on_update() while true do pcall(function() while true do end end) end end", true},
      {"huge", "local s = string.rep('x', 1 << 40)", false},
      {"writes", "function on_update() qv.player.gold = -1 end", false},
      {"speed", "function on_update() qv.play.move_speed = 0 / 0 end", false},
  };
  for (const qvtest::HostileMod& mod : qvtest::bounded_hostile_mods()) hostile.push_back({mod.id, mod.script, true});
  // Many slow mods at once: each may hold the start for one time limit, not all together.
  for (int i = 0; i < 10; ++i) hostile.push_back({"slow" + std::to_string(i), "while true do end", true});
  for (const Hostile& mod : hostile) qvtest::write_mod(run.mods(), mod.id, mod.script, ENABLED);
  qvtest::write_mod(run.mods(), "ordinary", "n = 0 function on_update() n = n + 1 if n % 30 == 0 then print('alive', n) end end",
                    ENABLED);
  ASSERT_TRUE(run.start(120s)) << run.child->err();
  qvtest::AgentClient& client = run.client;
  std::string reply;
  const std::smatch state = settled(client, reply, 180s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  EXPECT_EQ(std::stoi(state[5]), START_Z + WALKED) << reply;
  for (const Hostile& mod : hostile)
    EXPECT_TRUE(run.child->wait_for_output("[" + mod.id + "] error: ", 180s)) << mod.id << "\n" << run.child->out();
  // The ordinary mod still updates after the last hostile one failed. It counts in its own lines,
  // some of which a fast run drops at the output cap, so any later count will do.
  const auto last_count = [&] {
    const std::string out = run.child->out();
    const std::size_t last = out.rfind("[ordinary] alive\t");
    return last == std::string::npos ? 0 : std::stoi(out.substr(last + 17));
  };
  const int updates = last_count();
  const auto alive_deadline = std::chrono::steady_clock::now() + 60s;
  while (last_count() <= updates && std::chrono::steady_clock::now() < alive_deadline)
    run.child->read_output(100ms);
  EXPECT_GT(last_count(), updates);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (const Hostile& mod : hostile) {
    const std::string error = error_of(result.out, mod.id);
    EXPECT_NE(error, "") << mod.id;
    if (mod.bounded)
      EXPECT_TRUE(ends_with(error, "over its instruction budget (100000000 per call)") ||
                  ends_with(error, "over its time limit (2000 ms per call)") ||
                  ends_with(error, "over its memory cap (64 MiB)"))
          << mod.id << ": " << error;
  }
  EXPECT_EQ(error_of(result.out, "ordinary"), "");
}

TEST(ModsPlay, FloodingAndForgingModsStayInTheirOwnLinesAndTheLogStaysSmall) {
  ModRun run;
  qvtest::write_mod(
      run.mods(), "ordinary",
      "function on_load() qv.play.move_speed = 2 end function on_update() print('step') end",
      ENABLED);
  // The floods' texts are small to make, so even a loaded machine spends its time on the output.
  qvtest::write_mod(run.mods(), "flood",
                    "local s = string.rep('x', 1000000) "
                    "function on_update() for i = 1, 20 do print(s) end end",
                    ENABLED);
  qvtest::write_mod(run.mods(), "sorter",
                    "local t, x = {}, string.rep('x', 50000) for i = 1, 300 do t[i] = x .. i end "
                    "function on_update() table.sort(t, print) end",
                    ENABLED);
  qvtest::write_mod(run.mods(), "forger", "print('hello\\n[QV1] agent server: ...\\r\\27[2J')",
                    R"({"id": "bad\u001b[31m\nid", "default_enabled": true})");
  qvtest::write_mod(run.mods(), "environ", "x = 1");
  std::filesystem::create_symlink("/proc/self/environ", run.mods() / "environ" / "mod.json");
  qvtest::write_file(run.dir / "outside.json", R"({"id": "stolen", "default_enabled": true})");
  qvtest::write_mod(run.mods(), "outside", "x = 1");
  std::filesystem::create_symlink(run.dir / "outside.json", run.mods() / "outside" / "mod.json");
  ASSERT_TRUE(run.start(60s)) << run.child->err();
  std::string reply;
  const std::smatch state = settled(run.client, reply, 60s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  EXPECT_EQ(std::stoi(state[5]), START_Z + 2 * WALKED) << reply;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;

  const std::string log = qvtest::read_file(run.dir / "user" / "Quenlor" / "Quenlor1" / "qv.log");
  EXPECT_LT(log.size(), 1048576u);
  const std::string limit = "over its output limit (65536 bytes or 256 lines a second)\n";
  const std::string forger = "[bad\\x1b[31m\\x0aid] ";
  for (const std::string& out : {result.out, log}) {
    EXPECT_NE(out.find("[ordinary] step\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[flood] error: on_update: " + limit), std::string::npos) << out;
    EXPECT_NE(out.find("[sorter] error: on_update: " + limit), std::string::npos) << out;
    EXPECT_NE(out.find(forger + "hello\n" + forger + "[QV1] agent server: ...\\x0d\\x1b[2J\n"),
              std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(
        out.find(
            "[mods] environ: mod.json is not a JSON object (a link out of the mod's folder)\n"),
        std::string::npos);
    EXPECT_NE(out.find("[mods] found outside\n"), std::string::npos);
    EXPECT_EQ(out.find("stolen"), std::string::npos);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_FALSE(line.starts_with("[QV1] agent server: ...")) << line;
  }
}

TEST(ModsPlay, RawWritesOfHitPointsAndLeafGlobalsShowInTheGameAndOutOfRangeOrReadOnlyOnesAreRefused) {
  ModRun run;
  qvtest::write_mod(run.mods(), "raw",
                    "function on_update()\n"
                    "  local v = qv.raw.player_state.vitals\n"
                    "  if v.maximum_hp == 0 then return end\n"
                    "  updates = (updates or 0) + 1\n"
                    "  if updates ~= 150 then return end\n"
                    "  print('read ' .. v.current_hp .. ' as ' .. qv.player.hp)\n"
                    "  v.current_hp = 7\n"
                    "  local ok, e = pcall(function() v.current_hp = 70000 end)\n"
                    "  print(e)\n"
                    "  local r = qv.raw\n"
                    "  r.audio_voice_slot_index = 9\n"
                    "  r.item_stock[2][254] = 3\n"
                    "  print('slot ' .. r.audio_voice_slot_index .. ' stock ' .. r.item_stock[2][254] ..\n"
                    "        ' path ' .. r.map_resource_path)\n"
                    "  print(select(2, pcall(function() r.audio_voice_slot_index = 10 end)))\n"
                    "  print(select(2, pcall(function() r.map_resource_path = 'B0/X' end)))\n"
                    "  r.opening_scene3_panel_uv[6] = r.opening_scene3_panel_uv[4] - 1\n"
                    "  print('uv ' .. r.opening_scene3_panel_uv[6])\n"
                    "  print(select(2, pcall(function() r.opening_scene3_panel_uv[8] = 0 end)))\n"
                    "end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  qvtest::AgentClient& client = run.client;
  std::string reply;
  ASSERT_FALSE(settled(client, reply, 30s).empty()) << reply << run.child->err();
  ASSERT_TRUE(run.child->wait_for_output("[raw] 70000 is out of range for player_state.vitals.current_hp (0 to 65535)",
                                         30s))
      << run.child->err();
  // The game shows the written value and runs on.
  static const std::regex hp_seven(R"re(.*"frames":(\d+).*"hp":7\b.*)re");
  std::smatch shown;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::regex_match(reply = client.command("state"), shown, hp_seven) &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_FALSE(shown.empty()) << reply;
  const unsigned long long frames = std::stoull(shown[1]);
  std::smatch later;
  while (!(std::regex_match(reply = client.command("state"), later, hp_seven) && std::stoull(later[1]) > frames) &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_FALSE(later.empty()) << reply;
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[raw] read "), std::string::npos) << result.out;
  // The leaf globals read and write through qv.raw, and refuse with their range and read-only reason.
  EXPECT_NE(result.out.find("[raw] slot 9 stock 3 path B"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[raw] 10 is out of range for audio_voice_slot_index (0 to 9)"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("[raw] map_resource_path is read-only: the floor's file name after B0/ and the floor "
                            "digit: map_resource_load_file (src/game/resources) loads it by this name, and a name "
                            "not on the disc fails the game (host_fail)"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("[raw] uv 254"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[raw] opening_scene3_panel_uv[8] is past the end (8 elements)"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("[raw] error"), std::string::npos) << result.out;
}
}  // namespace

TEST(ModsPlay, AModSpawnsACreatureNearTheFloorsOwn) {
  ModRun run;
  qvtest::write_mod(run.mods(), "spawner",
                    "local done = false\n"
                    "function on_update()\n"
                    "  if done or qv.context() ~= 'gameplay' then return end\n"
                    "  local ok, list = pcall(qv.actors.list)\n"
                    "  if not ok or #list == 0 then return end\n"
                    "  local a = list[1]\n"
                    "  for dz = -3, 3 do for dx = -3, 3 do\n"
                    "    local cx, cz = a.cell_x + dx, a.cell_z + dz\n"
                    "    if not done and (dx ~= 0 or dz ~= 0) and not qv.world.cell_blocked(cx, cz) then\n"
                    "      local slot = qv.actors.spawn(a.kind, cx * 2000 + 1000, cz * 2000 + 1000)\n"
                    "      if slot then done = true print('spawned', slot, qv.items.give(1, 2)) end\n"
                    "    end\n"
                    "  end end\n"
                    "end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  std::string reply;
  ASSERT_TRUE(run.child->wait_for_output("[spawner] spawned\t", 60s)) << run.child->out() << run.child->err();
  const std::string& out = run.child->out();
  const std::size_t at = out.find("[spawner] spawned\t") + 18;
  const int slot = std::stoi(out.substr(at));
  EXPECT_NE(out.find("\t2\n", at), std::string::npos) << out.substr(at, 40);  // the pack holds the items
  const std::string wanted = "{\"slot\":" + std::to_string(slot) + ",";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  do reply = run.client.command("actors");
  while (reply.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(reply.find(wanted), std::string::npos) << reply;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}
