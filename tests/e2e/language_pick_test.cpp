// tests/e2e/language_pick_test.cpp: the real program's Language page where no file dialog can be
// shown: choosing a patch file or a disc image says so, in the log and on the page, with how to go
// on instead.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// The choice did nothing at all: no box, no text on the page, no log line.
TEST(LanguagePick, WithoutAFileDialogThePageAndTheLogSaySo) {
  struct Case {
    const char* action;
    qvtest::TreeLanguage tree;
    const char* language;
    const char* how;
  };
  const Case cases[] = {
      {"language.patch_file", qvtest::TreeLanguage::Japanese, "ja",
       "To add the English patch from a file, start Quenlor1 with --english-patch FILE."},
      {"language.add_disc", qvtest::TreeLanguage::English, "en",
       "To play from your Japanese disc image, start Quenlor1 with --disc IMAGE."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    qvtest::TempDir dir;
    qvtest::make_world_tree(dir / "tree", c.tree);
    const int port = qvtest::free_loopback_port();
    qvtest::ProcessOptions options = qvtest::isolated_options(dir);
    options.env["QV_SHELL"] = std::to_string(port);
    // Neither the desktop's portal nor a display's dialog program can answer.
    options.unset.insert(options.unset.end(),
                         {"QV_AGENT", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"});
    qvtest::Child child(QUENLOR_PROGRAM,
                        {"--headless", "--skip-intro", "--language", c.language, "--data",
                         (dir / "tree").string()},
                        options);
    qvtest::AgentClient client;
    ASSERT_TRUE(client.connect(port, 60s)) << child.err_now();
    EXPECT_EQ(client.command(std::string("option ") + c.action), R"({"ok":true,"cmd":"option"})");
    const std::string told = std::string(c.how) + "\n";
    ASSERT_TRUE(child.wait_for_output(told, 60s)) << child.out() << child.err_now();
    EXPECT_NE(child.out().find("No file dialog can be shown here ("), std::string::npos) << child.out();
    const std::string page = client.command("options");
    EXPECT_NE(page.find("\"id\":\"language.pick_failed\""), std::string::npos) << page;
    EXPECT_NE(page.find(std::string(" ") + c.how), std::string::npos) << page;
    EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(child.finish(30s).exit_code, 0);
  }
}
}  // namespace
