// port/ext/mods.h: how the game drives the mods.
#pragma once

namespace qv::ext {
void mods_between_updates();  // the mods' queued warps and equips and their on_between_updates
}  // namespace qv::ext
