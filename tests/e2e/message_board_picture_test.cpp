// tests/e2e/message_board_picture_test.cpp: the real program in its window (Vulkan on the software
// driver, on a private X server), on a floor whose connection to the online service's records never
// opened: a message left there is told on the screen's notice line as not reaching the service.
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

TEST(MessageBoardPicture, AMessageThatDidNotReachTheServiceIsToldOnTheScreen) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::StandinOptions standin;
  standin.handshake = false;  // the floor's records connection is never answered
  qvtest::StandinService service(standin);
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  options.env["QV_ONLINE_SERVICE"] = service.base();
  options.env["QV_TEST_NO_PAUSE"] = "1";
  // Past the first start's setup, with the message board on as the setup offers it.
  qvtest::write_file(dir / "user" / "Quenlor" / "Quenlor1" / "settings.json",
                     R"({"overlay": {"setup_seen": 2}, "online": {"messages": true}})");
  qvtest::Child child(QUENLOR_PROGRAM, {"--skip-intro", "--data", (dir / "tree").string()}, options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child.err_now();
  if (child.wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  qvtest::reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"), 120s);
  const std::string closed = "[ONLINE] the floor's records closed: the service did not answer";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (child.err().find(closed) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    child.read_output(100ms);
  }
  ASSERT_NE(child.err().find(closed), std::string::npos) << child.err();

  ASSERT_NE(client.command("leave 15").find(R"("sent":false)"), std::string::npos);
  // Pictures while the notice is up, the last of which shows it; then, the notice gone, the same
  // place without it.
  const std::regex told(R"("notices":\["YOUR MESSAGE DID NOT REACH THE SERVICE"\])");
  qvtest::ScreenPicture shown;
  for (const auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
    qvtest::ScreenPicture picture = display.grab_window_of(child.pid());
    if (!std::regex_search(client.command("messages"), told)) break;
    shown = std::move(picture);
  }
  qvtest::reply_until(client, "messages", std::regex(R"("notices":\[\])"), 60s);
  const qvtest::ScreenPicture gone = display.grab_window_after(client, child.pid(), 10);
  ASSERT_GT(shown.width, 0) << "no picture while the notice was up";
  ASSERT_EQ(shown.pixels.size(), gone.pixels.size());
  EXPECT_GT(qvtest::colours_in(shown, 16), 8u) << "the picture is blank";

  // The two differ in the notice's letters, on one line in the upper left part of the picture, and
  // nowhere else.
  const qvtest::NoticeDifference differ = qvtest::notice_difference(shown, gone);
  EXPECT_GT(differ.upper_left, 150 * differ.game_pixel) << "no notice on the screen";
  EXPECT_LE(differ.rows, 16 * shown.height / 240) << "more than one line";
  EXPECT_EQ(differ.elsewhere, 0u);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(60s).exit_code, 0) << child.err();
}
}  // namespace
