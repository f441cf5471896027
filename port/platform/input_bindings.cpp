// port/platform/input_bindings.cpp: controls bound to the game's input actions.
#include "port/platform/input_bindings.h"

namespace qv {
// For now: no bindings exist.
void input_set_default_bindings() {}
}  // namespace qv
