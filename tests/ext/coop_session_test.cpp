// tests/ext/coop_session_test.cpp: the co-op session in a room of the stand-in service, met by
// sessions the test holds on the fake peer network: hellos and refusals as a host, the welcome only
// from the host, the room rules and being sent away as a guest.
#include "port/ext/coop_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "online/client/src/session.h"
#include "online/client/src/transport_fake.h"
#include "port/ext/coop.h"
#include "port/ext/coop/identity.h"
#include "port/ext/coop/messages.h"
#include "port/ext/coop/refusals.h"
#include "port/ext/online.h"
#include "port/ext/online_peers.h"
#include "port/ext/settings.h"
#include "port/ext/settings_services.h"
#include "tests/support/coop_messages.h"
#include "tests/support/language_folders.h"
#include "tests/support/online_events.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;
using qv::ext::CoopMessage;

// A player of the room that the test plays by hand.
struct Player {
  qvtest::Session session;
  std::uint64_t id = 0;                  // its peer id
  std::vector<std::uint64_t> here;       // peers it has met
  std::vector<CoopMessage> received;     // control messages, in order

  // Drains what is queued: the loop runs until qo_poll returns something other than 1. The id
  // stays 0 until the joined event arrives, which is why tests wait for a nonzero id before they
  // use it.
  void poll() {
    qo_event event;
    while (qo_poll(session.get(), &event) == 1) {
      if (event.kind == QO_EVENT_JOINED) id = event.peer;
      if (event.kind == QO_EVENT_PEER_HERE) here.push_back(event.peer);
      // Only control packets that decode are kept. Anything else is dropped without a trace, so
      // the size of `received` counts well-formed messages only.
      if (event.kind == QO_EVENT_PACKET && event.channel == QO_CHANNEL_CONTROL) {
        if (auto message = qv::ext::coop_message_decode({event.data, event.size})) {
          received.push_back(std::move(*message));
        }
      }
    }
  }
  // A failed ASSERT here returns from send alone, not from the test that called it. The test is
  // marked as failed but runs on to its next step.
  void send(std::uint64_t peer, const CoopMessage& message) {
    const auto bytes = qv::ext::coop_message_encode(message);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(qo_send(session.get(), peer, QO_CHANNEL_CONTROL, bytes->data(), bytes->size()), 1);
  }
};

class CoopSession : public testing::Test {
 protected:
  // The service address and the fake network have to be in place before a test calls
  // online_join_from_title, or the program would not meet the sessions made by open().
  void SetUp() override {
    qvtest::use_language_folder(qv::Language::English, dir.path());
    qv::ext::settings_use_user_dir(dir.path());
    qv::ext::coop_identity_reset_module_state();
    qv::ext::settings().room_open = true;
    setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
    qv::ext::online_use_peers(network->factory());
  }
  // The program's session is stopped first, while the service and the network it talks through
  // still exist: the fixture's members are destroyed only after TearDown returns. Settings,
  // identity and the environment variable outlive a test, so each is put back for the next one.
  void TearDown() override {
    qv::ext::online_stop();
    qv::ext::online_use_peers({});
    qv::ext::settings().room_open = true;
    qv::ext::settings_use_user_dir({});
    qv::ext::coop_identity_reset_module_state();
    qvtest::forget_language_folders();
    unsetenv("QV_ONLINE_SERVICE");
  }

  // Joins a room with a bare session that has none of the program's co-op logic, so it says only
  // what the test sends. It shares the program's service, build name and fake network, which is
  // how the two meet.
  std::unique_ptr<Player> open(const std::string& room) {
    auto player = std::make_unique<Player>();
    const std::string base = service.base();
    const std::string build = qv::ext::online_build_name();
    // The config holds plain pointers into `base`, `build` and `room`, so these strings must live
    // until open_room has returned.
    const qo_config config{base.c_str(), "qv1", build.c_str(), room.c_str(), nullptr};
    qo::SessionDeps deps;
    deps.peers = network->factory();
    player->session.reset(qo::open_room(&config, std::move(deps)));
    return player;
  }

  // Polls the program's room and every player until `done` holds; false at the deadline.
  bool pump(const std::vector<Player*>& players, const std::function<bool()>& done) {
    // Real time, not a fake clock: a condition that never comes true costs ten seconds before the
    // test fails.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      qv::ext::online_poll();
      // A player left out of the list is not polled, so its `received` and `here` stand still
      // meanwhile.
      for (Player* player : players) player->poll();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Peers are added to `here` and not removed, so this stays true for a peer that has since left.
  static bool met(const Player& player, std::uint64_t peer) {
    return std::find(player.here.begin(), player.here.end(), peer) != player.here.end();
  }

  qvtest::TempDir dir;
  qvtest::StandinService service;
  std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
};

// The program hosts while the test plays the guests by hand. One accepted hello is left waiting,
// and each later newcomer must then get exactly one refusal, without the first guest hearing
// anything.
TEST_F(CoopSession, AHostKeepsAHelloWaitingAndTurnsAwayASecondOfTheSameIdOrANewcomerWhenClosed) {
  qv::ext::online_join_from_title("ROOM-A", qv::ext::RoomRole::Host, "");
  ASSERT_TRUE(pump({}, [] { return qv::ext::online_status().in_room; }));
  EXPECT_TRUE(qv::ext::coop_hosting());
  EXPECT_TRUE(qv::ext::coop_ready_from_title());
  const std::uint64_t host = qv::ext::online_self_peer();

  auto first = open("ROOM-A");
  ASSERT_TRUE(pump({first.get()}, [&] { return met(*first, host); }));
  first->send(host, qv::ext::CoopHello{111, {"ANNA", 1, 0, 1}});
  first->send(host, qv::ext::CoopHello{111, {"ANNA", 1, 0, 1}});  // the same peer again: ignored

  struct Case {
    const char* what;
    std::uint64_t player_id;
    bool room_open;
  };
  // Each pass brings its own reason for refusal. Id 111 is turned away with the room open because
  // the first player holds it; id 333 is held by nobody, so only the closed room can refuse it.
  for (const Case c : {Case{"the id of a player already waiting", 111, true},
                       Case{"a newcomer while the room is closed", 333, false}}) {
    SCOPED_TRACE(c.what);
    // Changed while the room is already up, so the host must go by the setting as it stands when
    // the hello arrives, not as it stood when hosting began.
    qv::ext::settings().room_open = c.room_open;
    auto second = open("ROOM-A");
    ASSERT_TRUE(pump({first.get(), second.get()}, [&] { return met(*second, host); }));
    second->send(host, qv::ext::CoopHello{c.player_id, {"BERT", 2, 1, 0}});
    ASSERT_TRUE(pump({first.get(), second.get()}, [&] { return !second->received.empty(); }));
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(second->received[0], CoopMessage(qv::ext::CoopTurnedAway{false}));
  }
  // The host has not entered its world, so the first hello still waits for its welcome.
  EXPECT_TRUE(first->received.empty());
  // A waiting hello does not yet give its sender a guest name.
  EXPECT_EQ(qv::ext::coop_guest_name(0), "");

  // TearDown stops the session once more, so online_stop has to bear a second call.
  qv::ext::online_stop();
  EXPECT_FALSE(qv::ext::coop_hosting());
}

// The roles are swapped: the program is the guest and the test plays the host, so each message the
// guest acts on is sent at a known point.
TEST_F(CoopSession, AGuestSaysHelloTakesTheWelcomeAndTheRoomsTickRateAndIsSentAway) {
  auto host = open("ROOM-B");
  ASSERT_TRUE(pump({host.get()}, [&] { return host->id != 0; }));
  qv::ext::online_join_from_title("ROOM-B", qv::ext::RoomRole::Guest, "");
  // The host has sent nothing yet, so the hello has to come from the guest unprompted.
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  EXPECT_TRUE(qv::ext::coop_follows_host());
  EXPECT_EQ(qv::ext::coop_room_host_peer(), host->id);
  const std::uint64_t guest = qv::ext::online_self_peer();
  ASSERT_EQ(host->received.size(), 1u);
  // Points into `received`, which may move its elements when a later poll adds a message. It is
  // read only before the next pump.
  const auto* hello = std::get_if<qv::ext::CoopHello>(&host->received[0]);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->player_id, qv::ext::coop_own_id());
  EXPECT_FALSE(qv::ext::coop_ready_from_title());

  // Another player's welcome is not the host's, and a packet that does not decode is refused.
  auto other = open("ROOM-B");
  ASSERT_TRUE(pump({host.get(), other.get()}, [&] { return met(*other, guest); }));
  // Taken as a baseline because the count need not start at zero; the wait below looks for one
  // more than this.
  const std::uint64_t refused = qv::ext::coop_refused_count(qv::ext::CoopRefusal::Message);
  // Sent ahead of the garbage on the same channel, so the rise in the refusal count also serves as
  // the sign that this welcome has had its turn.
  other->send(guest, qvtest::coop_sample_welcome());
  const std::uint8_t garbage[] = {0xEE, 0x01};
  // Goes straight through qo_send, since Player::send can only carry what the encoder produces.
  ASSERT_EQ(qo_send(other->session.get(), guest, QO_CHANNEL_CONTROL, garbage, sizeof garbage), 1);
  ASSERT_TRUE(pump({host.get(), other.get()}, [&] {
    return qv::ext::coop_refused_count(qv::ext::CoopRefusal::Message) == refused + 1;
  }));
  EXPECT_FALSE(qv::ext::coop_ready_from_title());

  host->send(guest, qvtest::coop_sample_welcome());
  host->send(guest, qv::ext::CoopRules{20, 30});
  // The rate is an optional that compares unequal to 20 while empty, so the wait goes on until the
  // rules arrive. They follow the welcome, so readiness can be checked right after.
  ASSERT_TRUE(pump({host.get()}, [] { return qv::ext::coop_room_tick_rate() == 20; }));
  EXPECT_TRUE(qv::ext::coop_ready_from_title());

  host->send(guest, qv::ext::CoopTurnedAway{true});
  // The guest leaves by itself on being turned away. The failure and its text must still be
  // readable once in_room is false, while the host's role and tick rate are forgotten.
  ASSERT_TRUE(pump({host.get()}, [] { return !qv::ext::online_status().in_room; }));
  EXPECT_EQ(qv::ext::online_status().failure, 9);
  EXPECT_EQ(qv::ext::online_status_text(), "The host sent you away.");
  EXPECT_FALSE(qv::ext::coop_follows_host());
  EXPECT_EQ(qv::ext::coop_room_tick_rate(), std::nullopt);
}

TEST_F(CoopSession, AGuestWhoseHostLeavesEndsItsSession) {
  auto host = open("ROOM-C");
  ASSERT_TRUE(pump({host.get()}, [&] { return host->id != 0; }));
  qv::ext::online_join_from_title("ROOM-C", qv::ext::RoomRole::Guest, "");
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  host->send(qv::ext::online_self_peer(), qvtest::coop_sample_welcome());
  ASSERT_TRUE(pump({host.get()}, [] { return qv::ext::coop_ready_from_title(); }));
  // Destroying the player closes its session, which is how the host leaves. Its pointer is null
  // from here on, so the next pump gets an empty list.
  host.reset();
  ASSERT_TRUE(pump({}, [] { return !qv::ext::online_status().in_room; }));
  EXPECT_EQ(qv::ext::online_status_text(), "The host left, so the session ended.");
}

// Each rate goes through the encoder and back through the decoder, as rules sent by a host would.
// The cast is needed because braces do not allow an int variable to narrow to a byte.
TEST_F(CoopSession, EveryTickRateTheOptionsOfferIsOneTheRulesAccept) {
  for (const int rate : {12, 15, 20, 30}) {
    const auto bytes = qv::ext::coop_message_encode(
        qv::ext::CoopRules{static_cast<std::uint8_t>(rate), 30});
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(qv::ext::coop_message_decode(*bytes)) << rate;
  }
}
}  // namespace
