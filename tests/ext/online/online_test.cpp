// tests/ext/online/online_test.cpp: the game's side of the online client against a stand-in service on
// loopback: the service address, a refused join's failure and its text, the panel's words when the
// service goes, and a hosted public room in the list.
#include "port/ext/online/online.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/support/language_folders.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

// The client's state and the environment variable belong to the whole process, so each test must
// leave both as it found them. TearDown also runs after a failed ASSERT, which keeps one broken
// test from disturbing the next.
class Online : public testing::Test {
 protected:
  // The expected status texts are English, so the language is fixed before any test asks for one.
  void SetUp() override { qvtest::use_language_folder(qv::Language::English, dir.path()); }
  void TearDown() override {
    qv::ext::online_stop();
    qvtest::forget_language_folders();
    unsetenv("QV_ONLINE_SERVICE");
  }
  // Polls until the join has ended or is in its room; the last status.
  static qv::ext::OnlineStatus settle() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    qv::ext::OnlineStatus status = qv::ext::online_status();
    // The status moves on only while online_poll is called. If the deadline passes, the last
    // status is returned still joining, so the caller's expectation fails instead of the test
    // hanging.
    while (status.joining && std::chrono::steady_clock::now() < deadline) {
      qv::ext::online_poll();
      std::this_thread::sleep_for(1ms);
      status = qv::ext::online_status();
    }
    return status;
  }
  qvtest::TempDir dir;
};

TEST_F(Online, TheServiceAddressComesFromTheEnvironmentUnlessEmpty) {
  unsetenv("QV_ONLINE_SERVICE");
  const std::string built_in = qv::ext::online_service_url();
  EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
  // An empty variable counts as unset. The address is looked up at each call, so a change made
  // between two calls takes effect.
  setenv("QV_ONLINE_SERVICE", "", 1);
  EXPECT_EQ(qv::ext::online_service_url(), built_in);
  setenv("QV_ONLINE_SERVICE", "http://127.0.0.1:1", 1);
  EXPECT_EQ(qv::ext::online_service_url(), "http://127.0.0.1:1");
}

TEST_F(Online, AFullRoomEndsTheJoinWithItsFailure) {
  // A room size of zero makes the room full for the very first player.
  qvtest::StandinService service({.room_size = 0});
  setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
  qv::ext::online_join_from_title("12345678", qv::ext::RoomRole::Guest, "");
  const qv::ext::OnlineStatus status = settle();
  EXPECT_FALSE(status.joining);
  EXPECT_FALSE(status.in_room);
  EXPECT_EQ(status.failure, 3);
}

// The failure shown on the screen carries the service's text escaped and cut.
TEST_F(Online, AServicesFailureTextIsShownEscapedAndCut) {
  // With the automatic answers off, the join stays open until the test sends its own error
  // message.
  qvtest::StandinService service({.automatic = false});
  setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
  qv::ext::online_join_from_title("12345678", qv::ext::RoomRole::Guest, "");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The client has to be polled for its connection to come about, so the wait is cut into 1 ms
  // pieces with a poll between them.
  while (!service.wait_for_connections(1, 1ms) && std::chrono::steady_clock::now() < deadline) {
    qv::ext::online_poll();
  }
  ASSERT_TRUE(service.wait_for_connections(1, 0ms));
  service.send(0, R"({"type":"error","code":"unavailable","message":"a\u202eb\u001b[31m)" +
                      std::string(3000, 'x') + "\"}");
  const qv::ext::OnlineStatus status = settle();
  EXPECT_FALSE(status.joining);
  const std::string text = qv::ext::online_status_text();
  // The JSON escapes decode to U+202E, which reverses the text direction, and to the escape
  // character. Both come out as visible \x codes, byte by byte in UTF-8: e2 80 ae and 1b. The 3000
  // x's push the message well past the 300 bytes allowed.
  EXPECT_TRUE(text.starts_with("unavailable: a\\xe2\\x80\\xaeb\\x1b[31mxxx")) << text;
  EXPECT_LE(text.size(), 300u) << text;
}

TEST_F(Online, AHostedPublicRoomIsListed) {
  qvtest::StandinService service;
  setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
  qv::ext::online_join_from_title("PQRSTUV2", qv::ext::RoomRole::Host, "HOSTER");
  // The room must be open on the service before the list is asked for, or the list could rightly
  // be empty.
  EXPECT_TRUE(settle().in_room);
  qv::ext::online_list_open();
  std::vector<quenlor::TitleRoom> rooms;
  quenlor::RoomListState state = quenlor::RoomListState::Waiting;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The list arrives in the background, so an empty result at first is normal and is asked for
  // again until the deadline.
  while (rooms.empty() && std::chrono::steady_clock::now() < deadline) {
    qv::ext::online_rooms(rooms, state);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(state, quenlor::RoomListState::Listed);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].code, "PQRSTUV2");
  EXPECT_EQ(rooms[0].name, "HOSTER");
  EXPECT_EQ(rooms[0].players, 1u);
  qv::ext::online_list_close();
  // Once the list is closed there is nothing to report: the call returns false and the state falls
  // to Unreachable, not the Listed seen before.
  EXPECT_FALSE(qv::ext::online_rooms(rooms, state));
  EXPECT_EQ(state, quenlor::RoomListState::Unreachable);
}

// The online panel says why the room ended, not the connection's own words ("End of file").
TEST_F(Online, LosingTheServiceInARoomReadsAsTheSessionsEnd) {
  // Held by pointer so that the service can be destroyed in the middle of the test, while the
  // client is still in its room.
  auto service = std::make_unique<qvtest::StandinService>();
  setenv("QV_ONLINE_SERVICE", service->base().c_str(), 1);
  qv::ext::online_join_from_title("12345678", qv::ext::RoomRole::Host, "");
  ASSERT_TRUE(settle().in_room);
  service.reset();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (qv::ext::online_status().in_room && std::chrono::steady_clock::now() < deadline) {
    qv::ext::online_poll();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(qv::ext::online_status().in_room);
  // A lost connection has its own failure number, apart from the 3 of a full room.
  EXPECT_EQ(qv::ext::online_status().failure, 5);
  EXPECT_EQ(qv::ext::online_status_text(),
            "The connection to the online service was lost, so the session ended.");
}
}  // namespace
