// tests/support/quiet_outlets.h: outlets for the settings in force that push nothing anywhere, for
// tests that change options without a window, renderer or game.
#pragma once
#include "port/ext/settings/settings_apply.h"

namespace qvtest {
qv::ext::ApplyOutlets quiet_outlets();
// Forgets the settings and the settings in force, and applies them through the quiet outlets.
void forget_settings_quietly();
}  // namespace qvtest
