// tests/e2e/options_agent_test.cpp: the real program's settings changed through the agent shell:
// the option pages as JSON, a change in force at once and in "settings.json" 500 ms later, a
// refused value that changes nothing, and values of the file outside their rows held within them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <cJSON.h>
#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Calls `visit` with every row object of an "options" reply.
void each_row(const std::string& reply, const std::function<void(const cJSON*)>& visit) {
  cJSON* tree = cJSON_Parse(reply.c_str());
  const cJSON* page = nullptr;
  cJSON_ArrayForEach(page, cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "options"), "pages")) {
    const cJSON* section = nullptr;
    cJSON_ArrayForEach(section, cJSON_GetObjectItem(page, "sections")) {
      const cJSON* row = nullptr;
      cJSON_ArrayForEach(row, cJSON_GetObjectItem(section, "rows")) visit(row);
    }
  }
  cJSON_Delete(tree);
}

std::string json_text(const cJSON* item) {
  char* text = cJSON_PrintUnformatted(item);
  std::string found = text != nullptr ? text : "";
  cJSON_free(text);
  return found;
}

// The value of one row in an "options" reply, as JSON text; empty when the row is not there.
std::string row_value(const std::string& reply, const std::string& id) {
  std::string found;
  each_row(reply, [&](const cJSON* row) {
    if (id == cJSON_GetObjectItem(row, "id")->valuestring)
      found = json_text(cJSON_GetObjectItem(row, "value"));
  });
  return found;
}

// The display section's frame rate in "settings.json", or -1000 when there is none yet.
int saved_frame_rate(const std::filesystem::path& file) {
  cJSON* tree = cJSON_Parse(qvtest::read_file(file).c_str());
  const cJSON* rate = cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "display"), "frame_rate");
  const int value = cJSON_IsNumber(rate) ? rate->valueint : -1000;
  cJSON_Delete(tree);
  return value;
}

std::filesystem::path settings_file(const qvtest::TempDir& dir) {
  return dir / "user" / "Quenlor" / "Quenlor1" / "settings.json";
}

// The real program, headless on a synthetic tree in `dir` with `settings` as its settings file,
// and its agent shell on `port`.
qvtest::Child start_with_shell(const qvtest::TempDir& dir, const std::string& settings, int port) {
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_file(settings_file(dir), settings);
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.push_back("QV_AGENT");
  return qvtest::Child(QUENLOR_PROGRAM,
                       {"--headless", "--skip-intro", "--data", (dir / "tree").string()}, options);
}

TEST(OptionsAgent, ListsChangesAndRefusesOptionsOfTheRunningGame) {
  qvtest::TempDir dir;
  const std::filesystem::path file = settings_file(dir);
  const int port = qvtest::free_loopback_port();
  qvtest::Child child = start_with_shell(dir, R"({"display": {"frame_rate": 0}})", port);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port)) << child.err_now();

  const std::string before = client.command("options");
  ASSERT_EQ(
      before.rfind(R"({"ok":true,"cmd":"options","options":{"pages":[{"title":"Display",)", 0), 0u)
      << before;
  EXPECT_EQ(row_value(before, "display.frame_rate"), "0");
  EXPECT_EQ(row_value(before, "controls.look_limit"), "70");
  EXPECT_EQ(row_value(before, "controls.touch_haptics"), "");  // no touch screen here
  EXPECT_EQ(before.find("\"title\":\"Mods\""), std::string::npos);

  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(client.command("option display.frame_rate 60"), R"({"ok":true,"cmd":"option"})");
  EXPECT_EQ(row_value(client.command("options"), "display.frame_rate"), "60");  // in force at once
  while (saved_frame_rate(file) != 60 && std::chrono::steady_clock::now() - sent < 20s) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(saved_frame_rate(file), 60);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 450ms);  // the delayed save, not at once

  struct Refusal {
    const char* command;
    const char* reply;
  };
  const Refusal refusals[] = {
      {"option display.frame_rate 30",
       R"({"ok":false,"error":"display.frame_rate: not a value it takes"})"},
      {"option display.frame_rate",
       R"({"ok":false,"error":"display.frame_rate: not a value it takes"})"},
      {"option display.fps on", R"({"ok":false,"error":"display.fps: no such option"})"},
      {"option display.rendering 1",
       R"({"ok":false,"error":"display.rendering: not a value it takes"})"},
      {"option overlay.run_setup now",
       R"({"ok":false,"error":"overlay.run_setup: cannot press it now"})"},
      {"option", R"({"ok":false,"error":"option <id> [value]"})"},
      {"option a b c", R"({"ok":false,"error":"option <id> [value]"})"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(client.command(r.command), r.reply) << r.command;
  EXPECT_EQ(row_value(client.command("options"), "display.frame_rate"), "60");

  // Classic mode locks the look; the look limit then refuses a change.
  EXPECT_EQ(client.command("option gameplay.classic_mode on"), R"({"ok":true,"cmd":"option"})");
  EXPECT_EQ(client.command("option controls.look_limit 40"),
            R"({"ok":false,"error":"controls.look_limit: cannot change it now"})");
  EXPECT_EQ(client.command("option analog.look_deadzone 0.2"),
            R"({"ok":false,"error":"analog.look_deadzone: cannot change it now"})");

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Written as a player would write them: floats as their shortest decimals.
  const std::string text = qvtest::read_file(file);
  EXPECT_NE(text.find("\"look_deadzone\":\t0.15,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"acceleration_max\":\t2.2,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"classic_mode\":\ttrue"), std::string::npos) << text;
  EXPECT_EQ(saved_frame_rate(file), 60);
}

// Values outside their option rows in the file are shown within them, as the option command
// would have taken them, and saved so.
TEST(OptionsAgent, ValuesOutsideTheirRowsInTheFileAreShownAndSavedWithinThem) {
  qvtest::TempDir dir;
  const int port = qvtest::free_loopback_port();
  qvtest::Child child = start_with_shell(dir, R"({
    "gameplay": {"tick_rate": 2147483647},
    "display": {"resolution": -1, "frame_rate": -2147483648, "texture_filter": 9,
                "antialiasing": -1, "aspect": "5:4"},
    "controls": {"look_limit": 0},
    "overlay": {"ui_scale": -3.4e38},
    "analog": {"turn_sensitivity": 3.4e38, "pitch_sensitivity": 3.4e38, "move_sensitivity": 0,
               "look_deadzone": -1, "move_deadzone": 3.4e38, "look_curve": 0, "move_curve": 1e999,
               "acceleration_max": -3.4e38, "acceleration_time_s": 0}})",
                                         port);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port)) << child.err_now();

  const std::string reply = client.command("options");
  int rows = 0;
  each_row(reply, [&](const cJSON* row) {
    const std::string kind = cJSON_GetObjectItem(row, "kind")->valuestring;
    const cJSON* value = cJSON_GetObjectItem(row, "value");
    SCOPED_TRACE(json_text(row).substr(0, 300));
    if (kind == "number") {
      ++rows;
      EXPECT_GE(value->valuedouble, cJSON_GetObjectItem(row, "min")->valuedouble);
      EXPECT_LE(value->valuedouble, cJSON_GetObjectItem(row, "max")->valuedouble);
    } else if (kind == "choice") {
      ++rows;
      bool offered = false;
      const cJSON* choice = nullptr;
      cJSON_ArrayForEach(choice, cJSON_GetObjectItem(row, "choices")) {
        offered = offered || cJSON_Compare(cJSON_GetObjectItem(choice, "value"), value, true);
      }
      EXPECT_TRUE(offered);
    }
  });
  EXPECT_GE(rows, 20) << reply;
  EXPECT_EQ(row_value(reply, "gameplay.tick_rate"), "15");
  EXPECT_EQ(row_value(reply, "controls.look_limit"), "17");
  EXPECT_EQ(row_value(reply, "overlay.ui_scale"), "0.75");
  EXPECT_EQ(row_value(reply, "analog.turn_sensitivity"), "3");

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(
                "[settings] gameplay.tick_rate: 2147483647 is not a value it takes; using 15\n"),
            std::string::npos)
      << result.out;
  cJSON* tree = cJSON_Parse(qvtest::read_file(settings_file(dir)).c_str());
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "gameplay"), "tick_rate")->valuedouble,
            15);
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "overlay"), "ui_scale")->valuedouble,
            0.75);
  cJSON_Delete(tree);
}
}  // namespace
