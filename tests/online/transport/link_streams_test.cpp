// tests/online/transport/link_streams_test.cpp: two processes of the peer tool stream state and control
// messages to each other through the stand-in service, which renews their relay credentials, on
// the real transport: directly on loopback, and relayed through a TURN server on 127.0.0.1.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/standin_service.h"
#include "tests/support/turn_server.h"

namespace {
using namespace std::chrono_literals;

int count_of(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The first process is the room's first member and answers; the second offers and, renewing every
// few seconds, moves the link at each renewal.
std::vector<qvtest::ProcessResult> stream_pair(const qvtest::StandinService& service, int seconds) {
  const std::vector<std::string> args = {"--service", service.base(), "--room",
                                         "r1",        "--seconds",    std::to_string(seconds)};
  qvtest::Child first(QUENLOR_ONLINE_PEER, args);
  EXPECT_TRUE(first.wait_for_output("[peer] joined", 10s));
  qvtest::Child second(QUENLOR_ONLINE_PEER, args);
  const auto limit = std::chrono::seconds(seconds + 60);
  std::vector<qvtest::ProcessResult> results;
  results.push_back(second.finish(limit));
  results.push_back(first.finish(limit));
  return results;
}

void expect_streamed(const std::vector<qvtest::ProcessResult>& results, int moves,
                     const std::string& route, const std::string& other_route) {
  for (const qvtest::ProcessResult& result : results) {
    SCOPED_TRACE(result.out + result.err);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(count_of(result.out, "arrived once and in order"), 1);
    EXPECT_GE(count_of(result.err, ": moved to generation "), moves);
    EXPECT_EQ(count_of(result.err, "move abandoned"), 0);
    EXPECT_GE(count_of(result.err, " connected, " + route), 1);
    EXPECT_EQ(count_of(result.err, " connected, " + other_route), 0);
  }
}

TEST(LinkStreams, EveryControlMessageArrivesOnceAndInOrderAcrossTenMoves) {
  // A 12-second credential is renewed after 6 s: each renewal moves the link, and the answering
  // side takes a move only 5 s or more after its last one.
  qvtest::StandinService service({.turn_seconds = 12, .first_turn_seconds = 3600});
  expect_streamed(stream_pair(service, 66), 10, "direct", "relayed");
}

TEST(LinkStreams, RelayOnlyLinksGoThroughTheTurnServer) {
  if (!qvtest::TurnServer::installed()) GTEST_SKIP() << "coturn is not installed";
  qvtest::TurnServer turn;
  ASSERT_TRUE(turn.ready());
  qvtest::StandinService service(
      {.turn_seconds = 12,
       .first_turn_seconds = 3600,
       .ice_servers = {{turn.url(), qvtest::TurnServer::USER, qvtest::TurnServer::PASSWORD}}});
  expect_streamed(stream_pair(service, 14), 2, "relayed", "direct");
}
}  // namespace
