// online/client/src/records/service_frame.h: the JSON frames of a room's channel and the public room list:
// every frame the service sends, parsed and checked whole, and the three the client sends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
// A WebRTC negotiation message relayed between two peers. Moved, never copied, on its way from the
// parsed frame to the peer link.
struct Signal {
  enum class Kind : std::uint8_t { offer, answer, candidate, restart };
  Kind kind = Kind::offer;
  std::uint32_t generation = 0;  // 0 to 2^30; the connection generation it belongs to
  std::string sdp;               // offer and answer
  std::string candidate;         // candidate: one ICE candidate line
  std::string mid;               // candidate: its media stream id

  Signal() = default;
  Signal(Signal&&) = default;
  Signal& operator=(Signal&&) = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
};

// One STUN or TURN server; user name and credential are empty when the service gave none.
struct IceServer {
  std::string url, username, credential;
};

struct ListedRoom {
  std::string room, host;
  int floor = 0, players = 0, most = 0;
};

// One parsed frame of the service; the fields its kind does not use stay empty or zero.
struct ServiceFrame {
  enum class Kind : std::uint8_t { welcome, join, leave, signal, turn, rooms, error, link };
  Kind kind = Kind::welcome;
  std::uint32_t protocol = 0;
  std::uint64_t peer = 0;  // own id (welcome), the peer concerned, or the signal's sender
  std::vector<std::uint64_t> peers;
  Signal signal;
  std::vector<IceServer> ice_servers;
  std::uint32_t seconds = 0;  // lifetime of the relay credentials
  std::vector<ListedRoom> rooms;
  std::string code, message;
};

// None when the frame is refused: too long, not a JSON object, an unknown type or any failed check.
std::optional<ServiceFrame> parse_service_frame(std::string_view text);

// The client's frames, written without white space; a signal frame is empty when the JSON library
// cannot write it.
std::string signal_frame(std::uint64_t to, const Signal& signal);
std::string turn_frame();
std::string describe_frame(std::uint32_t floor);  // the floor is capped at 99
}  // namespace qo
