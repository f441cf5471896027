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

bool online_may_host() { return std::getenv("QV_TEST_NO_HOSTING") == nullptr; }

namespace {
bool list_open = false;
bool list_reported = false;
OnlineStatus status;
}  // namespace

// For now: without online play a join ends at once with "no online play".
void online_join_from_title(std::string_view, RoomRole, std::string_view) {
  status = {false, false, 6};
}
OnlineStatus online_status() { return status; }
// For now: the public room list has no service behind it and reports it unreachable.
void online_list_open() {
  if (!list_open) list_reported = false;
  list_open = true;
}
void online_list_close() { list_open = false; }
bool online_rooms(std::vector<quenlor::TitleRoom>& rooms, quenlor::RoomListState& state) {
  const quenlor::RoomListState before = state;
  state = quenlor::RoomListState::Unreachable;
  if (!list_open) return false;
  (void)rooms;
  const bool changed = !list_reported || before != state;
  list_reported = true;
  return changed;
}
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
