// tests/online/encoding/address_test.cpp: the service's WebSocket addresses from checked parts, peer ids and
// the candidate address test.
#include "online/client/src/encoding/address.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {
// The 64-character room name is accepted and the 65-character one refused, which pins the length
// limit from both sides. The table keeps pointers from c_str(), so these strings must outlive it
// and stay unchanged.
const std::string ROOM_64(64, 'r');
const std::string ROOM_65(65, 'r');
// Refusal is an empty optional, which differs from an optional holding an empty string.
const std::optional<std::string> NONE;

// Each refused row spoils one part of an otherwise acceptable address, so a failure points at a
// single check.
TEST(Address, RoomUrlChecksEveryPart) {
  struct Case {
    // An empty host asks for an unlisted room: the URL then carries neither listed nor host.
    const char *base, *game, *room, *build, *host;
    std::optional<std::string> url;
  };
  // The scheme maps https to wss and http to ws, and trailing slashes on the base go, so
  // "/base///" gives "/base/v1". Query values are percent-encoded: "0.2.0+x" becomes "0.2.0%2Bx",
  // since a bare plus in a query is often read as a space. The strict room code applies only
  // together with a host, which is why PAB12345 is refused with one and accepted without. A host
  // may have 16 characters but not 17.
  const Case cases[] = {
      {"https://svc.test", "qv1", "abc", "1.0", "",
       "wss://svc.test/v1/rooms/qv1/abc?protocol=1&build=1.0"},
      {"http://svc.test:8080/base///", "qv1", "a-b_C", "0.2.0+x", "",
       "ws://svc.test:8080/base/v1/rooms/qv1/a-b_C?protocol=1&build=0.2.0%2Bx"},
      {"https://svc.test", "qv1", "PABC2345", "b", "Ann Lee_1-",
       "wss://svc.test/v1/rooms/qv1/PABC2345?protocol=1&build=b&listed=1&host=Ann%20Lee_1-"},
      {"https://svc.test", "qv1", ROOM_64.c_str(), "b", "",
       "wss://svc.test/v1/rooms/qv1/" + ROOM_64 + "?protocol=1&build=b"},
      {"HTTPS://svc.test", "qv1", "abc", "b", "", NONE},
      {"ftp://svc.test", "qv1", "abc", "b", "", NONE},
      {"http:/", "qv1", "abc", "b", "", NONE},
      {"https://svc.test", "Qv1", "abc", "b", "", NONE},
      {"https://svc.test", "qv-1", "abc", "b", "", NONE},
      {"https://svc.test", "", "abc", "b", "", NONE},
      {"https://svc.test", "q2345678901234567", "abc", "b", "", NONE},
      {"https://svc.test", "qv1", ROOM_65.c_str(), "b", "", NONE},
      {"https://svc.test", "qv1", "a b", "b", "", NONE},
      {"https://svc.test", "qv1", "a.b", "b", "", NONE},
      {"https://svc.test", "qv1", "a\xc3\xa9", "b", "", NONE},
      {"https://svc.test", "qv1", "abc", "a/b", "", NONE},
      {"https://svc.test", "qv1", "abc", "a b", "", NONE},
      {"https://svc.test", "qv1", "abc", "", "", NONE},
      // A listed room needs a listed code: "P", then 7 of the alphabet without I, O, 0 and 1.
      {"https://svc.test", "qv1", "QABC2345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PABI2345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PABO2345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PAB02345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PAB12345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PAbC2345", "b", "host", NONE},
      {"https://svc.test", "qv1", "PABC23456", "b", "host", NONE},
      {"https://svc.test", "qv1", "PAB12345", "b", "",
       "wss://svc.test/v1/rooms/qv1/PAB12345?protocol=1&build=b"},
      {"https://svc.test", "qv1", "PABC2345", "b", "12345678901234567", NONE},
      {"https://svc.test", "qv1", "PABC2345", "b", "1234567890123456",
       "wss://svc.test/v1/rooms/qv1/PABC2345?protocol=1&build=b&listed=1&host=1234567890123456"},
      {"https://svc.test", "qv1", "PABC2345", "b", "a.b", NONE},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ carries on after a failure, so the trace tells which row failed. The brackets make
    // an empty host visible.
    SCOPED_TRACE(testing::Message() << c.base << " " << c.game << " " << c.room << " " << c.build
                                    << " [" << c.host << "]");
    EXPECT_EQ(qo::room_url(c.base, c.game, c.room, c.build, c.host), c.url);
  }
}

TEST(Address, LobbyAndFloorUrls) {
  EXPECT_EQ(qo::lobby_url("https://svc.test/", "qv1", "1+2"),
            "wss://svc.test/v1/lobby/qv1?protocol=1&build=1%2B2");
  // Zero and 4294967295 are the ends of the unsigned 32-bit range; a signed conversion would print
  // the upper one as -1. This address carries a seed and no build.
  EXPECT_EQ(qo::floor_records_url("http://svc.test", "qv1", 0, 4294967295u),
            "ws://svc.test/v1/floors/qv1/0/records?protocol=1&seed=4294967295");
  EXPECT_EQ(qo::floor_mesh_url("https://svc.test//", "qv1", 4294967295u, "b"),
            "wss://svc.test/v1/floors/qv1/4294967295/mesh?protocol=1&build=b");
  // All three builders must hold to the game rule that the room address follows: no capitals, no
  // hyphen, not empty, and 17 characters is too long.
  for (const char* game : {"QV1", "q-1", "", "q2345678901234567"}) {
    SCOPED_TRACE(game);
    EXPECT_EQ(qo::lobby_url("https://svc.test", game, "b"), NONE);
    EXPECT_EQ(qo::floor_records_url("https://svc.test", game, 1, 2), NONE);
    EXPECT_EQ(qo::floor_mesh_url("https://svc.test", game, 1, "b"), NONE);
  }
  EXPECT_EQ(qo::lobby_url("https://svc.test", "qv1", "a b"), NONE);
  EXPECT_EQ(qo::floor_mesh_url("https://svc.test", "qv1", 1, "a/b"), NONE);
  // The base must come as http or https; one that is already wss is refused, not passed through.
  // The next check shows that the scheme is compared case-sensitively.
  EXPECT_EQ(qo::floor_records_url("wss://svc.test", "qv1", 1, 2), NONE);
  EXPECT_EQ(qo::floor_mesh_url("Http://svc.test", "qv1", 1, "b"), NONE);
}

// Writing pads with zeros to 16 digits, and parsing takes only that one form, so an id has a
// single spelling.
TEST(Address, PeerIdsAreSixteenLowerCaseHexDigits) {
  EXPECT_EQ(qo::peer_hex(1), "0000000000000001");
  // The top bit is set here, so the value must stay unsigned all the way through.
  EXPECT_EQ(qo::peer_hex(0xfedcba9876543210u), "fedcba9876543210");
  EXPECT_EQ(qo::parse_peer("0000000000000001"), 1u);
  EXPECT_EQ(qo::parse_peer("fedcba9876543210"), 0xfedcba9876543210u);
  // Sixteen zeros are well formed but zero is no valid id. The last text has a blank and 15
  // digits, so its length is right and only a check of each character catches it; common number
  // parsers skip leading blanks.
  for (const char* refused : {"0000000000000000", "000000000000000A", "000000000000001",
                              "00000000000000001", "", "000000000000000g", " 000000000000001"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(qo::parse_peer(refused), std::nullopt);
  }
}

// The address is the fifth token of the line, and runs of blanks between tokens count as one
// separator. What follows the address is not needed.
TEST(Address, CandidateMustNameAnIpAddress) {
  struct Case {
    const char* line;
    bool address;
  };
  const Case cases[] = {
      {"a=candidate:1 1 udp 2122260223 127.0.0.2 54321 typ host", true},
      {"candidate:1 1 udp 2122260223 127.0.0.4 54321 typ srflx", true},
      {"candidate:1 1 udp 2122260223 FE80::1aB:c 54321 typ host", true},
      {"candidate:1   1 udp  2122260223    127.0.0.4", true},
      {"candidate:1 1 udp 2122260223 4f1c6d52-0a57.local 54321 typ host", false},
      {"candidate:1 1 udp 2122260223 10.0.0.x 54321", false},
      {"candidate:1 1 udp 2122260223 fe80::g 54321", false},
      {"candidate:1 1 udp 2122260223", false},
      {"candidate:1 1 udp 2122260223 ", false},
      // A leading blank makes an empty first token.
      {" 1 udp 2122260223 127.0.0.4", true},
      {" x 1 udp name.local 127.0.0.4", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(qo::candidate_is_address(c.line), c.address);
  }
}
}  // namespace
