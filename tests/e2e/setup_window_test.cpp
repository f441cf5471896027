// tests/e2e/setup_window_test.cpp: the real program's first-run setup in its window (Vulkan on the
// software driver, on a private X server): a mod whose menu rows arrive while the setup shows its
// option rows leaves the setup drawn and working.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

TEST(SetupWindow, AModsMenuRowsArrivingUnderTheDisplayPageLeaveTheSetupDrawn) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  // No settings file: the setup opens over the game at its welcome step.
  qvtest::WindowedRun run(QUENLOR_PROGRAM, display, true);
  qvtest::Child& child = *run.child;
  qvtest::AgentClient& client = run.client;
  const qvtest::TempDir& dir = run.dir;
  ASSERT_TRUE(run.connect()) << child.err_now();
  const std::string welcome = qvtest::reply_until(client, "setup", std::regex(R"("step":"welcome")"), 120s);
  ASSERT_NE(welcome.find(R"("step":"welcome")"), std::string::npos) << welcome << child.err();
  const std::string page = client.command("setup preset modern");
  ASSERT_NE(page.find(R"("id":"display")"), std::string::npos) << page;
  ASSERT_NE(page.find(R"("type":"option")"), std::string::npos) << page;

  // The mods folder is looked at twice a second; a new menu row rebuilds every option row.
  qvtest::write_mod(dir / "user" / "Quenlor" / "Quenlor1" / "mods", "lantern", "",
                    R"({"menu": [{"key": "glow", "label": "Glow", "type": "toggle"}]})");
  const std::string listed = qvtest::reply_until(client, "options", std::regex(R"("mods\.lantern\.glow")"), 30s);
  EXPECT_NE(listed.find(R"("mods.lantern.glow")"), std::string::npos) << listed << child.err();
  // The game waits under the setup, redrawing it between two looks at the shell: each reply below
  // comes after another picture drawn from the rows now in the table.
  for (int reply = 0; reply < 10; ++reply) {
    const std::string still = client.command("setup");
    ASSERT_NE(still.find(R"("id":"display")"), std::string::npos) << still << child.err();
  }
  const qvtest::ScreenPicture picture = display.grab(1280, 1024);
  EXPECT_GT(qvtest::colours_in(picture, 64), 32u) << "the setup picture is blank";
  EXPECT_EQ(client.command("setup next").rfind(R"({"ok":true,)", 0), 0u);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
