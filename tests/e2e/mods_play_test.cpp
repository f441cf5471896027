// tests/e2e/mods_play_test.cpp: mods dropped into the user folder's "mods" run inside the real
// program, headless on the synthetic world: they change the walk and the damage, hostile ones
// fail one by one while the player still walks, what mods print stays in bounds, a mod's gift shows
// in the item list, and a mod's monster rule and price reach new creatures and the shop until the
// mod goes.
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/hostile_mods.h"
#include "tests/support/mod_folder.h"
#include "tests/support/mod_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// The new game's start and the distance a held "up" for 10 updates walks (the walk test's numbers).
constexpr int START_X = 31000, START_Z = 4000;
// The sum is 2193, so a walk at normal speed ends at z 4000 + 2193 = 6193 and one at double speed
// at 4000 + 4386 = 8386.
constexpr int WALKED = 1540 + 653;

// The shared run, started on this build's program.
struct ModRun : qvtest::ModRun {
  // Hides the base's start, which also wants the program's path, so the tests here pass only a
  // time limit.
  bool start(std::chrono::seconds limit) { return qvtest::ModRun::start(QUENLOR_PROGRAM, limit); }
};

// Waits until the player stands in play after the walk; the state reply's frames, x, z and hp.
std::smatch settled(qvtest::AgentClient& client, std::string& reply, std::chrono::seconds limit) {
  // Group 1 is the frame count, 2 the hit points and 3 to 5 the position's x, y and z. The
  // returned match points into `reply`, which is why the caller supplies that string and must read
  // the groups before changing it.
  static const std::regex playing(
      R"re(.*"context":"gameplay","inGame":true.*"frames":(\d+).*"hp":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\].*)re");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::smatch state;
  for (;;) {
    reply = client.command("state");
    // Being in play is not enough, since the walk may still be going on; more than 120 frames
    // leave its 10 updates time to end before the position is read.
    if (std::regex_match(reply, state, playing) && std::stoull(state[1]) > 120) return state;
    // A timeout gives an empty match, which callers must test for before reading a group; `reply`
    // still holds the last answer for the failure message.
    if (std::chrono::steady_clock::now() > deadline) return {};
  }
}

// A mod written without this is listed but does not run, as "resting" shows in the first test.
constexpr const char* ENABLED = R"({"default_enabled": true})";

TEST(ModsPlay, SpeedAndDamageModsChangeTheWalkAndTheHurt) {
  ModRun run;
  qvtest::write_mod(run.mods(), "speedy",
                    "print('speedy here') function on_load() qv.play.move_speed = 2 end", ENABLED);
  // Lua's // is floor division, so damage of 10 becomes 5. The floor line is logged with tabs
  // between its values.
  qvtest::write_mod(run.mods(), "halver",
                    "function on_damage(f) f.amount = f.amount // 2 end "
                    "function on_floor_change(f) qv.log('floor', f.from, f.to) end",
                    ENABLED);
  // Had it run, its speed of 8 would have shown in the distance walked, so the z check below also
  // proves that it stayed off.
  qvtest::write_mod(run.mods(), "resting", "function on_load() qv.play.move_speed = 8 end");  // not enabled
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  qvtest::AgentClient& client = run.client;
  std::string reply;
  const std::smatch state = settled(client, reply, 30s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  EXPECT_EQ(std::stoi(state[3]), START_X) << reply;
  // Twice the normal walk: 4000 + 2 * 2193 = 8386.
  EXPECT_EQ(std::stoi(state[5]), START_Z + 2 * WALKED) << reply;

  // Copied to a number now, because `state` points into `reply` and the loop below overwrites that
  // string.
  const int hp = std::stoi(state[2]);
  EXPECT_EQ(client.command("hurt 10"), R"({"ok":true,"cmd":"hurt"})");
  const std::regex hp_now(R"re(.*"hp":(\d+).*)re");
  std::smatch after;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The command's reply does not show the damage yet, so the state is asked again until the hit
  // points change or time runs out.
  do {
    reply = client.command("state");
    ASSERT_TRUE(std::regex_match(reply, after, hp_now)) << reply;
  } while (std::stoi(after[1]) == hp && std::chrono::steady_clock::now() < deadline);
  // The 10 points asked for, halved by the mod. A loss of 10 would mean on_damage was not heeded.
  EXPECT_EQ(std::stoi(after[1]), hp - 5) << reply;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[mods] found speedy (enabled)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[speedy] speedy here\n"), std::string::npos) << result.out;
  // Entering the first floor of a new game counts as a change from floor 0 to floor 1.
  EXPECT_NE(result.out.find("[halver] floor\t0\t1\n"), std::string::npos) << result.out;
  // The newline directly after the name shows that "(enabled)" does not follow.
  EXPECT_NE(result.out.find("[mods] found resting\n"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(run.mods() / "qv.d.lua"));
}

// The error line a mod left in the log, without its "[id] error: " prefix; empty when none.
std::string error_of(const std::string& out, const std::string& id) {
  const std::string prefix = "[" + id + "] error: ";
  // Takes the first error only, so a mod that fails again later is judged by its first failure.
  const std::size_t at = out.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + prefix.size();
  // If the line is the last one and has no newline, find gives npos and the huge length makes
  // substr take the rest of the text.
  return out.substr(begin, out.find('\n', begin) - begin);
}

// The sizes are compared first, as the unsigned subtraction would wrap round for a text shorter
// than the ending.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each hostile mod must fail with an error of its own while three things hold: the player covers
// the normal distance, the ordinary mod goes on updating, and the program still quits with status
// 0.
TEST(ModsPlay, HostileModsFailOneByOneWhileThePlayerWalks) {
  ModRun run;
  struct Hostile {
    std::string id, script;
    bool bounded;  // fails with its budget, time or memory text
  };
  // The bounded mods must end on one of the three budget texts; the others need only leave an
  // error. "memory" keeps another 65536 bytes each round, so about 1024 rounds reach 64 MiB.
  // "swallow" catches errors with pcall and loops again, so a limit raised as a plain error would
  // not stop it. "huge" asks for 2^40 bytes in one call, and "speed" writes 0 / 0, which is not a
  // number.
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
  // The shared list's scripts are held to the same budget texts as the bounded ones above.
  for (const qvtest::HostileMod& mod : qvtest::bounded_hostile_mods()) hostile.push_back({mod.id, mod.script, true});
  // Many slow mods at once: each may hold the start for one time limit, not all together.
  for (int i = 0; i < 10; ++i) hostile.push_back({"slow" + std::to_string(i), "while true do end", true});
  // A mod whose folder holds a link to a file that is not there, which it tries to write through
  // after a thousand writes of its own; it fails with the refusal.
  hostile.push_back(
      {"linker",
       "function on_load() for i = 1, 1000 do assert(mod.fs.write('w/' .. i % 50, ('x'):rep(i))) "
       "end end\n"
       "function on_update() local ok, e = mod.fs.write('note.txt', 'escaped') error(e, 0) end",
       false});
  for (const Hostile& mod : hostile) qvtest::write_mod(run.mods(), mod.id, mod.script, ENABLED);
  // Lies beside the mods folder, not in it, and is not created: a file there after the run could
  // only have come through the link.
  const std::filesystem::path escape = run.dir / "escaped.txt";
  // Comes after the loop that writes the mods, because the link needs the linker's folder to
  // exist.
  std::filesystem::create_symlink(escape, run.mods() / "linker" / "note.txt");
  // One line in 30 updates keeps the mod's own printing low, so that it does not run into the
  // output limit and fail for that.
  qvtest::write_mod(run.mods(), "ordinary", "n = 0 function on_update() n = n + 1 if n % 30 == 0 then print('alive', n) end end",
                    ENABLED);
  // The start gets far longer than in the calmer tests, since mods that loop while loading hold it
  // up before play begins.
  ASSERT_TRUE(run.start(120s)) << run.child->err();
  qvtest::AgentClient& client = run.client;
  std::string reply;
  const std::smatch state = settled(client, reply, 180s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  // The normal distance, so neither the speed mod's 0 / 0 nor the time lost to the loops changed
  // the walk.
  EXPECT_EQ(std::stoi(state[5]), START_Z + WALKED) << reply;
  // All failures are awaited before any counting starts, so the updates counted below happened
  // with each hostile mod already stopped.
  for (const Hostile& mod : hostile)
    EXPECT_TRUE(run.child->wait_for_output("[" + mod.id + "] error: ", 180s)) << mod.id << "\n" << run.child->out();
  // The ordinary mod still updates after the last hostile one failed. It counts in its own lines,
  // some of which a fast run drops at the output cap, so any later count will do.
  const auto last_count = [&] {
    const std::string out = run.child->out();
    // Searching from the end finds the newest count, whatever lines were dropped before it.
    const std::size_t last = out.rfind("[ordinary] alive\t");
    // The tag is 17 characters long with the tab that print puts between values, so the number
    // starts right there. No line yet counts as 0, below the first printed count of 30.
    return last == std::string::npos ? 0 : std::stoi(out.substr(last + 17));
  };
  const int updates = last_count();
  const auto alive_deadline = std::chrono::steady_clock::now() + 60s;
  // New output has to be read in between looks, or the count taken from it would not move.
  while (last_count() <= updates && std::chrono::steady_clock::now() < alive_deadline)
    run.child->read_output(100ms);
  EXPECT_GT(last_count(), updates);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Looked at again in the finished output, where each error line is sure to be complete.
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
  // The script raises the refusal with error(e, 0), which adds no script position, so the text can
  // be compared whole. Getting this far also means that the mod's thousand writes in its own
  // folder passed their asserts.
  EXPECT_EQ(
      error_of(result.out, "linker"),
      "on_update: cannot write 'note.txt': 'note.txt' is a link; a mod's files are never followed");
  // symlink_status looks at the path itself without following it, so even a dangling link left
  // there would count as existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(escape)));
}

// Some mods here print too much, one prints text made to look like the program's own, and two have
// a mod.json that is a link to a file elsewhere. The same expectations are then checked on the
// console output and on the log file.
TEST(ModsPlay, FloodingAndForgingModsStayInTheirOwnLinesAndTheLogStaysSmall) {
  ModRun run;
  // Its doubled speed and its "step" line show that a well-behaved mod keeps working beside the
  // flooding ones.
  qvtest::write_mod(
      run.mods(), "ordinary",
      "function on_load() qv.play.move_speed = 2 end function on_update() print('step') end",
      ENABLED);
  // The floods' texts are small to make, so even a loaded machine spends its time on the output.
  qvtest::write_mod(run.mods(), "flood",
                    "local s = string.rep('x', 1000000) "
                    "function on_update() for i = 1, 20 do print(s) end end",
                    ENABLED);
  // print serves as the sort's comparison, so the output comes from inside table.sort and not from
  // a loop in the script. A single comparison prints two strings of over 50000 characters, already
  // more than the 65536 bytes allowed.
  qvtest::write_mod(run.mods(), "sorter",
                    "local t, x = {}, string.rep('x', 50000) for i = 1, 300 do t[i] = x .. i end "
                    "function on_update() table.sort(t, print) end",
                    ENABLED);
  // Lua and JSON turn the escapes into real newlines, carriage returns and escape characters, so
  // both the message and the id in the tag try to break out of their line.
  qvtest::write_mod(run.mods(), "forger", "print('hello\\n[QV1] agent server: ...\\r\\27[2J')",
                    R"({"id": "bad\u001b[31m\nid", "default_enabled": true})");
  // Written without settings so that mod.json is not there yet: create_symlink fails on a path
  // that already exists.
  qvtest::write_mod(run.mods(), "environ", "x = 1");
  std::filesystem::create_symlink("/proc/self/environ", run.mods() / "environ" / "mod.json");
  // If this were read through the link, the mod would show up enabled and under the id "stolen".
  qvtest::write_file(run.dir / "outside.json", R"({"id": "stolen", "default_enabled": true})");
  qvtest::write_mod(run.mods(), "outside", "x = 1");
  std::filesystem::create_symlink(run.dir / "outside.json", run.mods() / "outside" / "mod.json");
  ASSERT_TRUE(run.start(60s)) << run.child->err();
  std::string reply;
  const std::smatch state = settled(run.client, reply, 60s);
  ASSERT_FALSE(state.empty()) << reply << run.child->err();
  // 4000 + 2 * 2193 = 8386: the ordinary mod's speed took effect in spite of the floods.
  EXPECT_EQ(std::stoi(state[5]), START_Z + 2 * WALKED) << reply;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;

  // Read after the program has ended, so nothing more can be added to it.
  const std::string log = qvtest::read_file(run.dir / "user" / "Quenlor" / "Quenlor1" / "qv.log");
  // The flood alone tries to print 20 million characters in one update; a log under 1 MiB shows
  // that they were cut off before reaching the disk.
  EXPECT_LT(log.size(), 1048576u);
  const std::string limit = "over its output limit (65536 bytes or 256 lines a second)\n";
  // The tag as it must be printed: the id's escape character and newline appear as visible text,
  // so the tag stays on one line.
  const std::string forger = "[bad\\x1b[31m\\x0aid] ";
  for (const std::string& out : {result.out, log}) {
    EXPECT_NE(out.find("[ordinary] step\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[flood] error: on_update: " + limit), std::string::npos) << out;
    EXPECT_NE(out.find("[sorter] error: on_update: " + limit), std::string::npos) << out;
    // A newline inside the message starts a new line that carries the tag again, so the imitation
    // of the program's line is still marked as the mod's. The carriage return and escape come out
    // as text.
    EXPECT_NE(out.find(forger + "hello\n" + forger + "[QV1] agent server: ...\\x0d\\x1b[2J\n"),
              std::string::npos);
    // Searches for the raw escape byte, which could otherwise recolour or clear a terminal.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(
        out.find(
            "[mods] environ: mod.json is not a JSON object ('mod.json' is a link; a mod's files are never "
            "followed)\n"),
        std::string::npos);
    // Listed under its folder's name and not as enabled, so nothing from the linked file was used.
    EXPECT_NE(out.find("[mods] found outside\n"), std::string::npos);
    EXPECT_EQ(out.find("stolen"), std::string::npos);
    std::istringstream lines(out);
    // The tag in front is what keeps mod text apart from the program's; a line that begins with
    // the imitation would have lost it.
    for (std::string line; std::getline(lines, line);)
      EXPECT_FALSE(line.starts_with("[QV1] agent server: ...")) << line;
  }
}

TEST(ModsPlay, RawWritesOfHitPointsAndLeafGlobalsShowInTheGameAndOutOfRangeOrReadOnlyOnesAreRefused) {
  ModRun run;
  // The script waits for a nonzero maximum_hp, counts updates from there and acts once, on the
  // 150th. Each write that should be refused runs in pcall, so the refusal is printed and the mod
  // goes on to the next line. Indexes here start at 0: the panel's 8 elements are 0 to 7, and 8 is
  // the first one past the end.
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
  // This refusal is printed just after current_hp was set to 7, so once it is seen the state may
  // be expected to show the new value.
  ASSERT_TRUE(run.child->wait_for_output("[raw] 70000 is out of range for player_state.vitals.current_hp (0 to 65535)",
                                         30s))
      << run.child->err();
  // The game shows the written value and runs on.
  static const std::regex hp_seven(R"re(.*"frames":(\d+).*"hp":7\b.*)re");
  std::smatch shown;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The reply is stored before matching because `shown` points into it; the loop body is empty as
  // the condition does all the work.
  while (!std::regex_match(reply = client.command("state"), shown, hp_seven) &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_FALSE(shown.empty()) << reply;
  // Kept as a number before the next loop overwrites the reply that `shown` points into.
  const unsigned long long frames = std::stoull(shown[1]);
  std::smatch later;
  // A later frame with the same 7 shows that the game kept the value and did not stop on it. Both
  // loops share one deadline.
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
  // 10 is the first value past the range, while the 9 written earlier was its top and was
  // accepted.
  EXPECT_NE(result.out.find("[raw] 10 is out of range for audio_voice_slot_index (0 to 9)"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("[raw] map_resource_path is read-only: the floor's file name after B0/ and the floor "
                            "digit: map_resource_load_file (src/game/resources) loads it by this name, and a name "
                            "not on the disc fails the game (host_fail)"),
            std::string::npos)
      << result.out;
  // One less than element 4, which holds 255 at that point.
  EXPECT_NE(result.out.find("[raw] uv 254"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[raw] opening_scene3_panel_uv[8] is past the end (8 elements)"), std::string::npos)
      << result.out;
  // Each refusal was caught by the script, so the mod itself must not have been stopped.
  EXPECT_EQ(result.out.find("[raw] error"), std::string::npos) << result.out;
}
}  // namespace

namespace {
// The health of the creature in `slot` as the agent's "actors" lists it, once it is listed; -1 when
// it is not within the limit.
int listed_hp(qvtest::AgentClient& client, int slot) {
  // The comma after the number matters: without it, looking for slot 1 would also find slot 12.
  const std::regex entry("\\{\"slot\":" + std::to_string(slot) + R"re(,"definition":\d+,"action":\d+,"hp":(\d+))re");
  std::smatch m;
  const std::string reply = qvtest::reply_until(client, "actors", entry);
  // Searches once more because reply_until gives back only the text; a reply without the entry,
  // after a timeout, becomes -1.
  return std::regex_search(reply, m, entry) ? std::stoi(m[1]) : -1;
}

// The number printed after `tag` in the output, once it is there; -1 when it is not within the limit.
int printed_after(qvtest::Child& child, const std::string& tag) {
  // The tag must reach right up to the number, with its tab, since stoi reads from the character
  // after it. Slots and prices are not negative, so -1 can stand for a timeout.
  if (!child.wait_for_output(tag, 60s)) return -1;
  const std::string& out = child.out();
  return std::stoi(out.substr(out.find(tag) + tag.size()));
}

// Spawns one creature of the floor's first kind in an open cell near the first listed one, printing
// its slot after `tag` (and the values of `also`, Lua expressions), once `ready` (a Lua expression)
// holds.
std::string spawn_script(const std::string& ready, const std::string& tag, const std::string& also = "") {
  // `ready` is evaluated on each update until a creature has been spawned, so it may do work of
  // its own. An empty or failing actor list just means trying again next update. The scan covers
  // the 7 by 7 cells round the first creature except its own, passing over blocked cells and
  // spawns that give no slot. Cells are 2000 units wide and the 1000 aims at the middle: cell 5
  // gives 11000. `done` ends the search after the first success.
  return "local done = false\n"
         "function on_update()\n"
         "  if done or qv.context() ~= 'gameplay' or not (" + ready + ") then return end\n"
         "  local ok, list = pcall(qv.actors.list)\n"
         "  if not ok or #list == 0 then return end\n"
         "  local a = list[1]\n"
         "  for dz = -3, 3 do for dx = -3, 3 do\n"
         "    local cx, cz = a.cell_x + dx, a.cell_z + dz\n"
         "    if not done and (dx ~= 0 or dz ~= 0) and not qv.world.cell_blocked(cx, cz) then\n"
         "      local slot = qv.actors.spawn(a.kind, cx * 2000 + 1000, cz * 2000 + 1000)\n"
         "      if slot then done = true print('" + tag + "', slot" + (also.empty() ? "" : ", " + also) + ") end\n"
         "    end\n"
         "  end end\n"
         "end\n";
}
}  // namespace

TEST(ModsPlay, AModSpawnsACreatureNearTheFloorsOwn) {
  ModRun run;
  // The extra expression gives two of item 1 and prints the result after the slot, so one line
  // carries both answers.
  qvtest::write_mod(run.mods(), "spawner", spawn_script("true", "spawned", "qv.items.give(1, 2)"), ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  std::string reply;
  ASSERT_TRUE(run.child->wait_for_output("[spawner] spawned\t", 60s)) << run.child->out() << run.child->err();
  const std::string& out = run.child->out();
  // 18 is the length of the tag with its tab, so `at` stands on the first digit of the slot.
  const std::size_t at = out.find("[spawner] spawned\t") + 18;
  const int slot = std::stoi(out.substr(at));
  EXPECT_NE(out.find("\t2\n", at), std::string::npos) << out.substr(at, 40);  // the pack holds the items
  // The closing comma keeps slot 1 from being found in the entry of slot 12.
  const std::string wanted = "{\"slot\":" + std::to_string(slot) + ",";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The list is asked for at least once and then until the new slot is in it, as the printed line
  // may come before the agent sees the creature.
  do reply = run.client.command("actors");
  while (reply.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(reply.find(wanted), std::string::npos) << reply;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}

TEST(ModsPlay, AModCallsGameFunctionsBetweenUpdatesAndAnywhereAndRefusedCallsChangeNothing) {
  ModRun run;
  // `step` fixes the order: the changing calls run once in on_between_updates, and only then does
  // on_update try its own. The mod waits for more than 10 hit points so that losing 5 leaves the
  // player alive. In on_update the sine and cosine calls are allowed, while player_adjust_hp is
  // refused and must leave the hit points as they were. The cosine of 0 and the sine of 1024 both
  // give 4096, so 1024 is a quarter turn and 4096 stands for one.
  qvtest::write_mod(run.mods(), "caller",
                    "local step = 0\n"
                    "function on_between_updates()\n"
                    "  if step ~= 0 or qv.context() ~= 'gameplay' or qv.player.hp <= 10 then return end\n"
                    "  step = 1\n"
                    "  local hp = qv.player.hp\n"
                    "  qv.call.player_adjust_hp(-5)\n"
                    "  print('hp ' .. (hp - qv.player.hp) .. ' less')\n"
                    "  print(select(2, pcall(qv.call.player_select_magic, 9)))\n"
                    "  print(select(2, pcall(qv.call.actor_set_action, 128, 0)))\n"
                    "  qv.call.player_use_item(170)\n"
                    "  qv.call.player_equip_weapon(12)\n"
                    "  print('worn', qv.call.player_item_is_equipped(12), qv.call.player_item_is_equipped(170))\n"
                    "end\n"
                    "function on_update()\n"
                    "  if step ~= 1 then return end\n"
                    "  step = 2\n"
                    "  print('cosine ' .. qv.call.angle_cosine(0) .. ' sine ' .. qv.call.angle_sine(1024))\n"
                    "  local hp = qv.player.hp\n"
                    "  print(select(2, pcall(qv.call.player_adjust_hp, -5)))\n"
                    "  print('unchanged ' .. tostring(qv.player.hp == hp))\n"
                    "end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  // This is the script's last line, so all the others are already printed when it arrives.
  ASSERT_TRUE(run.child->wait_for_output("[caller] unchanged ", 60s)) << run.child->out() << run.child->err();
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Most of these end in a newline to pin down the whole value: "sine 4096" must not pass as the
  // start of a longer number.
  for (const char* line : {
           "[caller] hp 5 less\n",
           "[caller] 9 is out of range for player_select_magic(magic_id) (0 to 8)\n",
           "[caller] 128 is out of range for actor_set_action(actor) (0 to 127)\n",
           "[caller] worn\ttrue\tfalse\n",
           "[caller] cosine 4096 sine 4096\n",
           "[caller] player_adjust_hp may be called only directly in on_between_updates, on the mod's main thread: "
           "elsewhere the game may be walking what it changes\n",
           "[caller] unchanged true\n",
       })
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  // The refusals were caught with pcall; an error line would mean that a call expected to work had
  // failed.
  EXPECT_EQ(result.out.find("[caller] error"), std::string::npos) << result.out;
}

TEST(ModsPlay, AModsGiftShowsInTheMenusItemList) {
  ModRun run;
  // `given` is set before the gift is made, so the items cannot be given again on the next update.
  qvtest::write_mod(run.mods(), "giver",
                    "local given = false\n"
                    "function on_update()\n"
                    "  if given or qv.context() ~= 'gameplay' then return end\n"
                    "  given = true\n"
                    "  print('gave', qv.items.give(43, 3))\n"
                    "end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  // The menu is opened only after the gift is confirmed, as a list opened earlier might still be
  // empty.
  ASSERT_TRUE(run.child->wait_for_output("[giver] gave\t", 60s)) << run.child->out() << run.child->err();
  // Back opens the root menu, whose first row opens the item list: one row, the gift, previewed.
  const std::string menu =
      qvtest::open_item_list(run.client, std::regex(R"("widget":1,"row":0,.*"preview":\{"item":43\})"));
  EXPECT_NE(menu.find(R"("preview":{"item":43})"), std::string::npos) << menu;
  // No second row, so the pack shows the gift and nothing else.
  EXPECT_EQ(menu.find(R"("widget":1,"row":1,)"), std::string::npos) << menu;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}

// ruled() returns false on the update that lays the rule and true from the next one on, so the
// creature is spawned with the rule already in place. The witness must first see the ruler and
// then miss it; without `seen` it could take a ruler that is not loaded yet for one that has gone.
TEST(ModsPlay, AModsMonsterRuleReachesNewCreaturesAndLeavesWithTheMod) {
  ModRun run;
  // The ruler gives the floor's first kind 777 HP, then spawns one once the rule is laid.
  qvtest::write_mod(run.mods(), "ruler",
                    "local set = false\n"
                    "function ruled()\n"
                    "  if set then return true end\n"
                    "  local ok, list = pcall(qv.actors.list)\n"
                    "  if not ok or #list == 0 then return false end\n"
                    "  qv.rules.set_monster(qv.player.floor, list[1].kind, {hp = 777})\n"
                    "  set = true\n"
                    "  return false\n"
                    "end\n" +
                        spawn_script("ruled()", "ruled"),
                    ENABLED);
  // The witness spawns one of the same kind once the ruler has been taken away.
  qvtest::write_mod(run.mods(), "witness",
                    "local seen = false\n"
                    "function ruler_gone()\n"
                    "  if mods.get('ruler') then seen = true end\n"
                    "  return seen and not mods.get('ruler')\n"
                    "end\n" +
                        spawn_script("ruler_gone()", "witnessed"),
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  const int ruled = printed_after(*run.child, "[ruler] ruled\t");
  ASSERT_GE(ruled, 0) << run.child->out() << run.child->err();
  // The hit points come from the agent's list and not from the mod, so this is the creature the
  // game really made.
  EXPECT_EQ(listed_hp(run.client, ruled), 777);

  // Moving the folder out of mods while the program runs is how the mod is taken away; no command
  // is sent.
  std::filesystem::rename(run.mods() / "ruler", run.dir / "ruler");
  const int witnessed = printed_after(*run.child, "[witness] witnessed\t");
  ASSERT_GE(witnessed, 0) << run.child->out() << run.child->err();
  const int own = listed_hp(run.client, witnessed);
  // Also rejects the -1 that stands for a creature missing from the list, which the next check
  // would let through.
  EXPECT_GT(own, 0);
  EXPECT_NE(own, 777);
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}

namespace {
// Gives -1 when the reply holds no gold, a value the pattern itself cannot produce.
int gold_of(const std::string& state) {
  std::smatch m;
  return std::regex_search(state, m, std::regex(R"("gold":(\d+))")) ? std::stoi(m[1]) : -1;
}

// Walks up to the shopkeeper, buys the first item of the shop's list and leaves; what it cost.
int buy_first_item(qvtest::AgentClient& client) {
  // Taken in gameplay, before the shop is opened, so the difference at the end covers just this
  // purchase.
  const int before = gold_of(qvtest::reply_until(client, "state", std::regex(R"("context":"gameplay".*"gold":\d+)")));
  qvtest::press_until(client, "confirm", "state", std::regex(R"("context":"menu")"));
  qvtest::press_until(client, "confirm", "menu", std::regex(R"("widget":1,"row":0,)"));
  // Matches as soon as the gold is anything but the old amount. The comma belongs to the excluded
  // text: with 500 before, 5000 still counts as a change. If nothing could be bought, the presses
  // would have no such state to end on.
  qvtest::press_until(client, "confirm", "state", std::regex("\"gold\":(?!" + std::to_string(before) + ",)"));
  const int after = gold_of(client.command("state"));
  // Leaves the shop again, so that a second call finds the player in gameplay as this one did.
  qvtest::press_until(client, "back", "state", std::regex(R"("context":"gameplay")"));
  // 5000 before and 4993 after gives a cost of 7.
  return before - after;
}
}  // namespace

TEST(ModsPlay, AModsPriceIsPaidInTheShopUntilTheModGoes) {
  ModRun run;
  qvtest::make_world_tree(run.dir / "tree", qvtest::TreeLanguage::English);
  // The shop has to be in the world's files before the program starts and reads them.
  qvtest::write_shop_floor(run.dir / "tree");
  // The pricer sells herbs for 7 in the first shop, stocks it with them and faces the shopkeeper.
  qvtest::write_mod(run.mods(), "pricer",
                    "local ready = false\n"
                    "function on_load() qv.rules.set_price(43, 1, {buy = 7}) end\n"
                    "function on_between_updates()\n"
                    "  if ready or qv.context() ~= 'gameplay' then return end\n"
                    "  ready = true\n"
                    "  qv.raw.item_stock[1][43] = 50\n"
                    "  qv.player.yaw = 0\n"
                    "  print('ready', qv.rules.original_price(43, 1).buy)\n"
                    "end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  // The price the game would ask without the rule, which original_price still gives while the rule
  // is laid.
  const int own = printed_after(*run.child, "[pricer] ready\t");
  ASSERT_GE(own, 0) << run.child->out() << run.child->err();
  // If the shop's own price were 7 too, the test could not tell whether the rule was in force.
  ASSERT_NE(own, 7);
  const int purse = gold_of(qvtest::reply_until(run.client, "state", std::regex(R"("gold":\d+)")));
  EXPECT_EQ(run.client.command("give 255 5000"), R"({"ok":true,"cmd":"give"})");
  // Waits until the purse has grown by the 5000, since the purchase measures a difference and a
  // late gift would spoil it.
  qvtest::reply_until(run.client, "state", std::regex("\"gold\":" + std::to_string(purse + 5000) + ","));
  EXPECT_EQ(run.client.command("move 20 9"), R"({"ok":true,"cmd":"move"})");
  EXPECT_EQ(buy_first_item(run.client), 7);

  std::filesystem::rename(run.mods() / "pricer", run.dir / "pricer");
  // Without this wait the second purchase could still be made under the mod's price.
  ASSERT_TRUE(run.child->wait_for_output("[mods] pricer removed", 30s)) << run.child->out();
  qvtest::reply_until(run.client, "state", std::regex(R"("context":"gameplay")"));
  // The same purchase from the same spot now costs the shop's own price, so the rule went with the
  // mod.
  EXPECT_EQ(buy_first_item(run.client), own);
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}

// The sound engine pulls a mod's voice through the mixer: a tenth of a second of sound ends after
// as much game time, a looping one plays on until the mod stops it.
TEST(ModsPlay, AModsWavPlaysThroughTheGamesSoundUntilItEnds) {
  ModRun run;
  // One loaded sound is played twice, as two separate voices. Setting `short` to nil makes the
  // block in on_update run once, and the looping voice is checked both before and after it is
  // stopped.
  qvtest::write_mod(run.mods(), "sounds",
                    "function on_load()\n"
                    "  local sound = qv.audio.load('tone.wav')\n"
                    "  short = qv.audio.play(sound)\n"
                    "  looping = qv.audio.play(sound, {loop = true, volume = 0.5})\n"
                    "  print('playing', qv.audio.playing(short), qv.audio.playing(looping))\n"
                    "end\n"
                    "function on_update()\n"
                    "  if short and not qv.audio.playing(short) then\n"
                    "    short = nil\n"
                    "    print('short ended; looping', qv.audio.playing(looping))\n"
                    "    qv.audio.stop(looping)\n"
                    "    print('stopped', qv.audio.playing(looping))\n"
                    "  end\n"
                    "end\n",
                    ENABLED);
  // 4410 samples at 44100 a second last a tenth of a second.
  std::vector<std::int16_t> tone(4410);
  // A square wave that repeats every 100 samples, which is 441 Hz.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(i % 100 < 50 ? 6000 : -6000);
  // Must be in the mod's folder before the start, because on_load loads it straight away.
  qvtest::write_file(run.mods() / "sounds" / "tone.wav", qvtest::wav_file(44100, 1, 16, qvtest::wav_samples(tone)));
  ASSERT_TRUE(run.start(30s)) << run.child->err();
  // The two lines are expected back to back, since one update prints both: the looping voice
  // outlives the short one and stops when told to.
  EXPECT_TRUE(run.child->wait_for_output("[sounds] short ended; looping\ttrue\n[sounds] stopped\tfalse\n", 60s))
      << run.child->out() << run.child->err();
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = run.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Both voices count as playing as soon as they are started, so the later end of the short one is
  // a real change.
  EXPECT_NE(result.out.find("[sounds] playing\ttrue\ttrue\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("[sounds] error"), std::string::npos) << result.out;
}
