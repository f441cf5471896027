// port/ext/online_players.h: what the game asks of online play about the other players' pictures.
#pragma once
#include <cstdint>
#include <span>

#include "port/renderer/texture_store.h"

namespace qv {
// The two video-memory moves that the title applies after uploading its areas.
std::span<const TextureMove> online_player_title_texture_moves();
// The co-op profile's turning helmet and badge on the title's profile page, in the player colour.
void render_title_helmet(std::uint8_t helmet, std::uint8_t colour);
void render_title_symbol(std::uint8_t symbol, std::uint8_t colour);
}  // namespace qv
