// tests/support/quiet_outlets.h: outlets for the settings in force that push nothing anywhere, for
// tests that change options without a window, renderer or game.
#pragma once
#include "port/ext/settings_apply.h"

namespace qvtest {
qv::ext::ApplyOutlets quiet_outlets();
}  // namespace qvtest
