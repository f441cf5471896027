// tests/online/service/session_test.cpp: the room session's rules on a fake service connection and a fake
// clock: the welcome, endings and their errors, relay credentials, the room's description, the
// mailbox's bound.
#include <gtest/gtest.h>

#include "online/client/src/encoding/address.h"
#include "online/client/src/service/session.h"
#include "online/client/src/transport/transport_fake.h"
#include "tests/support/fake_steady_clock.h"
#include "tests/support/fake_websocket.h"
#include "tests/support/online_events.h"
#include "tests/support/summed_lines.h"

namespace {
using namespace std::chrono_literals;
using qvtest::PolledEvent;

// Plays the service, the other peers' network and the clock to a session, so a test decides when a
// frame comes, a second passes or the connection ends. The fixture's open puts the fakes into the
// session's dependencies; a test then delivers JSON frames built by the helpers, moves the clock
// and drains the session. The drain comes before the checks because frames wait in a mailbox until
// the session is polled. take_sent hands over the sent frames of one type and forgets them, so a
// later check sees new ones alone. The last test works on the mailbox by itself.
constexpr const char* PEER_A = "2000000000000002";
constexpr const char* SERVICE = "http://127.0.0.1:9";

// The receiver's own id is fixed, and the peers are quoted and joined by commas: two peers A and B
// give "A","B", none gives an empty array. A protocol other than 1 makes the welcome one that the
// session must refuse.
std::string welcome(std::vector<std::string> peers, int protocol = 1) {
  std::string list;
  for (const std::string& peer : peers) list += (list.empty() ? "\"" : ",\"") + peer + "\"";
  return R"({"type":"welcome","protocol":)" + std::to_string(protocol) +
         R"(,"peer":"1000000000000001","peers":[)" + list + "]}";
}

std::string error_frame(const std::string& code, const std::string& message) {
  return R"({"type":"error","code":")" + code + R"(","message":")" + message + "\"}";
}

// The server list stays empty because these tests depend on the credentials' lifetime and arrival,
// not on a relay.
std::string turn(int seconds) {
  return R"({"type":"turn","seconds":)" + std::to_string(seconds) + R"(,"iceServers":[]})";
}

// Sessions hold callbacks into the fixture's fakes, so a session must end before the fixture does;
// the tests keep theirs as locals, which do.
class RoomSession : public testing::Test {
 protected:
  // With mesh set, room and host are ignored and a mesh session is opened instead; the fakes and
  // the mailbox bound are the same for both kinds.
  qvtest::Session open(const char* room = "r1", const char* host = nullptr,
                       std::size_t mailbox_bytes = qo::MAILBOX_BYTES) {
    qo::SessionDeps deps;
    deps.websocket = service.factory();
    // Wraps the fake network's factory to count the connections the session asks for, which is how
    // the tests see how many links it built. It captures the fixture, not a copy of the count.
    deps.peers = [this](const qo::PeerConfig& config, qo::PeerCallbacks callbacks) {
      ++connections_made;
      return network->factory()(config, std::move(callbacks));
    };
    deps.now = clock.source();
    deps.mailbox_bytes = mailbox_bytes;
    const qo_config config{SERVICE, "qv1", "build-1", room, host};
    if (mesh) return qvtest::Session(qo::open_mesh(SERVICE, "qv1", 3, "records-1", std::move(deps)));
    return qvtest::Session(qo::open_room(&config, std::move(deps)));
  }

  bool mesh = false;  // open gives a floor's mesh session

  qvtest::FakeWebSocketService service;
  qvtest::FakeSteadyClock clock;
  std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
  // Adds up over all sessions a test opens, so a test that loops over several sets it back to 0.
  int connections_made = 0;
};

TEST_F(RoomSession, OpenChecksItsArgumentsAndBuildsTheRoomAddress) {
  qo_config config{SERVICE, "qv1", "build-1", "r1", nullptr};
  // Clears one field at a time on a fresh copy, so a refusal can come only from that field. The
  // host is left out of the list because null is a valid value for it.
  for (const char* qo_config::*field :
       {&qo_config::service, &qo_config::game, &qo_config::build, &qo_config::room}) {
    qo_config missing = config;
    missing.*field = nullptr;
    EXPECT_EQ(qo_open(&missing), nullptr);
  }
  config.room = "not a code";
  EXPECT_EQ(qo_open(&config), nullptr);
  EXPECT_EQ(qo_open(nullptr), nullptr);
  EXPECT_EQ(qo_open_mesh(SERVICE, "qv1", 3, nullptr), nullptr);
  const qvtest::Session session = open();
  // The http scheme of the service address becomes ws, and game and room go into the path while
  // protocol and build go into the query.
  EXPECT_EQ(service.url(), "ws://127.0.0.1:9/v1/rooms/qv1/r1?protocol=1&build=build-1");
  // An address the connection cannot use still gives a session, which fails at its first poll.
  const qo_config hostless{"http://", "qv1", "build-1", "r1", nullptr};
  const qvtest::Session failed(qo_open(&hostless));
  ASSERT_NE(failed, nullptr);
  const std::vector<PolledEvent> events = qvtest::drain(failed.get());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].error, QO_ERROR_CLOSED);
  EXPECT_EQ(events[0].text, "not a ws:// or wss:// address");
}

TEST_F(RoomSession, FramesBeforeTheWelcomeAreIgnoredAndTheFirstJoinAsksForCredentials) {
  const qvtest::Session session = open();
  // The same kinds of frame have an effect once the session is welcomed. The early credentials are
  // not kept either: the join further down still has to ask for some.
  service.deliver(R"({"type":"join","peer":"2000000000000002"})");
  service.deliver(R"({"type":"leave","peer":"2000000000000002"})");
  service.deliver(turn(600));
  service.deliver(
      R"({"type":"signal","from":"2000000000000002","data":{"gen":0,"kind":"restart"}})");
  service.deliver(welcome({}));
  const std::vector<PolledEvent> events = qvtest::drain(session.get());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, QO_EVENT_JOINED);
  EXPECT_EQ(events[0].peer, 0x1000000000000001u);
  EXPECT_EQ(events[0].offered, 0u);
  EXPECT_EQ(events[0].first_peer, 0u);
  // Nobody else is in the room yet, so there is no link to need credentials.
  EXPECT_TRUE(service.take_sent("turn").empty());
  EXPECT_EQ(connections_made, 0);

  service.deliver(R"({"type":"join","peer":"2000000000000002"})");
  service.deliver(R"({"type":"join","peer":"3000000000000003"})");
  qvtest::drain(session.get());
  EXPECT_EQ(service.take_sent("turn").size(), 1u);  // one request outstanding at a time
}

TEST_F(RoomSession, EachEndingGivesExactlyOneError) {
  // NONE means that the row's frames end the session by themselves; the other two end it through
  // the connection.
  enum class End { NONE, CLOSE, FAIL_THEN_CLOSE };
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    End end;
    qo_error error;
    std::string text;
  };
  // The long row shows where a message is cut: "a", the twelve characters that escape the mark's
  // three bytes, "b" and 242 of the m's make 256 escaped characters. The 58 m's left over are
  // counted in the note at the end.
  const Case cases[] = {
      {"full before the welcome",
       {error_frame("full", "the room is full")},
       End::NONE,
       QO_ERROR_FULL,
       "full: the room is full"},
      {"another build",
       {error_frame("build_mismatch", "b")},
       End::NONE,
       QO_ERROR_BUILD_MISMATCH,
       "build_mismatch: b"},
      {"unavailable, control characters escaped",
       {error_frame("unavailable", "a\\u001b[2Jb")},
       End::NONE,
       QO_ERROR_UNAVAILABLE,
       "unavailable: a\\x1b[2Jb"},
      {"a line-reordering mark escaped, a long message cut",
       {error_frame("unavailable", "a\\u202eb" + std::string(300, 'm'))},
       End::NONE,
       QO_ERROR_UNAVAILABLE,
       "unavailable: a\\xe2\\x80\\xaeb" + std::string(242, 'm') + " ... (58 more bytes)"},
      {"protocol code after the welcome",
       {welcome({}), error_frame("protocol", "old")},
       End::NONE,
       QO_ERROR_PROTOCOL,
       "protocol: old"},
      {"wrong protocol",
       {welcome({}, 2)},
       End::NONE,
       QO_ERROR_PROTOCOL,
       "the service speaks protocol 2"},
      {"close before the welcome", {}, End::CLOSE, QO_ERROR_CLOSED, "the service closed"},
      {"error then close", {}, End::FAIL_THEN_CLOSE, QO_ERROR_CLOSED, "reset by peer"},
      {"close after the welcome", {welcome({})}, End::CLOSE, QO_ERROR_LOST, "the service closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qvtest::Session session = open();
    for (const std::string& frame : c.frames) service.deliver(frame);
    // The same close gives CLOSED when no welcome came before it and LOST when one did.
    if (c.end == End::CLOSE) service.close_from_service();
    // The failure's own text must win, and the close that follows it must not add a second error.
    if (c.end == End::FAIL_THEN_CLOSE) {
      service.fail("reset by peer");
      service.close_from_service();
    }
    std::vector<PolledEvent> events = qvtest::drain(session.get());
    // Rows with an accepted welcome also report the join; dropping that event lets one check serve
    // all rows.
    std::erase_if(events, [](const PolledEvent& event) { return event.kind == QO_EVENT_JOINED; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, QO_EVENT_ERROR);
    EXPECT_EQ(events[0].error, c.error);
    EXPECT_EQ(events[0].text, c.text);
    EXPECT_EQ(events[0].peer, 0u);
    // An ended session stays ended: even a good welcome gives no event, and a send returns 0.
    service.deliver(welcome({}));
    EXPECT_TRUE(qvtest::drain(session.get()).empty());
    const char byte = 1;
    EXPECT_EQ(qo_send(session.get(), 0x2000000000000002, QO_CHANNEL_CONTROL, &byte, 1), 0);
  }
}

TEST_F(RoomSession, CredentialsAreRenewedBeforeTheyRunOut) {
  // The rows agree with renewing at half the lifetime or 900 s before its end, whichever is later,
  // but not before 1 s: 600 gives 300 rather than a negative time, and 3600 gives 2700 rather than
  // 1800.
  const struct {
    int seconds;
    std::chrono::seconds renewal;
  } cases[] = {{1, 1s}, {600, 300s}, {3600, 2700s}, {7200, 6300s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const qvtest::Session session = open();
    service.deliver(welcome({PEER_A}));
    qvtest::drain(session.get());
    // Takes the first request away, so that the checks below can find only a renewal.
    ASSERT_EQ(service.take_sent("turn").size(), 1u);
    service.deliver(turn(c.seconds));
    qvtest::drain(session.get());
    EXPECT_EQ(connections_made, 1);
    // Stops 1 ms short of the renewal and then crosses it, which pins the moment from both sides:
    // for 600 s, nothing at 299.999 s and one request at 300 s.
    clock.advance(c.renewal - 1ms);
    qvtest::drain(session.get());
    EXPECT_TRUE(service.take_sent("turn").empty());
    clock.advance(1ms);
    qvtest::drain(session.get());
    EXPECT_EQ(service.take_sent("turn").size(), 1u);
    connections_made = 0;
  }
}

TEST_F(RoomSession, RefusedCredentialRequestsAreRetriedEveryTenSeconds) {
  const qvtest::Session session = open();
  service.deliver(welcome({PEER_A}));
  qvtest::drain(session.get());
  ASSERT_EQ(service.take_sent("turn").size(), 1u);
  // The request taken at the end of one round is the one that the next round's error answers, so
  // the codes need no new session between them.
  for (const char* code : {"alone", "rate_limited"}) {
    SCOPED_TRACE(code);
    service.deliver(error_frame(code, "later"));
    qvtest::drain(session.get());
    clock.advance(9999ms);
    qvtest::drain(session.get());
    EXPECT_TRUE(service.take_sent("turn").empty());
    clock.advance(1ms);
    qvtest::drain(session.get());
    EXPECT_EQ(service.take_sent("turn").size(), 1u);
  }
  // Another code leaves the request outstanding: nothing is asked again.
  service.deliver(error_frame("busy", "later"));
  // Six times the retry delay, so a retry on the 10 s schedule would have shown by now.
  clock.advance(60s);
  EXPECT_TRUE(qvtest::drain(session.get()).empty());
  EXPECT_TRUE(service.take_sent("turn").empty());
  EXPECT_EQ(connections_made, 0);  // no connection before the first credentials
}

TEST_F(RoomSession, AListedRoomDescribesItsFloorWhenChangedAndEveryMinute) {
  const qvtest::Session session = open("PABCDEFG", "Tester");
  // Set before the welcome and not lost: the floor is kept and goes out once the session is
  // welcomed.
  qo_describe(session.get(), 3);
  qvtest::drain(session.get());
  EXPECT_TRUE(service.take_sent("describe").empty());  // not before the welcome
  service.deliver(welcome({}));
  qvtest::drain(session.get());
  EXPECT_EQ(service.take_sent("describe"),
            std::vector<std::string>{R"({"type":"describe","floor":3})"});
  clock.advance(59s);
  qvtest::drain(session.get());
  EXPECT_TRUE(service.take_sent("describe").empty());
  // Completes 60 s since the last description, so the unchanged floor is sent again.
  clock.advance(1s);
  qvtest::drain(session.get());
  EXPECT_EQ(service.take_sent("describe").size(), 1u);
  // Changed at the very moment of the last description, so it is held back until a second has
  // passed; the held value is then sent without another call.
  qo_describe(session.get(), 4);
  qvtest::drain(session.get());
  EXPECT_TRUE(service.take_sent("describe").empty());  // at most once a second
  clock.advance(1s);
  qvtest::drain(session.get());
  EXPECT_EQ(service.take_sent("describe"),
            std::vector<std::string>{R"({"type":"describe","floor":4})"});
  // Floors above 99 are sent as 99.
  qo_describe(session.get(), 250);
  clock.advance(1s);
  qvtest::drain(session.get());
  EXPECT_EQ(service.take_sent("describe"),
            std::vector<std::string>{R"({"type":"describe","floor":99})"});
}

TEST_F(RoomSession, AnUnlistedRoomNeverDescribes) {
  // The cast gives both elements the type const char*; with a bare nullptr the list's type could
  // not be deduced.
  for (const char* host : {static_cast<const char*>(nullptr), ""}) {
    const qvtest::Session session = open("r1", host);
    service.deliver(welcome({}));
    qo_describe(session.get(), 3);
    // Long enough to pass both the one-second limit and the one-minute repeat, so neither can
    // explain the silence.
    clock.advance(120s);
    qvtest::drain(session.get());
    EXPECT_TRUE(service.take_sent("describe").empty());
  }
}

TEST_F(RoomSession, AWelcomeNamesAtMostTheRoomsOtherPlaces) {
  const qvtest::Session session = open();
  service.deliver(welcome(
      {PEER_A, "3000000000000003", "4000000000000004", "5000000000000005", "6000000000000006"}));
  // The listed peers are reported in the one join event, not as joins of their own.
  const std::vector<PolledEvent> events = qvtest::drain(session.get());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].offered, 1u);
  EXPECT_EQ(events[0].first_peer, 0x2000000000000002u);
  service.deliver(turn(600));
  qvtest::drain(session.get());
  // Five peers were listed but a room has three other places, so the last two get no connection.
  EXPECT_EQ(connections_made, 3);
  // Built but not yet here: nothing is sent to the peer and its link reads as zeros.
  const char byte = 1;
  EXPECT_EQ(qo_send(session.get(), 0x2000000000000002, QO_CHANNEL_CONTROL, &byte, 1), 0);
  const qo_link link = qo_link_of(session.get(), 0x2000000000000002);
  // Adding the fields lets one check cover all three.
  EXPECT_EQ(link.here + link.rtt_ms + link.buffered, 0u);
}

// Serves for both join and leave, which differ only in their type; peer_hex turns the number into
// the id text that frames carry.
std::string peer_frame(const char* type, std::uint64_t peer) {
  return std::string(R"({"type":")") + type + R"(","peer":")" + qo::peer_hex(peer) + "\"}";
}

// A service that names peer after peer gets no more links than the places: three others in a
// room, fifteen on a floor's mesh. The rest are ignored on a few summed lines, and a leave frees a
// place for the next.
TEST_F(RoomSession, JoinsPastThePlacesAreIgnoredOnAFewLines) {
  for (const bool floor_mesh : {false, true}) {
    SCOPED_TRACE(floor_mesh ? "mesh" : "room");
    // Must be set before open, which reads it to choose the kind of session.
    mesh = floor_mesh;
    connections_made = 0;
    // One place is the session's own.
    const std::size_t places = (floor_mesh ? qo::MESH_SIZE : qo::ROOM_SIZE) - 1;
    const qvtest::Session session = open();
    service.deliver(welcome({}));
    // Comes before the joins so that an accepted peer gets its connection without waiting for
    // credentials; they are taken although the session had not asked for any.
    service.deliver(turn(600));
    testing::internal::CaptureStderr();
    constexpr std::uint64_t FIRST = 0x2000000000000000;
    for (std::uint64_t n = 1; n <= 3000; ++n) service.deliver(peer_frame("join", FIRST + n));
    qvtest::drain(session.get());
    // The second drain, a second later, comes before the capture ends, so a count held back until
    // then is still in the text.
    clock.advance(1s);
    qvtest::drain(session.get());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(connections_made, static_cast<int>(places));
    const auto [lines, times] = qvtest::summed_lines(said, "[ONLINE] ignoring 2");
    EXPECT_LE(lines, 3u) << said;
    // The lines are few, but their counts must add up to the joins refused: 2997 in a room and
    // 2985 on a mesh.
    EXPECT_EQ(times, 3000 - places) << said;

    // One place is freed and two new peers ask for it, so exactly one more connection is built.
    service.deliver(peer_frame("leave", FIRST + 1));
    service.deliver(peer_frame("join", FIRST + 5000));
    service.deliver(peer_frame("join", FIRST + 5001));
    qvtest::drain(session.get());
    EXPECT_EQ(connections_made, static_cast<int>(places) + 1);
  }
}

TEST_F(RoomSession, AServiceThatFloodsTheMailboxEndsTheSession) {
  // The hundred messages below hold 10000 characters before their JSON is counted, far over this
  // bound, and no drain makes room between them.
  const qvtest::Session session = open("r1", nullptr, 4096);
  service.deliver(welcome({}));
  for (int i = 0; i < 100; ++i) service.deliver(error_frame("note", std::string(100, 'x')));
  const std::vector<PolledEvent> events = qvtest::drain(session.get());
  ASSERT_EQ(events.size(), 2u);
  // What fitted before the flood is still handled, so the welcome gives its event ahead of the
  // error.
  EXPECT_EQ(events[0].kind, QO_EVENT_JOINED);
  EXPECT_EQ(events[1].error, QO_ERROR_LOST);
  EXPECT_EQ(events[1].text, "the service sent too much while the game was busy");
}

TEST(Mailbox, BoundsMessagesButNeverEndings) {
  // The bound holds for each sender apart. Peer 7 gets three of its ten messages in; a fourth
  // would make only 800 bytes of payload, so payload alone is not what is counted.
  qo::Mailbox mailbox(1000);
  for (int i = 0; i < 10; ++i) {
    mailbox.post(
        {.kind = qo::Happening::CHANNEL_BINARY, .peer = 7, .bytes = std::vector<std::byte>(200)});
  }
  mailbox.post({.kind = qo::Happening::CHANNEL_BINARY,
                .peer = 8,
                .bytes = std::vector<std::byte>(200)});  // another sender has its own bound
  // Larger than the whole bound by itself, so it is dropped and marks the service as flooded.
  mailbox.post({.kind = qo::Happening::SERVICE_TEXT, .first = std::string(2000, 'x')});
  // Endings are taken even from senders that have flooded; otherwise a lost peer or a closed
  // service would go unnoticed.
  mailbox.post({.kind = qo::Happening::PEER_STATE, .peer = 7, .state = 5});
  mailbox.post({.kind = qo::Happening::SERVICE_CLOSED});
  qo::Mailbox::Taken taken = mailbox.take();
  EXPECT_EQ(taken.happenings.size(), 6u);  // four packets and the two endings
  EXPECT_EQ(taken.flooded_peers, std::set<std::uint64_t>{7});
  EXPECT_TRUE(taken.service_flooded);
  // Taking empties the mailbox and clears the flood marks, so a flood is reported once.
  taken = mailbox.take();
  EXPECT_TRUE(taken.happenings.empty());
  EXPECT_FALSE(taken.service_flooded);
}
}  // namespace
