// port/ext/coop/wire/refusals.h: refused peer packets, counted by kind and logged at most once a second
// per kind.
#pragma once
#include <cstdint>
#include <string>

namespace qv::ext {
enum class CoopRefusal : std::uint8_t { Message, Frame, Pose, FloorWrites, FloorState, Character };
constexpr int COOP_REFUSAL_KINDS = 6;

// Counts one refusal from a peer; true when it logged a line. now_ms: steady-clock milliseconds.
bool coop_refused(CoopRefusal kind, std::uint64_t peer_id, std::uint64_t now_ms);
// The same on the host's steady tick source.
bool coop_refused(CoopRefusal kind, std::uint64_t peer_id);
std::uint64_t coop_refused_count(CoopRefusal kind);
// The JSON member "refused":{...} with one count per kind, without surrounding braces.
std::string coop_refused_json();
void coop_refused_forget();  // every count, time and logged mark back to 0
}  // namespace qv::ext
