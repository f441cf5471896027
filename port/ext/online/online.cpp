// port/ext/online/online.cpp: the game's side of the online client: the one room session and its events,
// why a join failed, the public room list for the title screen, and the room panel.
#include "port/ext/online/online.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <utility>

#include <imgui.h>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/shown_text.h"
#include "online/client/src/qo.h"
#include "online/client/src/service/session.h"
#include "port/ext/core/build_revision.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/online/online_peers.h"
#include "port/ext/online/online_room.h"
#include "port/ext/online/room_events.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"
#include "src/game/session/game.h"

namespace qv::ext {
namespace {
// No online service is run for this program yet; QV_ONLINE_SERVICE names one.
constexpr const char* BUILT_IN_SERVICE = "https://online.quenlor1.invalid";
constexpr const char* GAME_ID = "qv1";
// build_name cuts its result to this many characters.
constexpr std::size_t BUILD_NAME_MOST = 64;
// Sizes the array in online_rooms and is the capacity passed to qo_lobby_rooms, so the two cannot
// drift apart.
constexpr int LISTED_ROOMS_MOST = 50;
constexpr const char* SERVICE_LOST = "The connection to the online service was lost, so the session ended.";
// The game's font has no , - _ or . so the rule names them in words.
constexpr const char* CODE_RULE = "A room code is 1 to 64 letters digits dashes or underscores";
constexpr const char* CODE_RULE_JAPANESE = "ルームコードは 1から64もじの えいじ すうじ ハイフン アンダーバー です";

// These values leave through OnlineStatus::failure and go to title_failure_words as plain numbers,
// so they must match the list in online.h. 8, 9 and 11 are not set here but arrive through
// online_turned_away.
enum Failure : std::uint8_t {
  FAILURE_NONE = 0,
  FAILURE_NO_HOST = 1,
  FAILURE_IN_USE = 2,
  FAILURE_FULL = 3,
  FAILURE_OTHER_BUILD = 4,
  FAILURE_LOST = 5,
  FAILURE_NEEDS_ENGLISH = 7,
  FAILURE_ROOM_CLOSED = 8,
  FAILURE_SENT_AWAY = 9,
  FAILURE_OTHER = 10,
  FAILURE_ALREADY_IN = 11,
};

std::optional<std::string> s_room_at_start;  // the command line's, even an empty one
// Set by the first online_take_room_at_start, or by online_poll once it has told the failure in
// the game, so the room is handed out at most once.
bool s_room_at_start_taken = false;
// Null means no room. An open session with s_self still 0 is a join under way; with s_self set,
// the player is in the room.
qo::SessionHandle s_session;
std::string s_room;
std::uint64_t s_self = 0;
// leave does not clear this, so it only means something together with an open session.
bool s_listed = false;
// Set only by a join from the title. Empty accepts either role: host in an empty room, guest in an
// occupied one.
std::optional<RoomRole> s_wanted_role;
// Outlives the session, so the title can still read why a join ended; the next join clears it.
std::uint8_t s_failure = FAILURE_NONE;
std::string s_status_text;
// A leave asked for while events are being handled. online_poll carries it out after its event
// loop, so the session is not closed under the code that asked.
std::optional<std::string> s_pending_leave;
qo::LobbyHandle s_lobby;
// Room for the 64 characters a code may have and the closing zero.
char s_room_field[65] = {};
qo::PeerFactory s_peer_factory;  // empty: the real peer connections
// The join of the room named at start, while its failure is for the game screen to tell: until the
// room's world is in play or the title has taken the join over.
bool s_start_join = false;
struct Untold {
  std::string english, japanese;
};
std::optional<Untold> s_untold;  // a failed join at start, told once the game is on the screen

// Joins game, version and revision with dashes, then makes the result plain ASCII: a revision "ab
// 1" ends the name as "ab-1". The room session and the public list both use this name, so they
// present the same build.
std::string build_name() {
  std::string name = std::string(GAME_ID) + "-" + QUENLOR_VERSION + "-" + build_revision();
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.' || c == '_';
    if (!kept) c = '-';
  }
  // Only ASCII is left here, so the cut cannot split a character. The end of the revision is what
  // gets lost.
  if (name.size() > BUILD_NAME_MOST) name.resize(BUILD_NAME_MOST);
  return name;
}

// Texts from the service and from peers, made safe to show and log.
std::string printable(std::string_view text) { return qo::shown_text(text); }

// A join at start that failed is logged at once, and told on the game screen in the title's words.
void start_join_failed(bool code_refused) {
  // With no failure recorded, as when the player leaves while still joining, there is nothing to
  // tell.
  if (!s_start_join || s_failure == FAILURE_NONE) return;
  s_start_join = false;
  Untold told;
  if (code_refused) {
    told = {CODE_RULE, CODE_RULE_JAPANESE};
  } else {
    // Both languages are kept because the choice between them is made only when coop_notice shows
    // the text.
    told = {title_failure_words(s_failure, Language::English),
            title_failure_words(s_failure, Language::Japanese)};
  }
  std::printf("[online] could not join room %s: %s\n", printable(s_room_at_start.value_or("")).c_str(),
              told.english.c_str());
  s_untold = std::move(told);
}

// Ends the room and makes `reason` the status text; an empty one clears it. The order matters:
// start_join_failed needs s_start_join and s_failure as they were, and the co-op code is told
// while the session is still open, since sends do nothing without one.
void leave(const std::string& reason) {
  if (s_session && !coop_world_in_play()) start_join_failed(false);
  s_start_join = false;
  if (s_session) {
    if (coop_world_in_play()) coop_floors_leaving();
    coop_room_left();
  }
  // Closing waits, up to 2 s, until what was sent is acknowledged.
  s_session.reset();
  s_room.clear();
  s_self = 0;
  online_peers_forget();
  s_status_text = reason;
}

// Leaves the current room first, then sets the new join's state, because leave clears s_start_join
// and reads the old s_failure. `room` must not refer to s_room, which leave empties before it is
// used here. On failure no session is left open, and callers can test s_session.
void join(const std::string& room, const std::string& listing_name, bool at_start = false) {
  leave("");
  s_wanted_role.reset();
  s_failure = FAILURE_NONE;
  s_start_join = at_start;
  if (language_folder(Language::English).empty()) {
    language_task_add_english();
    s_status_text = "Coop needs the English game files; they are being added.";
    s_failure = FAILURE_NEEDS_ENGLISH;
    start_join_failed(false);
    return;
  }
  // Named locals, because the config holds bare pointers into these strings and they must live
  // through the open_room call.
  const std::string service = online_service_url();
  const std::string build = build_name();
  const qo_config config{service.c_str(), GAME_ID, build.c_str(), room.c_str(),
                         listing_name.empty() ? nullptr : listing_name.c_str()};
  qo::SessionDeps deps;
  // Copied, not moved, so later joins use the same factory.
  deps.peers = s_peer_factory;
  qo_session* session = qo::open_room(&config, std::move(deps));
  // No session at this point is told as a refused room code, hence the code rule in place of the
  // title's words for failure 10.
  if (session == nullptr) {
    s_status_text = CODE_RULE;
    s_failure = FAILURE_OTHER;
    start_join_failed(true);
    return;
  }
  // The join is only under way now: s_self stays 0 until online_poll delivers QO_EVENT_JOINED.
  s_session.reset(session);
  s_room = room;
  s_listed = !listing_name.empty();
  std::printf("[online] joining room %s on %s as %s\n", room.c_str(), service.c_str(),
              build.c_str());
}

std::uint8_t failure_of(qo_error error) {
  switch (error) {
    case QO_ERROR_CLOSED:
      return FAILURE_LOST;
    case QO_ERROR_FULL:
      return FAILURE_FULL;
    case QO_ERROR_BUILD_MISMATCH:
      return FAILURE_OTHER_BUILD;
    case QO_ERROR_LOST:
      return FAILURE_LOST;
    default:
      return FAILURE_OTHER;
  }
}

// Decides whether the room suits the player. A Guest with `offered` 0 gets failure 1, a Host with
// `offered` 1 gets failure 2, and a join without a role passes either way unless hosting is
// switched off and the room is empty.
void on_joined(const qo_event& event) {
  const bool host_present = event.offered != 0;
  const bool no_hosting = !online_may_host();
  const bool role_mismatch =
      s_wanted_role && ((*s_wanted_role == RoomRole::Guest && !host_present) ||
                        (*s_wanted_role == RoomRole::Host && host_present));
  if ((!host_present && no_hosting) || role_mismatch) {
    // s_self stays 0, so online_status reports joining, not in_room, until online_poll carries out
    // the leave.
    s_pending_leave =
        host_present ? "Someone is already in that room." : "No one is hosting that room.";
    s_failure = host_present ? FAILURE_IN_USE : FAILURE_NO_HOST;
    return;
  }
  // Set before coop_room_joined, so online_self_peer already gives the right number to the co-op
  // code.
  s_self = event.peer;
  std::printf("[online] in room %s as %s\n", s_room.c_str(), qo::peer_hex(s_self).c_str());
  // Peer 0 stands for no host present: this player opens the room.
  coop_room_joined(s_room, host_present ? event.first_peer : 0);
  if (!host_present && !s_wanted_role) {
    // A room joined by its code alone (the command line's, or the panel's) that no one is in is
    // opened anew, with this player as its host: the player is told, as it may not have been meant.
    const std::string told = "No one was in room " + printable(s_room) +
                             " so a new room was opened with you as its host";
    std::printf("[online] %s\n", told.c_str());
    coop_notice(told, "だれも いなかったので あたらしい ルーム " + printable(s_room) +
                          " を ひらきました あなたが ホストです");
  }
}

void on_event(const qo_event& event) {
  switch (event.kind) {
    case QO_EVENT_JOINED:
      on_joined(event);
      break;
    case QO_EVENT_PEER_HERE:
      // The peer is registered before the co-op code hears of it, and removed before
      // coop_peer_closed below.
      online_peer_here(event.peer);
      std::printf("[online] %s is here\n", qo::peer_hex(event.peer).c_str());
      coop_peer_open(event.peer);
      break;
    case QO_EVENT_PEER_LEFT:
      online_peer_gone(event.peer);
      std::printf("[online] %s left\n", qo::peer_hex(event.peer).c_str());
      coop_peer_closed(event.peer);
      break;
    case QO_EVENT_PACKET:
      // Packets from a peer not announced yet, or already gone, are dropped.
      if (!online_peer_known(event.peer)) break;
      if (event.channel == QO_CHANNEL_CONTROL) {
        coop_control_packet(event.peer, {event.data, event.size});
      } else {
        online_peer_state(event.peer, {event.data, event.size});
      }
      break;
    case QO_EVENT_ERROR: {
      const std::string text = event.text != nullptr ? printable(event.text) : "";
      std::printf("[online] %s\n", text.empty() ? "error" : text.c_str());
      // An error of this kind is only logged; the room stays open and s_failure is untouched.
      if (event.error == QO_ERROR_PEER) break;
      // Must be set before leave, which passes it on when the join named at start has failed.
      s_failure = failure_of(event.error);
      if (event.error == QO_ERROR_LOST) {
        // The service's own words ("End of file") say little to a player: the session ended.
        std::printf("[online] %s\n", SERVICE_LOST);
        // Comes before leave, which closes the session and calls coop_room_left.
        coop_room_lost(SERVICE_LOST);
        leave(SERVICE_LOST);
        break;
      }
      leave(text.empty() ? "The connection failed." : text);
      break;
    }
  }
}
}  // namespace

// Affects later joins only; an open session keeps the connections it was opened with.
void online_use_peers(qo::PeerFactory factory) { s_peer_factory = std::move(factory); }

std::string online_build_name() { return build_name(); }

std::string online_service_url() {
  const char* value = std::getenv("QV_ONLINE_SERVICE");
  return value != nullptr && value[0] != '\0' ? value : BUILT_IN_SERVICE;
}

void online_join_at_start(std::string_view room) { s_room_at_start = std::string(room); }

std::optional<std::string> online_take_room_at_start() {
  // The exchange runs first, so even a call with no room named uses up the one chance.
  if (std::exchange(s_room_at_start_taken, true) || !s_room_at_start) return std::nullopt;
  // The title tells how the join goes, or why it failed before the title showed.
  s_start_join = false;
  // The words are dropped but the room is still returned: s_failure remains, and the title tells
  // the reason from it.
  if (std::exchange(s_untold, std::nullopt)) return s_room_at_start;
  // The join may have ended since, or another room may have been joined from the panel; then the
  // title has nothing to enter.
  if (!s_session || s_room != *s_room_at_start) return std::nullopt;
  return s_room;
}

void online_start() {
  if (s_room_at_start) join(*s_room_at_start, "", true);
}

void online_stop() {
  leave("");
  s_lobby.reset();
}

void online_stop_links() { qo_stop_transport(); }

// Tells a failed start join once the world is in play, then drains the session's events, then
// carries out a pending leave. The loop tests s_session every time because an error event can
// close it.
void online_poll() {
  if (s_untold && world_in_play) {
    coop_notice(s_untold->english, s_untold->japanese);
    s_untold.reset();
    // The failure has been told here, so the title must not tell it again.
    s_room_at_start_taken = true;
  }
  if (!s_session) return;
  qo_event event;
  while (s_session && qo_poll(s_session.get(), &event) == 1) on_event(event);
  if (s_pending_leave) {
    // leave takes the reason by reference, so the pending text may be reset only afterwards.
    leave(*s_pending_leave);
    s_pending_leave.reset();
  }
}

void online_went_to_background() {
  if (s_session) leave("The app went to the background.");
}

// Shows the open room with its peers, or else the way to join one. On the title screen the code
// field is hidden, because rooms are chosen there with a role.
void online_draw_panel() {
  if (mods_loaded_count() > 0) ImGui::TextWrapped("Your mods stay off while you are in a room.");
  if (s_session) {
    ImGui::Text("Room: %s", s_room.c_str());
    if (const std::string line = coop_panel_line(); !line.empty()) {
      ImGui::TextUnformatted(line.c_str());
    }
    if (s_self == 0) {
      ImGui::TextDisabled("Joining...");
    } else if (online_peer_ids().empty()) {
      ImGui::TextDisabled("Waiting for someone to join the same room.");
    }
    const std::map<std::uint64_t, OnlinePose> poses = online_room_poses();
    for (const std::uint64_t peer : online_peer_ids()) {
      const auto pose = poses.find(peer);
      // A peer can be connected before a pose of it is known.
      if (pose == poses.end()) {
        ImGui::BulletText("%s  connected", qo::peer_hex(peer).c_str());
      } else {
        ImGui::BulletText("%s  floor %d  (%.1f, %.1f)", qo::peer_hex(peer).c_str(),
                          pose->second.floor, pose->second.x, pose->second.z);
      }
    }
    if (ImGui::Button("Leave")) leave("");
    // Also ends this frame's panel after Leave, so the join form first appears on the next draw.
    return;
  }
  ImGui::TextWrapped(
      "Play together: everyone who joins the same room code, with the same build of the game, "
      "plays one coop world, kept by whoever is in the room first. Joining sets this game aside; "
      "leaving puts it back.");
  if (title_is_open()) {
    ImGui::TextDisabled("On the title screen, choose CO-OP to host or join a room.");
    return;
  }
  ImGui::InputText("Room code", s_room_field, sizeof s_room_field);
  // An empty name keeps the room unlisted, and no role is set, so an empty room is opened with
  // this player as host.
  if (ImGui::Button("Join") && s_room_field[0] != '\0') join(s_room_field, "");
  if (!s_status_text.empty()) ImGui::TextWrapped("%s", s_status_text.c_str());
  ImGui::TextDisabled("Service: %s", online_service_url().c_str());
}

bool online_may_host() { return std::getenv("QV_TEST_NO_HOSTING") == nullptr; }

void online_join_from_title(std::string_view code, RoomRole role, std::string_view name) {
  join(std::string(code), std::string(name));
  // Set after join, which clears the role, and only when a session opened. That is early enough,
  // since on_joined runs later, from online_poll.
  if (s_session) s_wanted_role = role;
}

void online_send_control(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  if (!s_session) return;
  if (qo_send(s_session.get(), peer, QO_CHANNEL_CONTROL, bytes.data(), bytes.size()) != 1) {
    std::printf("[online] a message to %s was not sent\n", qo::peer_hex(peer).c_str());
  }
}

void online_broadcast_control(std::span<const std::uint8_t> bytes) {
  if (s_session) qo_broadcast(s_session.get(), QO_CHANNEL_CONTROL, bytes.data(), bytes.size());
}

void online_broadcast_state(std::span<const std::uint8_t> bytes) {
  if (s_session) qo_broadcast(s_session.get(), QO_CHANNEL_STATE, bytes.data(), bytes.size());
}

std::uint64_t online_self_peer() { return s_session ? s_self : 0; }

void online_describe_floor(std::uint32_t floor) {
  // A room joined without a listing name is not in the public list, so its floor is not sent.
  if (s_session && s_listed) qo_describe(s_session.get(), floor);
}

void online_leave_room(std::string_view reason) {
  // Leaves s_failure as it is; online_turned_away also sets it.
  if (s_session) s_pending_leave = printable(reason);
}

void online_turned_away(std::string_view reason, std::uint8_t failure) {
  if (!s_session) return;
  s_pending_leave = printable(reason);
  s_failure = failure;
}

std::string online_status_text() { return s_status_text; }

OnlineStatus online_status() {
  // Joining and in_room are never both true, and both are false without a session; the failure can
  // still be set then.
  return {s_session != nullptr && s_self == 0, s_session != nullptr && s_self != 0, s_failure};
}

void online_list_open() {
  // A list already open is kept, so repeated calls do not start it over.
  if (s_lobby) return;
  const std::string service = online_service_url();
  s_lobby.reset(qo_lobby_open(service.c_str(), GAME_ID, build_name().c_str()));
}

void online_list_close() { s_lobby.reset(); }

// `rooms` is rewritten only when the lobby reports a change, so the caller must pass the same
// vector and state each time. A move from Waiting to Listed returns true even if the rooms stayed
// the same.
bool online_rooms(std::vector<quenlor::TitleRoom>& rooms, quenlor::RoomListState& state) {
  const quenlor::RoomListState before = state;
  if (!s_lobby) {
    state = quenlor::RoomListState::Unreachable;
    return false;
  }
  const qo_lobby_state now = qo_lobby_state_of(s_lobby.get());
  state = now == QO_LOBBY_LISTED   ? quenlor::RoomListState::Listed
          : now == QO_LOBBY_FAILED ? quenlor::RoomListState::Unreachable
                                   : quenlor::RoomListState::Waiting;
  qo_room listed[LISTED_ROOMS_MOST];
  int changed = 0;
  const int count = qo_lobby_rooms(s_lobby.get(), listed, LISTED_ROOMS_MOST, &changed);
  if (changed != 0) {
    rooms.clear();
    for (int i = 0; i < count; ++i) {
      rooms.push_back({listed[i].room, listed[i].host, static_cast<std::uint32_t>(listed[i].floor),
                       static_cast<std::uint32_t>(listed[i].players),
                       static_cast<std::uint32_t>(listed[i].most)});
    }
  }
  return changed != 0 || state != before;
}
}  // namespace qv::ext

namespace qv {
// The test switch QV_TEST_WORLD_RUNS_WHILE_HELD (exactly "1", read once), or a room joined.
bool online_world_runs_while_held() {
  static const bool test_switch = [] {
    const char* value = std::getenv("QV_TEST_WORLD_RUNS_WHILE_HELD");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  // A join still under way does not count: the world keeps running only once s_self is set.
  return test_switch || (ext::s_session != nullptr && ext::s_self != 0);
}
}  // namespace qv
