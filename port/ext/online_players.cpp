// port/ext/online_players.cpp: what the game asks of online play about the other players' pictures.
#include "port/ext/online_players.h"

namespace qv {
namespace {
constexpr TextureMove TITLE_MOVES[] = {
    {480, 385, 32, 126, 160, 129},
    {0, 493, 256, 1, 0, 493},
};
}  // namespace

std::span<const TextureMove> online_player_title_texture_moves() { return TITLE_MOVES; }
// For now: the helmet and badge models of the other players do not exist, so the figure is not drawn.
void render_title_helmet(std::uint8_t, std::uint8_t) {}
void render_title_symbol(std::uint8_t, std::uint8_t) {}
}  // namespace qv
