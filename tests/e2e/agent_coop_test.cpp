// tests/e2e/agent_coop_test.cpp: the real program, headless on the synthetic world and in no room,
// asked through the agent shell for the other players and the co-op session, and told to forge
// messages, which it refuses for unknown kinds and sends nowhere outside a room.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Each step waits for proof of the one before: the listening line, then the connection, then a
// state reply with a game in play. After that the two views are read, forge is tried with bad
// kinds and one good kind, and the program is told to quit, which must end it with exit code 0.
TEST(AgentCoop, OutsideAnyRoomThePlayersAndCoopViewsAnswerAndForgeSendsNothing) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  // This alone fills the players view: 12.5 and 3 come back as "pos":[12.500,3.000], while the
  // coop view still reports role none and an empty roster.
  options.env["QV_TEST_REMOTE_PLAYER"] = "12.5,3,2";
  // Appended rather than assigned, so names already listed by isolated_options stay. A value
  // inherited from the tester's shell could otherwise change the run.
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_GIVE",
                                             "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"});
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  ASSERT_TRUE(child.wait_for_output(
      "agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  qvtest::reply_until(client, "state", std::regex(R"("inGame":true)"));

  EXPECT_EQ(client.command("players"),
            R"({"ok":true,"cmd":"players","players":[{"id":1,"pos":[12.500,3.000],)"
            R"("footHeight":0,"attackPhase":-1,"stride":0.00}]})");

  const std::string coop = client.command("coop");
  // The pattern is anchored at both ends, so an added, dropped or reordered field fails the test.
  // Values that may vary are matched by shape: "colour":\d takes one digit, and (\d+,){6}\d+ takes
  // exactly seven numbers. Values that stay idle outside a room are spelled out.
  EXPECT_TRUE(std::regex_search(
      coop, std::regex(R"(^\{"ok":true,"cmd":"coop","role":"none","inPlay":false,"name":"[A-Z0-9]+",)"
                       R"("colour":\d,"helmet":\d,"symbol":\d,"roster":\[\],"pack":\{.*\},"gold":\d+,)"
                       R"("worn":\[(\d+,){6}\d+\],"othersWear":\[\],"feed":\[\],"highestFloor":\d,)"
                       R"("floor":\d,"cell":\[\d+,\d+\],"floorPart":"","swingsFelt":0,"hitsFelt":0,)"
                       R"("down":false,"eyes":"","fighting":false,"tickVblanks":\d+,"reviveWaitS":30,)"
                       R"("messageStone":(true|false),"nameBarsDrawn":\d+,"crownsDrawn":\d+,)"
                       R"("compassDotsDrawn":\d+,"life":0,"soundsMade":\[(\d+,){5}\d+\],)"
                       R"("soundsHeard":\[(\d+,){5}\d+\],"refused":\{"message":0,"frame":0,"pose":0,)"
                       R"("floorWrites":0,"floorState":0,"character":0\}\}$)")))
      << coop;

  const std::string usage =
      R"({"ok":false,"error":"forge message|writes|frame|pose|character|saves|snapshots"})";
  // The kind must match exactly: an unknown word, a capital, a missing plural, no kind and two
  // kinds all get the same usage reply.
  for (const char* line : {"forge teapot", "forge Pose", "forge snapshot", "forge", "forge pose frame"}) {
    EXPECT_EQ(client.command(line), usage) << line;
  }
  // The reply is ok even though nothing is sent; only the program's own output tells the
  // difference, so the test waits for that line.
  EXPECT_EQ(client.command("forge message"), R"({"ok":true,"cmd":"forge"})");
  EXPECT_TRUE(child.wait_for_output("[coop] forged message not sent: not in a room", 10s))
      << child.out();

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
