// port/ext/settings/settings_services.h: the host services that the settings push values into: the language
// tasks and the co-op room's tick rate (kept by the co-op session).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "port/platform/input/analog_look.h"
#include "port/platform/languages/language_tasks.h"

namespace qv::ext {
// The co-op host's tick rate while this program is a guest that has the host's room rules.
std::optional<int> coop_room_tick_rate();
}  // namespace qv::ext
