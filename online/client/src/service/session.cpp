// online/client/src/service/session.cpp: a room or floor mesh session: its service connection, peer links,
// relay credentials and room description, driven by qo_poll on the caller's thread.
#include "online/client/src/service/session.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/log_tally.h"
#include "online/client/src/encoding/shown_text.h"
#include "online/client/src/service/handover.h"
#include "online/client/src/records/service_frame.h"
#include "online/client/src/transport/transport_loop.h"

namespace {
using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;
using qo::Happening;

// Sizes are in bytes. on_packet() and send() hold each message to this limit through
// channel_limit(), and connect() passes the same number as max_message_size, so a change here
// alters what both directions accept.
constexpr std::size_t CONTROL_LIMIT = 65536;
constexpr std::size_t STATE_LIMIT = 1100;
// Compared with what is already buffered, before the new message is added: at exactly 16384 a
// 1100-byte STATE packet still goes out, leaving 17484. One byte more and send() returns 0 but
// keeps the peer.
constexpr std::size_t STATE_BUFFERED_LIMIT = 16384;
// Here the new message is counted too, and going past the limit drops the peer instead of refusing
// the packet. 1048576 is room for sixteen full CONTROL messages of 65536 bytes.
constexpr std::size_t CONTROL_BACKLOG_LIMIT = 1048576;
// Applies per link in two places: packets that arrive before the peer is here, and packets the
// handover holds during a move. Crossing it drops the peer.
constexpr std::size_t HELD_LIMIT = 1048576;
// Counted per connection, so a move starts again from zero. The 65th candidate makes apply()
// throw, which ends in the peer being dropped.
constexpr int MAX_CANDIDATES = 64;
constexpr std::size_t MAX_WAITING_SIGNALS = 64;
// qo_describe() clamps to this, so floor 150 is described as 99.
constexpr std::uint32_t MAX_DESCRIBED_FLOOR = 99;
constexpr auto TURN_RETRY = 10s;
constexpr auto DESCRIBE_REPEAT = 60s;
constexpr auto DESCRIBE_CHANGED = 1s;
constexpr auto CLOSE_WAIT = 2s;
constexpr auto DRAIN_WAIT = 2s;  // at most, for what was sent to reach the peers when leaving
constexpr auto MOVE_DEADLINE = 30s;
constexpr auto RESTART_PAUSE = 30s;  // the answering side asks for a move at most this often
constexpr auto ABANDON_PAUSE = 10s;  // no new move this soon after an abandoned one
constexpr auto MOVE_SPACING = 5s;    // a move the peer asks for this soon after the last is ignored
constexpr const char* MOVED = "moved";
constexpr const char* SEEN = "seen";

// Owns the text and bytes that a qo_event can only point at. It is used both in the session's
// queue and for packets held on a link.
struct Event {
  qo_event_kind kind = QO_EVENT_JOINED;
  std::uint64_t peer = 0;
  qo_channel channel = QO_CHANNEL_CONTROL;
  qo_error error = QO_ERROR_NONE;
  std::uint32_t offered = 0;
  std::uint64_t first_peer = 0;
  std::optional<std::string> text{};
  std::vector<std::byte> bytes{};
};

// One peer connection generation and its two data channels.
struct Connection {
  // The first connection of a link is generation 0 and each move takes a higher number. Signals
  // and callbacks carry it, which is how late news about a replaced connection is told from news
  // about the live one.
  std::uint32_t generation = 0;
  // The session's credential_generation at the time connect() ran. When it falls behind the
  // session's number, move_if_due() knows the connection uses an older TURN credential.
  std::uint32_t credential_generation = 0;
  std::shared_ptr<qo::PeerConnection> peer;
  std::shared_ptr<qo::Channel> control, state;
  bool control_open = false, state_open = false;
  // Set once the remote description is applied. Until then candidates go to waiting, and
  // afterwards further descriptions for this connection are ignored.
  bool described = false;
  std::vector<qo::Signal> waiting;
  // Counts queued and applied candidates together; apply_waiting() takes one off before it applies
  // a queued candidate again, so none is counted twice.
  int candidates = 0;
};

// One peer's link: its current connection and, while it moves, the next one.
struct Link {
  // Set when the link is made and kept for its lifetime: this side makes the offer for the first
  // connection and for every move. The other side can only ask for a move with a restart signal.
  bool offerer = false;
  // True once both channels of the first connection have opened and PEER_HERE was queued. Sends,
  // moves and the PEER_LEFT event all depend on it.
  bool here = false;
  Connection current;
  Connection next;
  qo::Handover handover;
  TimePoint move_deadline{};
  // next and handover have meaning only while this is true, so code that looks at next checks it
  // first.
  bool moving = false;
  // restart_pause holds back moves that this side's timer would start or ask for; last_move_start
  // limits how soon a move the peer asks for is accepted.
  std::optional<TimePoint> restart_pause, last_move_start;
  // The highest generation a move has used, kept even when that move is abandoned. If generation 1
  // is abandoned, the next move takes 2, so late signals for 1 match neither connection.
  std::uint32_t last_generation = 0;
  // Packets that came before the peer was here, in arrival order across both channels.
  // on_channel_open() releases them right after PEER_HERE.
  std::vector<Event> held;
  std::size_t held_bytes = 0;

  // The generation is the current connection's, or the next one's while the link moves.
  bool live(std::uint32_t generation) const {
    return generation == current.generation || (moving && generation == next.generation);
  }
  // The connection that sends: the next one once this side has moved to it.
  const Connection& sending() const { return moving && handover.we_moved ? next : current; }
};

// A connection told to close that has not reported CLOSED yet. Holding it keeps the shared pointer
// alive until forget_closed() sees that report.
struct Retired {
  std::uint64_t peer;
  Connection connection;
};

std::string printable(std::string_view text) { return qo::shown_text(text); }

std::size_t channel_limit(std::uint32_t channel) {
  return channel == QO_CHANNEL_CONTROL ? CONTROL_LIMIT : STATE_LIMIT;
}
}  // namespace

// Transport callbacks only post happenings to the mailbox. poll() takes them, handle() changes the
// links and queues events, and run_timers() does the work that depends on time. Frames from the
// service create links, a TURN credential lets them connect, and a newer credential makes them
// move to a fresh connection. Since links and events change in these calls and not in the
// callbacks, there is no lock here, and calls on one session must not overlap.
struct qo_session {
  std::string address;
  std::shared_ptr<qo::Mailbox> mailbox;
  std::shared_ptr<qo::WebSocket> socket;
  // Zero until the welcome arrives. It decides which frames on_frame() accepts and whether a lost
  // service is reported as CLOSED or LOST.
  std::uint64_t own = 0;
  std::map<std::uint64_t, Link> links;
  std::vector<qo::IceServer> ice_servers;
  // Raised by one for each credential received. The first one makes it 1 before any connection is
  // made.
  std::uint32_t credential_generation = 0;
  // renew_at is when a credential counts as due for replacement, which is before it expires.
  // retry_at is set after a refused request and takes precedence over renew_at until a credential
  // arrives.
  std::optional<TimePoint> renew_at, retry_at;
  // True while a TURN request is unanswered, so that joins and timers do not send a second one.
  bool turn_asked = false;
  bool listed = false;
  std::optional<std::uint32_t> wanted_floor, described_floor;
  TimePoint described_at{};
  std::vector<Retired> retired;
  // Once set, push() drops new events and happenings are no longer handled, but poll() still hands
  // out events queued earlier.
  bool closed = false;
  std::deque<Event> events;
  // The event last handed out by poll(); its text and bytes back the pointers the caller received.
  Event current;
  qo::SessionDeps deps;
  std::size_t room_size = qo::ROOM_SIZE;
  qo::LogTally tally;

  // Lines the service can cause at will go out summed, at most one a second of each kind.
  void log_summed(std::string_view kind, std::string text) {
    tally.line(kind, std::move(text), deps.now().time_since_epoch());
  }

  // The callbacks capture a weak pointer to the mailbox and nothing of the session, so they
  // neither keep the mailbox alive nor touch session state from another thread.
  void open() {
    const std::weak_ptr<qo::Mailbox> box = mailbox;
    qo::WebSocketCallbacks callbacks;
    callbacks.on_text = [box](std::string text) {
      qo::post(box, {.kind = Happening::SERVICE_TEXT, .first = std::move(text)});
    };
    callbacks.on_closed = [box] { qo::post(box, {.kind = Happening::SERVICE_CLOSED}); };
    callbacks.on_error = [box](std::string error) {
      qo::post(box, {.kind = Happening::SERVICE_ERROR, .first = std::move(error)});
    };
    socket = deps.websocket(address, std::move(callbacks));
  }

  void push(Event event) {
    if (!closed) events.push_back(std::move(event));
  }

  void send_frame(const std::string& text) {
    if (!socket || !socket->is_open()) return;
    try {
      socket->send_text(text);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[ONLINE] signaling send: %s\n", e.what());
    }
  }

  // The flag is set before sending and is cleared by on_turn(), or by on_error() when the service
  // answers "alone" or "rate_limited".
  void ask_turn() {
    turn_asked = true;
    send_frame(qo::turn_frame());
  }

  void fail(qo_error error, std::string text) {
    if (closed) return;
    // The error has to be queued before closed is set, because push() ignores events on a closed
    // session.
    push({.kind = QO_EVENT_ERROR, .error = error, .text = std::move(text)});
    closed = true;
    for (auto& [peer, link] : links) retire_link(peer, link);
    links.clear();
    if (socket) socket->close();
  }

  // Erases the link, so any reference to it is dead afterwards: callers must return at once and
  // must not call this while iterating over links. With a reason the game sees an ERROR first;
  // PEER_LEFT follows only if PEER_HERE was sent. An unknown peer is ignored.
  void drop_peer(std::uint64_t peer, std::optional<std::string> reason) {
    const auto found = links.find(peer);
    if (found == links.end()) return;
    if (reason) {
      push({.kind = QO_EVENT_ERROR,
            .peer = peer,
            .error = QO_ERROR_PEER,
            .text = std::move(reason)});
    }
    if (found->second.here) push({.kind = QO_EVENT_PEER_LEFT, .peer = peer});
    retire_link(peer, found->second);
    links.erase(found);
  }

  // Takes the connection over and closes it. If it is not CLOSED straight away it stays in
  // retired; a link that never got as far as connecting has no peer and needs nothing.
  void retire(std::uint64_t peer, Connection connection) {
    if (!connection.peer) return;
    connection.peer->close();
    if (connection.peer->state() != qo::PeerState::CLOSED) {
      retired.push_back({peer, std::move(connection)});
    }
  }

  void retire_link(std::uint64_t peer, Link& link) {
    retire(peer, std::move(link.current));
    if (link.moving) retire(peer, std::move(link.next));
  }

  // Matches on peer and generation together, since one peer can have an old connection closing
  // while a newer one is live. poll() calls this even after the session has closed.
  void forget_closed(const Happening& happening) {
    if (happening.kind != Happening::PEER_STATE ||
        happening.state != static_cast<int>(qo::PeerState::CLOSED)) {
      return;
    }
    std::erase_if(retired, [&](const Retired& entry) {
      return entry.peer == happening.peer && entry.connection.generation == happening.generation;
    });
  }

  // Looks at both connections of a moving link, because data sent before the switch may still be
  // leaving on the old one.
  bool sending() const {
    for (const auto& [peer, link] : links) {
      if (link.current.peer && link.current.peer->sending()) return true;
      if (link.moving && link.next.peer && link.next.peer->sending()) return true;
    }
    return false;
  }

  void close() {
    // What the game sent reaches its peers before the connections close, which aborts anything
    // still unacknowledged: a player that quits just after handing something on does not lose it.
    const TimePoint drained_by = std::chrono::steady_clock::now() + DRAIN_WAIT;
    while (sending() && std::chrono::steady_clock::now() < drained_by) std::this_thread::sleep_for(5ms);
    // Measured after the drain, so the two loops together wait up to about 4 seconds. Both use the
    // real clock instead of deps.now because they really sleep, and a supplied clock need not
    // advance meanwhile.
    const TimePoint deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
    closed = true;
    for (auto& [peer, link] : links) retire_link(peer, link);
    links.clear();
    if (socket) socket->close();
    tally.flush();
    while (!retired.empty() && std::chrono::steady_clock::now() < deadline) {
      // Other happenings taken here are discarded; the session is ending and only the CLOSED
      // reports matter.
      for (const Happening& happening : mailbox->take().happenings) forget_closed(happening);
      if (!retired.empty()) std::this_thread::sleep_for(5ms);
    }
  }

  // Handles everything in the mailbox on each call but returns at most one event, so a caller
  // repeats it until it gets 0. Timers run here too: without polling no credential is renewed and
  // no move times out. An exception that gets this far ends the session with QO_ERROR_LOST, and
  // that error is then delivered like any other event.
  int poll(qo_event* out) {
    try {
      qo::Mailbox::Taken taken = mailbox->take();
      for (Happening& happening : taken.happenings) {
        forget_closed(happening);
        if (!closed) handle(happening);
      }
      // Done after the happenings, so packets that did fit are queued ahead of the error. One of
      // those happenings may already have dropped the peer, hence the check on links.
      for (const std::uint64_t peer : taken.flooded_peers) {
        if (closed || !links.contains(peer)) continue;
        std::fprintf(stderr, "[ONLINE] %s sent more than the mailbox holds; dropping it\n",
                     qo::peer_hex(peer).c_str());
        drop_peer(peer, "the peer sent too much while the game was busy");
      }
      if (taken.service_flooded && !closed) {
        std::fprintf(stderr, "[ONLINE] the service sent more than the mailbox holds\n");
        fail(QO_ERROR_LOST, "the service sent too much while the game was busy");
      }
      if (!closed) run_timers();
      tally.flush_due(deps.now().time_since_epoch());
    } catch (const std::exception& e) {
      fail(QO_ERROR_LOST, e.what());
    }
    if (events.empty()) return 0;
    // Moving the event into current keeps its storage alive: out->text and out->data stay valid
    // until a later poll returns another event or the session is closed.
    current = std::move(events.front());
    events.pop_front();
    *out = {};
    out->kind = current.kind;
    out->peer = current.peer;
    out->channel = current.channel;
    out->error = current.error;
    out->offered = current.offered;
    out->text = current.text ? current.text->c_str() : nullptr;
    // An empty packet is still a packet, so the caller should go by kind and size and not by
    // whether data is null.
    out->data = current.kind == QO_EVENT_PACKET
                    ? reinterpret_cast<const std::uint8_t*>(current.bytes.data())
                    : nullptr;
    out->size = current.kind == QO_EVENT_PACKET ? current.bytes.size() : 0;
    out->first_peer = current.first_peer;
    return 1;
  }

  void handle(Happening& happening) {
    switch (happening.kind) {
      case Happening::SERVICE_TEXT:
        on_frame(happening.first);
        break;
      case Happening::SERVICE_CLOSED:
      case Happening::SERVICE_ERROR:
        // Before the welcome the session was never joined and the error is CLOSED; after it, the
        // same happening means LOST.
        fail(own != 0 ? QO_ERROR_LOST : QO_ERROR_CLOSED,
             happening.first.empty() ? "the service closed" : printable(happening.first));
        break;
      case Happening::LOCAL_DESCRIPTION:
      case Happening::LOCAL_CANDIDATE:
        relay(happening);
        break;
      case Happening::PEER_STATE:
        // CONNECTED only logs the route. The peer counts as here when its channels open, not when
        // the connection does.
        if (happening.state == static_cast<int>(qo::PeerState::CONNECTED)) {
          log_route(happening.peer, happening.generation);
        } else if (happening.state == static_cast<int>(qo::PeerState::FAILED) ||
                   happening.state == static_cast<int>(qo::PeerState::CLOSED)) {
          on_connection_lost(happening.peer, happening.generation, "the connection failed");
        }
        break;
      case Happening::CHANNEL_OPEN:
        on_channel_open(happening.peer, happening.generation, happening.channel);
        break;
      case Happening::CHANNEL_CLOSED:
        on_connection_lost(happening.peer, happening.generation, "the peer closed its channel");
        break;
      case Happening::CHANNEL_TEXT:
        on_marker(happening.peer, happening.generation, happening.first);
        break;
      case Happening::CHANNEL_BINARY:
        on_packet(happening);
        break;
    }
  }

  void on_frame(const std::string& text) {
    std::optional<qo::ServiceFrame> frame = qo::parse_service_frame(text);
    if (!frame) {
      log_summed("unknown frame", "[ONLINE] ignoring a frame the protocol does not have");
      return;
    }
    using Kind = qo::ServiceFrame::Kind;
    // Until the welcome has set own, only a welcome or an error has any effect. After it, a second
    // welcome is ignored.
    if (own == 0) {
      if (frame->kind == Kind::welcome) on_welcome(*frame);
      if (frame->kind == Kind::error) on_error(*frame);
      return;
    }
    switch (frame->kind) {
      case Kind::welcome:
      case Kind::rooms:
        break;
      // Both cases add a link and differ in who offers: on join this side waits for the offer, on
      // link it makes it.
      case Kind::join:
        on_new_peer(frame->peer, false);
        break;
      case Kind::link:
        on_new_peer(frame->peer, true);
        break;
      case Kind::leave:
        drop_peer(frame->peer, std::nullopt);
        break;
      case Kind::signal:
        on_signal(frame->peer, std::move(frame->signal));
        break;
      case Kind::turn:
        on_turn(*frame);
        break;
      case Kind::error:
        on_error(*frame);
        break;
    }
  }

  // Peers named in the welcome were there first, and this side offers to each of them. JOINED is
  // queued before any link exists, so it comes ahead of all peer events. With an empty list no
  // TURN credential is requested until someone joins.
  void on_welcome(qo::ServiceFrame& frame) {
    if (frame.protocol != 1) {
      fail(QO_ERROR_PROTOCOL, "the service speaks protocol " + std::to_string(frame.protocol));
      return;
    }
    own = frame.peer;
    // The room holds this side and at most room_size - 1 others; a longer list is cut.
    if (frame.peers.size() > room_size - 1) {
      std::fprintf(stderr, "[ONLINE] the welcome named %zu peers; keeping the first %zu\n",
                   frame.peers.size(), room_size - 1);
      frame.peers.resize(room_size - 1);
    }
    push({.kind = QO_EVENT_JOINED,
          .peer = own,
          .offered = frame.peers.empty() ? 0u : 1u,
          .first_peer = frame.peers.empty() ? 0 : frame.peers.front()});
    for (const std::uint64_t peer : frame.peers) links[peer].offerer = true;
    if (!links.empty() && !turn_asked) ask_turn();
  }

  // A repeated join for a linked peer is ignored, which keeps its connection. With a usable
  // credential the link connects now. Otherwise one is requested, unless a request is already out
  // or a retry is scheduled, in which case the link waits for on_turn().
  void on_new_peer(std::uint64_t peer, bool offerer) {
    if (peer == own || links.contains(peer)) return;
    // Every link holds a peer connection with its descriptors: never more than the places.
    if (links.size() >= room_size - 1) {
      log_summed("join past the places",
                 "[ONLINE] ignoring " + qo::peer_hex(peer) + ": " + std::to_string(links.size()) +
                     " peers are linked, all the places there are");
      return;
    }
    links[peer].offerer = offerer;
    if (renew_at && deps.now() < *renew_at) {
      connect_waiting();
    } else if (!retry_at && !turn_asked) {
      ask_turn();
    }
  }

  void on_turn(const qo::ServiceFrame& frame) {
    turn_asked = false;
    std::fprintf(stderr, "[ONLINE] TURN credential for %d s, %zu servers\n",
                 static_cast<int>(frame.seconds), frame.ice_servers.size());
    // Cleared so that renew_if_due() goes back to watching renew_at.
    retry_at.reset();
    ice_servers = frame.ice_servers;
    // Raised before connect_waiting(), so links connecting now record the new number while those
    // already connected fall behind it and become due for a move.
    ++credential_generation;
    // Renews 900 seconds early, or at half the lifetime if that is shorter. For 3600 seconds early
    // is 900 and renewal is due after 2700; for 600 seconds early is 300 and renewal is due after
    // 300.
    const std::uint32_t early = std::min<std::uint32_t>(frame.seconds / 2, 900);
    renew_at = deps.now() + std::chrono::seconds(frame.seconds - early);
    connect_waiting();
  }

  // Connects the links that have no connection yet and leaves the others alone. Failures are
  // collected and dropped after the loop, because drop_peer() erases from the map being walked.
  void connect_waiting() {
    std::vector<std::pair<std::uint64_t, std::string>> failed;
    for (auto& [peer, link] : links) {
      if (link.current.peer) continue;
      try {
        connect(peer, link.offerer, link.current);
      } catch (const std::exception& e) {
        failed.emplace_back(peer, std::string("connecting: ") + e.what());
      }
    }
    for (auto& [peer, reason] : failed) drop_peer(peer, std::move(reason));
  }

  // The four listed codes end the session. Others are only logged, and "alone" or "rate_limited"
  // also put off an outstanding TURN request by TURN_RETRY. The code is compared as received; the
  // printable copy is for text that is shown.
  void on_error(const qo::ServiceFrame& frame) {
    static const std::pair<const char*, qo_error> FAILING[] = {
        {"full", QO_ERROR_FULL},
        {"build_mismatch", QO_ERROR_BUILD_MISMATCH},
        {"unavailable", QO_ERROR_UNAVAILABLE},
        {"protocol", QO_ERROR_PROTOCOL},
    };
    const std::string code = printable(frame.code), message = printable(frame.message);
    for (const auto& [name, error] : FAILING) {
      if (frame.code == name) {
        fail(error, code + ": " + message);
        return;
      }
    }
    log_summed("service error", "[ONLINE] service: " + code + ": " + message);
    if (turn_asked && (frame.code == "alone" || frame.code == "rate_limited")) {
      turn_asked = false;
      retry_at = deps.now() + TURN_RETRY;
    }
  }

  void run_timers() {
    const TimePoint now = deps.now();
    renew_if_due(now);
    describe_if_due(now);
    // Collected first for the same reason as in connect_waiting(): dropping a peer inside the loop
    // would invalidate the iterator.
    std::vector<std::pair<std::uint64_t, std::string>> failed;
    for (auto& [peer, link] : links) {
      try {
        move_if_due(peer, link, now);
      } catch (const std::exception& e) {
        failed.emplace_back(peer, std::string("moving: ") + e.what());
      }
    }
    for (auto& [peer, reason] : failed) drop_peer(peer, std::move(reason));
  }

  void renew_if_due(TimePoint now) {
    if (turn_asked || links.empty()) return;
    // A pending retry alone decides when it is set, even if renew_at has passed. With neither time
    // set nothing is asked here; the first request comes from a welcome or a new peer.
    if (retry_at ? now >= *retry_at : renew_at && now >= *renew_at) ask_turn();
  }

  // The same floor is repeated every 60 seconds and a changed one goes out once a second has
  // passed since the last frame. If the floor goes from 3 to 4 to 5 within that second, only 5 is
  // sent, since wanted_floor keeps just the latest.
  void describe_if_due(TimePoint now) {
    if (!listed || own == 0 || !wanted_floor) return;
    const auto interval = described_floor == wanted_floor ? DESCRIBE_REPEAT : DESCRIBE_CHANGED;
    if (now - described_at < interval) return;
    send_frame(qo::describe_frame(*wanted_floor));
    described_floor = wanted_floor;
    described_at = now;
  }

  // Peer links.

  qo::ChannelCallbacks watch_channel(std::uint64_t peer, std::uint32_t generation,
                                     qo_channel channel) {
    const std::weak_ptr<qo::Mailbox> box = mailbox;
    qo::ChannelCallbacks callbacks;
    callbacks.on_open = [box, peer, generation, channel] {
      qo::post(box, {.kind = Happening::CHANNEL_OPEN,
                     .peer = peer,
                     .generation = generation,
                     .channel = channel});
    };
    // Carries no channel: losing either one counts as losing the whole connection.
    callbacks.on_closed = [box, peer, generation] {
      qo::post(box, {.kind = Happening::CHANNEL_CLOSED, .peer = peer, .generation = generation});
    };
    callbacks.on_binary = [box, peer, generation, channel](std::vector<std::byte> bytes) {
      qo::post(box, {.kind = Happening::CHANNEL_BINARY,
                     .peer = peer,
                     .generation = generation,
                     .channel = channel,
                     .bytes = std::move(bytes)});
    };
    callbacks.on_text = [box, peer, generation](std::string text) {
      qo::post(box, {.kind = Happening::CHANNEL_TEXT,
                     .peer = peer,
                     .generation = generation,
                     .first = std::move(text)});
    };
    return callbacks;
  }

  // Fills in a connection whose generation is already set. It can throw after connection.peer is
  // assigned, and the callers answer that by dropping the peer, which retires the half-made
  // connection.
  void connect(std::uint64_t peer, bool offerer, Connection& connection) {
    qo::PeerConfig config;
    for (const qo::IceServer& server : ice_servers) {
      config.ice_servers.push_back({server.url, server.username, server.credential});
    }
    // With any ICE server configured the connection is limited to relays; the limit is lifted only
    // when the list is empty.
    config.relay_only = !ice_servers.empty();
    config.max_message_size = CONTROL_LIMIT;
    config.local_addresses = deps.local_addresses;
    connection.credential_generation = credential_generation;
    const std::weak_ptr<qo::Mailbox> box = mailbox;
    // Copied so the callbacks hold a plain number. The Connection object itself is later moved
    // from next to current, so they must not refer to it.
    const std::uint32_t generation = connection.generation;
    qo::PeerCallbacks callbacks;
    callbacks.on_local_description = [box, peer, generation](std::string sdp, qo::SdpType type) {
      qo::post(box, {.kind = Happening::LOCAL_DESCRIPTION,
                     .peer = peer,
                     .generation = generation,
                     .first = std::move(sdp),
                     .second = std::string(qo::sdp_type_text(type))});
    };
    callbacks.on_local_candidate = [box, peer, generation](std::string line, std::string mid) {
      qo::post(box, {.kind = Happening::LOCAL_CANDIDATE,
                     .peer = peer,
                     .generation = generation,
                     .first = std::move(line),
                     .second = std::move(mid)});
    };
    callbacks.on_state = [box, peer, generation](qo::PeerState state) {
      qo::post(box, {.kind = Happening::PEER_STATE,
                     .peer = peer,
                     .generation = generation,
                     .state = static_cast<int>(state)});
    };
    connection.peer = deps.peers(config, std::move(callbacks));
    // Both sides run this same code, so the numbers 0 and 1, the labels and the options have to
    // stay the same at each end.
    connection.control = connection.peer->create_channel(
        {0, "control", true, std::nullopt}, watch_channel(peer, generation, QO_CHANNEL_CONTROL));
    connection.state = connection.peer->create_channel(
        {1, "state", false, 0}, watch_channel(peer, generation, QO_CHANNEL_STATE));
    // Set before the waiting signals are applied, so that an answer among them finds the offer in
    // place.
    if (offerer) connection.peer->set_local_description(qo::SdpType::OFFER);
    apply_waiting(connection);
  }

  // Takes the list out first because apply() may queue a signal again. With candidate A, an offer
  // and candidate B waiting, A goes back to waiting, the offer sets described and applies A
  // through a nested call, and B is then added directly.
  void apply_waiting(Connection& connection) {
    std::vector<qo::Signal> waiting = std::move(connection.waiting);
    connection.waiting.clear();
    for (qo::Signal& signal : waiting) {
      if (signal.kind == qo::Signal::Kind::candidate) --connection.candidates;
      apply(connection, std::move(signal));
    }
  }

  // Signals can arrive before the connection exists, for instance while the TURN credential is
  // still awaited, and candidates can arrive before the description. Both wait in order. Too many
  // of either throws, and the callers turn that into a dropped peer.
  void apply(Connection& connection, qo::Signal signal) {
    using Kind = qo::Signal::Kind;
    if (signal.kind == Kind::candidate && ++connection.candidates > MAX_CANDIDATES) {
      throw std::runtime_error("too many candidates");
    }
    if (connection.waiting.size() >= MAX_WAITING_SIGNALS) {
      throw std::runtime_error("too many signals before the connection could take them");
    }
    if (!connection.peer || (signal.kind == Kind::candidate && !connection.described)) {
      connection.waiting.push_back(std::move(signal));
      return;
    }
    if (signal.kind == Kind::restart) return;  // restarts start moves, never reach a connection
    if (signal.kind == Kind::candidate) {
      connection.peer->add_remote_candidate(signal.candidate, signal.mid);
      return;
    }
    // The first description wins; a repeated offer or answer for the same generation is ignored.
    if (connection.described) return;
    const bool offer = signal.kind == Kind::offer;
    connection.peer->set_remote_description(signal.sdp,
                                            offer ? qo::SdpType::OFFER : qo::SdpType::ANSWER);
    if (offer) connection.peer->set_local_description(qo::SdpType::ANSWER);
    // Set before apply_waiting() below, or the queued candidates would go straight back into the
    // queue.
    connection.described = true;
    apply_waiting(connection);
  }

  // Picks the connection by generation. Apart from a restart, a signal that matches neither
  // connection matters only if it is an offer, which may start a move; late answers and candidates
  // of replaced connections fall through.
  void on_signal(std::uint64_t peer, qo::Signal signal) {
    const auto found = links.find(peer);
    if (found == links.end()) return;
    Link& link = found->second;
    try {
      if (signal.kind == qo::Signal::Kind::restart) {
        on_restart(peer, link, signal.generation);
      } else if (signal.generation == link.current.generation) {
        apply(link.current, std::move(signal));
      } else if (link.moving && signal.generation == link.next.generation) {
        apply(link.next, std::move(signal));
      } else if (signal.kind == qo::Signal::Kind::offer) {
        on_newer_offer(peer, link, std::move(signal));
      }
    } catch (const std::exception& e) {
      drop_peer(peer, std::string("bad signal: ") + e.what());
    }
  }

  void relay(const Happening& happening) {
    const auto found = links.find(happening.peer);
    // Descriptions and candidates may still sit in the mailbox when their connection has been
    // replaced or abandoned; they are not sent on.
    if (found == links.end() || !found->second.live(happening.generation)) return;
    qo::Signal signal;
    signal.generation = happening.generation;
    if (happening.kind == Happening::LOCAL_DESCRIPTION) {
      signal.kind =
          happening.second == "offer" ? qo::Signal::Kind::offer : qo::Signal::Kind::answer;
      signal.sdp = happening.first;
    } else {
      signal.kind = qo::Signal::Kind::candidate;
      signal.candidate = happening.first;
      signal.mid = happening.second;
    }
    send_frame(qo::signal_frame(happening.peer, signal));
  }

  void log_route(std::uint64_t peer, std::uint32_t generation) {
    const auto found = links.find(peer);
    if (found == links.end() || !found->second.live(generation)) return;
    const Link& link = found->second;
    const Connection& connection = generation == link.current.generation ? link.current : link.next;
    if (!connection.peer) return;
    if (const std::optional<qo::Route> route = connection.peer->route()) {
      std::fprintf(stderr, "[ONLINE] %s generation %u connected, %s\n", qo::peer_hex(peer).c_str(),
                   generation, std::string(qo::route_text(*route)).c_str());
    }
  }

  // On the next connection this advances the move. On the current one the peer becomes here once
  // both channels are open, whichever opens first, and link.here makes sure that happens once.
  void on_channel_open(std::uint64_t peer, std::uint32_t generation, std::uint32_t channel) {
    const auto found = links.find(peer);
    if (found == links.end()) return;
    Link& link = found->second;
    if (link.moving && generation == link.next.generation) {
      switch_over(peer, link, channel);
      return;
    }
    if (generation != link.current.generation) return;
    (channel == QO_CHANNEL_CONTROL ? link.current.control_open : link.current.state_open) = true;
    if (!link.current.control_open || !link.current.state_open || link.here) return;
    link.here = true;
    push({.kind = QO_EVENT_PEER_HERE, .peer = peer, .offered = link.offerer ? 1u : 0u});
    // Released after PEER_HERE, so the game does not see a packet from a peer it has not been told
    // about.
    for (Event& event : link.held) push(std::move(event));
    link.held.clear();
    link.held_bytes = 0;
  }

  // Oversized packets are dropped without an error. Before the peer is here packets are held on
  // the link. Afterwards STATE is delivered from either live connection as it arrives, while
  // CONTROL goes through the handover during a move so that its order survives the change of
  // connection.
  void on_packet(Happening& happening) {
    const auto found = links.find(happening.peer);
    if (found == links.end()) return;
    Link& link = found->second;
    if (happening.bytes.size() > channel_limit(happening.channel)) return;
    if (link.here) {
      if (!link.live(happening.generation)) return;
      if (link.moving && happening.channel == QO_CHANNEL_CONTROL) {
        hand_over(happening.peer, link, happening.generation, std::move(happening.bytes));
      } else {
        push_packet(happening.peer, static_cast<qo_channel>(happening.channel),
                    std::move(happening.bytes));
      }
      return;
    }
    if (happening.generation != link.current.generation) return;
    Event event{.kind = QO_EVENT_PACKET,
                .peer = happening.peer,
                .channel = static_cast<qo_channel>(happening.channel),
                .bytes = std::move(happening.bytes)};
    link.held_bytes += event.bytes.size();
    if (link.held_bytes > HELD_LIMIT) {
      drop_peer(happening.peer, "the peer sent too much before its channels opened");
      return;
    }
    link.held.push_back(std::move(event));
  }

  void push_packet(std::uint64_t peer, qo_channel channel, std::vector<std::byte> bytes) {
    push({.kind = QO_EVENT_PACKET, .peer = peer, .channel = channel, .bytes = std::move(bytes)});
  }

  // Covers a failed or closed connection and a closed channel. Outside a move, losing the current
  // connection drops the peer, and reports about older generations are ignored.
  void on_connection_lost(std::uint64_t peer, std::uint32_t generation, const char* reason) {
    const auto found = links.find(peer);
    if (found == links.end()) return;
    Link& link = found->second;
    if (!link.moving) {
      if (generation == link.current.generation) drop_peer(peer, reason);
      return;
    }
    const qo::Handover& handover = link.handover;
    if (generation == link.next.generation) {
      // Once this side sends on the next connection there is no way back, so losing it loses the
      // peer. Before that the move is given up and the current connection carries on.
      if (handover.we_moved) {
        drop_peer(peer, reason);
      } else {
        abandon_move(peer, link, reason);
      }
    } else if (generation == link.current.generation) {
      // The peer closes the old connection as soon as its own move is complete, so this closing
      // can arrive in place of the SEEN marker. If either side has not moved yet, the old
      // connection was still needed and the peer is dropped.
      if (handover.we_moved && handover.peer_moved) {
        link.handover.seen = true;  // the peer has moved and let the old connection go
        finish_move(peer, link);
      } else {
        drop_peer(peer, reason);
      }
    }
  }

  // Link moves.

  void move_if_due(std::uint64_t peer, Link& link, TimePoint now) {
    if (link.moving) {
      // The deadline applies until this side has moved. After that the move can no longer be
      // abandoned without losing the peer.
      if (!link.handover.we_moved && now >= link.move_deadline) {
        abandon_move(peer, link, "not open in time");
      }
      return;
    }
    if (!link.here || link.current.credential_generation >= credential_generation) return;
    // A credential that is itself due for renewal is not worth moving to; the move waits for the
    // next one.
    if (!renew_at || deps.now() >= *renew_at) return;
    if (link.restart_pause && now < *link.restart_pause) return;
    if (link.offerer) {
      begin_move(peer, link, link.last_generation + 1);
      return;
    }
    qo::Signal restart;
    restart.kind = qo::Signal::Kind::restart;
    restart.generation = link.last_generation + 1;
    send_frame(qo::signal_frame(peer, restart));
    link.restart_pause = now + RESTART_PAUSE;
  }

  bool moved_lately(const Link& link) const {
    return link.last_move_start && deps.now() - *link.last_move_start < MOVE_SPACING;
  }

  // Runs on the offering side, which has the final say on the number. If generation 1 was
  // abandoned and the peer, still at 0, asks for 1, the move takes max(1 + 1, 1) = 2.
  void on_restart(std::uint64_t peer, Link& link, std::uint32_t generation) {
    if (!link.offerer || link.moving || !link.here || generation <= link.current.generation) return;
    if (moved_lately(link)) return;
    begin_move(peer, link, std::max(link.last_generation + 1, generation));
  }

  // Runs on the answering side, for which the offer is what starts the move. The generation must
  // be above all earlier ones, so a late or repeated offer cannot restart an old move.
  void on_newer_offer(std::uint64_t peer, Link& link, qo::Signal offer) {
    if (link.offerer || !link.here || offer.generation <= link.last_generation) return;
    if (moved_lately(link)) return;
    if (link.moving) {
      // MOVED has already been sent and this side's packets go to the next connection, so it
      // cannot be swapped for another.
      if (link.handover.we_moved) return;
      abandon_move(peer, link, "the peer started another");
    }
    begin_move(peer, link, offer.generation);
    apply(link.next, std::move(offer));
  }

  // The current connection keeps carrying traffic while the next one opens. All move state is
  // reset before connect(), which reads next.generation; if connect() throws, moving is already
  // true, so dropping the link retires next as well.
  void begin_move(std::uint64_t peer, Link& link, std::uint32_t generation) {
    const TimePoint now = deps.now();
    link.last_generation = generation;
    link.last_move_start = now;
    if (link.moving) retire(peer, std::move(link.next));
    link.handover = {};
    link.next = {};
    link.next.generation = generation;
    link.moving = true;
    link.move_deadline = now + MOVE_DEADLINE;
    link.restart_pause.reset();
    connect(peer, link.offerer, link.next);
  }

  // When both new channels are open, MOVED goes out on the old CONTROL channel, behind what was
  // sent there before, and sends then switch to the new connection. The peer can thus tell where
  // the old stream ends.
  void switch_over(std::uint64_t peer, Link& link, std::uint32_t channel) {
    Connection& next = link.next;
    (channel == QO_CHANNEL_CONTROL ? next.control_open : next.state_open) = true;
    if (next.control_open && next.state_open && !link.handover.we_moved) {
      // On failure the link has been erased, so link and next must not be touched again.
      if (!send_marker(peer, link.current.control, MOVED)) return;
      link.handover.we_moved = true;
    }
    finish_move(peer, link);
  }

  // Markers are accepted only on the old connection during a move. On MOVED, what the handover
  // releases is delivered first, and SEEN then tells the peer that its old stream has been read up
  // to the marker.
  void on_marker(std::uint64_t peer, std::uint32_t generation, const std::string& text) {
    const auto found = links.find(peer);
    if (found == links.end()) return;
    Link& link = found->second;
    if (!link.moving || generation != link.current.generation) return;
    if (text == SEEN) {
      link.handover.seen = true;
    } else if (text == MOVED) {
      for (std::vector<std::byte>& packet : link.handover.peer_has_moved()) {
        push_packet(peer, QO_CHANNEL_CONTROL, std::move(packet));
      }
      if (!send_marker(peer, link.current.control, SEEN)) return;
    }
    finish_move(peer, link);
  }

  // Sends a marker on an old connection; a failure drops only that peer. False when it did.
  bool send_marker(std::uint64_t peer, const std::shared_ptr<qo::Channel>& channel,
                   const char* text) {
    try {
      channel->send_text(text);
      return true;
    } catch (const std::exception& e) {
      drop_peer(peer, std::string("send: ") + e.what());
      return false;
    }
  }

  // The handover decides what can be delivered now. CONTROL packets from the new connection may
  // overtake the end of the old stream, so what it holds back is bounded here.
  void hand_over(std::uint64_t peer, Link& link, std::uint32_t generation,
                 std::vector<std::byte> bytes) {
    using From = qo::Handover::From;
    const From from = generation == link.next.generation ? From::NEW : From::OLD;
    for (std::vector<std::byte>& packet : link.handover.received(from, std::move(bytes))) {
      push_packet(peer, QO_CHANNEL_CONTROL, std::move(packet));
    }
    if (link.handover.held_bytes > HELD_LIMIT) {
      // Must stay the last step, as it erases the link.
      drop_peer(peer, "the peer sent too much on a connection it had not moved to");
    }
  }

  // Called after each step and does nothing until both sides have moved and the peer has seen
  // MOVED. Closing aborts unacknowledged data, so retiring the old connection sooner could lose
  // its last packets.
  void finish_move(std::uint64_t peer, Link& link) {
    const qo::Handover& handover = link.handover;
    if (!link.moving || !handover.we_moved || !handover.peer_moved || !handover.seen) return;
    // Has to come before the assignment below, which would otherwise replace the old connection
    // without closing it.
    retire(peer, std::move(link.current));
    link.current = std::move(link.next);
    link.next = {};
    link.handover.held.clear();
    link.moving = false;
    std::fprintf(stderr, "[ONLINE] %s: moved to generation %u\n", qo::peer_hex(peer).c_str(),
                 link.current.generation);
  }

  // Returns to the current connection. The used generation stays in last_generation, and the pause
  // keeps move_if_due() from trying again at once.
  void abandon_move(std::uint64_t peer, Link& link, const std::string& reason) {
    std::fprintf(stderr, "[ONLINE] %s: move abandoned: %s\n", qo::peer_hex(peer).c_str(),
                 reason.c_str());
    if (link.moving) {
      retire(peer, std::move(link.next));
      link.next = {};
      link.handover.held.clear();
      link.handover.held_bytes = 0;
      link.moving = false;
    }
    link.restart_pause = deps.now() + ABANDON_PAUSE;
  }

  // The interface's sends.

  int send(std::uint64_t peer, std::uint32_t channel, const void* data, std::size_t size) {
    if (closed || channel > QO_CHANNEL_STATE || (data == nullptr && size != 0) ||
        size > channel_limit(channel)) {
      return 0;
    }
    const auto found = links.find(peer);
    if (found == links.end() || !found->second.here) return 0;
    const Connection& connection = found->second.sending();
    const std::shared_ptr<qo::Channel>& target =
        channel == QO_CHANNEL_CONTROL ? connection.control : connection.state;
    try {
      const std::size_t buffered = target->buffered_amount();
      if (channel == QO_CHANNEL_STATE) {
        if (buffered > STATE_BUFFERED_LIMIT) return 0;
      } else if (buffered + size > CONTROL_BACKLOG_LIMIT) {
        drop_peer(peer, "the peer fell behind on CONTROL");
        return 0;
      }
      target->send(std::span(static_cast<const std::byte*>(data), size));
      return 1;
    } catch (const std::exception& e) {
      drop_peer(peer, std::string("send: ") + e.what());
      return 0;
    }
  }

  // Gives an empty result for a peer that is not here, and a round trip of 0 when none is known
  // yet. During a move the figures switch to the new connection together with the sends.
  qo_link link_of(std::uint64_t peer) const {
    const auto found = links.find(peer);
    if (found == links.end() || !found->second.here) return {};
    const Connection& connection = found->second.sending();
    return {1, connection.peer->rtt_ms().value_or(0),
            static_cast<std::uint64_t>(connection.control->buffered_amount())};
  }
};

namespace qo {
namespace {
// Fills in default dependencies where none were given; they must be in place before open() uses
// deps.websocket.
qo_session* start_session(std::string address, bool listed, std::size_t room_size,
                          SessionDeps deps) {
  if (!deps.websocket) deps.websocket = default_websocket_factory();
  if (!deps.peers) deps.peers = make_peer_connection;
  if (!deps.now) deps.now = [] { return std::chrono::steady_clock::now(); };
  auto session = std::make_unique<qo_session>();
  session->address = std::move(address);
  session->mailbox = std::make_shared<Mailbox>(deps.mailbox_bytes);
  session->deps = std::move(deps);
  session->listed = listed;
  session->room_size = room_size;
  try {
    session->open();
  } catch (const std::exception& e) {
    // The session is still returned, so the caller learns of the failure as an ERROR event from
    // its first poll and not as a null pointer.
    session->fail(QO_ERROR_CLOSED, e.what());
  }
  return session.release();
}
}  // namespace

// Null means missing arguments, no usable address or an exception during setup; a connection that
// fails later is reported through poll. Only a config with a non-empty host makes the session
// listed, which is what lets it describe its floor.
qo_session* open_room(const qo_config* config, SessionDeps deps) {
  if (config == nullptr || config->service == nullptr || config->game == nullptr ||
      config->build == nullptr || config->room == nullptr) {
    return nullptr;
  }
  const std::string host = config->host ? config->host : "";
  try {
    std::optional<std::string> url =
        room_url(config->service, config->game, config->room, config->build, host);
    if (!url) return nullptr;
    return start_session(std::move(*url), !host.empty(), ROOM_SIZE, std::move(deps));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Differs from a room in its address and its number of places, and it is not listed, so
// qo_describe() has no effect on it.
qo_session* open_mesh(const char* service, const char* game, std::uint32_t floor, const char* build,
                      SessionDeps deps) {
  if (service == nullptr || game == nullptr || build == nullptr) return nullptr;
  try {
    std::optional<std::string> url = floor_mesh_url(service, game, floor, build);
    if (!url) return nullptr;
    return start_session(std::move(*url), false, MESH_SIZE, std::move(deps));
  } catch (const std::exception&) {
    return nullptr;
  }
}
}  // namespace qo

qo_session* qo_open(const qo_config* config) { return qo::open_room(config, {}); }

qo_session* qo_open_mesh(const char* service, const char* game, std::uint32_t floor,
                         const char* build) {
  return qo::open_mesh(service, game, floor, build, {});
}

void qo_stop_transport() { qo::transport_stop(std::chrono::seconds(2)); }

// Blocks while data drains and connections close, up to about 4 seconds. Null is accepted. Event
// pointers from the last poll die with the session.
void qo_close(qo_session* session) {
  const std::unique_ptr<qo_session> owned(session);  // freed in every case
  if (!owned) return;
  try {
    owned->close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ONLINE] closing: %s\n", e.what());
  }
}

int qo_poll(qo_session* session, qo_event* event) {
  if (session == nullptr || event == nullptr) return 0;
  return session->poll(event);
}

int qo_send(qo_session* session, std::uint64_t peer, std::uint32_t channel, const void* data,
            std::size_t size) {
  if (session == nullptr) return 0;
  return session->send(peer, channel, data, size);
}

void qo_broadcast(qo_session* session, std::uint32_t channel, const void* data, std::size_t size) {
  if (session == nullptr) return;
  // The peers are copied first because send() may drop one, which would erase it from the map
  // during the walk.
  std::vector<std::uint64_t> here;
  for (const auto& [peer, link] : session->links) {
    if (link.here) here.push_back(peer);
  }
  for (const std::uint64_t peer : here) session->send(peer, channel, data, size);
}

qo_link qo_link_of(qo_session* session, std::uint64_t peer) {
  if (session == nullptr) return {};
  try {
    return session->link_of(peer);
  } catch (const std::exception&) {
    return {};
  }
}

// Only stores the floor; the frame goes out from a later poll, as describe_if_due() allows.
void qo_describe(qo_session* session, std::uint32_t floor) {
  if (session == nullptr || !session->listed) return;
  session->wanted_floor = std::min(floor, MAX_DESCRIBED_FLOOR);
}
