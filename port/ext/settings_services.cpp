// port/ext/settings_services.cpp: the host services that the settings push values into and that
// the host does not offer yet: the language tasks and the co-op room's tick rate.
#include "port/ext/settings_services.h"

namespace qv::ext {
// For now: never a guest in a co-op room.
std::optional<int> coop_room_tick_rate() { return std::nullopt; }
}  // namespace qv::ext
