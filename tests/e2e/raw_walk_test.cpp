// tests/e2e/raw_walk_test.cpp: a mod walks every global of qv.raw in the real program, reads every
// leaf and writes each one back, and the game's state trace stays that of a run without the walk.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
constexpr const char* ENABLED = R"({"default_enabled": true})";

// Once play has run a while, a slice of leaves per world update: every leaf read with pairs, each
// one written back as it was read; a refusal other than a read-only reason or a value outside the
// description is printed. Then a floor item count past the 64 floor items is refused and leaves the
// count.
std::string walker(bool walk) {
  std::string names;
  for (const quenlor::RawGlobal& global : qv_raw_layer().globals)
    names += "'" + std::string(global.name) + "', ";
  return "local names = {" + names + "}\n" + "local walk = " + (walk ? "true" : "false") + R"(
local updates, reads, writes, refused = 0, 0, 0, 0
local function visit(parent, key, value)
  if type(value) == 'userdata' or type(value) == 'table' then
    for k, v in pairs(value) do visit(value, k, v) end
    return
  end
  reads = reads + 1
  local ok, e = pcall(function() parent[key] = value end)
  if ok then
    writes = writes + 1
  elseif e:find(' is read%-only: ') or e:find(' is out of range for ') or e:find(' is not a value of ') then
    refused = refused + 1
  else
    print('unexpected ' .. e)
  end
  -- A slice of the walk per world update, so that no callback runs long on a busy machine.
  if reads % 2000 == 0 then coroutine.yield() end
end
local walker = coroutine.wrap(function()
  for _, name in ipairs(names) do visit(qv.raw, name, qv.raw[name]) end
  print('walked ' .. #names .. ' globals, ' .. reads .. ' leaves, ' .. writes .. ' written back, ' ..
        refused .. ' refused')
  local count = qv.raw.game_graphics_runtime.floor_item_count
  print(select(2, pcall(function() qv.raw.game_graphics_runtime.floor_item_count = 65 end)))
  print('count kept ' .. tostring(qv.raw.game_graphics_runtime.floor_item_count == count))
  return true
end)
local finished = false
function on_between_updates()
  if qv.context() ~= 'gameplay' then return end
  updates = updates + 1
  if walk and updates >= 20 and not finished then finished = walker() end
end
)";
}
}  // namespace

TEST(RawWalk, WritingBackEveryLeafLeavesTheGamesTraceAsItWas) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::filesystem::path mods = dir / "user" / "Quenlor" / "Quenlor1" / "mods";
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_TEST_INPUT", "40:up:30,60:left:20,70:attack:5"},
                 {"QV_CAPTURE", (dir / "play.bmp").string()},
                 {"QV_CAPTURE_FRAME", "300"}};
  options.unset = {"QV_LANGUAGE",    "APPIMAGE",      "QV_SHELL",     "QV_AGENT",
                   "QV_FLOOR_TRACE", "QV_FLOOR_DUMP", "QV_TEST_GIVE", "QV_TEST_STICK",
                   "QV_TEST_SPIN",   "QV_TEST_TILT"};
  options.working_directory = dir.path().string();
  options.limit = std::chrono::minutes(4);
  const std::vector<std::string> args = {"--headless", "--turbo", "--skip-intro", "--data",
                                         (dir / "tree").string()};
  std::string walked_output;
  for (const bool walk : {true, false}) {
    SCOPED_TRACE(walk ? "walking" : "idle");
    qvtest::write_mod(mods, "walker", walker(walk), ENABLED);
    options.env["QV_TRACE"] = (dir / (walk ? "walked.trace" : "idle.trace")).string();
    const qvtest::ProcessResult run = qvtest::run_quenlor(args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    if (walk) walked_output = run.out;
  }
  EXPECT_NE(walked_output.find("[walker] walked " + std::to_string(qv_raw_layer().globals.size()) +
                               " globals, "),
            std::string::npos)
      << walked_output;
  EXPECT_EQ(walked_output.find("[walker] unexpected"), std::string::npos) << walked_output;
  EXPECT_EQ(walked_output.find("[walker] error"), std::string::npos) << walked_output;
  EXPECT_NE(
      walked_output.find(
          "[walker] 65 is out of range for game_graphics_runtime.floor_item_count (0 to 64)\n"),
      std::string::npos)
      << walked_output;
  EXPECT_NE(walked_output.find("[walker] count kept true\n"), std::string::npos) << walked_output;
  const qvtest::ProcessResult compared = qvtest::run_quenlor(
      {"--compare-traces", (dir / "walked.trace").string(), (dir / "idle.trace").string()},
      options);
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}
