// src/game/render/render_entities.cpp: the scene's entities and their lights, each drawn under its own tag.
#include "src/game/render/render_entities.h"

#include <algorithm>
#include <array>

#include "port/ext/board/messages.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_player_layout.h"
#include "port/platform/host/frame_handover.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/render/entity_render.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/render/message_render.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/game/render/render_map_cells.h"
#include "src/game/render/render_online.h"

namespace {
// Draws the scene in a fixed order: map objects, actors, floor items, effects, map events, remote
// players, then ground marks and mod shapes. Each pass culls by cell first, then sets the global
// entity tag and identity, which must be in place before the draw call because the face code reads
// the tag while building faces. A tag of 0 means no entity, so it is set for whatever must not be
// carried between frames. Point lights go to the host separately, as positions turned into camera
// space.
constexpr std::uint16_t TAG_MAP_OBJECT = 0x001;
constexpr std::uint16_t TAG_ACTOR = 0x100;
constexpr std::uint16_t TAG_EFFECT = 0x200;
constexpr std::uint16_t TAG_SHOWN_EFFECT = 0x230;
// A tag is a base plus a pool index, so each pool must fit below the next base. The effect blocks
// are 48 apart: other player 0 starts at 0x260 and player 1 at 0x290. Eight such blocks fit before
// 0x400.
constexpr std::uint16_t TAG_PLAYER_EFFECT = 0x260;
constexpr std::uint16_t TAG_MAP_EVENT = 0x400;
constexpr std::uint16_t TAG_REMOTE_PLAYER = 0x800;
constexpr std::uint16_t TAG_NAME_BAR = 0x900;
// This and the next constant index render_light_matrices.
constexpr int LIGHT_FLOOR_ITEMS = 1;
constexpr int LIGHT_EFFECTS = 2;
// Stays under 32767 so that an accepted offset fits the signed 16-bit vector used to turn it.
constexpr int LIGHT_CUT = 30000;
constexpr int REMOTE_PLAYER_ROWS = 16;

void tag(std::uint16_t value, std::uint32_t identity) {
  // The tag says which slot is drawn and the identity what fills it, so a slot reused for
  // something else can be told apart.
  qv::render_entity_tag = value;
  qv::render_entity_identity = identity;
}

// Ids 133 to 159 and 255 are not drawn.
bool drawn_object(std::uint8_t id) { return id < 133 || (id >= 160 && id <= 254); }

// Creatures that ignore the window are drawn within 12 cells behind and 11 ahead on each axis.
bool near_view(int cell_x, int cell_z) {
  // The window is 24 cells wide on each axis: with the view in cell 40 it covers cells 28 to 51.
  const QvVecXZs& view = game_graphics_runtime.render_state.view_cell;
  const int dx = cell_x - view.x, dz = cell_z - view.z;
  return dx >= -12 && dx <= 11 && dz >= -12 && dz <= 11;
}

bool visible_at(const VECTOR& position) {
  // A cell is 2000 units wide, so a position of 5000 lies in cell 2.
  return render_cell_visible(position.vx / 2000, position.vz / 2000);
}

void draw_effects(QvEffectRecord* records, std::uint16_t first_tag, bool own) {
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    QvEffectRecord& e = records[i];
    // Either value of 255 leaves the slot undrawn. Skipped slots still count in i, so an effect's
    // tag does not depend on which others are visible.
    if (e.type == 255 || e.render_id.value == 255 || !visible_at(e.position)) continue;
    // The kind sits above the low byte: type 7 of kind 2 gives 519 for own effects. Shown records
    // leave the type out and give 512.
    tag(static_cast<std::uint16_t>(first_tag + i), (own ? static_cast<unsigned>(e.type) : 0u) + 256u * static_cast<unsigned>(e.kind));
    render_effect(&e, &render_light_matrices[LIGHT_EFFECTS]);
  }
}

void draw_remote_players() {
  std::array<qv::OnlinePlayer, REMOTE_PLAYER_ROWS> rows;
  // The returned count is held to 0 to 16, so neither a negative nor an oversized answer can index
  // outside the rows.
  const int count =
      std::clamp(qv::online_players_drawn(player_state.progress_state.current_floor, rows), 0, REMOTE_PLAYER_ROWS);
  const int name_bars = qv::online_name_bars();
  for (int i = 0; i < count; ++i) {
    const qv::OnlinePlayer& row = rows[i];
    if (row.watched) continue;
    const VECTOR& view = game_graphics_runtime.render_state.view_position;
    // Rows hold positions in cells, so 12 becomes 24000 before the view position is taken off. A
    // player who is too close loses both body and name bar.
    if (!qv::online_player_far_enough(static_cast<std::int32_t>(row.x * 2000) - view.vx,
                                      static_cast<std::int32_t>(row.z * 2000) - view.vz)) {
      continue;
    }
    bool drawn = false;
    if (render_cell_visible(static_cast<int>(row.x), static_cast<int>(row.z))) {
      tag(static_cast<std::uint16_t>(TAG_REMOTE_PLAYER + i), static_cast<std::uint32_t>(row.peer));
      render_online_player(row);
      drawn = true;
    }
    // Setting 0 hides name bars, 2 shows them even when the player's cell is not visible, and
    // other values show them just for players drawn above.
    if (name_bars != 0 && (drawn || name_bars == 2)) {
      tag(static_cast<std::uint16_t>(TAG_NAME_BAR + i), static_cast<std::uint32_t>(row.peer));
      render_online_player_name(row);
    }
  }
}
}  // namespace

void qv_game_render_entities() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  tmd_select(render_tmd_context(), 1);
  for (int i = 0; i < QV_MAP_OBJECT_POOL_SIZE; ++i) {
    QvMapObject& object = map_object_state.objects[i];
    if (!drawn_object(object.object_id) || !render_cell_visible(object.cell_x, object.cell_z)) continue;
    tag(static_cast<std::uint16_t>(TAG_MAP_OBJECT + i), object.object_id);
    render_map_object(&object);
  }
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    QvActor& actor = actor_state.actors[i];
    if (actor.lifecycle != 1) continue;
    // Culling mode 0 follows the visible cells; other modes use the fixed window around the view.
    const bool seen = actor.culling_mode != 0 ? near_view(actor.cell_x, actor.cell_z)
                                              : render_cell_visible(actor.cell_x, actor.cell_z);
    if (!seen) continue;
    tag(static_cast<std::uint16_t>(TAG_ACTOR + i), actor.definition_id);
    render_actor(&actor);
  }

  // Floor items are drawn untagged. Without this they would go out under the last actor's tag.
  qv::render_entity_tag = 0;
  // The active colour and material are shared state that render_enqueue_sprite reads, so both must
  // be set before the item loop.
  g.active_render_color.r = g.active_render_color.g = g.active_render_color.b = 180;
  g.active_material = g.floor_item_material;
  // Read as signed, a count of 0xFFFF is -1 and the loop does not run; larger counts stop at the
  // array's capacity.
  const int items = std::min<int>(static_cast<std::int16_t>(g.floor_item_count), QV_FLOOR_ITEM_CAPACITY);
  for (int i = 0; i < items; ++i) {
    QvFloorItem& item = g.floor_items[i];
    if (!render_cell_visible(item.position_x / 2000, item.position_z / 2000)) continue;
    render_floor_item(g.render_state, floor_item_sprites, render_enqueue_sprite, item,
                      &render_light_matrices[LIGHT_FLOOR_ITEMS]);
    // The light is published after the visibility test, so an item in a hidden cell gives none.
    render_publish_light(item.position_x, item.position_y - 480, item.position_z, 5200, 1.0f, 0.62f, 0.3f, 1.0f);
  }

  draw_effects(effect_state.records, TAG_EFFECT, true);
  draw_effects(effect_shown_records, TAG_SHOWN_EFFECT, false);
  for (int p = 0; p < QV_EFFECT_OTHER_PLAYERS; ++p) {
    // The step of 48 must be at least QV_EFFECT_CAPACITY, or the tags of two players would
    // overlap.
    draw_effects(effect_player_shown_records[p], static_cast<std::uint16_t>(TAG_PLAYER_EFFECT + 48 * p), false);
  }

  for (int i = 0; i < QV_MAP_EVENT_COUNT; ++i) {
    QvMapEvent& event = map_runtime_state.events[i];
    if (event.state != 1 || !render_cell_visible(event.cell_x, event.cell_z)) continue;
    tag(static_cast<std::uint16_t>(TAG_MAP_EVENT + i), event.model_index);
    render_map_event(&event, &g.map_event_light_matrix);
  }

  draw_remote_players();

  // Marks and the mods' shapes are no entity's: the renderer must not carry them with the last one.
  qv::render_entity_tag = 0;
  for (const qv::GroundMark& mark : qv::messages_marks(player_state.progress_state.current_floor)) {
    if (render_cell_visible(mark.cell_x, mark.cell_z)) render_message_mark(mark, &render_light_matrices[LIGHT_EFFECTS]);
  }
  render_mod_scene();
  // Cleared again after the mods' drawing, which may have set a tag, so later faces do not inherit
  // one.
  qv::render_entity_tag = 0;
}

void qv_game_render_publish_light(std::int32_t x, std::int32_t y, std::int32_t z, float radius, float r, float g,
                                  float b, float flicker) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  // Widened before subtracting, because the difference of two far-apart 32-bit positions could
  // overflow.
  const std::int64_t d[3] = {std::int64_t{x} - rs.view_position.vx, std::int64_t{y} - rs.view_position.vy,
                             std::int64_t{z} - rs.view_position.vz};
  for (const std::int64_t c : d) {
    // An offset of exactly 30000 is kept. The test is made per axis, so the limit is a box and not
    // a sphere.
    if (c < -LIGHT_CUT || c > LIGHT_CUT) return;
  }
  MATRIX turn = rs.view_matrix;
  // The offset is already relative to the view, so just the rotation may apply; leaving the
  // translation in would move the light twice.
  turn.t[0] = turn.t[1] = turn.t[2] = 0;
  const VECTOR camera = qv::render_transform_point(
      turn, SVECTOR{static_cast<std::int16_t>(d[0]), static_cast<std::int16_t>(d[1]), static_cast<std::int16_t>(d[2]), 0});
  // Built from world x and z alone, so a light that stays put keeps its id as the camera moves.
  // Lights that differ only in height share one. Unsigned arithmetic lets the products wrap.
  const std::uint32_t id = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(z) * 19349663u);
  qv::host_add_light(static_cast<float>(camera.vx), static_cast<float>(camera.vy), static_cast<float>(camera.vz),
                     radius, r, g, b, flicker, id);
}

void qv_game_player_warp_shimmer_at_player(QvWarpShimmerMode mode) {
  VECTOR feet{player_state.camera_position.vx, player_state.foot_height, player_state.camera_position.vz, 0};
  player_warp_shimmer(mode, &feet);
}
