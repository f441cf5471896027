// port/ext/discord.h: the player's place and state published as Discord rich presence.
#pragma once

namespace qv::ext {
void discord_start();
void discord_poll();  // per event pump
void discord_stop();
bool discord_forced();   // QV_DISCORD decided the presence for this run
bool discord_enabled();  // the forced value when forced, else the stored switch
}  // namespace qv::ext
