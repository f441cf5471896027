// tests/e2e/settings_page_test.cpp: the real program's settings pages inside the game's menu, driven
// through the agent shell: opened from the root menu, an option stepped, the change saved into
// "settings.json" or put back; and, under Xvfb on Vulkan, the page's picture against the root menu's.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <cJSON.h>
#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
using qvtest::press_until;
using qvtest::reply_until;

// The centre of row `row` of widget 0 in a "menu" reply, as "x y"; empty when none.
std::string row_centre(const std::string& menu, int row) { return qvtest::row_centre(menu, 0, row); }

// The value of one option in an "options" reply, as JSON text; empty when the row is not there.
std::string option_value(qvtest::AgentClient& client, const std::string& id) {
  const std::string reply = client.command("options");
  const std::regex entry("\"id\":\"" + id + "\"[^{}]*?\"value\":(true|false|[-0-9.e+]+|\"[^\"]*\")");
  std::smatch m;
  return std::regex_search(reply, m, entry) ? m[1].str() : "";
}

// The display section's "aspect" in "settings.json"; empty when not there.
std::string saved_aspect(const std::filesystem::path& file) {
  cJSON* tree = cJSON_Parse(qvtest::read_file(file).c_str());
  const cJSON* aspect = cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "display"), "aspect");
  const std::string value = cJSON_IsString(aspect) ? aspect->valuestring : "";
  cJSON_Delete(tree);
  return value;
}

// The number of rows of widget 0 in a "menu" reply.
int window_rows(const std::string& menu) {
  const std::regex entry(R"(\{"widget":0,"row":)");
  return static_cast<int>(std::distance(std::sregex_iterator(menu.begin(), menu.end(), entry), std::sregex_iterator()));
}

// Asks "menu" until widget 0 shows `rows` rows (9 the root menu, 8 the display page, 2 the
// question); the last reply.
std::string menu_with(qvtest::AgentClient& client, int rows, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string reply;
  do {
    reply = client.command("menu");
    if (window_rows(reply) == rows) break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return reply;
}

// Asks for an option's value until it is `want` or the limit passes; the last value.
std::string value_until(qvtest::AgentClient& client, const std::string& id, const std::string& want,
                        std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string value;
  do {
    value = option_value(client, id);
    if (value == want) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return value;
}

// Presses `button` until widget 0 shows `rows` rows; the last menu reply.
std::string press_until_rows(qvtest::AgentClient& client, const std::string& button, int rows) {
  std::string reply;
  for (int attempt = 0; attempt < 10; ++attempt) {
    client.command("press " + button);
    reply = menu_with(client, rows, 3s);
    if (window_rows(reply) == rows) break;
  }
  return reply;
}

constexpr int ROOT_ROWS = 9, DISPLAY_ROWS = 8, QUESTION_ROWS = 2;

// From play: the root menu, then its settings row; the menu reply of the open page.
std::string open_settings(qvtest::AgentClient& client) {
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  const std::string root = menu_with(client, ROOT_ROWS);
  const std::string settings_row = row_centre(root, 7);
  if (settings_row.empty()) return root;
  client.command("click " + settings_row);
  return menu_with(client, DISPLAY_ROWS);
}

qvtest::ProcessOptions options_for(const qvtest::TempDir& dir, int port) {
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_TEST_NO_PAUSE"] = "1";
  options.env["QV_CRASH_WINDOW"] = "0";
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_CAPTURE",
                                             "QV_CAPTURE_FRAME", "QV_LANGUAGE"});
  return options;
}

TEST(SettingsPage, AStepFromTheGameMenuIsSavedOrPutBack) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::skip_first_run_setup(dir);
  const std::filesystem::path file = dir / "user" / "Quenlor" / "Quenlor1" / "settings.json";
  const int port = qvtest::free_loopback_port();
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options_for(dir, port));
  ASSERT_TRUE(child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  EXPECT_NE(child.out().find("[settings page] check: 31 rows, 0 problem(s)\n"), std::string::npos) << child.out();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));
  EXPECT_EQ(option_value(client, "display.aspect"), R"("4:3")");

  // The pages open on the display page; a click on ASPECT selects it and steps it.
  std::string page = open_settings(client);
  ASSERT_EQ(window_rows(page), DISPLAY_ROWS) << page;
  const std::string aspect_row = row_centre(page, 2);
  ASSERT_FALSE(aspect_row.empty()) << page;
  EXPECT_EQ(client.command("click " + aspect_row), R"({"ok":true,"cmd":"click"})");
  ASSERT_EQ(value_until(client, "display.aspect", R"("16:9")"), R"("16:9")");  // in force at once

  // Back asks; confirm keeps the change (the first answer), which reaches the settings file.
  const std::string asked = press_until_rows(client, "back", QUESTION_ROWS);
  ASSERT_EQ(window_rows(asked), QUESTION_ROWS) << asked;
  client.command("press confirm");
  EXPECT_EQ(window_rows(menu_with(client, ROOT_ROWS)), ROOT_ROWS);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (saved_aspect(file) != "16:9" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(saved_aspect(file), "16:9");

  // Again with the pad: the pointer over the row selects it, right steps it, and the question's
  // second answer puts the change back.
  press_until(client, "back", "state", std::regex(R"("context":"gameplay")"));
  page = open_settings(client);
  ASSERT_EQ(window_rows(page), DISPLAY_ROWS) << page;
  EXPECT_EQ(client.command("point " + row_centre(page, 2)), R"({"ok":true,"cmd":"point"})");
  reply_until(client, "menu", std::regex(R"("row":2,"box":\[[^\]]*\],"cursor":true)"));
  client.command("press right");
  ASSERT_EQ(value_until(client, "display.aspect", R"("16:10")"), R"("16:10")");
  const std::string question = press_until_rows(client, "back", QUESTION_ROWS);
  ASSERT_EQ(window_rows(question), QUESTION_ROWS) << question;
  client.command("click " + row_centre(question, 1));
  EXPECT_EQ(window_rows(menu_with(client, ROOT_ROWS)), ROOT_ROWS);
  EXPECT_EQ(option_value(client, "display.aspect"), R"("16:9")");

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(saved_aspect(file), "16:9");
}

// Picture `frame` of a windowed run with the root menu open, and with `settings` the settings pages
// opened from it; `late` when the picture was taken before the menu was open.
std::vector<unsigned char> capture_at(const qvtest::TempDir& dir, const std::string& name, bool settings, int frame,
                                      bool& late) {
  std::filesystem::remove(dir / name);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = options_for(dir, port);
  options.env["SDL_VIDEO_DRIVER"] = "x11";
  options.env["SDL_AUDIO_DRIVER"] = "dummy";
  options.env["QV_CAPTURE"] = (dir / name).string();
  options.env["QV_CAPTURE_FRAME"] = std::to_string(frame);
  qvtest::skip_leak_checks(options);
  qvtest::skip_first_run_setup(dir);
  options.unset.insert(options.unset.end(), {"QV_VK_DEVICE", "QV_VK_VALIDATION"});
  options.unset.erase(std::remove(options.unset.begin(), options.unset.end(), "QV_CAPTURE"), options.unset.end());
  options.unset.erase(std::remove(options.unset.begin(), options.unset.end(), "QV_CAPTURE_FRAME"),
                      options.unset.end());
  qvtest::Child child(QUENLOR_PROGRAM, {"--skip-intro", "--data", (dir / "tree").string()}, options);
  qvtest::AgentClient client;
  if (client.connect(port, 60s)) {
    reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));
    if (settings) {
      open_settings(client);
    } else {
      press_until(client, "back", "state", std::regex(R"("context":"menu")"));
    }
    late = std::filesystem::exists(dir / name);
  }
  const qvtest::ProcessResult result = child.finish(240s);
  if (result.err.find("none suitable") != std::string::npos) return {};
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return qvtest::capture_bytes(dir / name);
}

// A picture of a windowed run with the root menu open, and with `settings` the settings pages opened
// from it. The picture is taken at a set count; when the menu was not open by then (a slow machine),
// the run is made again with a later count.
std::vector<unsigned char> capture(const qvtest::TempDir& dir, const std::string& name, bool settings) {
  for (const int frame : {250, 1000, 4000}) {
    bool late = false;
    std::vector<unsigned char> bytes = capture_at(dir, name, settings, frame, late);
    if (!late) return bytes;
  }
  ADD_FAILURE() << "the menu never opened before picture 4000";
  return {};
}

// Pixels that are not black: the menu's boxes over its dark background.
std::size_t lit_pixels(const std::vector<unsigned char>& bgr) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) count += bgr[i] > 16 || bgr[i + 1] > 16 || bgr[i + 2] > 16 ? 1 : 0;
  return count;
}

TEST(SettingsPage, ThePageIsDrawnOverTheMenuBackground) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::vector<unsigned char> root = capture(dir, "root.bmp", false);
  if (root.empty()) GTEST_SKIP() << "no Vulkan device";
  const std::vector<unsigned char> page = capture(dir, "page.bmp", true);
  ASSERT_EQ(page.size(), root.size());
  // The synthetic menu's row and value boxes, framed and filled, light a good part of it.
  EXPECT_GT(lit_pixels(page), page.size() / 3 / 10) << "the settings picture is blank";
  std::size_t differing = 0;
  for (std::size_t i = 0; i < root.size(); ++i) differing += root[i] != page[i] ? 1 : 0;
  // The page's row and value boxes stand where the root window and the status summary were.
  EXPECT_GT(differing, root.size() / 50) << differing << " of " << root.size() << " bytes differ";
}
}  // namespace
