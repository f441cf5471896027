// port/ext/online/online_player_model.h: the knight model that remote players are drawn with, built into
// the program, and its copies painted in each player colour.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "src/lib/console_types.h"

namespace qv {
constexpr int ONLINE_KNIGHT_JOINTS = 13;
constexpr int ONLINE_KNIGHT_OBJECTS = 18;  // 13 body parts, 2 helmets, 2 tabards, the badge

struct OnlineKnightJoint {
  std::int8_t parent;  // -1 for the root
  std::uint8_t pad;
  std::int16_t x, y, z;  // absolute pivot, model units, y downward
  std::int16_t pad_word;
};
static_assert(sizeof(OnlineKnightJoint) == 10);

std::span<const std::uint8_t> online_player_model_tmd();  // painted in colour 0
std::span<const OnlineKnightJoint, ONLINE_KNIGHT_JOINTS> online_player_model_joints();
SVECTOR online_player_model_right_wrist();  // where a held weapon's grip sits
int online_player_model_helmet_object(int helmet);
int online_player_model_tabard_object(int symbol);
int online_player_model_badge_object(int symbol);
int online_player_model_tabard_depth_bias();
// Byte positions in the model: colour words that take the paint, those that take the ink, and
// the texture-page words of textured faces.
std::span<const std::uint32_t> online_player_model_colour_offsets();
std::span<const std::uint32_t> online_player_model_ink_offsets();
std::span<const std::uint32_t> online_player_model_page_offsets();
std::array<std::uint8_t, 3> online_player_colour_rgb(int colour);  // 8 and above count as 0
std::span<const std::uint8_t> online_player_tmd_in(int colour);        // cached per colour
std::span<const std::uint8_t> online_player_title_tmd_in(int colour);  // textures moved for the title
}  // namespace qv

namespace qv::ext {
// Writes the colour's paint and ink at the model's positions that fit inside `bytes`.
void online_player_paint(std::span<std::uint8_t> bytes, std::span<const std::uint32_t> colour_offsets,
                         std::span<const std::uint32_t> ink_offsets, int colour);
// Moves each page word at `page_offsets` that reads page 151 to page 130 (the title's copy).
void online_player_title_pages(std::span<std::uint8_t> bytes, std::span<const std::uint32_t> page_offsets);
}  // namespace qv::ext
