// port/ext/coop/coop_view.h: the co-op session as the agent shell sees it, and the broken or repeated
// messages the shell may send a room to watch them refused.
#pragma once
#include <string>
#include <string_view>

namespace qv::ext {
// The members of one JSON object, without its braces, beginning with "role".
std::string coop_json();
// Sends the room what a modified client might of `kind` ("message", "writes", "frame", "pose",
// "character", "saves" or "snapshots"); false, sending nothing, for any other kind. Only peers of
// the room joined now are sent to, and only while the agent shell is on.
bool coop_forge(std::string_view kind);
}  // namespace qv::ext
