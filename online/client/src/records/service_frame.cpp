// online/client/src/records/service_frame.cpp: the JSON frames of a room's channel and the public room
// list: every frame the service sends, parsed and checked whole, and the three the client sends.
#include "online/client/src/records/service_frame.h"

#include <algorithm>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/json.h"

namespace qo {
namespace {
// Turns the service's JSON text into one checked ServiceFrame and builds the text of the client's
// own frames. parse_service_frame chooses by the "type" field, and for most types a helper fills
// the frame and returns whether its checks passed. A helper may fail with the frame half filled,
// so that result alone decides whether the caller gets the frame. Signals go both ways:
// parse_signal reads the object signal_frame writes under "data", so their keys and kind names
// must change together.
constexpr std::uint32_t MAX_GENERATION = 1u << 30;
constexpr std::uint32_t MAX_CREDENTIAL_SECONDS = 604800;
constexpr int MAX_LISTED_ROOMS = 50;

std::optional<std::uint64_t> peer_field(const cJSON* object, const char* name) {
  const std::optional<std::string> text = json::string_field(object, name);
  // A field that gives no string and text that parse_peer refuses both come back as none, so
  // callers need one check.
  return text ? parse_peer(*text) : std::nullopt;
}

// Every candidate line of a description must name an IP address.
bool description_addresses_only(std::string_view sdp) {
  // Each round takes one line off the front of sdp. "a=x\r\na=y" gives "a=x", then "a=y"; the last
  // line has no '\n', so sdp becomes empty and the loop ends.
  while (!sdp.empty()) {
    const std::size_t end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Lines that are not candidates pass unread, while a single refused candidate refuses the
    // whole description.
    if (line.size() >= 12 && line.starts_with("a=candidate:") && !candidate_is_address(line)) {
      return false;
    }
  }
  return true;
}

std::optional<Signal> parse_signal(const cJSON* data) {
  if (!cJSON_IsObject(data)) return std::nullopt;
  const std::optional<std::string> kind = json::string_field(data, "kind");
  const std::optional<std::uint32_t> generation = json::whole_field(data, "gen", 0, MAX_GENERATION);
  // All four kinds need the generation, so it is checked before the kind is told apart.
  if (!kind || !generation) return std::nullopt;
  Signal signal;
  signal.generation = *generation;
  if (*kind == "offer" || *kind == "answer") {
    std::optional<std::string> sdp = json::string_field(data, "sdp");
    if (!sdp || !description_addresses_only(*sdp)) return std::nullopt;
    signal.kind = *kind == "offer" ? Signal::Kind::offer : Signal::Kind::answer;
    signal.sdp = std::move(*sdp);
  } else if (*kind == "candidate") {
    std::optional<std::string> candidate = json::string_field(data, "candidate");
    std::optional<std::string> mid = json::string_field(data, "mid");
    // The checks come before the moves below, and `mid` only has to be present.
    if (!candidate || !mid || !candidate_is_address(*candidate)) return std::nullopt;
    signal.kind = Signal::Kind::candidate;
    signal.candidate = std::move(*candidate);
    signal.mid = std::move(*mid);
  } else if (*kind == "restart") {
    // A restart carries nothing beyond its generation.
    signal.kind = Signal::Kind::restart;
  } else {
    return std::nullopt;
  }
  return signal;
}

bool parse_welcome(const cJSON* object, ServiceFrame& frame) {
  const std::optional<std::uint32_t> protocol = json::whole_field(object, "protocol", 0, 1u << 30);
  const std::optional<std::uint64_t> own = peer_field(object, "peer");
  const cJSON* peers = cJSON_GetObjectItemCaseSensitive(object, "peers");
  // An empty peers array is accepted and leaves frame.peers empty; a missing one is refused.
  if (!protocol || !own || !cJSON_IsArray(peers)) return false;
  frame.protocol = *protocol;
  frame.peer = *own;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, peers) {
    const std::optional<std::uint64_t> peer =
        cJSON_IsString(element) ? parse_peer(element->valuestring) : std::nullopt;
    // The client's own id among the peers refuses the frame, so a caller never sees itself listed
    // as another peer.
    if (!peer || *peer == *own) return false;
    frame.peers.push_back(*peer);
  }
  return true;
}

bool parse_turn(const cJSON* object, ServiceFrame& frame) {
  const std::optional<std::uint32_t> seconds =
      json::whole_field(object, "seconds", 1, MAX_CREDENTIAL_SECONDS);
  const cJSON* servers = cJSON_GetObjectItemCaseSensitive(object, "iceServers");
  if (!seconds || !cJSON_IsArray(servers)) return false;
  frame.seconds = *seconds;
  const cJSON* server = nullptr;
  cJSON_ArrayForEach(server, servers) {
    if (!cJSON_IsObject(server)) return false;
    // Missing credentials become empty strings rather than an error, since a STUN server usually
    // needs none.
    const std::string username = json::string_field(server, "username").value_or("");
    const std::string credential = json::string_field(server, "credential").value_or("");
    const cJSON* urls = cJSON_GetObjectItemCaseSensitive(server, "urls");
    // "urls" may be one string or an array. Each address gets an IceServer of its own with the
    // same credentials, so an array of three adds three entries and an empty array adds none.
    if (cJSON_IsString(urls)) {
      frame.ice_servers.push_back({urls->valuestring, username, credential});
    } else if (cJSON_IsArray(urls)) {
      const cJSON* url = nullptr;
      cJSON_ArrayForEach(url, urls) {
        if (!cJSON_IsString(url)) return false;
        frame.ice_servers.push_back({url->valuestring, username, credential});
      }
    } else {
      return false;
    }
  }
  return true;
}

bool parse_rooms(const cJSON* object, ServiceFrame& frame) {
  const cJSON* rooms = cJSON_GetObjectItemCaseSensitive(object, "rooms");
  // The count is checked before any room is read: 51 rooms refuse the frame instead of being cut
  // to 50.
  if (!cJSON_IsArray(rooms) || cJSON_GetArraySize(rooms) > MAX_LISTED_ROOMS) return false;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, rooms) {
    if (!cJSON_IsObject(element)) return false;
    std::optional<std::string> room = json::string_field(element, "room");
    std::optional<std::string> host = json::string_field(element, "host");
    const std::optional<std::uint32_t> floor = json::whole_field(element, "floor", 0, 99);
    const std::optional<std::uint32_t> players = json::whole_field(element, "players", 0, 64);
    const std::optional<std::uint32_t> most = json::whole_field(element, "most", 1, 64);
    // Each optional is tested before it is dereferenced, so the order within these pairs matters.
    // One bad room refuses the whole list.
    if (!room || !is_room_code(*room) || !host || host->empty() || !is_host_name(*host) || !floor ||
        !players || !most) {
      return false;
    }
    // The ranges above keep the numbers at 99 or less, so the casts to int cannot change them.
    frame.rooms.push_back({std::move(*room), std::move(*host), static_cast<int>(*floor),
                           static_cast<int>(*players), static_cast<int>(*most)});
  }
  return true;
}

bool parse_peer_only(const cJSON* object, ServiceFrame& frame) {
  const std::optional<std::uint64_t> peer = peer_field(object, "peer");
  if (peer) frame.peer = *peer;
  // Success means that an id was parsed, whatever its value; without one frame.peer keeps its 0.
  return peer.has_value();
}
}  // namespace

std::optional<ServiceFrame> parse_service_frame(std::string_view text) {
  const json::Document document = json::parse_object(text);
  if (!document) return std::nullopt;
  // This points into `document`, which has to outlive the parsing. The frame stores copies of the
  // strings, so it can be used after the document is gone.
  const cJSON* object = document.get();
  const std::optional<std::string> type = json::string_field(object, "type");
  if (!type) return std::nullopt;
  ServiceFrame frame;
  // Stays false for an unknown type, which therefore ends in the same refusal as a failed check.
  bool good = false;
  if (*type == "welcome") {
    frame.kind = ServiceFrame::Kind::welcome;
    good = parse_welcome(object, frame);
  } else if (*type == "join" || *type == "link" || *type == "leave") {
    frame.kind = *type == "join"   ? ServiceFrame::Kind::join
                 : *type == "link" ? ServiceFrame::Kind::link
                                   : ServiceFrame::Kind::leave;
    good = parse_peer_only(object, frame);
  } else if (*type == "signal") {
    frame.kind = ServiceFrame::Kind::signal;
    const std::optional<std::uint64_t> from = peer_field(object, "from");
    // A missing "data" gives a null pointer here, which parse_signal refuses as not being an
    // object.
    std::optional<Signal> signal = parse_signal(cJSON_GetObjectItemCaseSensitive(object, "data"));
    if (from && signal) {
      frame.peer = *from;
      frame.signal = std::move(*signal);
      good = true;
    }
  } else if (*type == "turn") {
    frame.kind = ServiceFrame::Kind::turn;
    good = parse_turn(object, frame);
  } else if (*type == "rooms") {
    frame.kind = ServiceFrame::Kind::rooms;
    good = parse_rooms(object, frame);
  } else if (*type == "error") {
    frame.kind = ServiceFrame::Kind::error;
    const std::optional<std::string> code = json::string_field(object, "code");
    // The code is required, but the message may be absent and is then empty.
    if (code) {
      frame.code = *code;
      frame.message = json::string_field(object, "message").value_or("");
      good = true;
    }
  }
  if (!good) return std::nullopt;
  return frame;
}

std::string signal_frame(std::uint64_t to, const Signal& signal) {
  const json::Document frame(cJSON_CreateObject());
  if (!frame) return "";
  cJSON* data = nullptr;
  // The chain stops at the first failure, so `data` may still be null after it. The cases below
  // test `written` first for that reason.
  bool written = cJSON_AddStringToObject(frame.get(), "type", "signal") &&
                 cJSON_AddStringToObject(frame.get(), "to", peer_hex(to).c_str()) &&
                 (data = cJSON_AddObjectToObject(frame.get(), "data")) &&
                 cJSON_AddNumberToObject(data, "gen", signal.generation);
  switch (signal.kind) {
    case Signal::Kind::offer:
    case Signal::Kind::answer:
      written = written &&
                cJSON_AddStringToObject(data, "kind",
                                        signal.kind == Signal::Kind::offer ? "offer" : "answer") &&
                cJSON_AddStringToObject(data, "sdp", signal.sdp.c_str());
      break;
    case Signal::Kind::candidate:
      written = written && cJSON_AddStringToObject(data, "kind", "candidate") &&
                cJSON_AddStringToObject(data, "candidate", signal.candidate.c_str()) &&
                cJSON_AddStringToObject(data, "mid", signal.mid.c_str());
      break;
    case Signal::Kind::restart:
      written = written && cJSON_AddStringToObject(data, "kind", "restart");
      break;
  }
  // A partly built frame is given up here, so callers must treat an empty string as nothing to
  // send.
  if (!written) return "";
  return quenlor::json_print(frame.get()).value_or("");
}

std::string turn_frame() { return R"({"type":"turn"})"; }

std::string describe_frame(std::uint32_t floor) {
  // Floor 120 gives {"type":"describe","floor":99}. A number needs no escaping, so the text is
  // joined directly.
  return R"({"type":"describe","floor":)" + std::to_string(std::min<std::uint32_t>(floor, 99)) +
         "}";
}
}  // namespace qo
