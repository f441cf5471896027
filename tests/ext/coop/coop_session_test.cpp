// tests/ext/coop/coop_session_test.cpp: the co-op session in a room of the stand-in service, met by
// sessions the test holds on the fake peer network: hellos and refusals as a host, the welcome only
// from the host, the room rules and being sent away as a guest; the steps between world updates
// on a clock the test turns: the welcome's messages in order and the pacing of saves and updates.
#include "port/ext/coop/coop_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "libquenlor/src/agent/agent_server.h"
#include "online/client/src/service/session.h"
#include "online/client/src/transport/transport_fake.h"
#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/coop/coop_pack.h"
#include "port/ext/coop/identity.h"
#include "port/ext/coop/wire/messages.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_peers.h"
#include "port/ext/online/online_room.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_services.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/coop_view.h"
#include "port/ext/coop/coop_steps.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/items/item_stock.h"
#include "src/game/player/player.h"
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
  int undecodable = 0;                   // control packets that are no message
  std::vector<std::vector<std::uint8_t>> state;  // state channel packets, in order

  void poll() {
    qo_event event;
    while (qo_poll(session.get(), &event) == 1) {
      if (event.kind == QO_EVENT_JOINED) id = event.peer;
      if (event.kind == QO_EVENT_PEER_HERE) here.push_back(event.peer);
      if (event.kind == QO_EVENT_PACKET && event.channel == QO_CHANNEL_CONTROL) {
        if (auto message = qv::ext::coop_message_decode({event.data, event.size})) {
          received.push_back(std::move(*message));
        } else {
          ++undecodable;
        }
      }
      if (event.kind == QO_EVENT_PACKET && event.channel == QO_CHANNEL_STATE) {
        state.emplace_back(event.data, event.data + event.size);
      }
    }
  }
  void send(std::uint64_t peer, const CoopMessage& message) {
    const auto bytes = qv::ext::coop_message_encode(message);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(qo_send(session.get(), peer, QO_CHANNEL_CONTROL, bytes->data(), bytes->size()), 1);
  }
};

class CoopSession : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::use_language_folder(qv::Language::English, dir.path());
    qv::ext::settings_use_user_dir(dir.path());
    qv::ext::coop_identity_reset_module_state();
    qv::ext::settings().room_open = true;
    setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
    qv::ext::online_use_peers(network->factory());
  }
  void TearDown() override {
    qv::ext::online_stop();
    qv::ext::online_use_peers({});
    qv::ext::settings().room_open = true;
    qv::ext::settings_use_user_dir({});
    qv::ext::coop_identity_reset_module_state();
    qvtest::forget_language_folders();
    unsetenv("QV_ONLINE_SERVICE");
  }

  std::unique_ptr<Player> open(const std::string& room) {
    auto player = std::make_unique<Player>();
    const std::string base = service.base();
    const std::string build = qv::ext::online_build_name();
    const qo_config config{base.c_str(), "qv1", build.c_str(), room.c_str(), nullptr};
    qo::SessionDeps deps;
    deps.peers = network->factory();
    player->session.reset(qo::open_room(&config, std::move(deps)));
    return player;
  }

  // Polls the program's room and every player until `done` holds; false at the deadline.
  bool pump(const std::vector<Player*>& players, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      qv::ext::online_poll();
      for (Player* player : players) player->poll();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  static bool met(const Player& player, std::uint64_t peer) {
    return std::find(player.here.begin(), player.here.end(), peer) != player.here.end();
  }

  qvtest::TempDir dir;
  qvtest::StandinService service;
  std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
};

TEST_F(CoopSession, AHostKeepsAHelloWaitingAndTurnsAwayASecondOfTheSameIdOrANewcomerWhenClosed) {
  qv::ext::online_join_from_title("ROOM-A", qv::ext::RoomRole::Host, "");
  ASSERT_TRUE(pump({}, [] { return qv::ext::online_status().in_room; }));
  EXPECT_TRUE(qv::ext::coop_hosting());
  EXPECT_TRUE(qv::ext::coop_ready_from_title());
  EXPECT_EQ(qv::ext::coop_panel_line(), "Opening your coop world...");
  const std::uint64_t host = qv::ext::online_self_peer();

  auto first = open("ROOM-A");
  ASSERT_TRUE(pump({first.get()}, [&] { return met(*first, host); }));
  first->send(host, qv::ext::CoopHello{111, {"ANNA", 1, 0, 1}});
  first->send(host, qv::ext::CoopHello{111, {"ANNA", 1, 0, 1}});  // the same peer again: ignored

  struct Case {
    const char* what;
    std::uint64_t player_id;
    bool room_open;
    std::uint8_t reason;
  };
  for (const Case c : {Case{"the id of a player already waiting", 111, true, qv::ext::COOP_AWAY_ALREADY_IN},
                       Case{"a newcomer while the room is closed", 333, false, qv::ext::COOP_AWAY_ROOM_CLOSED}}) {
    SCOPED_TRACE(c.what);
    qv::ext::settings().room_open = c.room_open;
    auto second = open("ROOM-A");
    ASSERT_TRUE(pump({first.get(), second.get()}, [&] { return met(*second, host); }));
    second->send(host, qv::ext::CoopHello{c.player_id, {"BERT", 2, 1, 0}});
    ASSERT_TRUE(pump({first.get(), second.get()}, [&] { return !second->received.empty(); }));
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(second->received[0], CoopMessage(qv::ext::CoopTurnedAway{c.reason}));
  }
  // The host has not entered its world, so the first hello still waits for its welcome.
  EXPECT_TRUE(first->received.empty());
  EXPECT_EQ(qv::ext::coop_guest_name(0), "");

  qv::ext::online_stop();
  EXPECT_FALSE(qv::ext::coop_hosting());
}

TEST_F(CoopSession, AGuestSaysHelloTakesTheWelcomeAndTheRoomsTickRateAndIsSentAway) {
  auto host = open("ROOM-B");
  ASSERT_TRUE(pump({host.get()}, [&] { return host->id != 0; }));
  qv::ext::online_join_from_title("ROOM-B", qv::ext::RoomRole::Guest, "");
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  EXPECT_TRUE(qv::ext::coop_follows_host());
  EXPECT_EQ(qv::ext::coop_room_host_peer(), host->id);
  const std::uint64_t guest = qv::ext::online_self_peer();
  ASSERT_EQ(host->received.size(), 1u);
  const auto* hello = std::get_if<qv::ext::CoopHello>(&host->received[0]);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->player_id, qv::ext::coop_own_id());
  EXPECT_FALSE(qv::ext::coop_ready_from_title());
  EXPECT_EQ(qv::ext::coop_panel_line(), "Asking the host to join...");
  qv::ext::settings().revive_wait_s = 60;
  EXPECT_EQ(qv::ext::coop_revive_wait_s(), 30u);  // a guest waits as long as the host's rules say

  // Another player's welcome is not the host's, and a packet that does not decode is refused.
  auto other = open("ROOM-B");
  ASSERT_TRUE(pump({host.get(), other.get()}, [&] { return met(*other, guest); }));
  const std::uint64_t refused = qv::ext::coop_refused_count(qv::ext::CoopRefusal::Message);
  other->send(guest, qvtest::coop_sample_welcome());
  const std::uint8_t garbage[] = {0xEE, 0x01};
  ASSERT_EQ(qo_send(other->session.get(), guest, QO_CHANNEL_CONTROL, garbage, sizeof garbage), 1);
  ASSERT_TRUE(pump({host.get(), other.get()}, [&] {
    return qv::ext::coop_refused_count(qv::ext::CoopRefusal::Message) == refused + 1;
  }));
  EXPECT_FALSE(qv::ext::coop_ready_from_title());

  host->send(guest, qvtest::coop_sample_welcome());
  host->send(guest, qv::ext::CoopRules{20, 10});
  ASSERT_TRUE(pump({host.get()}, [] { return qv::ext::coop_room_tick_rate() == 20; }));
  EXPECT_TRUE(qv::ext::coop_ready_from_title());
  EXPECT_EQ(qv::ext::coop_revive_wait_s(), 10u);

  host->send(guest, qv::ext::CoopTurnedAway{qv::ext::COOP_AWAY_SENT_AWAY});
  ASSERT_TRUE(pump({host.get()}, [] { return !qv::ext::online_status().in_room; }));
  EXPECT_EQ(qv::ext::online_status().failure, 9);
  EXPECT_EQ(qv::ext::online_status_text(), "The host sent you away.");
  EXPECT_FALSE(qv::ext::coop_follows_host());
  EXPECT_EQ(qv::ext::coop_room_tick_rate(), std::nullopt);
  EXPECT_EQ(qv::ext::coop_panel_line(), "");
  EXPECT_EQ(qv::ext::coop_revive_wait_s(), 60u);
  qv::ext::settings().revive_wait_s = 30;
}

TEST_F(CoopSession, AGuestWhoseHostLeavesEndsItsSession) {
  auto host = open("ROOM-C");
  ASSERT_TRUE(pump({host.get()}, [&] { return host->id != 0; }));
  qv::ext::online_join_from_title("ROOM-C", qv::ext::RoomRole::Guest, "");
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  host->send(qv::ext::online_self_peer(), qvtest::coop_sample_welcome());
  ASSERT_TRUE(pump({host.get()}, [] { return qv::ext::coop_ready_from_title(); }));
  host.reset();
  ASSERT_TRUE(pump({}, [] { return !qv::ext::online_status().in_room; }));
  EXPECT_EQ(qv::ext::online_status_text(), "The host left, so the session ended.");
  // The game screen says so too, on a line of its own, after the session is gone.
  const std::vector<qv::CoopFeedRow> notice = qv::coop_notice_view(qv::Language::English);
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0].text, "The host left, so the session ended.");
}

TEST_F(CoopSession, AGuestWhoseIdIsAlreadyInTheRoomIsToldSo) {
  auto host = open("ROOM-D");
  ASSERT_TRUE(pump({host.get()}, [&] { return host->id != 0; }));
  qv::ext::online_join_from_title("ROOM-D", qv::ext::RoomRole::Guest, "");
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  host->send(qv::ext::online_self_peer(), qv::ext::CoopTurnedAway{qv::ext::COOP_AWAY_ALREADY_IN});
  ASSERT_TRUE(pump({host.get()}, [] { return !qv::ext::online_status().in_room; }));
  EXPECT_EQ(qv::ext::online_status().failure, 11);
  EXPECT_EQ(qv::ext::online_status_text(), "You are already in this room.");
}

TEST_F(CoopSession, EveryTickRateTheOptionsOfferIsOneTheRulesAccept) {
  for (const int rate : {12, 15, 20, 30}) {
    const auto bytes = qv::ext::coop_message_encode(
        qv::ext::CoopRules{static_cast<std::uint8_t>(rate), 30});
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(qv::ext::coop_message_decode(*bytes)) << rate;
  }
}

// The session's clock, turned by the tests below.
std::uint64_t s_now_ms = 0;
std::uint64_t test_clock() { return s_now_ms; }

// A room's world already entered (entering itself loads a floor, which the end-to-end runs cover).
class CoopSteps : public CoopSession {
 protected:
  void SetUp() override {
    CoopSession::SetUp();
    ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
    s_now_ms = 100000;
    qv::ext::coop_session_use_clock(test_clock);
    qv::ext::coop_reset_session();  // a room left in play by the test before is not reset yet
    qv::ext::coop.leftover_checked = true;
    player_state = QvPlayerState{};
    player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
    // A pass of a test before put its party's pack into the game's.
    std::fill(std::begin(item_stock[QV_ITEM_STOCK_PLAYER]), std::end(item_stock[QV_ITEM_STOCK_PLAYER]), 0);
  }
  void TearDown() override {
    CoopSession::TearDown();
    qv::ext::coop_session_use_clock(nullptr);
    qv::save_storage_shutdown();
    qv::ext::coop = qv::ext::Coop{};  // a world left in play would change the tests that follow
  }
  void enter_world_as_host(const std::string& room) {
    qv::ext::online_join_from_title(room, qv::ext::RoomRole::Host, "");
    ASSERT_TRUE(pump({}, [] { return qv::ext::online_status().in_room; }));
    qv::ext::coop.enter_now = false;
    qv::ext::coop.host.world.current.party.join(qv::ext::coop.own_id, "HOST");
    qv::ext::coop.last_worn = qv::ext::coop_game_worn();
    qv::ext::coop.in_play = true;
  }
  // The program welcomed by a host that the test plays; the host's messages so far are dropped.
  std::unique_ptr<Player> enter_world_as_guest(const std::string& room) {
    auto host = open(room);
    if (!pump({host.get()}, [&] { return host->id != 0; })) return nullptr;
    qv::ext::online_join_from_title(room, qv::ext::RoomRole::Guest, "");
    if (!pump({host.get()}, [&] { return !host->received.empty(); })) return nullptr;
    host->send(qv::ext::online_self_peer(), qvtest::coop_sample_welcome());
    if (!pump({host.get()}, [] { return qv::ext::coop_ready_from_title(); })) return nullptr;
    qv::ext::coop.guest.welcome.reset();
    qv::ext::coop.enter_now = false;
    qv::ext::coop.last_worn = qv::ext::coop_game_worn();
    qv::ext::coop.in_play = true;
    host->received.clear();
    return host;
  }
  // A player 222 of the room that says hello to the program hosting it and, after steps between
  // updates, has its welcome's four messages; nullptr when it has not by the deadline.
  std::unique_ptr<Player> welcomed(const std::string& room, std::uint64_t host) {
    auto guest = open(room);
    if (!pump({guest.get()}, [&] { return met(*guest, host); })) return nullptr;
    guest->send(host, qv::ext::CoopHello{222, {"CORA", 1, 0, 1}});
    if (!pump({guest.get()}, [&] {
          qv::coop_between_updates();
          return guest->received.size() >= 4;
        })) {
      return nullptr;
    }
    return guest;
  }
  // One step between updates at `ms` on the clock; whether the world file was written.
  bool step_at(std::uint64_t ms, const std::string& room) {
    std::error_code error;
    std::filesystem::remove(dir / qv::coop_world_name(room), error);
    s_now_ms = ms;
    qv::coop_between_updates();
    return std::filesystem::exists(dir / qv::coop_world_name(room));
  }
};

TEST_F(CoopSteps, AJoinCutOffBeforeItsWelcomeLeavesThePartyAsItWasAndMayStartAgainAtOnce) {
  enter_world_as_host("ROOM-G");
  const std::uint64_t host = qv::ext::online_self_peer();
  qv::coop_between_updates();
  const qv::ext::CoopParty before = qv::ext::coop.host.world.current.party;

  // The hello waits for the host's next pass, but its player leaves first.
  auto gone = open("ROOM-G");
  ASSERT_TRUE(pump({gone.get()}, [&] { return met(*gone, host); }));
  gone->send(host, qv::ext::CoopHello{222, {"CORA", 1, 0, 1}});
  ASSERT_TRUE(pump({gone.get()}, [] { return !qv::ext::coop.host.hellos.empty(); }));
  const std::uint64_t gone_peer = gone->id;
  gone.reset();
  ASSERT_TRUE(pump({}, [&] { return !qv::ext::online_peer_known(gone_peer); }));
  qv::coop_between_updates();
  EXPECT_EQ(qv::ext::coop.host.world.current.party, before);
  EXPECT_TRUE(qv::ext::coop.host.guests.empty());
  EXPECT_EQ(qv::ext::coop_guest_name(0), "");

  // The same player coming back is not turned away: its hello waits for the next pass.
  auto again = open("ROOM-G");
  ASSERT_TRUE(pump({again.get()}, [&] { return met(*again, host); }));
  again->send(host, qv::ext::CoopHello{222, {"CORA", 1, 0, 1}});
  ASSERT_TRUE(pump({again.get()}, [] { return !qv::ext::coop.host.hellos.empty(); }));
  EXPECT_EQ(qv::ext::coop.host.hellos[0].first, again->id);
  again->poll();
  EXPECT_TRUE(again->received.empty());
}

TEST_F(CoopSteps, AWelcomedGuestHearsWelcomeRulesRosterAndPackInThatOrder) {
  enter_world_as_host("ROOM-W");
  const std::uint64_t host = qv::ext::online_self_peer();
  auto guest = welcomed("ROOM-W", host);
  ASSERT_TRUE(guest);
  ASSERT_EQ(guest->received.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<qv::ext::CoopWelcome>(guest->received[0]));
  EXPECT_TRUE(std::holds_alternative<qv::ext::CoopRules>(guest->received[1]));
  const auto* roster = std::get_if<qv::ext::CoopRoster>(&guest->received[2]);
  ASSERT_NE(roster, nullptr);
  ASSERT_EQ(roster->players.size(), 2u);
  EXPECT_EQ(roster->players[0].peer_id, host);
  EXPECT_EQ(roster->players[1].player_id, 222u);
  const auto* pack = std::get_if<qv::ext::CoopPack>(&guest->received[3]);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->players.size(), 2u);
  EXPECT_EQ(qv::ext::coop_guest_name(0), "CORA");
  EXPECT_EQ(qv::ext::coop_panel_line(),
            "Your coop world (" + qv::ext::coop_own_profile().name + ")");

  // The guest finds two of item 3: the host applies it, tells everyone and shows it in its feed.
  guest->received.clear();
  guest->send(host, qv::ext::CoopPackRequest{1, {3, 2}, qv::ext::CoopCause::Found});
  ASSERT_TRUE(pump({guest.get()}, [&] { return !guest->received.empty(); }));
  EXPECT_EQ(guest->received[0],
            CoopMessage(qv::ext::CoopFeedLine{222, qv::ext::CoopCause::Found, {3, 2}}));
  const std::vector<qv::CoopFeedRow> rows = qv::coop_feed_view(qv::Language::English);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "CORA FOUND 2 ");
  EXPECT_EQ(rows[0].item, 3);
}

TEST_F(CoopSteps, AGuestsFeedShowsTheOtherPlayersFindsInEnglishAndJapanese) {
  auto host = enter_world_as_guest("ROOM-F");
  ASSERT_TRUE(host);
  const std::uint64_t guest = qv::ext::online_self_peer();
  host->send(guest, qv::ext::CoopRoster{{{444, host->id, {"DORA", 1, 0, 1}}}});
  using qv::ext::CoopCause;
  using qv::ext::CoopFeedLine;
  host->send(guest, CoopFeedLine{qv::ext::coop_own_id(), CoopCause::Found, {5, 1}});  // not told
  host->send(guest, CoopFeedLine{444, CoopCause::Found, {7, 1}});
  host->send(guest, CoopFeedLine{444, CoopCause::Bought, {9, 3}});
  host->send(guest, CoopFeedLine{444, CoopCause::Sold, {qv::ext::COOP_GOLD_SLOT, -1}});
  ASSERT_TRUE(pump({host.get()}, [] { return qv::coop_feed_view(qv::Language::English).size() == 3; }));

  struct Row {
    std::string text;
    int item;
    std::string after;
  };
  const auto rows_of = [](qv::Language language) {
    std::vector<Row> rows;
    for (const qv::CoopFeedRow& row : qv::coop_feed_view(language)) {
      rows.push_back({row.text, row.item, row.after});
    }
    return rows;
  };
  const auto same = [](const std::vector<Row>& got, const std::vector<Row>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i].text != want[i].text || got[i].item != want[i].item || got[i].after != want[i].after) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(same(rows_of(qv::Language::English), {{"DORA FOUND ", 7, ""},
                                                     {"DORA BOUGHT 3 ", 9, ""},
                                                     {"DORA SOLD 1 GOLD", 255, ""}}));
  EXPECT_TRUE(same(rows_of(qv::Language::Japanese), {{"DORA ", 7, " てにいれました"},
                                                      {"DORA ", 9, " 3 かいました"},
                                                      {"DORA 1 ゴールド うりました", 255, ""}}));
  qv::ext::settings().pickup_feed = false;
  EXPECT_TRUE(qv::coop_feed_view(qv::Language::English).empty());
  qv::ext::settings().pickup_feed = true;
}

TEST_F(CoopSteps, AGuestCountsWhatTheOthersOfTheLastPackMessageWear) {
  auto host = enter_world_as_guest("ROOM-V");
  ASSERT_TRUE(host);
  EXPECT_EQ(qv::coop_worn_by_others(5), 0);
  qv::ext::CoopWorn sword = qv::ext::COOP_NOTHING_WORN;
  sword[0] = 5;
  qv::ext::CoopPack pack;
  // The own entry's wear sequence is not the guest's newest, so the own worn items are not put on.
  pack.players = {{qv::ext::coop_own_id(), sword, 0, 7}, {444, sword, 0, 0}, {555, sword, 0, 0}};
  host->send(qv::ext::online_self_peer(), pack);
  ASSERT_TRUE(pump({host.get()}, [] {
    qv::coop_between_updates();
    return qv::coop_worn_by_others(5) != 0;
  }));
  EXPECT_EQ(qv::coop_worn_by_others(5), 2);  // the own sword does not count
  EXPECT_EQ(qv::coop_worn_by_others(6), 0);
}

TEST_F(CoopSteps, TheHostWritesItsWorldFileAtMostEveryFiveSecondsAndOnlyWhenSomethingChanged) {
  enter_world_as_host("ROOM-P");
  struct Step {
    std::uint64_t ms;
    int hp;  // the host's own hit points, a change of its character
    bool written;
  };
  // The first step finds the character new and writes; later ones write once 5000 ms have passed
  // since the last write, only while something is unsaved.
  const Step steps[] = {{100000, 10, true},  {101000, 11, false}, {104999, 12, false},
                        {105000, 12, true},  {106000, 12, false}, {111000, 12, false},
                        {112000, 13, true},  {112999, 14, false}, {113000, 14, false},
                        {117000, 14, true},  {125000, 14, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ms);
    player_state.vitals.current_hp = static_cast<std::uint16_t>(step.hp);
    EXPECT_EQ(step_at(step.ms, "ROOM-P"), step.written);
  }
}

TEST_F(CoopSteps, AGuestSendsItsCharacterAtMostEverySecondAndOnlyWhenItChanged) {
  auto host = enter_world_as_guest("ROOM-G");
  ASSERT_TRUE(host);

  struct Step {
    std::uint64_t ms;
    int hp;
    std::size_t updates;  // updates the host has had after the step
  };
  const Step steps[] = {{100000, 10, 1}, {100999, 11, 1}, {101000, 11, 2},
                        {102000, 11, 2}, {103500, 12, 3}, {104000, 12, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ms);
    player_state.vitals.current_hp = static_cast<std::uint16_t>(step.hp);
    s_now_ms = step.ms;
    qv::coop_between_updates();
    // The updates among the host's messages (the pack's requests are not counted).
    std::vector<qv::ext::CoopCharacterUpdate> updates;
    const auto count = [&] {
      updates.clear();
      for (const CoopMessage& message : host->received) {
        if (const auto* update = std::get_if<qv::ext::CoopCharacterUpdate>(&message)) {
          updates.push_back(*update);
        }
      }
      return updates.size() >= step.updates;
    };
    pump({host.get()}, count);
    host->poll();
    count();
    ASSERT_EQ(updates.size(), step.updates);
    EXPECT_EQ(updates.back().sequence, step.updates);
  }
}
TEST_F(CoopSteps, AGuestForgesEachKindThroughTheRealEncodersOnlyWhileTheAgentShellIsOn) {
  auto host = enter_world_as_guest("ROOM-F");
  ASSERT_TRUE(host);
  player_state.camera_position.vx = 21000;  // cell 10, 12 of floor 1
  player_state.camera_position.vz = 25000;
  // The floor sharing sees the floor it shares and tells the host so.
  qv::ext::coop_floors_start(qv::ext::coop.own_id, 0);
  qv::ext::coop_floors_between_updates();
  ASSERT_TRUE(pump({host.get()}, [&] { return !host->received.empty(); }));
  host->received.clear();
  for (const char* kind : {"message", "character", "pose"}) EXPECT_TRUE(qv::ext::coop_forge(kind));

  quenlor::AgentConfig shell;
  shell.beacon = true;
  ASSERT_TRUE(quenlor::agent_start(shell, {}));
  for (const char* kind : {"message", "character", "saves", "writes", "pose", "frame", "snapshots"}) {
    EXPECT_TRUE(qv::ext::coop_forge(kind)) << kind;
  }
  quenlor::agent_stop();
  ASSERT_TRUE(pump({host.get()}, [&] { return host->received.size() >= 22 && host->state.size() >= 2; }));
  host->poll();

  // Only what was forged with the shell on arrived: one broken message, and the rest in order.
  EXPECT_EQ(host->undecodable, 1);
  EXPECT_EQ(host->state, (std::vector<std::vector<std::uint8_t>>{{0xFE, 0xFE}, {0xF1}}));
  ASSERT_EQ(host->received.size(), 22u);
  EXPECT_EQ(host->received[0], CoopMessage(qv::ext::CoopCharacterUpdate{1, {1, 2, 3}, 1}));
  for (std::size_t i = 1; i <= 20; ++i) {
    EXPECT_EQ(host->received[i], CoopMessage(qv::ext::CoopSaveRequest{{1, 10, 12}})) << i;
  }
  const qv::ext::CoopFloorSlot forged{0, {std::uint64_t{1} << 40, 0xF0F0F0F0F0F0F0F0ull}, {0xFF, 0xFF, 0xFF}};
  EXPECT_EQ(host->received[21], CoopMessage(qv::ext::CoopFloorWrites{1, false, {forged}}));
}

// The host's own world with guest 222 admitted through a hello; the guest's messages so far are
// dropped.
class CoopHostSteps : public CoopSteps {
 protected:
  std::unique_ptr<Player> admit_guest(const std::string& room) {
    enter_world_as_host(room);
    host = qv::ext::online_self_peer();
    auto guest = welcomed(room, host);
    if (guest) guest->received.clear();
    return guest;
  }
  std::optional<qv::ext::CoopWorldFile> world_file(const std::string& room) {
    std::vector<std::uint8_t> bytes;
    if (qv::coop_world_read(room, bytes) != qv::SAVE_DONE) return std::nullopt;
    return qv::ext::coop_world_decode(bytes);
  }
  std::uint64_t host = 0;
};

TEST_F(CoopHostSteps, APlayerNotYetBackFromTheLastSaveIsNotHeardUntilItSaysSo) {
  auto guest = admit_guest("ROOM-L");
  ASSERT_TRUE(guest);
  // As a return to the party's save leaves it: the guest has not reported life 1 yet.
  qv::ext::coop.life = 1;
  qv::ext::coop.lives[222] = 0;
  // The first find is dropped; the guest's report of its return lets the second one through.
  guest->send(host, qv::ext::CoopPackRequest{1, {4, 1}, qv::ext::CoopCause::Found});
  guest->send(host, qv::ext::CoopWiped{1});
  guest->send(host, qv::ext::CoopWiped{0});  // a lower number keeps the one recorded
  guest->send(host, qv::ext::CoopPackRequest{2, {4, 1}, qv::ext::CoopCause::Found});
  ASSERT_TRUE(pump({guest.get()}, [&] { return !guest->received.empty(); }));
  EXPECT_EQ(guest->received[0],
            CoopMessage(qv::ext::CoopFeedLine{222, qv::ext::CoopCause::Found, {4, 1}}));
  EXPECT_EQ(qv::ext::coop.lives[222], 1u);
  EXPECT_EQ(qv::ext::coop.host.world.current.party.pack()[4], 1);

  // One that left before it was back starts afresh when it comes back, and is heard.
  qv::ext::coop.life = 2;
  guest.reset();
  ASSERT_TRUE(pump({}, [] { return qv::ext::coop.host.guests.empty(); }));
  auto again = welcomed("ROOM-L", host);
  ASSERT_TRUE(again);
  again->received.clear();
  again->send(host, qv::ext::CoopPackRequest{1, {4, 1}, qv::ext::CoopCause::Found});
  ASSERT_TRUE(pump({again.get()}, [&] { return !again->received.empty(); }));
  EXPECT_EQ(qv::ext::coop.host.world.current.party.pack()[4], 2);
}

TEST_F(CoopHostSteps, AGuestsAskedSaveIsMadeAtOnceOrWhenASecondHasPassedSinceTheLastSave) {
  auto guest = admit_guest("ROOM-S");
  ASSERT_TRUE(guest);
  const auto saved_at = [&](qv::ext::CoopSavePoint point) {
    const auto file = world_file("ROOM-S");
    return file && file->last_save && file->save_point == point;
  };
  guest->send(host, qv::ext::CoopSaveRequest{{1, 7, 9}});
  ASSERT_TRUE(pump({guest.get()}, [&] { return saved_at({1, 7, 9}); }));
  guest->send(host, qv::ext::CoopSaveRequest{{1, 8, 8}});
  ASSERT_TRUE(pump({guest.get()}, [&] {
    return qv::ext::coop.host.save_asks.due(s_now_ms + 1000) == qv::ext::CoopSavePoint{1, 8, 8};
  }));
  s_now_ms += 999;
  qv::coop_between_updates();
  EXPECT_FALSE(saved_at({1, 8, 8}));
  s_now_ms += 1;
  qv::coop_between_updates();
  EXPECT_TRUE(saved_at({1, 8, 8}));
}

TEST_F(CoopSteps, AGuestKeepsOnlyAReturnToTheSaveNewerThanItsOwnLife) {
  auto host = enter_world_as_guest("ROOM-R");
  ASSERT_TRUE(host);
  const std::uint64_t guest = qv::ext::online_self_peer();
  qv::ext::coop.life = 1;
  // A roster sent behind each return tells when the guest has heard it.
  const auto heard = [&](std::uint32_t life, std::uint64_t marker) {
    host->send(guest, qv::ext::CoopWipe{life, qvtest::coop_sample_welcome()});
    host->send(guest, qv::ext::CoopRoster{{{marker, host->id, {"DORA", 1, 0, 1}}}});
    return pump({host.get()}, [&] {
      return !qv::ext::coop.guest.roster.empty() &&
             qv::ext::coop.guest.roster[0].player_id == marker;
    });
  };
  ASSERT_TRUE(heard(1, 444));
  EXPECT_FALSE(qv::ext::coop.guest.wipe);
  ASSERT_TRUE(heard(2, 555));
  ASSERT_TRUE(qv::ext::coop.guest.wipe);
  EXPECT_EQ(qv::ext::coop.guest.wipe->life, 2u);
  qv::ext::coop.guest.wipe.reset();  // carrying it out loads a floor (the end-to-end runs do)
}

TEST_F(CoopSteps, AGuestAtASavePointSendsItsCharacterThenAsksForTheSave) {
  EXPECT_FALSE(qv::coop_save_point());  // out of play the game saves as usual
  auto host = enter_world_as_guest("ROOM-Q");
  ASSERT_TRUE(host);
  player_state.camera_position.vx = 7 * 2000 + 1000;
  player_state.camera_position.vz = 9 * 2000 + 1000;
  EXPECT_TRUE(qv::coop_save_point());
  ASSERT_TRUE(pump({host.get()}, [&] { return host->received.size() >= 2; }));
  EXPECT_TRUE(std::holds_alternative<qv::ext::CoopCharacterUpdate>(host->received[0]));
  EXPECT_EQ(host->received[1], CoopMessage(qv::ext::CoopSaveRequest{{1, 7, 9}}));
}

// The player takes everything off, and the session knows it.
void wear_nothing() {
  player_state.equipped_weapon_id = player_state.equipped_head_armor_id =
      player_state.equipped_body_armor_id = player_state.equipped_shield_id =
          player_state.equipped_arm_armor_id = player_state.equipped_leg_armor_id =
              player_state.equipped_accessory_id = QV_OBJECT_NONE;
  qv::ext::coop.last_worn = qv::ext::COOP_NOTHING_WORN;
}

TEST_F(CoopSteps, AGuestAsksToWearAndPutsOnWhatTheHostGrantsOnceItTookTheNewestAsk) {
  auto host = enter_world_as_guest("ROOM-E");
  ASSERT_TRUE(host);
  const std::uint64_t guest = qv::ext::online_self_peer();
  wear_nothing();
  player_state.equipped_head_armor_id = QvObjectId(13);  // the player puts on a helmet
  qv::coop_between_updates();
  qv::ext::CoopWorn helmet = qv::ext::COOP_NOTHING_WORN;
  helmet[1] = 13;
  const auto asked = [&] {
    for (const CoopMessage& message : host->received) {
      if (std::holds_alternative<qv::ext::CoopWearRequest>(message)) return true;
    }
    return false;
  };
  ASSERT_TRUE(pump({host.get()}, asked));
  EXPECT_NE(std::find(host->received.begin(), host->received.end(),
                      CoopMessage(qv::ext::CoopWearRequest{1, helmet})),
            host->received.end());

  // The host grants nothing: a pack that has not taken the ask yet leaves the helmet on, one that
  // has takes it off, and no new ask follows.
  for (const std::uint32_t taken : {0u, 1u}) {
    SCOPED_TRACE(taken);
    qv::ext::CoopPack pack;
    pack.players = {{qv::ext::coop_own_id(), qv::ext::COOP_NOTHING_WORN, 0, taken}};
    host->send(guest, pack);
    ASSERT_TRUE(pump({host.get()}, [&] {
      qv::coop_between_updates();
      return qv::ext::coop.guest.players.size() == 1 &&
             qv::ext::coop.guest.players[0].wear_taken == taken;
    }));
    EXPECT_EQ(player_state.equipped_head_armor_id, taken == 0 ? 13 : 255);
  }
  EXPECT_EQ(qv::ext::coop.guest.wear_sequence, 1u);
}

// A pack the host sent before the guest put something on (in the menu, say) lists the guest as it
// was: taken in the same pass, it must not take the new item off before the host is asked.
TEST_F(CoopSteps, APackThatCrossesAGuestsNewWearLeavesItOnAndTheAskFollows) {
  auto host = enter_world_as_guest("ROOM-W");
  ASSERT_TRUE(host);
  const std::uint64_t guest = qv::ext::online_self_peer();
  wear_nothing();
  qv::ext::CoopPack pack;
  pack.players = {{qv::ext::coop_own_id(), qv::ext::COOP_NOTHING_WORN, 0, 0}};
  host->send(guest, pack);
  ASSERT_TRUE(pump({host.get()}, [&] { return qv::ext::coop.guest.pack.has_value(); }));
  player_state.equipped_weapon_id = QvObjectId(0);  // the player puts on a weapon
  qv::coop_between_updates();
  EXPECT_EQ(player_state.equipped_weapon_id, 0);
  qv::ext::CoopWorn weapon = qv::ext::COOP_NOTHING_WORN;
  weapon[0] = 0;
  ASSERT_TRUE(pump({host.get()}, [&] {
    return std::find(host->received.begin(), host->received.end(),
                     CoopMessage(qv::ext::CoopWearRequest{1, weapon})) != host->received.end();
  }));
}

// The notice of why a session ended counts its seconds from when the own game is back on the
// screen, however long putting it back took; a later session's end does not bring it back.
TEST_F(CoopSteps, TheEndedNoticeCountsItsSecondsFromTheOwnGamesReturn) {
  const auto shown = [] { return qv::coop_notice_view(qv::Language::English).size(); };
  qv::ext::coop_ended_notice("The host left, so the session ended.", "");
  s_now_ms += 7000;  // the own game being put back
  qv::ext::coop_ended_notice_from_now();
  s_now_ms += 7000;
  EXPECT_EQ(shown(), 1u);
  s_now_ms += 1000;
  EXPECT_EQ(shown(), 0u);
  qv::ext::coop_ended_notice_from_now();
  EXPECT_EQ(shown(), 0u);
}
}  // namespace
