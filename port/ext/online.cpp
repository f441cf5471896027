// port/ext/online.cpp: the online room the player asked to join at start.
#include "port/ext/online.h"

namespace qv::ext {
// For now: online play does not exist, so the room is ignored.
void online_join_at_start(std::string_view) {}
}  // namespace qv::ext
