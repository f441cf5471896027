// port/ext/settings_page_coop.h: the co-op rows of the settings pages: a host page's send-away rows
// named after the guests.
#pragma once
#include <cstddef>

#include "port/ext/settings_page.h"

namespace qv::ext {
// The send-away row of guest slot 0 to 2: the guest's name with "SEND AWAY", or "GUEST n" with no
// value and not enabled while the slot is free.
SettingsPageRow send_away_row(std::size_t slot, bool enabled, bool selected, Language language);
}  // namespace qv::ext
