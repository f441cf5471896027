// src/game/render_online.cpp: remote players as this peer draws them: the posed knight in the
// player's colours with its tabard and helmet, and the dots beside the HUD compass.
#include "src/game/render_online.h"

#include <algorithm>
#include <array>
#include <vector>

#include "port/ext/online_player_layout.h"
#include "port/ext/online_player_model.h"
#include "port/ext/online_player_pose.h"
#include "port/platform/clock.h"
#include "src/game/geometry_render.h"
#include "src/game/player.h"
#include "src/game/render.h"
#include "src/game/render_enqueuers.h"
#include "src/game/render_faces.h"
#include "src/game/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/tmd.h"

namespace {
// Draws another player's knight joint by joint and marks players with coloured dots at the HUD
// compass. For the model, a pose is computed from the player's state and the current time, turned
// into one placement per joint, and each joint's object goes through draw_object, which borrows
// the shared TMD context and gives it back. The dots take a separate path: the rows for the
// current floor are fetched, laid out against the compass rectangle and queued as flat screen
// quads.
constexpr int HUD_COMPASS_ROW = 12;
// Upper limit on the players that can get a compass dot in one frame.
constexpr int PLAYER_ROWS = 16;
constexpr int RIGHT_HAND_OBJECT = 11;

// Object `object` of the TMD `model` at the placement, seen from the camera, lit with the first
// light; the model being drawn before stays current afterwards.
void draw_object(std::span<const std::uint8_t> model, int object, const qv::OnlinePlayerPlacement& place,
                 std::int16_t depth_bias) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  const QvTmdContext context = render_tmd_context();
  // These are copies, because the context points at shared state that the code below overwrites.
  // Both must be put back at the end, or the model drawn next would read the knight's data.
  const QvTmdResource saved = *context.current;
  const QvTmdVertexSource saved_source = *context.source;
  *context.current = QvTmdResource{model.data(), model.size()};
  MATRIX matrix{};
  // The camera position is subtracted before narrowing, so large world coordinates are fine as
  // long as the difference fits 16 bits: 70000 - 68000 leaves 2000.
  const SVECTOR offset{static_cast<std::int16_t>(place.translation.vx - rs.view_position.vx),
                       static_cast<std::int16_t>(place.translation.vy - rs.view_position.vy),
                       static_cast<std::int16_t>(place.translation.vz - rs.view_position.vz), 0};
  qv::render_place_model(matrix, rs.view_matrix, offset);
  qv::matrix_multiply_rotation(rs.view_matrix, place.rotation, matrix);
  MATRIX light{};
  // The joint's rotation goes into both the view product and the light product; changing one alone
  // would make the shading disagree with the shape.
  qv::matrix_multiply_rotation(render_light_matrices[0], place.rotation, light);
  const auto index = static_cast<std::uint32_t>(object);
  // Selection has to come before projection, since tmd_project_vertices is told only how many
  // vertices to take, not which object they belong to.
  tmd_select_object_vertices(context, index);
  const auto count = static_cast<int>(tmd_read_object(context, index).vertex_count);
  tmd_project_vertices(count, matrix, rs.projection);
  render_enqueue_tmd(static_cast<std::uint16_t>(object), depth_bias, &light);
  *context.current = saved;
  *context.source = saved_source;
}

// Whole milliseconds, rounded down: 16,700,000 ns gives 16.
std::uint64_t now_ms() { return qv::host_clock_ns() / 1000000; }

// The count is held between 0 and the number of rows, so callers can index `rows` with it
// directly.
int players_here(std::span<qv::OnlinePlayer> rows) {
  return std::clamp(qv::online_players_drawn(player_state.progress_state.current_floor, rows), 0,
                    static_cast<int>(rows.size()));
}
}  // namespace

void render_online_player(const qv::OnlinePlayer& player) {
  const std::span<const std::uint8_t> model = qv::online_player_tmd_in(player.colour);
  // Helmet and symbol numbers above 1 fall back to 0, so 2 and 7 both select object choice 0.
  const int helmet = player.helmet > 1 ? 0 : player.helmet;
  const int symbol = player.symbol > 1 ? 0 : player.symbol;
  const qv::OnlineKnightPose pose = qv::online_knight_pose(
      {player.peer, player.angle, player.pitch, player.gait, player.stride, now_ms()});
  qv::OnlinePlayerPlacement places[qv::ONLINE_KNIGHT_JOINTS];
  qv::online_knight_place(pose, player.x, player.z, player.ground, places);
  for (int i = 0; i < qv::ONLINE_KNIGHT_JOINTS; ++i) {
    draw_object(model, i, places[i], 0);
    // Joint 1 also carries the tabard and joint 2 the helmet. Each reuses its joint's placement
    // and so moves with it; the tabard alone gets a depth bias.
    if (i == 1) {
      draw_object(model, qv::online_player_model_tabard_object(symbol), places[i],
                  static_cast<std::int16_t>(qv::online_player_model_tabard_depth_bias()));
    } else if (i == 2) {
      draw_object(model, qv::online_player_model_helmet_object(helmet), places[i], 0);
    }
  }
}

// For now: the name bar is not drawn until the bars' faces are built.
void render_online_player_name(const qv::OnlinePlayer&) {}

void render_online_compass_dots() {
  const QvHudSprite& compass = hud_sprites[HUD_COMPASS_ROW];
  // The dots belong to the compass and disappear with it.
  if (compass.state != QV_SPRITE_VISIBLE) return;
  // Only the first `count` rows may be read.
  std::array<qv::OnlinePlayer, PLAYER_ROWS> rows;
  const int count = players_here(rows);
  if (count == 0) return;
  std::vector<qv::OnlineCompassPlayer> players;
  for (int i = 0; i < count; ++i) players.push_back({rows[i].x, rows[i].z, rows[i].watched, rows[i].colour});
  const QvSpriteQuad& s = compass.sprite;
  // The edge shift moves the left side, and the right side is derived from it below, so the
  // rectangle keeps its width.
  const std::int32_t left = static_cast<std::int16_t>(s.x) + render_hud_edge_shift(static_cast<std::int16_t>(s.x));
  const std::int32_t top = static_cast<std::int16_t>(s.y);
  const qv::OnlineCompassRect rect{left, top, left + s.w, top + s.h};
  const VECTOR& view = game_graphics_runtime.render_state.view_position;
  const int brightness = game_graphics_runtime.hud_brightness;
  // The camera position is divided by 2000, so 5000 goes in as 2.5, while the players' x and z are
  // passed just as their rows hold them.
  for (const qv::OnlineCompassDot& dot :
       qv::online_compass_dots(rect, static_cast<float>(view.vx) / 2000, static_cast<float>(view.vz) / 2000, players)) {
    const auto rgb = qv::online_player_colour_rgb(dot.colour);
    // Brightness 86 leaves a channel unchanged and 43 halves it: 200 becomes 100. At 172 the
    // result would be 400, and the cap at 255 keeps the byte from wrapping.
    const auto channel = [&](int c) { return static_cast<std::uint8_t>(std::min(c * brightness / 86, 255)); };
    const CVECTOR colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 0};
    const QvScreenRect screen{static_cast<std::uint16_t>(dot.rect.left), static_cast<std::int16_t>(dot.rect.top),
                              static_cast<std::uint16_t>(dot.rect.right - dot.rect.left),
                              static_cast<std::uint16_t>(dot.rect.bottom - dot.rect.top)};
    sprite_add_f4(screen, colour, 1);
    ++qv::online_compass_dot_drawn;
  }
}

// For now: the weapon files are not read for remote players, so a watched player's weapon is not drawn.
void render_watched_weapon() {}
