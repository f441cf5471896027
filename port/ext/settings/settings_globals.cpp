// port/ext/settings/settings_globals.cpp: the game and host switches that the settings set and the game and
// host read.
#include "port/ext/settings/settings_globals.h"

namespace qv {
std::int32_t render_frame_limit = 0;
unsigned world_update_vblanks = 4;
bool classic_mode = false;
bool fix_actor_ceiling_fall = true;
bool fix_spatial_panning = true;
bool auto_use_keys = true;
bool touch_button_haptics = true;
}  // namespace qv
