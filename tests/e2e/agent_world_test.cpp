// tests/e2e/agent_world_test.cpp: the real program, headless on the synthetic world, changed
// through the agent shell's world commands, which act at the next world update.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Asks "state" until the reply matches `pattern` or 30 s pass; the last reply is returned.
std::string state_until(qvtest::AgentClient& client, const std::regex& pattern) {
  // The time is checked only after a reply, so at least one "state" is sent. On a timeout the last
  // reply comes back without matching, so callers must check what they get.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string reply;
  do {
    reply = client.command("state");
    if (std::regex_search(reply, pattern)) break;
  } while (std::chrono::steady_clock::now() < deadline);
  return reply;
}

TEST(AgentWorld, GiveHurtMoveAndWarpActAtTheNextUpdate) {
  qvtest::TempDir dir;
  // The 4 fixes which warps below can succeed; with 5 floors, "warp 4" would no longer be refused.
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_SHELL", std::to_string(port)}};
  // These are dropped so that the tester's own environment cannot trace the run or feed it input,
  // while the home folders set above keep its user files inside the temporary folder.
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_INPUT",
                   "QV_TEST_GIVE", "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"};
  options.working_directory = dir.path().string();
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  ASSERT_TRUE(child.wait_for_output(
      "agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));

  std::smatch match;
  std::string reply = state_until(client, std::regex(R"("inGame":true)"));
  const std::regex vitals(R"re("hp":(\d+),.*"gold":(\d+))re");
  ASSERT_TRUE(std::regex_search(reply, match, vitals)) << reply << child.err();
  const int hp = std::stoi(match[1]);
  const long gold = std::stol(match[2]);
  // With more than 5 hp, the loss of 5 leaves the player above zero, so the exact difference can
  // be checked below.
  ASSERT_GT(hp, 5);

  // An ok reply to these three commands does not show their effect yet, so the results are read
  // from a later state.
  EXPECT_EQ(client.command("give 255 100"), R"({"ok":true,"cmd":"give"})");
  EXPECT_EQ(client.command("hurt 5"), R"({"ok":true,"cmd":"hurt"})");
  EXPECT_EQ(client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  // A cell maps to 2000 units each plus 1000: cell 10 gives 21000 and cell 12 gives 25000, with
  // any height between them. The move was sent last, so the reply that shows the new place is also
  // the one checked for the hp and gold changes.
  reply = state_until(client, std::regex(R"("pos":\[21000,-?\d+,25000\])"));
  ASSERT_TRUE(std::regex_search(reply, match, vitals)) << reply;
  EXPECT_EQ(std::stoi(match[1]), hp - 5) << reply;
  EXPECT_EQ(std::stol(match[2]), gold + 100) << reply;
  EXPECT_NE(reply.find(R"("pos":[21000,)"), std::string::npos) << reply;

  // The world holds floors 0 to 3: a warp to a floor the data lacks is refused, and the game plays on.
  EXPECT_EQ(client.command("warp 4"), R"({"ok":false,"error":"floor 4's files are not in the game data"})");
  EXPECT_EQ(client.command("warp 5"), R"({"ok":false,"error":"floor 5's files are not in the game data"})");
  // Floor 3 is the last one present, so this is the highest warp that is accepted; the new area is
  // polled for because the change comes later than the reply.
  EXPECT_EQ(client.command("warp 3"), R"({"ok":true,"cmd":"warp"})");
  reply = state_until(client, std::regex(R"("area":3,)"));
  EXPECT_NE(reply.find(R"("area":3,)"), std::string::npos) << reply << child.err();
  // rfind with position 0 matches only at the very start, so the reply's opening is checked and
  // the actors listed may be any number, even none.
  EXPECT_EQ(client.command("actors").rfind(R"({"ok":true,"cmd":"actors","actors":[)", 0), 0u);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
