// tests/support/mod_folder.cpp: small mod folders and a mod host over them for the mod tests.
#include "tests/support/mod_folder.h"

#include <gtest/gtest.h>

#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"

namespace qvtest {
// The folder is created even when both texts are empty, so a test can make a mod folder that holds
// no script and no manifest.
void write_mod(const std::filesystem::path& mods_dir, const std::string& folder,
               const std::string& script, const std::string& manifest) {
  std::filesystem::create_directories(mods_dir / folder);
  if (!script.empty()) write_file(mods_dir / folder / "main.lua", script);
  if (!manifest.empty()) write_file(mods_dir / folder / "mod.json", manifest);
}

void shut_mods_down_quietly() {
  // GoogleTest allows one stdout capture at a time, so this must not be called while a test is
  // capturing.
  testing::internal::CaptureStdout();
  qv::ext::mods_shutdown();
  testing::internal::GetCapturedStdout();
}

std::string game_mod_error(const std::string& id) {
  for (const quenlor::ModInfo& info : qv::ext::mods_list())
    if (info.id == id) return info.error;
  return "(no mod)";
}

const char* const LUA_REFUSED =
    "local function refused(text, f, ...) "
    "  local ok, e = pcall(f, ...) "
    "  if ok or not tostring(e):find(text, 1, true) then "
    "    error('not refused with ' .. text .. ': ' .. tostring(e)) "
    "  end "
    "end ";

void GameModsTest::SetUp() {
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(dir.path());
}

void GameModsTest::TearDown() {
  // The mods stop while the settings still point at the test's folder, so anything the shutdown
  // stores goes there.
  shut_mods_down_quietly();
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
}

ModBench::ModBench() {
  config.mods_dir = mods_dir();
  config.api_version = "1.1";
  // The three callbacks hold `this`, so they work only while the bench stays at the same address.
  config.read_stored = [this](std::string_view id) -> std::optional<quenlor::ModStored> {
    auto it = stored.find(std::string(id));
    if (it == stored.end()) return std::nullopt;
    return it->second;
  };
  config.write_stored = [this](std::string_view id, const quenlor::ModStored& state) {
    stored[std::string(id)] = state;
  };
  config.forget_mod = [this](std::string_view id) { forgotten.emplace_back(id); };
}

quenlor::ModHost& ModBench::start_one_frame() {
  // A second start replaces the host but keeps `stored` and `forgotten`, so the new host reads the
  // state the earlier one wrote.
  host = std::make_unique<quenlor::ModHost>(config);
  host->scan();
  return *host;
}

void ModBench::settle() {
  // The count keeps a load that never ends from hanging the test.
  for (int frame = 0; frame < 1000 && host->loads_waiting(); ++frame) {
    host->frame_passed();
    host->scan();
  }
  host->frame_passed();
}

quenlor::ModHost& ModBench::start() {
  start_one_frame();
  settle();
  return *host;
}

quenlor::ModInfo ModBench::info(const std::string& id) const {
  for (const quenlor::ModInfo& mod : host->mods())
    if (mod.id == id) return mod;
  // An id that is not listed gives a default ModInfo, not a failure.
  return {};
}

std::string ModBench::run(const std::string& id, const std::string& script) {
  write_mod(mods_dir(), id, script, R"({"default_enabled": true})");
  testing::internal::CaptureStdout();
  if (!host) {
    start();
  } else {
    // Later calls reuse the host, so mods written by earlier calls stay in the folder beside the
    // new one.
    host->scan();
    settle();
  }
  testing::internal::GetCapturedStdout();
  const std::string error = info(id).error;
  // Without a line end, find gives npos and the whole text is kept; "bad\ntrace" gives "bad".
  return error.substr(0, error.find('\n'));
}
}  // namespace qvtest
