// tests/support/mod_run.cpp: the real program run headless on a synthetic world with mods in its user
// folder, and a client of its agent shell.
#include "tests/support/mod_run.h"

#include <vector>

#include "tests/support/world_builder.h"

namespace qvtest {
bool ModRun::start(const std::string& program, std::chrono::seconds limit) {
  if (!std::filesystem::exists(dir / "tree")) make_world_tree(dir / "tree", TreeLanguage::English);
  port = free_loopback_port();
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_SHELL", std::to_string(port)},
                 {"QV_TEST_INPUT", "0:up:10"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_STICK", "QV_TEST_SPIN",
                   "QV_TEST_TILT", "QV_TEST_GIVE"};
  options.working_directory = dir.path().string();
  child = std::make_unique<Child>(
      program, std::vector<std::string>{"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
      options);
  return child->wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), limit) &&
         client.connect(port);
}
}  // namespace qvtest
