// tests/e2e/title_test.cpp: the title screen of the real program: with a game saved in slot 1 the
// title opens on CONTINUE, and choosing that slot starts play on the saved floor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "port/platform/save_storage.h"
#include "tests/support/agent_client.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

class Title : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
    std::filesystem::create_directories(dir / "saves");
  }
  qvtest::ProcessOptions options(int port) {
    qvtest::ProcessOptions options = qvtest::isolated_options(dir);
    options.env["QV_SHELL"] = std::to_string(port);
    options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_QUICK",
                                               "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD"});
    return options;
  }
  std::vector<std::string> args() {
    return {"--headless", "--turbo", "--data", (dir / "tree").string(), "--saves", (dir / "saves").string()};
  }
  qvtest::TempDir dir;
};

// Presses confirm now and again until the title menu shows (a press during a load is lost).
qvtest::PlayerView press_until_title(qvtest::AgentClient& client) {
  long long pressed_at = -1'000'000;
  return qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) {
    if (v.context == "menu") return true;
    if (v.clock_ms - pressed_at > 1500) {
      client.command("press confirm 200");
      pressed_at = v.clock_ms;
    }
    return false;
  });
}

void press_after(qvtest::AgentClient& client, const qvtest::PlayerView& since, const char* button) {
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > since.clock_ms + 500; });
  client.command(std::string("press ") + button + " 100");
}

TEST_F(Title, ContinueLoadsTheChosenSlotIntoPlay) {
  qvtest::write_file(dir / "saves" / qv::save_card_name(qv::SaveCard::Main), [] {
    const std::vector<std::uint8_t> image = qvtest::card_image({{1, qvtest::valid_saved_game(77)}});
    return std::string(image.begin(), image.end());
  }());
  const int port = qvtest::free_loopback_port();
  qvtest::Child child(QUENLOR_PROGRAM, args(), options(port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err();
  const qvtest::PlayerView title = press_until_title(client);
  ASSERT_EQ(title.context, "menu") << child.err();
  EXPECT_EQ(client.command("title"),
            R"({"ok":true,"cmd":"title","open":true,"heading":"","code":"","lines":[],"details":[],"note":"",)"
            R"("rows":[{"text":"CONTINUE","value":"","enabled":true,"selected":true},)"
            R"({"text":"NEW GAME","value":"","enabled":true,"selected":false},)"
            R"({"text":"COOP","value":"","enabled":true,"selected":false},)"
            R"({"text":"MODS","value":"","enabled":true,"selected":false}]})");
  EXPECT_EQ(client.command("title type 12"),
            R"({"ok":false,"error":"the join or name page is not up, or it does not take that key"})");
  EXPECT_EQ(client.command("title 123"), R"({"ok":false,"error":"title [type <text>]"})");
  press_after(client, title, "confirm");  // CONTINUE
  const qvtest::PlayerView load = qvtest::wait_for_view(
      client, [&](const qvtest::PlayerView&) { return client.command("title").find("\"LOAD\"") != std::string::npos; });
  EXPECT_EQ(client.command("title"),
            R"({"ok":true,"cmd":"title","open":true,"heading":"LOAD","code":"","lines":[],"details":[],"note":"",)"
            R"("rows":[{"text":"1  FLOOR 2  EXP 77","value":"","enabled":true,"selected":true},)"
            R"({"text":"2  EMPTY","value":"","enabled":false,"selected":false},)"
            R"({"text":"3  EMPTY","value":"","enabled":false,"selected":false}]})");
  press_after(client, load, "confirm");  // slot 1
  const qvtest::PlayerView play =
      qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
  ASSERT_TRUE(play.playing()) << play.context << child.err();
  EXPECT_EQ(play.area, 2) << child.out();
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}
}  // namespace
