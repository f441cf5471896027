// port/ext/online/online.h: the game's side of the online client: the room session, why a join failed,
// the public room list for the title screen, and the room panel.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/title/title_menu.h"

namespace qv::ext {
void online_join_at_start(std::string_view room);
void online_start();               // joins the room named at start, if any
// The room named at start while it is being joined or is open, or when its join failed before the
// title showed (the title then tells why), for the first title to enter; none at every later call.
std::optional<std::string> online_take_room_at_start();
void online_stop();                // leaves the room and closes the public room list
// For the program's end, once the room and the board are closed: ends the peer links' thread in
// order (within about 2 s), rather than at the exit.
void online_stop_links();
void online_poll();                // per event pump
void online_went_to_background();  // leaves the room: the app went to the background
void online_draw_panel();          // the Online window's content

bool online_may_host();  // false when QV_TEST_NO_HOSTING is set
// QV_ONLINE_SERVICE when set and not empty, else the built-in address; read at each use.
std::string online_service_url();
enum class RoomRole : std::uint8_t { Host = 0, Guest = 1 };
// Starts joining the room `code`; `name` is listed for a hosted public room.
void online_join_from_title(std::string_view code, RoomRole role, std::string_view name);
// A join's progress; failure: 1 no host, 2 in use, 3 full, 4 other build, 5 the connection closed
// or was lost, 7 needs the English files, 8 room closed, 9 sent away, 10 any other, 11 this player
// is already in the room; 0 none.
struct OnlineStatus {
  bool joining = false;
  bool in_room = false;
  std::uint8_t failure = 0;
};
OnlineStatus online_status();
std::string online_status_text();  // the last failure or leave reason

// The co-op session's sends; each does nothing without an open room.
void online_send_control(std::uint64_t peer, std::span<const std::uint8_t> bytes);
void online_broadcast_control(std::span<const std::uint8_t> bytes);
void online_broadcast_state(std::span<const std::uint8_t> bytes);
std::uint64_t online_self_peer();  // 0 until the service has taken this player in
void online_describe_floor(std::uint32_t floor);  // tells the service a listed room's floor
// Leaves the room at the end of the next poll with `reason` as the status text.
void online_leave_room(std::string_view reason);
// As online_leave_room, with the failure the title shows (8 room closed, 9 sent away, 11 already in).
void online_turned_away(std::string_view reason, std::uint8_t failure);
void online_list_open();
void online_list_close();
// The public room list: false with Unreachable when none is open; true when the state changed or a
// list arrived (then `rooms` holds at most 50 rooms).
bool online_rooms(std::vector<quenlor::TitleRoom>& rooms, quenlor::RoomListState& state);
}  // namespace qv::ext

namespace qv {
enum OnlineSound : int {
  ONLINE_SOUND_SWING = 0,
  ONLINE_SOUND_DEATH = 1,
  ONLINE_SOUND_UNLOCK = 2,
  ONLINE_SOUND_GRAVESTONE = 3,
  ONLINE_SOUND_HARP = 4,
  ONLINE_SOUND_SHIMMER = 5,
};
// Tells the other peers that the local player made a sound.
void online_sound_made(OnlineSound sound);
// Whether the world keeps updating while a menu, message or scripted wait holds the game.
bool online_world_runs_while_held();

// Which remote players get a name bar: 0 none, 1 those drawn, 2 all on the floor.
int online_name_bars();

// The local player's pose of one world update.
struct OnlinePlayerPose {
  std::int32_t floor;
  float x, z;     // map cells
  float angle;    // yaw in radians
  std::int32_t foot_height;
  std::uint8_t weapon;
  std::int16_t attack_phase;
  std::int16_t pitch;
};
// Sends the local player's pose and steps the other players' poses, once per world update.
void online_update(const OnlinePlayerPose& pose);
}  // namespace qv
