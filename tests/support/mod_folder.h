// tests/support/mod_folder.h: small mod folders and a mod host over them for the mod tests.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
// Writes a mod folder: a "main.lua" with `script` (none when empty) and a "mod.json" with
// `manifest` (none when empty).
void write_mod(const std::filesystem::path& mods_dir, const std::string& folder,
               const std::string& script, const std::string& manifest = "");

// Stops the game's mods, keeping their last lines off the test's output.
void shut_mods_down_quietly();

// The error text of a listed mod of the game's host; "(no mod)" when none has that id.
std::string game_mod_error(const std::string& id);

// A Lua function `refused(text, f, ...)` for a mod's script: raises unless f(...) raises an error
// that contains `text`.
extern const char* const LUA_REFUSED;

// The game's settings in a temporary user folder, with its "mods" folder; the mods are shut down
// and the settings forgotten at the end.
class GameModsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path mods() const { return dir / "mods"; }
  TempDir dir;
};

// A mods folder, the game's stored state as a map and a host over both.
struct ModBench {
  TempDir dir;
  std::map<std::string, quenlor::ModStored> stored;
  std::vector<std::string> forgotten;
  quenlor::ModHostConfig config;
  std::unique_ptr<quenlor::ModHost> host;

  ModBench();
  std::filesystem::path mods_dir() const { return dir / "mods"; }
  // Makes the host from `config` and scans once: loads past the frame's time wait for later scans.
  quenlor::ModHost& start_one_frame();
  // Makes the host and loads every enabled mod, over as many frames as a loaded machine needs,
  // then begins a fresh frame: a test's first call meets every mod loaded and a frame's time.
  quenlor::ModHost& start();
  // Loads what waits for a later frame, frame by frame, then begins a fresh frame.
  void settle();
  quenlor::ModInfo info(const std::string& id) const;
  // Writes mod `id`, enabled, with the script as its main chunk, then starts the host or scans again
  // (its output kept from the console); the mod's error text up to its first line end, empty when it
  // runs.
  std::string run(const std::string& id, const std::string& script);
};
}  // namespace qvtest
