// tests/e2e/death_reload_test.cpp: the real program's player dies after a quick save and comes
// back in the quick-saved game instead of restarting.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

TEST(DeathReload, ADeathAfterAQuickSaveReloadsIt) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  std::filesystem::create_directories(dir / "saves");
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_TEST_QUICK"] = "s@20";
  options.unset.insert(options.unset.end(),
                       {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_STICK", "QV_TEST_SPIN",
                        "QV_TEST_TILT", "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD"});
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string(),
                       "--saves", (dir / "saves").string()},
                      options);
  ASSERT_TRUE(
      child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  ASSERT_TRUE(child.wait_for_output("[quicksave] Quick saved", 30s)) << child.out() << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.command("hurt 9999"), R"({"ok":true,"cmd":"hurt"})");
  EXPECT_TRUE(child.wait_for_output("[reload on death] reloaded slot 4", 60s))
      << child.out() << child.err();
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("the game restarts"), std::string::npos) << result.out;
}
}  // namespace
