// tests/support/room_player.h: a run of the real program, headless on a synthetic world tree,
// that joins a room of the stand-in online service and is driven through its agent shell.
#pragma once
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
struct RoomPlayer {
  std::string name;  // its folder's name, given when it starts
  std::unique_ptr<Child> child;
  AgentClient client;
};

// Starts `player` with its own user and save folders under dir/name on the tree at dir/"tree", in
// `room` (none when not given; an empty one is passed on as it is) of the service at `service`, with `env` set too; connected to its shell
// once it listens. With `turbo` its game clock runs as fast as it can, else at the game's pace;
// without `skip_intro` the run starts with the intro and the title, as a player's does.
void start_room_player(RoomPlayer& player, const TempDir& dir, const std::string& name,
                       const std::string& service, const std::optional<std::string>& room,
                       const std::map<std::string, std::string>& env = {}, bool turbo = true,
                       bool skip_intro = true);
// For a player started without skip_intro: presses confirm now and again while its intro plays,
// until the title takes over (the intro runs half a minute on the game's clock otherwise); a test
// failure unless the intro shows and gives way within a minute.
void press_through_intro(RoomPlayer& player);
// As start_room_player, but in a window on the X display `display` (such as ":12"), at the game's
// pace, past the first-run setup, with no pause switch of the tests: as a player runs it.
void start_windowed_room_player(RoomPlayer& player, const TempDir& dir, const std::string& name,
                                const std::string& service, const std::string& room,
                                const std::string& display,
                                const std::map<std::string, std::string>& env = {});
// Starts `player` in `room` as start_room_player does, at the game's pace unless `turbo` (so that a
// warp takes seconds: its shimmer plays frame by frame), and waits until it plays the room's world;
// a test failure unless it does within a minute.
void join_room(RoomPlayer& player, const TempDir& dir, const std::string& name,
               const std::string& service, const std::string& room, bool turbo = false);
// Quits `player` from its shell; a test failure unless it ends with status 0 within a minute.
void quit_room_player(RoomPlayer& player);
// Quits the players together: each is told to quit, then each must end with status 0 within a
// minute.
void quit_all(std::initializer_list<RoomPlayer*> players);
// Ends `player` at once, as a crash or a kill -9 does: its shell closed first, no quit.
void kill_room_player(RoomPlayer& player);

// Sends `player` to `floor` through its shell; the shell's reply.
std::string warp(RoomPlayer& player, int floor);
// A "coop" reply's floor with one of `parts` ("running|watching").
std::regex on_floor(int floor, const std::string& parts);
// The player's "coop" reply once it stands on `floor` in one of `parts`, or the last one after
// `limit`.
std::string wait_on_floor(RoomPlayer& player, int floor, const std::string& parts,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// The creatures of an "actors" reply without what each is doing this update and the player it goes
// after, which differs per game.
std::string floor_creatures(AgentClient& client);
// The floor's runner is chosen after the first update, the one update in which a creature may wake
// near the player: on the synthetic world's floor 1, the creature near the start wakes once
// `player` has been away and is back at (16, 4). A test failure unless it wakes.
void wake_the_creature(RoomPlayer& player);
}  // namespace qvtest
