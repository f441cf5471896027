// tests/e2e/notice_presence_test.cpp: the real program in its window (Vulkan on the software
// driver, on a private X server) against a local release feed and a stand-in of the chat app: the
// update notice shows on the title screen with its gold download button, the presence reaches the
// chat app's socket with the title screen, and quitting clears it; a feed that cannot be reached is
// logged in one line.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/chat_app_stand_in.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

// Pixels of the notice's gold button colour exactly (or its hovered shade, should the pointer be on
// it); the title's own colours come near it, but only in a few pixels of exactly that colour.
std::size_t gold_pixels(const qvtest::ScreenPicture& picture) {
  std::size_t n = 0;
  for (const std::uint32_t pixel : picture.pixels) n += pixel == 0xD4B038 || pixel == 0xDBBF61;
  return n;
}

bool title_activity_sent(const qvtest::ChatAppStandIn& app) {
  for (const qvtest::ChatFrame& frame : app.frames()) {
    if (frame.op == 1 && frame.payload.find(R"("details":"At the title screen")") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A windowed run on the synthetic world written into `dir`, past the intro to the title, with the
// agent shell on `port` and the update check reading `feed` at this start.
qvtest::ProcessOptions title_run_options(const qvtest::TempDir& dir, const qvtest::PrivateDisplay& display,
                                         int port, const std::string& feed) {
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  qvtest::skip_first_run_setup(dir);
  options.env["QV_TEST_NO_PAUSE"] = "1";
  options.env["QV_TEST_INPUT"] = "20:confirm:3";  // past the intro to the title
  options.env["QV_UPDATE_CHECK"] = "force";
  options.env["QV_TEST_UPDATE_URL"] = feed;
  return options;
}
}  // namespace

TEST(NoticePresence, TheNoticeShowsOnTheTitleAndThePresenceReachesTheChatApp) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  qvtest::write_file(dir / "latest.json",
                     R"({"tag_name": "v0.3.0", "html_url": "https://releases.example/v0.3.0"})");
  qvtest::ChatAppStandIn app(dir.path());
  ASSERT_TRUE(app.listen(0, qvtest::ChatReply::Ready));

  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options =
      title_run_options(dir, display, port, "file://" + (dir / "latest.json").string());
  options.env["QV_DISCORD"] = "1";
  options.env["QV_DISCORD_APP"] = "1234";
  options.env["XDG_RUNTIME_DIR"] = dir.path().string();
  qvtest::Child child(QUENLOR_PROGRAM, {"--data", (dir / "tree").string()}, options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child.err_now();
  qvtest::reply_until(client, "title", std::regex(R"("open":true)"), 120s);
  EXPECT_TRUE(child.wait_for_output("[update] telling the player about v0.3.0\n", 60s))
      << child.out();

  // The notice over the title: its gold button, once drawn.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  qvtest::ScreenPicture picture;
  do {
    picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
  } while (gold_pixels(picture) < 1000 && std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(qvtest::colours_in(picture, 64), 32u) << "the picture is blank";
  EXPECT_GE(gold_pixels(picture), 1000u);

  while (!title_activity_sent(app) && std::chrono::steady_clock::now() < deadline) {
    client.command("state");
  }
  EXPECT_TRUE(title_activity_sent(app));

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[update] v0.3.0 is available (running 0.2.0)\n"), std::string::npos);
  EXPECT_NE(result.out.find("[QV1] discord: connected\n"), std::string::npos) << result.out;
  app.settle();
  const std::vector<qvtest::ChatFrame> frames = app.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().op, 1u);
  EXPECT_EQ(frames.back().payload.find(R"("activity")"), std::string::npos)
      << "quitting clears the presence: " << frames.back().payload;
  EXPECT_NE(qvtest::read_file(dir / "user" / "Quenlor" / "Quenlor1" / "update.json").find("v0.3.0"),
            std::string::npos);
}

// A feed that cannot be reached (a closed port here) is told in one line of the program's own, on the
// terminal and in the log; the download tool's own complaint reaches neither.
TEST(NoticePresence, AFeedThatCannotBeReachedIsLoggedInOneLine) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  const int port = qvtest::free_loopback_port();
  int closed = qvtest::free_loopback_port();
  while (closed == port) closed = qvtest::free_loopback_port();
  const std::string feed = "http://127.0.0.1:" + std::to_string(closed) + "/latest.json";
  qvtest::Child child(QUENLOR_PROGRAM, {"--data", (dir / "tree").string()},
                      title_run_options(dir, display, port, feed));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child.err_now();
  const std::string line = "[update] cannot reach the releases\n";
  EXPECT_TRUE(child.wait_for_output(line, 60s)) << child.out();
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string log = qvtest::read_file(dir / "user" / "Quenlor" / "Quenlor1" / "qv.log");
  for (const std::string& text : {result.out + result.err, log}) {
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("curl"), std::string::npos) << text;
  }
}
