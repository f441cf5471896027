// tests/online/records/service_frame_test.cpp: the service's frames taken whole or refused whole, and the
// exact texts of the client's frames.
#include "online/client/src/records/service_frame.h"

#include <string>

#include <gtest/gtest.h>

namespace {
using Kind = qo::ServiceFrame::Kind;

// Peer ids travel as 16 lowercase hex digits. The two differ so that the tests can tell the
// client's own id from another peer's.
const std::string OWN = "00000000000000aa";
const std::string OTHER = "00000000000000bb";

// Wraps data into a signal frame from OTHER. The text goes in as it stands, so it must already be
// a JSON object with its escapes in place.
std::string signal_with(const std::string& data) {
  return R"({"type":"signal","from":")" + OTHER + R"(","data":)" + data + "}";
}

// Repeats one element count times, with a comma before each but the first. A count of 0 gives an
// empty array.
std::string rooms_of(int count, const std::string& element) {
  std::string text = R"({"type":"rooms","rooms":[)";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + element;
  return text + "]}";
}

// A room that passes each check. The refused rooms in the table depart from this shape.
const std::string ROOM = R"({"room":"PABC2345","host":"Ann Lee","floor":3,"players":2,"most":4})";
// Both candidates carry numeric addresses, which the parser demands, and the text has a blank line
// in its middle that must come through unchanged.
const std::string OFFER_SDP =
    "v=0\r\na=candidate:1 1 udp 2122260223 127.0.0.2 54321 typ host\r\n\r\n"
    "a=candidate:2 1 udp 1686052607 127.0.0.3 61000 typ srflx\r\na=end-of-candidates\r\n";

TEST(ServiceFrame, AcceptsAndRefusesWholeFrames) {
  // taken says whether the parser returns a frame at all. The content of accepted frames is
  // checked in the later tests.
  struct Case {
    std::string text;
    bool taken;
  };
  // The rows pair limits with their neighbours: turn seconds of 604800 pass while 0 and 604801
  // fail, 50 rooms pass and 51 fail, and a generation of 1073741824, which is 2 to the 30th,
  // passes while one more fails. A welcome may not list the client's own id, a zero id or
  // uppercase digits. A host name may be neither empty nor 17 characters long. White space after
  // the closing brace is fine, other text is not. One bad element refuses the frame that holds it.
  const Case cases[] = {
      {R"({"type":"welcome","protocol":2,"peer":")" + OWN + R"(","peers":[]})", true},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"(","peers":[")" + OTHER + R"("]})",
       true},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"(","peers":[")" + OWN + R"("]})",
       false},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"(","peers":["0000000000000000"]})",
       false},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"(","peers":["00000000000000BB"]})",
       false},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"(","peers":[187]})", false},
      {R"({"type":"welcome","protocol":1,"peer":")" + OWN + R"("})", false},
      {R"({"type":"welcome","protocol":1.5,"peer":")" + OWN + R"(","peers":[]})", false},
      {R"({"type":"welcome","protocol":-1,"peer":")" + OWN + R"(","peers":[]})", false},
      {R"({"type":"welcome","peer":")" + OWN + R"(","peers":[]})", false},
      {R"({"type":"Welcome","protocol":1,"peer":")" + OWN + R"(","peers":[]})", false},
      {R"({"type":"join","peer":")" + OTHER + R"("})", true},
      {R"({"type":"join","peer":"00000000000000b"})", false},
      {R"({"type":"leave","peer":")" + OTHER + R"("})", true},
      {R"({"type":"link","peer":187})", false},
      {R"({"type":"describe","floor":3})", false},
      {R"({"type":"turn","seconds":0,"iceServers":[]})", false},
      {R"({"type":"turn","seconds":604801,"iceServers":[]})", false},
      {R"({"type":"turn","seconds":604800,"iceServers":[]})", true},
      {R"({"type":"turn","seconds":1,"iceServers":["turn:a"]})", false},
      {R"({"type":"turn","seconds":1,"iceServers":[{"urls":["turn:a",5]}]})", false},
      {R"({"type":"turn","seconds":1,"iceServers":[{"urls":{}}]})", false},
      {R"({"type":"turn","seconds":1,"iceServers":[{}]})", false},
      {rooms_of(50, ROOM), true},
      {rooms_of(51, ROOM), false},
      {rooms_of(0, ROOM), true},
      {rooms_of(1, R"({"room":"PABC2345","host":"a","floor":3,"players":65,"most":4})"), false},
      {rooms_of(1, R"({"room":"PABC2345","host":"a","floor":3,"players":2,"most":0})"), false},
      {rooms_of(1, R"({"room":"PABC2345","host":"a","floor":3.5,"players":2,"most":4})"), false},
      {rooms_of(1, R"({"room":"PABC2345","host":"a","floor":100,"players":2,"most":4})"), false},
      {rooms_of(1, R"({"room":"PABC2345","floor":3,"players":2,"most":4})"), false},
      {rooms_of(1, R"({"room":"PABC2345","host":"","floor":3,"players":2,"most":4})"), false},
      {rooms_of(1,
                R"({"room":"PABC2345","host":"12345678901234567","floor":3,"players":2,"most":4})"),
       false},
      {R"({"type":"error","code":"full"})", true},
      {R"({"type":"error","code":7,"message":"x"})", false},
      {R"({"type":"error","message":"x"})", false},
      {signal_with(R"({"kind":"restart","gen":1073741824})"), true},
      {signal_with(R"({"kind":"restart","gen":1073741825})"), false},
      {signal_with(R"({"kind":"restart","gen":-1})"), false},
      {signal_with(R"({"kind":"restart"})"), false},
      {signal_with(R"({"kind":"hello","gen":1})"), false},
      {signal_with(R"({"kind":"candidate","gen":1,"candidate":"candidate:1 1 udp 1 127.0.0.4 9"})"),
       false},
      {signal_with(
           R"({"kind":"candidate","gen":1,"candidate":"candidate:1 1 udp 1 x.local 9","mid":"0"})"),
       false},
      {signal_with(
           R"({"kind":"candidate","gen":1,"candidate":"candidate:1 1 udp 1 127.0.0.4 9","mid":"0"})"),
       true},
      {R"({"type":"signal","from":"0","data":{"kind":"restart","gen":1}})", false},
      {R"({"type":"join","peer":")" + OTHER + R"("} x)", false},
      {R"({"type":"join","peer":")" + OTHER + "\"} \r\n", true},
      {R"(["type","join"])", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Cut to 160 characters, since the frames with 50 rooms would flood the failure output.
    SCOPED_TRACE(c.text.substr(0, 160));
    EXPECT_EQ(qo::parse_service_frame(c.text).has_value(), c.taken);
  }
}

TEST(ServiceFrame, FrameLengthBoundIsExact) {
  const std::string head = R"({"type":"error","code":"c","message":")";
  // The 2 stands for the closing quote and brace, so the text comes to exactly 65536 bytes.
  std::string text = head + std::string(65536 - head.size() - 2, 'm') + "\"}";
  ASSERT_EQ(text.size(), 65536u);
  EXPECT_TRUE(qo::parse_service_frame(text).has_value());
  // One more letter inside the message keeps the JSON valid, so only the length can be the reason
  // for the refusal.
  text.insert(head.size(), "m");
  EXPECT_FALSE(qo::parse_service_frame(text).has_value());
}

TEST(ServiceFrame, TakesEveryMember) {
  // The unknown member "extra" is passed over and does not refuse the frame.
  const auto welcome =
      qo::parse_service_frame(R"({"type":"welcome","protocol":1,"peer":")" + OWN +
                              R"(","peers":[")" + OTHER + R"(","00000000000000cc"],"extra":true})");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->kind, Kind::welcome);
  EXPECT_EQ(welcome->protocol, 1u);
  EXPECT_EQ(welcome->peer, 0xaau);
  // Ids arrive as text and are kept as numbers, in the order of the frame.
  EXPECT_EQ(welcome->peers, (std::vector<std::uint64_t>{0xbb, 0xcc}));

  const auto link = qo::parse_service_frame(R"({"type":"link","peer":")" + OTHER + R"("})");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->kind, Kind::link);
  EXPECT_EQ(link->peer, 0xbbu);

  const auto turn = qo::parse_service_frame(
      R"({"type":"turn","seconds":600,"iceServers":[{"urls":["stun:127.0.0.1:3478",)"
      R"("turn:127.0.0.1:3478","turns:127.0.0.1:5349"],"username":"u","credential":"p"},)"
      R"({"urls":"turn:127.0.0.1:3479","credential":5},{"urls":[]}]})");
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->seconds, 600u);
  // The list has one entry per URL, not per server: three from the first, one from the second,
  // whose urls is a plain string, and none from the empty list.
  ASSERT_EQ(turn->ice_servers.size(), 4u);
  EXPECT_EQ(turn->ice_servers[2].url, "turns:127.0.0.1:5349");
  // The user name and credential of a server are repeated on each of its URLs.
  EXPECT_EQ(turn->ice_servers[2].username, "u");
  EXPECT_EQ(turn->ice_servers[2].credential, "p");
  EXPECT_EQ(turn->ice_servers[3].url, "turn:127.0.0.1:3479");
  EXPECT_EQ(turn->ice_servers[3].username, "");
  // A credential that is not a string becomes empty and a missing user name does too. Neither
  // refuses the frame.
  EXPECT_EQ(turn->ice_servers[3].credential, "");

  const auto rooms = qo::parse_service_frame(rooms_of(1, ROOM));
  ASSERT_TRUE(rooms);
  ASSERT_EQ(rooms->rooms.size(), 1u);
  EXPECT_EQ(rooms->rooms[0].room, "PABC2345");
  EXPECT_EQ(rooms->rooms[0].host, "Ann Lee");
  EXPECT_EQ(rooms->rooms[0].floor, 3);
  EXPECT_EQ(rooms->rooms[0].players, 2);
  EXPECT_EQ(rooms->rooms[0].most, 4);

  // The code must be a string, but a message of the wrong type is merely read as empty.
  const auto error = qo::parse_service_frame(R"({"type":"error","code":"full","message":5})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::error);
  EXPECT_EQ(error->code, "full");
  EXPECT_EQ(error->message, "");
}

TEST(ServiceFrame, SignalDescriptionsNameOnlyAddresses) {
  // The JSON is left open after the SDP, so that callers can append more lines before closing it
  // with a quote and a brace.
  std::string data = R"({"kind":"offer","gen":7,"sdp":")";
  // JSON strings may not hold raw line breaks, so they are escaped here. Nothing else in OFFER_SDP
  // needs escaping.
  for (const char c : OFFER_SDP) data += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  const auto offer = qo::parse_service_frame(signal_with(data + "\"}"));
  ASSERT_TRUE(offer);
  // For a signal, peer holds the sender, taken from the "from" member.
  EXPECT_EQ(offer->peer, 0xbbu);
  EXPECT_EQ(offer->signal.kind, qo::Signal::Kind::offer);
  EXPECT_EQ(offer->signal.generation, 7u);
  EXPECT_EQ(offer->signal.sdp, OFFER_SDP);

  // A raw string, so \r\n is already the JSON escape. This one candidate with a .local name
  // refuses a description whose other candidates are fine.
  const std::string mdns = R"(a=candidate:3 1 udp 1 0f1e2d3c.local 5000 typ host\r\n)";
  EXPECT_FALSE(qo::parse_service_frame(signal_with(data + mdns + "\"}")));
  EXPECT_FALSE(qo::parse_service_frame(
      signal_with(R"({"kind":"answer","gen":7,"sdp":"a=candidate:3 1 udp 1 h.local 5000"})")));

  // The same kind of line that refused the answer above does no harm here: a restart has no use
  // for an SDP, so it is neither checked nor kept.
  const auto restart = qo::parse_service_frame(
      signal_with(R"({"kind":"restart","gen":2,"sdp":"a=candidate:3 1 udp 1 h.local 5000"})"));
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->signal.kind, qo::Signal::Kind::restart);
  EXPECT_EQ(restart->signal.sdp, "");
}

TEST(ServiceFrame, WritesExactClientFrames) {
  EXPECT_EQ(qo::turn_frame(), R"({"type":"turn"})");
  EXPECT_EQ(qo::turn_frame().size(), 15u);
  EXPECT_EQ(qo::describe_frame(7), R"({"type":"describe","floor":7})");
  // A floor above 99 is written as 99.
  EXPECT_EQ(qo::describe_frame(150), R"({"type":"describe","floor":99})");

  // One signal object serves all three frames and keeps its old values between them, so each text
  // also shows that only the members of its kind are written.
  qo::Signal signal;
  signal.kind = qo::Signal::Kind::restart;
  signal.generation = 3;
  signal.sdp = "dropped";
  EXPECT_EQ(qo::signal_frame(0xbb, signal),
            R"({"type":"signal","to":"00000000000000bb","data":{"gen":3,"kind":"restart"}})");
  signal.kind = qo::Signal::Kind::answer;
  // The largest generation the parser accepts, written in full. The quotes and line break in the
  // SDP must come out escaped.
  signal.generation = 1u << 30;
  signal.sdp = "v=0\r\n\"q\"";
  EXPECT_EQ(qo::signal_frame(1, signal),
            R"({"type":"signal","to":"0000000000000001","data":{"gen":1073741824,"kind":"answer",)"
            R"("sdp":"v=0\r\n\"q\""}})");
  // The SDP of the answer is still set at this point and must not show up in the candidate's
  // frame.
  signal.kind = qo::Signal::Kind::candidate;
  signal.generation = 0;
  signal.candidate = "candidate:1 1 udp 1 127.0.0.4 9";
  signal.mid = "0";
  const std::string candidate = qo::signal_frame(2, signal);
  EXPECT_EQ(candidate,
            R"({"type":"signal","to":"0000000000000002","data":{"gen":0,"kind":"candidate",)"
            R"("candidate":"candidate:1 1 udp 1 127.0.0.4 9","mid":"0"}})");
  // What the client writes, a peer's service relays back as a signal the parser takes.
  const auto parsed = qo::parse_service_frame(R"({"type":"signal","from":")" + OTHER + R"(",)" +
                                              candidate.substr(candidate.find("\"data\"")));
  // The cut began at the "data" member and kept the frame's last brace, so only the recipient's
  // head was exchanged for a sender's.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->signal.candidate, signal.candidate);
  EXPECT_EQ(parsed->signal.mid, "0");
}
}  // namespace
