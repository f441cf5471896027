// tests/e2e/setup_agent_test.cpp: the real program's first-run setup driven through the agent shell:
// the start-up check, a headless start that never opens it, and a run through the modern preset
// whose finish lands in "settings.json" with the setup marked seen.
#include <chrono>
#include <filesystem>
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

// A number or flag of "settings.json" as JSON text; empty when missing.
std::string saved(const std::filesystem::path& file, const char* section, const char* key) {
  cJSON* tree = cJSON_Parse(qvtest::read_file(file).c_str());
  const cJSON* item = cJSON_GetObjectItem(cJSON_GetObjectItem(tree, section), key);
  std::string text;
  if (item != nullptr) {
    char* printed = cJSON_PrintUnformatted(item);
    text = printed;
    cJSON_free(printed);
  }
  cJSON_Delete(tree);
  return text;
}

// The "setup" member of a reply: its step name, or "null" when no setup is open.
std::string reply_step(const std::string& reply) {
  cJSON* tree = cJSON_Parse(reply.c_str());
  const cJSON* setup = cJSON_GetObjectItem(tree, "setup");
  std::string step = "unparsed";
  if (cJSON_IsNull(setup)) step = "null";
  const cJSON* name = cJSON_GetObjectItem(setup, "step");
  if (cJSON_IsString(name)) step = name->valuestring;
  cJSON_Delete(tree);
  return step;
}

TEST(SetupAgent, ModernPresetRunLandsInTheSettingsFileAndMarksTheSetupSeen) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::filesystem::path file = dir / "user" / "Quenlor" / "Quenlor1" / "settings.json";
  // Classic mode locks the look limit: the finish sets it only in its second pass.
  qvtest::write_file(file, R"({"display": {"frame_rate": 20, "antialiasing": 0, "hud_at_edges": false},
                               "controls": {"look_limit": 17}, "gameplay": {"classic_mode": true}})");
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.push_back("QV_AGENT");
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port)) << child.err_now();
  ASSERT_TRUE(child.wait_for_output("[setup] check: 56 value(s), 0 problem(s)\n", 30s)) << child.out();

  // The headless window's display is SDL's dummy 1024 x 768: the wide presets take 4:3.
  // A headless start never opens the setup, even with a fresh settings file.
  EXPECT_EQ(client.command("setup"), R"({"ok":true,"cmd":"setup","setup":null})");
  EXPECT_EQ(client.command("setup next"), R"({"ok":false,"error":"setup is not open"})");

  const std::string welcome = client.command("setup start");
  EXPECT_EQ(reply_step(welcome), "welcome") << welcome;
  EXPECT_NE(welcome.find(R"("welcome":{"title":"Welcome",)"), std::string::npos) << welcome;
  EXPECT_NE(welcome.find(R"("summary":"4:3 / Native resolution / Display refresh")"), std::string::npos) << welcome;
  EXPECT_EQ(client.command("setup next"), R"({"ok":false,"error":"not a control that fits"})");

  EXPECT_EQ(reply_step(client.command("setup preset modern")), "page");
  int pages = 0;
  std::string reply;
  do {
    reply = client.command("setup next");
    ++pages;
  } while (reply_step(reply) == "page" && pages < 10);
  EXPECT_EQ(reply_step(reply), "summary") << reply;
  EXPECT_EQ(pages, 4);  // display, controls, presentation, turning
  EXPECT_NE(reply.find(R"x({"label":"Edges","value":"Smoothed (FXAA)"})x"), std::string::npos) << reply;

  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(client.command("setup finish"), R"({"ok":true,"cmd":"setup","setup":null})");
  while (saved(file, "overlay", "setup_seen") != "2" && std::chrono::steady_clock::now() - sent < 20s) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(saved(file, "overlay", "setup_seen"), "2");
  EXPECT_EQ(saved(file, "display", "frame_rate"), "0");
  EXPECT_EQ(saved(file, "display", "antialiasing"), "1");
  EXPECT_EQ(saved(file, "display", "aspect"), "\"4:3\"");
  EXPECT_EQ(saved(file, "display", "hud_at_edges"), "false");  // its row is off in 4:3: dropped
  EXPECT_EQ(saved(file, "controls", "look_limit"), "70");
  EXPECT_EQ(saved(file, "gameplay", "classic_mode"), "false");
  EXPECT_EQ(client.command("setup back"), R"({"ok":false,"error":"setup is not open"})");

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}
}  // namespace
