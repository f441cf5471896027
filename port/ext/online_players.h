// port/ext/online_players.h: what the game asks of online play about the other players' pictures.
#pragma once
#include <span>

#include "port/renderer/texture_store.h"

namespace qv {
// The two video-memory moves that the title applies after uploading its areas.
std::span<const TextureMove> online_player_title_texture_moves();
}  // namespace qv
