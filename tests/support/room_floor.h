// tests/support/room_floor.h: what the players of a room hold of the floors they share, read
// through the agent shell, and what they print about them: the synthetic floors' container, read
// and taken, the players' standing on a floor, and their output, waited on and counted; and a
// fixture for tests of a room whose host runs floor 1 with the others watching it.
#pragma once
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
constexpr int CONTAINER_SLOT = 2;     // every synthetic floor's third map object
constexpr int CONTAINER_FULL = 80;    // its object before it is taken
constexpr int CONTAINER_TAKEN = 255;  // and after: the slot is free
constexpr const char* WARPED = R"({"ok":true,"cmd":"warp"})";  // the shell's reply to a warp

// The object in the container's slot as the player's game holds it; -1 for no answer.
int container(RoomPlayer& player);
// The player takes the container; the shell's reply, which names the object it held.
std::string take_container(RoomPlayer& player);
// The shell's reply to an "object" command that found object `id`.
std::string object_reply(int id);
// The container as the player reads it once it reads `id`, or its last reading after 30 s.
int container_becomes(RoomPlayer& player, int id);
// The player's readings of the container over `span`: `id` when every one was that, else the
// first that was not.
int container_stays(RoomPlayer& player, int id, std::chrono::milliseconds span);

// The player's "coop" reply once it has stood on `floor` in `part` for a second on end (a floor's
// runner may show it again as the others settle), or its last one after a minute.
std::string steady_on(RoomPlayer& player, int floor, const std::string& part);

// The line a game prints as it runs `floor` from its record.
std::string from_record(int floor);
// What the player has printed so far, read to the end.
const std::string& output(RoomPlayer& player);
// The players' output so far, each under its name, for a failure message; a player not started
// yet prints nothing.
std::string outputs(const std::vector<RoomPlayer*>& players);
std::size_t count_of(const std::string& out, const std::string& text);
// Reads the player's output until it has said `text` `times` times, or the limit passes.
bool said(RoomPlayer& player, const std::string& text, std::size_t times,
          std::chrono::milliseconds limit = std::chrono::seconds(60));

// A test whose players share the floors of one room of the stand-in online service, on a synthetic
// world tree in a folder of its own.
class FloorRoomFixture : public testing::Test {
 protected:
  // Makes the world, of `floors` floors, and starts the players in `room`, each under the name
  // given: the first, the room's host, until it runs floor 1 from its record, then each of the
  // others until it has watched floor 1 for a second on end. A test failure unless each does
  // within a minute.
  void open_room(const std::string& room, int floors,
                 std::initializer_list<std::pair<RoomPlayer*, std::string>> players);
  // The output so far of the players of the room opened last, for a failure message.
  std::string all_out() { return outputs(players); }

  StandinService service;
  TempDir dir;
  std::vector<RoomPlayer*> players;
};
}  // namespace qvtest
