// port/ext/settings/settings_globals.h: the game and host switches that the settings set and the game and
// host read.
#pragma once
#include <cstdint>

namespace qv {
extern std::int32_t render_frame_limit;  // pictures a second between updates; <0 none, 0 display
extern unsigned world_update_vblanks;    // host ticks of 1/60 s per world update
extern bool classic_mode;                // the game plays by the console's rules
extern bool fix_actor_ceiling_fall;      // a correction in the creatures' action update
extern bool fix_spatial_panning;         // a correction in the placement of sounds in space
extern bool auto_use_keys;               // interacting with a lock opens it with a carried key
extern bool touch_button_haptics;        // feedback on touch-screen buttons
}  // namespace qv
