// tests/support/room_floor.cpp: what the players of a room hold of the floors they share, read
// through the agent shell, and what they print about them.
#include "tests/support/room_floor.h"

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/world_builder.h"

namespace qvtest {
using namespace std::chrono_literals;

// Asks a player's game about its floor through shell commands, polls until the answer settles or a
// deadline passes, and counts texts in the program's output. The polling calls return their last
// reading instead of failing, so the caller has to check it. open_room ties them together,
// bringing each player to its expected state on floor 1 before the next one joins.
int container(RoomPlayer& player) {
  std::smatch m;
  const std::string reply = player.client.command("object " + std::to_string(CONTAINER_SLOT));
  return std::regex_search(reply, m, std::regex(R"("id":(\d+))")) ? std::stoi(m[1]) : -1;
}

std::string take_container(RoomPlayer& player) {
  return player.client.command("object " + std::to_string(CONTAINER_SLOT) + " take");
}

std::string object_reply(int id) {
  return R"({"ok":true,"cmd":"object","id":)" + std::to_string(id) + "}";
}

int container_becomes(RoomPlayer& player, int id) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  int now = container(player);
  while (now != id && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    now = container(player);
  }
  return now;
}

int container_stays(RoomPlayer& player, int id, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  // At least one reading is taken, even for a span of zero. With instant replies, a span of 120 ms
  // gives readings at about 0, 50 and 100 ms.
  do {
    const int now = container(player);
    if (now != id) return now;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return id;
}

std::string steady_on(RoomPlayer& player, int floor, const std::string& part) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto since = std::chrono::steady_clock::now();
  std::string coop = player.client.command("coop");
  while (std::chrono::steady_clock::now() < deadline) {
    if (!std::regex_search(coop, on_floor(floor, part))) {
      // Any reading that does not match restarts the second: a miss at 0.65 s means the player
      // must then match until about 1.65 s.
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= 1s) {
      break;
    }
    std::this_thread::sleep_for(50ms);
    coop = player.client.command("coop");
  }
  return coop;
}

std::string from_record(int floor) {
  return "[coop] running floor " + std::to_string(floor) + " from its record";
}

const std::string& output(RoomPlayer& player) {
  std::size_t had = 0, has = player.child->out().size() + player.child->err().size();
  // Reads until one read adds nothing to either stream, so errors still arriving keep it going
  // too.
  do {
    had = has;
    player.child->read_output(20ms);
    has = player.child->out().size() + player.child->err().size();
  } while (has != had);
  return player.child->out();
}

std::string outputs(const std::vector<RoomPlayer*>& players) {
  std::string all;
  for (RoomPlayer* player : players) {
    if (player->child) all += "--- " + player->name + "\n" + output(*player);
  }
  return all;
}

std::size_t count_of(const std::string& out, const std::string& text) {
  std::size_t count = 0;
  // Moves on past each match, so overlapping ones count once: "aa" is found once in "aaa". The
  // text must not be empty, or the search would stay where it is.
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

bool said(RoomPlayer& player, const std::string& text, std::size_t times,
          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Counts over everything printed since the program started, so `times` is a total and not a
  // number of new lines.
  while (count_of(player.child->out(), text) < times &&
         std::chrono::steady_clock::now() < deadline) {
    player.child->read_output(100ms);
  }
  return count_of(player.child->out(), text) >= times;
}

void FloorRoomFixture::open_room(
    const std::string& room, int floors,
    std::initializer_list<std::pair<RoomPlayer*, std::string>> joining) {
  make_world_tree(dir / "tree", TreeLanguage::English, floors);
  players.clear();
  for (const auto& [player, name] : joining) {
    // Added before joining, so all_out() covers a player whose start fails, and a size of 1 below
    // means the host.
    players.push_back(player);
    // A fatal failure leaves only this function, so a test has to check for one before it goes on.
    ASSERT_NO_FATAL_FAILURE(join_room(*player, dir, name, service.base(), room));
    if (players.size() == 1) {
      ASSERT_TRUE(said(*player, from_record(1), 1)) << all_out();
      continue;
    }
    const std::string coop = steady_on(*player, 1, "watching");
    ASSERT_TRUE(std::regex_search(coop, on_floor(1, "watching"))) << coop << all_out();
  }
}
}  // namespace qvtest
