// port/ext/setup/setup_panel.cpp: the native setup panel, which this platform does not have.
#include "port/ext/setup/setup.h"

namespace qv::ext {
quenlor::SetupScreen* setup_panel_screen() { return nullptr; }
std::vector<std::string> setup_panel_take_controls() { return {}; }
}  // namespace qv::ext
