// tests/support/quiet_outlets.cpp: outlets for the settings in force that push nothing anywhere.
#include "tests/support/quiet_outlets.h"

#include <optional>

#include "port/ext/settings/settings.h"

namespace qvtest {
qv::ext::ApplyOutlets quiet_outlets() {
  return {[](SDL_Window*, bool) {},
          [](const qv::PictureOptions&) {},
          [](int, int) { return true; },
          [](const qv::AnalogOptions&) {},
          [](const qv::EnemyTurnOptions&) {},
          [](qv::PadLayout) {},
          [](float) {},
          [] { return std::optional<int>(); }};
}

void forget_settings_quietly() {
  qv::ext::settings_forget();
  qv::ext::apply_forget();
  qv::ext::apply_use_outlets(quiet_outlets());
}
}  // namespace qvtest
