// port/ext/online.cpp: the online room the player asked to join at start.
#include "port/ext/online.h"

namespace qv::ext {
// For now: online play does not exist, so the room is ignored.
void online_join_at_start(std::string_view) {}
}  // namespace qv::ext

namespace qv {
// For now: without online play there are no peers to hear a sound.
void online_sound_made(OnlineSound) {}
}  // namespace qv
