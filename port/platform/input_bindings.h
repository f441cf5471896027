// port/platform/input_bindings.h: controls bound to the game's input actions.
#pragma once

namespace qv {
void input_set_default_bindings();
}  // namespace qv
