// src/game/render/render_online.cpp: remote players as this peer draws them: the posed knight in the
// player's colours with its tabard and helmet, its name bar with the host's crown, and the dots
// beside the HUD compass; the title's turning helmet and badge.
#include "src/game/render/render_online.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "port/ext/online/online.h"
#include "port/ext/online/online_player_layout.h"
#include "port/ext/online/online_player_model.h"
#include "port/ext/online/online_player_pose.h"
#include "port/ext/online/online_weapon_model.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/frame_handover.h"
#include "src/game/items/equipment.h"
#include "src/game/session/game_language.h"
#include "src/game/render/lighting.h"
#include "src/game/render/geometry_render.h"
#include "src/game/menus/menu_text.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/game/render/render_faces.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/tmd.h"

namespace {
// Must name the same row as HUD_COMPASS in render_frame.cpp, whose state decides whether the dots
// appear.
constexpr int HUD_COMPASS_ROW = 12;
constexpr int PLAYER_ROWS = 16;
constexpr int RIGHT_HAND = 11;  // the knight's object hidden by a held weapon
constexpr std::int32_t LABEL_HEIGHT = 2030;  // the name bar's point above the ground
constexpr std::int32_t BAR_UNIT = 14;         // bar units to a glyph pixel
// Counted in glyph pixels, so a host's name starts 14 * 14 = 196 bar units further right to clear
// the crown.
constexpr std::int32_t CROWN_ROOM = 14;
constexpr CVECTOR GLYPH_GREY{96, 96, 96, 0};
constexpr CVECTOR CROWN_GOLD{224, 176, 48, 0};

// Object `object` of the TMD `model` at the placement, seen from the camera, lit with the first
// light, with the given vertices or else the object's own; the model being drawn before stays
// current afterwards.
void draw_object(std::span<const std::uint8_t> model, int object, const qv::OnlinePlayerPlacement& place,
                 std::int16_t depth_bias, std::span<const SVECTOR> vertices = {}) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  const QvTmdContext context = render_tmd_context();
  // Drawing reads its model and vertices through this shared context, so both are saved here and
  // put back at the end; otherwise the next draw by the caller would use this object's data.
  const QvTmdResource saved = *context.current;
  const QvTmdVertexSource saved_source = *context.source;
  *context.current = QvTmdResource{model.data(), model.size()};
  MATRIX matrix{};
  // The camera is subtracted in 32 bits before narrowing. The difference must fit 16 bits, about
  // 16 cells of 2000 units either way.
  const SVECTOR offset{static_cast<std::int16_t>(place.translation.vx - rs.view_position.vx),
                       static_cast<std::int16_t>(place.translation.vy - rs.view_position.vy),
                       static_cast<std::int16_t>(place.translation.vz - rs.view_position.vz), 0};
  qv::render_place_model(matrix, rs.view_matrix, offset);
  qv::matrix_multiply_rotation(rs.view_matrix, place.rotation, matrix);
  MATRIX light{};
  // Turning the light by the object's rotation expresses it in the object's own axes, so the
  // normals can be used as the model stores them.
  qv::matrix_multiply_rotation(render_light_matrices[0], place.rotation, light);
  const auto index = static_cast<std::uint32_t>(object);
  int count = static_cast<int>(vertices.size());
  // An empty span selects the object's stored vertices and their count. Given vertices replace
  // them, and must cover every index the object's faces use.
  if (vertices.empty()) {
    tmd_select_object_vertices(context, index);
    count = static_cast<int>(tmd_read_object(context, index).vertex_count);
  } else {
    *context.source = QvTmdVertexSource{vertices.data(), static_cast<std::uint32_t>(vertices.size())};
  }
  // Projection comes before enqueueing, because the faces are built from the projected vertices.
  tmd_project_vertices(count, matrix, rs.projection);
  render_enqueue_tmd(static_cast<std::uint16_t>(object), depth_bias, &light);
  *context.current = saved;
  *context.source = saved_source;
}

// One face of a name bar: its corners in bar units scaled by the place's factor, projected from the
// label point; a glyph's face is textured with its texels. Through walls, no wall hides it.
void submit_bar_face(const qv::OnlineNameBarRect& r, const qv::OnlineNameBarPlace& place, const MenuTextQuad* glyph,
                     const CVECTOR& colour, std::int32_t key) {
  const auto scaled = [&](std::int32_t v) { return static_cast<std::int16_t>(std::lround(v * place.scale)); };
  const SVECTOR corners[4] = {{scaled(r.left), scaled(r.top), 0, 0},
                              {scaled(r.right), scaled(r.top), 0, 0},
                              {scaled(r.left), scaled(r.bottom), 0, 0},
                              {scaled(r.right), scaled(r.bottom), 0, 0}};
  MATRIX matrix{};
  // An identity rotation with the label's view-space position as translation: the bar's corners
  // are offsets in the view plane, so it faces the camera whichever way the player turns.
  matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 4096;
  matrix.t[0] = place.view.vx;
  matrix.t[1] = place.view.vy;
  matrix.t[2] = place.view.vz;
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.enhanced = 1;
  face.no_depth_test = place.mode == qv::ONLINE_NAME_BARS_THROUGH_WALLS ? 1 : 0;
  // Textured faces follow the console's convention that 128 leaves a texel unchanged, while an
  // untextured face uses the full range of 255.
  const float scale = glyph != nullptr ? 128.0f : 255.0f;
  if (glyph != nullptr) face.material = glyph->material;
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    render_fill_vertex(v, qv::render_project_point(matrix, game_graphics_runtime.render_state.projection, corners[i]));
    render_set_vertex_colour(v, colour, colour, scale);
    if (glyph != nullptr) {
      // Follows the corner order above: odd corners are the right edge, corners 2 and 3 the bottom
      // one. With u 16 and width 8, the left corners get 16 / 256 = 0.0625 and the right ones 24 /
      // 256 = 0.09375.
      v.u = static_cast<float>(glyph->u + (i % 2 == 1 ? glyph->width : 0)) / 256.0f;
      v.v = static_cast<float>(glyph->v + (i >= 2 ? glyph->height : 0)) / 256.0f;
    }
  }
  render_carry_sprite(face, corners, matrix);
  face.order_depth = key;
  qv::host_enqueue_face(face);
}

// Whether the bar's top and bottom edges project within the picture's rows.
bool bar_on_screen(const qv::OnlineNameBarRect& r, const qv::OnlineNameBarPlace& place) {
  // Uses the same matrix as submit_bar_face, so the rows tested are those the bar will be drawn
  // at. Only points at x = 0 are projected; the left and right ends play no part.
  MATRIX matrix{};
  matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 4096;
  matrix.t[0] = place.view.vx;
  matrix.t[1] = place.view.vy;
  matrix.t[2] = place.view.vz;
  const auto row = [&](std::int32_t y) {
    const SVECTOR point{0, static_cast<std::int16_t>(std::lround(y * place.scale)), 0, 0};
    return qv::render_project_point(matrix, game_graphics_runtime.render_state.projection, point).fy;
  };
  return qv::online_name_bar_on_screen(row(r.top), row(r.bottom));
}

std::uint64_t now_ms() { return qv::host_clock_ns() / 1000000; }

// The model of the player's weapon when it is held in the knight's hand, else null.
const qv::OnlineWeaponModel* held_weapon(const qv::OnlinePlayer& player) {
  const qv::OnlineWeaponModel* model = qv::online_weapon_loaded(player.weapon);
  // A loaded weapon without hold data also gives null; the knight then keeps its own right hand
  // object and no weapon is drawn.
  return model != nullptr && model->hold ? model : nullptr;
}

// The right arm holding the weapon, at rest or in its swing; it replaces the chain of joints 3 and
// 4 and gives the weapon's rotation in the body.
MATRIX hold_weapon(const qv::OnlineWeaponModel& weapon, std::int16_t swing, qv::OnlineKnightPose& pose) {
  // Rewrites the pose in place, so it has to run before online_knight_place turns the chain into
  // placements.
  const qv::OnlineWeaponHold& hold = *weapon.hold;
  qv::OnlineWeaponArm arm =
      qv::online_weapon_arm_at_rest(hold, qv::online_rotation(pose.chain[3]), qv::online_rotation(pose.chain[4]));
  // A swing of -1 means no attack, and the resting arm is used as it is.
  if (swing != -1) {
    // The sampled vertices go to the shared morph scratch buffer, which the next sampling
    // overwrites. Only the three anchor points are needed, and they are copied out at once.
    const std::span<SVECTOR> sample(game_graphics_runtime.morph_scratch, weapon.base.size());
    qv::online_weapon_sample(weapon, swing, sample);
    const SVECTOR anchors[3] = {sample[hold.anchors[0]], sample[hold.anchors[1]], sample[hold.anchors[2]]};
    // The resting arm is passed in along with a weight taken from the swing, so the swinging arm
    // is worked out from the rest pose and not from the anchors alone.
    arm = qv::online_weapon_arm_swinging(hold, arm, anchors, qv::online_attack_weight(swing));
  }
  pose.chain[3] = qv::online_matrix(arm.upper_arm);
  pose.chain[4] = qv::online_matrix(arm.forearm);
  return qv::online_matrix(qv::online_compose(arm.weapon, hold.weapon_rotation));
}

// The weapon in the knight's right hand: its grip at the wrist.
void draw_held_weapon(const qv::OnlineWeaponModel& weapon, const MATRIX& weapon_matrix, const qv::OnlineKnightPose& pose,
                      const qv::OnlinePlayerPlacement& forearm) {
  const SVECTOR& g = weapon.hold->grip_point;
  qv::OnlinePlayerPlacement place{};
  qv::matrix_multiply_rotation(pose.body, weapon_matrix, place.rotation);
  // The grip point is halved before it is turned: 300 becomes 150. The shift rounds down, so -3
  // becomes -2.
  const VECTOR grip = qv::matrix_apply_rotation(
      place.rotation, {static_cast<std::int16_t>(g.vx >> 1), static_cast<std::int16_t>(g.vy >> 1),
                       static_cast<std::int16_t>(g.vz >> 1), 0});
  const SVECTOR wrist = qv::online_player_model_right_wrist();
  const qv::OnlineKnightJoint& elbow = qv::online_player_model_joints()[4];
  // The forearm is placed at the elbow, joint 4, so the wrist is taken relative to that joint and
  // then turned with the forearm.
  const VECTOR reach = qv::matrix_apply_rotation(
      forearm.rotation, {static_cast<std::int16_t>(wrist.vx - elbow.x), static_cast<std::int16_t>(wrist.vy - elbow.y),
                         static_cast<std::int16_t>(wrist.vz - elbow.z), 0});
  // Elbow plus reach is the wrist in the world; taking off the turned grip puts the grip point,
  // and not the model's origin, on the wrist.
  place.translation = {forearm.translation.vx + reach.vx - grip.vx, forearm.translation.vy + reach.vy - grip.vy,
                       forearm.translation.vz + reach.vz - grip.vz, 0};
  // The weapon keeps its rest vertices even during a swing; the motion comes from the arm and
  // weapon rotations.
  draw_object({weapon.tmd.data, static_cast<std::size_t>(weapon.tmd.size)}, 0, place, 0, weapon.rest);
}

int players_here(std::span<qv::OnlinePlayer> rows) {
  // Clamped to the size of the array, so that callers can take the first count rows without a
  // further check.
  return std::clamp(qv::online_players_drawn(player_state.progress_state.current_floor, rows), 0,
                    static_cast<int>(rows.size()));
}
}  // namespace

void render_online_player(const qv::OnlinePlayer& player) {
  const std::span<const std::uint8_t> model = qv::online_player_tmd_in(player.colour);
  // An unknown helmet or symbol number falls back to 0, so a remote player's value cannot select
  // an object past the two known ones.
  const int helmet = player.helmet > 1 ? 0 : player.helmet;
  const int symbol = player.symbol > 1 ? 0 : player.symbol;
  // The clock goes into the pose along with the gait and stride, so the pose can change between
  // frames even if the player's data does not.
  qv::OnlineKnightPose pose = qv::online_knight_pose(
      {player.peer, player.angle, player.pitch, player.gait, player.stride, now_ms()});
  const qv::OnlineWeaponModel* weapon = held_weapon(player);
  // Called before the placements are computed, since it replaces the right arm's rotations in
  // pose. Without a weapon the matrix stays zero and is not used.
  const MATRIX weapon_matrix = weapon != nullptr ? hold_weapon(*weapon, player.swing, pose) : MATRIX{};
  qv::OnlinePlayerPlacement places[qv::ONLINE_KNIGHT_JOINTS];
  qv::online_knight_place(pose, player.x, player.z, player.ground, places);
  for (int i = 0; i < qv::ONLINE_KNIGHT_JOINTS; ++i) {
    // The held weapon stands in for this object; it is drawn after the loop.
    if (i == RIGHT_HAND && weapon != nullptr) continue;
    draw_object(model, i, places[i], 0);
    // The tabard shares the placement of object 1 and the helmet that of object 2, so they move
    // with those parts. The tabard's depth bias sets its order against the part it covers.
    if (i == 1) {
      draw_object(model, qv::online_player_model_tabard_object(symbol), places[i],
                  static_cast<std::int16_t>(qv::online_player_model_tabard_depth_bias()));
    } else if (i == 2) {
      draw_object(model, qv::online_player_model_helmet_object(helmet), places[i], 0);
    }
  }
  // Entry 4 is the right forearm as placed from the chain that hold_weapon rewrote.
  if (weapon != nullptr) draw_held_weapon(*weapon, weapon_matrix, pose, places[4]);
}

void render_online_player_name(const qv::OnlinePlayer& player) {
  render_online_name_bar(player, static_cast<qv::OnlineNameBarMode>(qv::online_name_bars()));
}

void render_online_name_bar(const qv::OnlinePlayer& player, qv::OnlineNameBarMode mode) {
  if (mode == qv::ONLINE_NAME_BARS_OFF || player.name.empty()) return;
  const QvRenderState& rs = game_graphics_runtime.render_state;
  // Player positions count in cells, so x = 12 is 24000 world units. Height grows downwards, which
  // is why the label height is subtracted to rise above the ground.
  const VECTOR label{static_cast<std::int32_t>(player.x * 2000) - rs.view_position.vx,
                     player.ground - rs.view_position.vy - LABEL_HEIGHT,
                     static_cast<std::int32_t>(player.z * 2000) - rs.view_position.vz, 0};
  const std::optional<qv::OnlineNameBarPlace> place = qv::online_name_bar_place(label, rs.view_matrix, mode);
  // No place means no bar for this view and mode; nothing is drawn or counted.
  if (!place) return;
  const std::vector<MenuTextGlyph> glyphs = menu_spell(player.name, game_text_language());
  const std::int32_t crown_room = player.host ? CROWN_ROOM : 0;
  // Half the bar's width in bar units. The background spans it both ways, and the letters and
  // crown are measured from the left edge at -half.
  const std::int32_t half = qv::online_name_bar_half_width(menu_text_width(glyphs), player.host);
  if (!bar_on_screen(qv::online_name_bar_background(half), *place)) return;
  const std::int32_t key = place->order & 16383;
  // The background's key is one more than that of the letters and crown, which puts it behind
  // them: at order 500 it gets 501 and they get 500. The mask keeps keys in 14 bits.
  submit_bar_face(qv::online_name_bar_background(half), *place, nullptr, {0, 0, 0, 0}, (place->order + 1) & 16383);
  for (const MenuTextQuad& q : menu_text_quads(glyphs)) {
    // Glyph pixels become bar units from the left edge, with a margin of two pixels. With half =
    // 300, the first letter at q.x = 0 starts at -300 + 28 = -272, or at -76 behind a host's
    // crown.
    const std::int32_t x0 = (q.x + crown_room) * BAR_UNIT - half + 2 * BAR_UNIT;
    // The top of the text lies 196 units, or 14 glyph pixels, above the label point.
    const std::int32_t y0 = q.y * BAR_UNIT - 196;
    submit_bar_face({x0, y0, x0 + q.width * BAR_UNIT, y0 + q.height * BAR_UNIT}, *place, &q, GLYPH_GREY, key);
  }
  ++qv::online_name_bar_drawn;
  if (!player.host) return;
  // Each quad is copied so that it can be moved to this bar's left edge, into the room kept free
  // before the name; the shared crown shape stays as it is.
  for (qv::OnlineNameBarRect r : qv::online_crown_quads()) {
    r.left -= half;
    r.right -= half;
    submit_bar_face(r, *place, nullptr, CROWN_GOLD, key);
  }
  ++qv::online_crown_drawn;
}

void render_online_compass_dots() {
  std::array<qv::OnlinePlayer, PLAYER_ROWS> rows;
  const int count = players_here(rows);
  if (count > 0) render_online_compass_dots_of(std::span(rows).first(static_cast<std::size_t>(count)));
}

void render_online_compass_dots_of(std::span<const qv::OnlinePlayer> rows) {
  const QvHudSprite& compass = hud_sprites[HUD_COMPASS_ROW];
  // The dots appear only with the compass, so set_hud_state must already have run in this frame.
  if (compass.state != QV_SPRITE_VISIBLE) return;
  std::vector<qv::OnlineCompassPlayer> players;
  for (const qv::OnlinePlayer& row : rows) players.push_back({row.x, row.z, row.watched, row.colour});
  const QvSpriteQuad& s = compass.sprite;
  // The stored x is unsigned but means a signed value: 65530 is -6. The edge shift is added so
  // that the dots are laid out around the shifted position.
  const std::int32_t left = static_cast<std::int16_t>(s.x) + render_hud_edge_shift(static_cast<std::int16_t>(s.x));
  const std::int32_t top = static_cast<std::int16_t>(s.y);
  const qv::OnlineCompassRect rect{left, top, left + s.w, top + s.h};
  const VECTOR& view = game_graphics_runtime.render_state.view_position;
  const int brightness = game_graphics_runtime.hud_brightness;
  for (const qv::OnlineCompassDot& dot :
       qv::online_compass_dots(rect, static_cast<float>(view.vx) / 2000, static_cast<float>(view.vz) / 2000, players)) {
    const auto rgb = qv::online_player_colour_rgb(dot.colour);
    // A brightness of 86 leaves the colour as it is and 43 halves it. Above 86 a channel can pass
    // the byte range, so it is capped: 200 at 129 gives 300, stored as 255.
    const auto channel = [&](int c) { return static_cast<std::uint8_t>(std::min(c * brightness / 86, 255)); };
    const CVECTOR colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 0};
    const QvScreenRect screen{static_cast<std::uint16_t>(dot.rect.left), static_cast<std::int16_t>(dot.rect.top),
                              static_cast<std::uint16_t>(dot.rect.right - dot.rect.left),
                              static_cast<std::uint16_t>(dot.rect.bottom - dot.rect.top)};
    sprite_add_f4(screen, colour, 1);
    ++qv::online_compass_dot_drawn;
  }
}

void render_watched_weapon() {
  std::array<qv::OnlinePlayer, PLAYER_ROWS> rows;
  const int count = players_here(rows);
  // With no players the span is empty, no watched row is found and nothing is drawn.
  render_watched_weapon_of(std::span(rows).first(static_cast<std::size_t>(count)));
}

void render_watched_weapon_of(std::span<const qv::OnlinePlayer> rows) {
  const auto watched = std::ranges::find_if(rows, [](const qv::OnlinePlayer& p) { return p.watched; });
  // Only weapons 0 to 15 and swing positions 0 to 4095 are drawn. The range also rules out -1, so
  // a watched player who is not attacking shows no weapon here.
  if (watched == rows.end() || watched->weapon > 15 || watched->swing < 0 || watched->swing > 4095) return;
  const qv::OnlineWeaponModel* weapon = qv::online_weapon_loaded(watched->weapon);
  if (weapon == nullptr) return;
  // The vertices stay in the shared scratch buffer until render_weapon_model has used them;
  // nothing else may sample into it in between.
  const std::span<SVECTOR> sample(game_graphics_runtime.morph_scratch, weapon->base.size());
  qv::online_weapon_sample(*weapon, watched->swing, sample);
  const QvTmdContext context = render_tmd_context();
  // Saved as in draw_object, because the weapon's model and sampled vertices take over the shared
  // context until the draw is done.
  const QvTmdResource saved = *context.current;
  const QvTmdVertexSource saved_source = *context.source;
  *context.current = weapon->tmd;
  *context.source = QvTmdVertexSource{sample.data(), static_cast<std::uint32_t>(sample.size())};
  // Gives each pair of player and weapon its own non-zero number: peer 0 covers 1 to 16 and peer 1
  // covers 17 to 32, so peer 2 with weapon 3 is 36. This relies on the weapon being at most 15.
  qv::render_entity_identity = static_cast<std::uint32_t>(watched->peer * 16 + watched->weapon + 1);
  render_weapon_model(weapon_records.entries[watched->weapon], static_cast<std::uint32_t>(sample.size()));
  qv::render_entity_identity = 0;
  *context.current = saved;
  *context.source = saved_source;
}

namespace {
// A turning model of the title's co-op page: the object, its offset (y, z) and its screen centre.
struct TitleTurning {
  std::uint16_t object;
  std::int32_t offset_y, offset_z;
  // Handed to the projection as its centre, so the figure is moved across the screen without being
  // seen from the side.
  std::int32_t centre_x, centre_y;
};
constexpr std::uint64_t TITLE_TURN_NS = 8'000'000'000;  // one turn
// The title figure's light: from ahead, above and to the left.
constexpr MATRIX TITLE_LIGHT{{{-1400, -2400, -3000}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};

void render_title_turning(const TitleTurning& turning, std::uint8_t colour) {
  QvRenderState& rs = game_graphics_runtime.render_state;
  const std::span<const std::uint8_t> model = qv::online_player_title_tmd_in(colour);
  const QvTmdContext context = render_tmd_context();
  const QvTmdResource saved = *context.current;
  const QvTmdVertexSource saved_source = *context.source;
  // The colour matrix and back colour set below belong to the shared render state; the copy lets
  // the rest of the title keep its own lighting.
  const qv::LightingEnvironment saved_lighting = rs.lighting;
  *context.current = QvTmdResource{model.data(), model.size()};
  // The remainder is taken before the multiplication, which keeps the product far inside 64 bits.
  // The result runs from 0 to 4095: two seconds into a turn give 1024, a quarter turn.
  const auto spin = static_cast<std::int16_t>(qv::host_clock_ns() % TITLE_TURN_NS * 4096 / TITLE_TURN_NS);
  MATRIX matrix{};
  qv::matrix_set_rotation_xyz(SVECTOR{0, spin, 0, 0}, matrix);
  // The offsets go straight into the matrix without the camera's view, so the figure holds its
  // place wherever the camera stands.
  matrix.t[0] = 0;
  matrix.t[1] = turning.offset_y;
  matrix.t[2] = turning.offset_z;
  MATRIX light{};
  // Compensates for the spin, so the light stays fixed on the screen while the model turns under
  // it.
  qv::matrix_multiply_rotation(TITLE_LIGHT, matrix, light);
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  // Comes after the colour matrix is chosen, so this back colour is the one in force for the draw.
  rs.lighting.back_r = rs.lighting.back_g = rs.lighting.back_b = 64;
  const qv::Projection projection{turning.centre_x, turning.centre_y, 200, 11000};
  tmd_select_object_vertices(context, turning.object);
  const auto count = static_cast<int>(tmd_read_object(context, turning.object).vertex_count);
  tmd_project_vertices(count, matrix, projection);
  render_enqueue_tmd(turning.object, 1000, &light);
  rs.lighting = saved_lighting;
  *context.current = saved;
  *context.source = saved_source;
}
}  // namespace

namespace qv {
// The figure stands in the page's lower right, right of the DONE row and below the value boxes, so
// that it turns clear of every row: the helmet, and the badge beside it.
void render_title_helmet(std::uint8_t helmet, std::uint8_t colour) {
  // Numbers above 1 become helmet 0, as they do for the knight in play.
  const int object = online_player_model_helmet_object(helmet > 1 ? 0 : helmet);
  render_title_turning({static_cast<std::uint16_t>(object), 157, 740, 222, 178}, colour);
}

void render_title_symbol(std::uint8_t symbol, std::uint8_t colour) {
  // Only symbol 1 has a badge to turn; with another symbol the helmet stands alone.
  if (symbol != 1) return;
  render_title_turning({static_cast<std::uint16_t>(online_player_model_badge_object(1)), 0, 1400, 294, 166}, colour);
}
}  // namespace qv
