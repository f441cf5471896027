// port/ext/online.cpp: the online room the player asked to join at start.
#include "port/ext/online.h"

#include <cstdlib>
#include <cstring>

#include <imgui.h>

namespace qv::ext {
// For now: online play does not exist, so the room is ignored.
void online_join_at_start(std::string_view) {}
// For now: without online play there is no room to join, poll or leave.
void online_start() {}
void online_stop() {}
void online_poll() {}
void online_went_to_background() {}
// For now: the panel says that online play is not available.
void online_draw_panel() { ImGui::TextDisabled("Online play is not available in this build."); }
}  // namespace qv::ext

namespace qv {
// For now: without online play there are no peers to hear a sound.
void online_sound_made(OnlineSound) {}

// For now: there are no online rooms, so only the test switch QV_TEST_WORLD_RUNS_WHILE_HELD (exactly
// "1", read once) keeps the world running while the game is held.
bool online_world_runs_while_held() {
  static const bool test_switch = [] {
    const char* value = std::getenv("QV_TEST_WORLD_RUNS_WHILE_HELD");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return test_switch;
}

// For now: without online play no other player is on any floor.
int online_players_on_floor(int, OnlinePlayerOnFloor*, int) { return 0; }
// For now: without online play there are no remote players to name.
int online_name_bars() { return 0; }
// For now: without online play the pose goes to no peer.
void online_update(const OnlinePlayerPose&) {}
}  // namespace qv
