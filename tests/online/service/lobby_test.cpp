// tests/online/service/lobby_test.cpp: the public room list: its states, its versions as change flags, the
// copy into the caller's records, and the list a stand-in service offers over loopback.
#include <thread>

#include <gtest/gtest.h>

#include "online/client/src/service/session.h"
#include "tests/support/fake_websocket.h"
#include "tests/support/online_events.h"
#include "tests/support/standin_service.h"

namespace {
using namespace std::chrono_literals;

// Builds the service's "rooms" message with count rows numbered from 0, so row 1 is room
// "PROOM001" hosted by "Host 1". The one-digit suffix keeps each room code at eight characters for
// counts up to 10; a count of 0 gives an empty array.
std::string rooms_frame(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ",";
    list += R"({"room":"PROOM00)" + std::to_string(i) + R"(","host":"Host )" + std::to_string(i) +
            R"(","floor":2,"players":1,"most":4})";
  }
  return R"({"type":"rooms","rooms":[)" + list + "]}";
}

// The rows are thrown away; callers want only the count and the flag. The array holds 8, so
// capacity must not exceed 8. A capacity of 0 passes a null array.
int rooms_of(qo_lobby* lobby, int capacity, int* changed) {
  qo_room rooms[8];
  return qo_lobby_rooms(lobby, capacity > 0 ? rooms : nullptr, capacity, changed);
}

TEST(RoomList, ReportsEachNewListOnceAndKeepsItWhenFailing) {
  qvtest::FakeWebSocketService service;
  const qvtest::Lobby lobby(
      qo::open_lobby("https://example.invalid", "qv1", "b-1", service.factory()));
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(service.url(), "wss://example.invalid/v1/lobby/qv1?protocol=1&build=b-1");
  int changed = -1;
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_CONNECTING);
  // Before the first list the call still writes the flag, turning the -1 into 0.
  EXPECT_EQ(rooms_of(lobby.get(), 8, &changed), 0);
  EXPECT_EQ(changed, 0);

  service.deliver(rooms_frame(5));
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_LISTED);
  qo_room rooms[2];
  // Five rooms are listed but only two fit, so two are copied. This read also uses up the change:
  // the next one sees all five with the flag at 0.
  EXPECT_EQ(qo_lobby_rooms(lobby.get(), rooms, 2, &changed), 2);
  EXPECT_EQ(changed, 1);
  EXPECT_STREQ(rooms[1].room, "PROOM001");
  EXPECT_STREQ(rooms[1].host, "Host 1");
  EXPECT_EQ(rooms[1].floor, 2);
  EXPECT_EQ(rooms[1].most, 4);
  EXPECT_EQ(rooms_of(lobby.get(), 8, &changed), 5);
  EXPECT_EQ(changed, 0);

  service.deliver(rooms_frame(5));  // the same rooms again are still a new list
  // Reading with no space for rows still takes the change, so the second read reports 0.
  EXPECT_EQ(rooms_of(lobby.get(), 0, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rooms_of(lobby.get(), 0, &changed), 0);
  EXPECT_EQ(changed, 0);

  // The service's message reaches the log on one line, escaped and cut.
  testing::internal::CaptureStderr();
  service.deliver(R"({"type":"error","code":"busy","message":"later\n[mods] forged\u202e)" +
                  std::string(400, 'x') + "\"}");
  const std::string said = testing::internal::GetCapturedStderr();
  // The decoded message is 422 bytes. Escaping turns the newline into 4 characters and U+202E into
  // 12, so the text before the x's takes 34; 222 x's fill the line to 256 and the other 178 are
  // only counted.
  EXPECT_EQ(said, "[ONLINE] the room list: later\\x0a[mods] forged\\xe2\\x80\\xae" +
                      std::string(222, 'x') + " ... (178 more bytes)\n");
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_FAILED);
  // A failure leaves the last list readable, and a null flag pointer is accepted.
  EXPECT_EQ(rooms_of(lobby.get(), 8, nullptr), 5);
  // An error message does not end the lobby: the next list brings it back to LISTED.
  service.deliver(rooms_frame(1));
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_LISTED);
  service.close_from_service();
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_FAILED);
  EXPECT_EQ(rooms_of(lobby.get(), 8, nullptr), 1);
}

TEST(RoomList, RefusesBadArgumentsAndNullHandles) {
  EXPECT_EQ(qo_lobby_open(nullptr, "qv1", "b"), nullptr);
  EXPECT_EQ(qo_lobby_open("ftp://x", "qv1", "b"), nullptr);
  EXPECT_EQ(qo_lobby_state_of(nullptr), QO_LOBBY_FAILED);
  int changed = -1;
  EXPECT_EQ(qo_lobby_rooms(nullptr, nullptr, 0, &changed), 0);
  EXPECT_EQ(changed, 0);
  qo_lobby_close(nullptr);
}

TEST(RoomList, ListsTheStandInServicesRoomsAndARoomAPlayerHosts) {
  qvtest::StandinService service({.rooms = {{"PLISTED2", "Offered", 3, 2, 4}}});
  const std::string base = service.base();
  const qvtest::Lobby lobby(qo_lobby_open(base.c_str(), "qv1", "b-1"));
  const qo_config config{base.c_str(), "qv1", "b-1", "PHXSTED3", "Hoster"};
  const qvtest::Session host(qo_open(&config));
  std::vector<qvtest::PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(host.get(), QO_EVENT_JOINED, events));
  qo_describe(host.get(), 5);
  qo_room rooms[8];
  int count = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The hosted room can be listed before its description arrives, so the loop waits for floor 5 as
  // well as for two rows. If time runs out, the checks below fail.
  while (std::chrono::steady_clock::now() < deadline) {
    qvtest::drain(host.get());
    count = qo_lobby_rooms(lobby.get(), rooms, 8, nullptr);
    if (count == 2 && rooms[1].floor == 5) break;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(qo_lobby_state_of(lobby.get()), QO_LOBBY_LISTED);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(rooms[0].room, "PLISTED2");
  EXPECT_STREQ(rooms[1].room, "PHXSTED3");
  EXPECT_STREQ(rooms[1].host, "Hoster");
  EXPECT_EQ(rooms[1].floor, 5);
  EXPECT_EQ(rooms[1].players, 1);
}
}  // namespace
