// tests/support/mod_run.h: the real program run headless on a synthetic world with mods in its user
// folder, and a client of its agent shell.
#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
struct ModRun {
  TempDir dir;
  int port = 0;
  std::unique_ptr<Child> child;
  AgentClient client;

  std::filesystem::path mods() const { return dir / "user" / "Quenlor" / "Quenlor1" / "mods"; }
  // Starts `program` on the world in dir/"tree" (the synthetic world is written there first when
  // there is none), walking "up" for its first 10 updates, and connects to its agent shell; false
  // when either fails. A later start runs the program again on the same folders.
  bool start(const std::string& program, std::chrono::seconds limit);
};
}  // namespace qvtest
