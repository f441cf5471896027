// tests/game/render/render_entities_test.cpp: the scene's entities in their order, with their tags,
// identities, culling, depth biases and lights; ground marks and the mods' scene faces.
#include "src/game/render/render_entities.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/resources/common_resources.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/render/entity_render.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/render/message_render.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "tests/support/asset_builder.h"
#include "tests/support/host_state.h"
#include "tests/support/tmd_builder.h"

namespace {
// Cells are 2000 units on a side, so VIEW_X is the middle of cell 50: 50 * 2000 + 1000 = 101000.
// The camera stands at the same value in z, which puts things at AHEAD_Z, 105000, exactly 4000
// units in front of it and in cell 52.
constexpr int VIEW_CELL = 50;
constexpr int VIEW_X = VIEW_CELL * 2000 + 1000;
constexpr int AHEAD_Z = VIEW_CELL * 2000 + 5000;  // two cells ahead of the camera
// These slots serve three lookups: a creature's model number is the slot itself (0 and 3), a
// talking character's model_index is 10 below its slot (2 gives 12, 37 gives 47), and an animated
// effect's render_id is 30 below it (1 gives 31, 17 gives 47). A case with another model number
// needs its slot added here.
constexpr int ASSET_SLOTS[] = {0, 3, 10, 12, 30, 31, 47};

// One untextured triangle facing the camera.
qvtest::TmdObjectSpec triangle() {
  // The three corners share one z, so before a level camera the whole face has a single depth and
  // its ordering depth is that distance divided by 4. The exact depths expected below depend on
  // this.
  qvtest::TmdObjectSpec object;
  object.vertices = {{-100, -100, 0, 0}, {100, -100, 0, 0}, {-100, 100, 0, 0}};
  object.normals = {{0, 0, -4096, 0}};
  qvtest::TmdFaceSpec face{};
  face.mode = 0x20;
  face.vertices[0] = 0, face.vertices[1] = 1, face.vertices[2] = 2;
  face.color = 0x00FFFFFF;
  object.packets = {qvtest::tmd_face_packet(face)};
  return object;
}

// The pools, grids and render state are globals, so they are put back before each test. The
// starting scene is empty, with one camera and every nearby cell shown, and a test then changes
// only what it is about.
class RenderEntities : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    render_reset_module_state();
    render_enqueuers_reset_module_state();
    entity_render_reset_module_state();
    animation_cache_reset();
    std::memset(&actor_state, 0, sizeof actor_state);
    std::memset(&map_runtime_state, 0, 640);
    for (QvMapObject& o : map_object_state.objects) {
      o = QvMapObject{};
      // The free marker has to follow the reset, because a zeroed record would carry object id 0
      // instead of the id that marks an empty slot.
      o.object_id = QV_MAP_OBJECT_FREE;
    }
    std::memset(map_object_state.definitions.entries, 0, sizeof map_object_state.definitions.entries);
    for (QvEffectRecord& e : effect_state.records) e.type = QV_EFFECT_SLOT_FREE;
    for (QvEffectRecord& e : effect_shown_records) e.type = QV_EFFECT_SLOT_FREE;
    for (auto& group : effect_player_shown_records)
      for (QvEffectRecord& e : group) e.type = QV_EFFECT_SLOT_FREE;
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    QvGraphicsRuntimeGame& g = game_graphics_runtime;
    g.floor_item_count = 0;
    g.floor_item_material = render_material(896, 0, 0, 489, 1);
    qv::render_camera_fixed = false;
    // With 255 identical objects, model numbers 0 to 254 all have a triangle to draw, so an object
    // that yields no face was left out by a rule and not for want of a model.
    m_objects = std::make_unique<qvtest::AlignedBytes>(
        qvtest::make_tmd(std::vector<qvtest::TmdObjectSpec>(255, triangle())));
    tmd_register(render_tmd_context(), 1, m_objects->data(), m_objects->size());
    m_asset = std::make_unique<qvtest::AlignedBytes>(qvtest::make_asset(qvtest::make_tmd({triangle()}), {}, {}));
    for (int slot : ASSET_SLOTS) asset_registry_set(slot, m_asset->data(), m_asset->size());
    // Every cell of 13 by 13 round the camera is shown.
    m_window = QvCellWindow{13, 13, 6, 6, {}};
    // 169 is 13 * 13, the whole window. With the camera's cell at index 6 both ways, the window
    // spans cells 44 to 56.
    std::memset(m_window.cells, 1, 169);
    g.active_cell_window = &m_window;
    // The eye is level with the creatures and effects, which are placed at y -1500. Map objects
    // stand at y 0, which is 1500 lower, since y grows downwards.
    look(SVECTOR{0, 0, 0, 0}, -1500);
    qv::host_begin_frame();
  }
  void TearDown() override {
    animation_cache_reset();
    for (int slot : ASSET_SLOTS) asset_registry_clear(slot);
    // The window is a member of the fixture and dies with it, so the global pointer to it must be
    // dropped first.
    game_graphics_runtime.active_cell_window = nullptr;
    qvtest::reset_host_state();
  }

  static void look(const SVECTOR& rotation, int eye_y) {
    const VECTOR position{VIEW_X, eye_y, VIEW_CELL * 2000 + 1000, 0};
    render_set_view_transform(&game_graphics_runtime.render_state, &position, &rotation);
  }
  static QvMapObject& object_at(int slot, std::uint8_t id) {
    QvMapObject& o = map_object_state.objects[slot];
    o = QvMapObject{};
    o.object_id = static_cast<QvObjectId>(id);
    o.position = {VIEW_X, 0, AHEAD_Z, 0};
    // The cell is stored beside the position and has to be set with it: culling goes by the cell,
    // as the culling test shows by changing cells while positions stay put.
    o.cell_x = VIEW_CELL;
    o.cell_z = AHEAD_Z / 2000;
    return o;
  }
  static QvActor& actor_at(int slot, std::uint8_t definition) {
    // Unlike object_at and effect_at, this does not clear the record first. A field it does not
    // name, such as culling_mode, keeps whatever an earlier call in the same test left there.
    QvActor& a = actor_state.actors[slot];
    a.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
    a.definition_id = definition;
    a.animation_clip = QV_ANIMATION_CLIP_NONE;
    a.position = {VIEW_X, -1500, AHEAD_Z, 0};
    a.cell_x = VIEW_CELL;
    a.cell_z = AHEAD_Z / 2000;
    return a;
  }
  static QvEffectRecord& effect_at(QvEffectRecord& e, std::uint8_t render_id, std::uint8_t clip) {
    e = QvEffectRecord{};
    // The type only has to differ from the free marker for the record to count as in use. A scale
    // of 4096 stands for 1.0; leaving it at zero would shrink a model to a point.
    e.type = QV_EFFECT_COLLISION_TARGET_ACTORS_AND_PLAYER;
    e.kind = static_cast<QvEffectKind>(2);
    e.render_id = QvEffectRenderId{render_id};
    e.animation_clip = static_cast<QvAnimationClip>(clip);
    e.position = {VIEW_X, -1500, AHEAD_Z, 0};
    e.scale_x = e.scale_y = e.scale_z = 4096;
    return e;
  }
  static std::vector<std::uint16_t> tags() {
    std::vector<std::uint16_t> out;
    for (const qv::DrawFace& f : qv::host.faces) out.push_back(f.tag);
    return out;
  }

  std::unique_ptr<qvtest::AlignedBytes> m_objects, m_asset;
  QvCellWindow m_window;
};

TEST_F(RenderEntities, DrawsInOrderWithTagsAndIdentities) {
  object_at(0, 10);
  object_at(1, 133);  // never drawn
  object_at(2, 160);  // a mod's item: drawn with model 41
  object_at(3, 255);  // a free slot
  actor_at(0, 0);
  actor_at(1, 0).lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
  effect_at(effect_state.records[4], 5, QV_ANIMATION_CLIP_NONE);
  effect_at(effect_shown_records[1], 5, QV_ANIMATION_CLIP_NONE);
  effect_at(effect_player_shown_records[2][0], 5, QV_ANIMATION_CLIP_NONE);
  QvMapEvent& character = map_runtime_state.events[7];
  character.state = static_cast<QvMapEventState>(1);
  character.model_index = 2;
  character.animation_clip = QV_ANIMATION_CLIP_NONE;
  character.reference_position = {VIEW_X, -1500, AHEAD_Z, 0};
  character.cell_x = VIEW_CELL;
  character.cell_z = AHEAD_Z / 2000;
  // A leftover tag is planted so that the check for 0 afterwards proves render_entities clears it,
  // and does not merely find it untouched.
  qv::render_entity_tag = 0x4444;
  render_entities();
  // The tag tells the pool and the slot: objects are slot + 1, so slots 0 and 2 give 0x001 and
  // 0x003; creatures are 0x100 + slot; effects give 0x204 for record 4 and 0x231 for shown record
  // 1; characters are 0x400 + slot, so event 7 gives 0x407. Object slots 1 and 3 and the dormant
  // creature leave gaps, because tags follow slots and not the count of things drawn.
  EXPECT_EQ(tags(), (std::vector<std::uint16_t>{0x001, 0x003, 0x100, 0x204, 0x231, 0x2C0, 0x407}));
  EXPECT_EQ(qv::render_entity_tag, 0);
  // Faces 3 and 4 are the effects tagged 0x204 and 0x231, at the same place but from different
  // pools, so their depths must agree: 4000 / 4 = 1000.
  EXPECT_EQ(qv::host.faces[3].order_depth, qv::host.faces[4].order_depth);
  EXPECT_EQ(qv::host.faces[3].order_depth, 1000);  // a billboard 4000 ahead
}

TEST_F(RenderEntities, CullingByWindowAndByReachOfFarCreatures) {
  // Row 8 is two past the camera's row 6, so this hides cell z 52, where the helpers place things
  // by default.
  std::memset(m_window.cells + 8 * 13, 0, 13);  // the row two cells ahead is hidden
  object_at(0, 10).cell_z = VIEW_CELL + 1;
  object_at(1, 10);                             // in the hidden row
  actor_at(0, 0);                               // hidden, and the window decides
  // Culling mode 1 swaps the window for a plain reach in cells that is uneven: 12 cells on the low
  // side is still in, while 12 on the high side is out. Creature 3 shows both points, being drawn
  // from x cell 38, outside the window's 44 to 56, and with its z cell in the hidden row.
  actor_at(1, 0).culling_mode = static_cast<QvActorCullingMode>(1);
  actor_state.actors[1].cell_z = VIEW_CELL + 11;  // ignores the window: 11 ahead is near
  actor_at(2, 0).culling_mode = static_cast<QvActorCullingMode>(1);
  actor_state.actors[2].cell_z = VIEW_CELL + 12;  // 12 ahead is not
  actor_at(3, 0).culling_mode = static_cast<QvActorCullingMode>(1);
  actor_state.actors[3].cell_x = VIEW_CELL - 12;  // 12 behind is
  render_entities();
  EXPECT_EQ(tags(), (std::vector<std::uint16_t>{0x001, 0x101, 0x103}));
}

TEST_F(RenderEntities, DoorsAndGatesAreBiasedForward) {
  map_object_state.definitions.entries[20].behavior_type = QV_MAP_OBJECT_OP_HINGED_DOOR;
  map_object_state.definitions.entries[21].behavior_type = QV_MAP_OBJECT_OP_LIFT_DOOR;
  map_object_state.definitions.entries[22].behavior_type = QV_MAP_OBJECT_OP_ITEM_CONTAINER;
  // All three stand in one spot, so any difference in depth comes from the behaviour type alone.
  // The container has no bias and serves as the base of 1000. One step of ordering depth is four
  // units of distance, so 15 steps amount to 60 units and 180 to 720.
  object_at(0, 20);
  object_at(1, 21);
  object_at(2, 22);
  render_entities();
  ASSERT_EQ(qv::host.faces.size(), 3u);
  const int chest = qv::host.faces[2].order_depth;
  EXPECT_EQ(qv::host.faces[0].order_depth, chest + 15);
  EXPECT_EQ(qv::host.faces[1].order_depth, chest + 180);
}

TEST_F(RenderEntities, ActorTextureVariants) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  // Variant 3 takes entry 2, one below its number. Its page of 832 differs from the floor items'
  // 896, so the active material tells which of the two was set last.
  g.actor_materials[2] = render_material(832, 256, 0, 491, 1);
  // Variant 0 and an unknown variant draw the model's own untextured face; variant 3 is retextured,
  // which leaves nothing of an untextured model but the material set.
  actor_state.definitions.entries[0].model_and_texture = 0x03;
  // The high four bits pick the texture variant and the low four the model: 0x53 is variant 5 of
  // model 3, and 0x33 is variant 3 of the same model.
  actor_state.definitions.entries[1].model_and_texture = 0x53;
  actor_state.definitions.entries[2].model_and_texture = 0x33;
  actor_at(0, 0);
  actor_at(1, 1);
  render_entities();
  EXPECT_EQ(tags(), (std::vector<std::uint16_t>{0x100, 0x101}));
  EXPECT_EQ(g.active_material.source.page_x, 896);  // the floor items' material after the actors
  qv::host_begin_frame();
  // The creature is drawn on its own here because render_entities goes on to set the floor items'
  // material, which would hide the one the creature chose.
  render_actor(&actor_at(2, 2));
  EXPECT_TRUE(qv::host.faces.empty());
  EXPECT_EQ(g.active_material.source.page_x, 832);
}

// One update with the game's camera stated (so drawings are carried), the creature `depth` ahead.
void update_with(QvActor& creature, int depth) {
  // The new frame has to come before the camera is stated, since a frame begun without stating one
  // carries nothing, as uncarried_corners uses below. Only the creature's z changes and its cell
  // stays 52, so the window keeps showing it at any depth.
  qv::host_begin_frame();
  const VECTOR eye{VIEW_X, -1500, VIEW_CELL * 2000 + 1000, 0};
  qv::host_frame_camera(eye, SVECTOR{}, game_graphics_runtime.render_state.projection, {});
  creature.position.vz = eye.vz + depth;
  render_entities();
}

// A creature whose every corner lies at most 19 deep makes no face (each would be ordered nearer
// than 5) and is not projected, yet it gets its light set and is carried like a drawn one, so the
// next update smooths it in from there.
TEST_F(RenderEntities, ACreatureTooNearToDrawIsStillLitAndCarried) {
  QvActor& creature = actor_at(0, 0);
  // The limit falls between these two calls: 19 / 4 is 4, below the least ordering depth of 5,
  // while 20 / 4 is exactly 5.
  update_with(creature, 19);
  EXPECT_TRUE(qv::host.faces.empty());
  EXPECT_EQ(qv::host.light_sets.size(), 1u);
  update_with(creature, 20);
  ASSERT_EQ(qv::host.faces.size(), 1u);
  EXPECT_EQ(qv::host.faces[0].order_depth, 5);
  EXPECT_EQ(qv::host.light_sets.size(), 1u);
  EXPECT_NE(qv::host.faces[0].part, 0);  // carried from the update that drew nothing
  // The creature as a whole moved by one unit, but its corner did not move within the model, so
  // there is no offset back to the previous update.
  EXPECT_EQ(qv::host.faces[0].vertices[0].back[2], 0.0f);
}

// A creature drawn again unchanged before an unchanged camera reuses its projection; once it moves
// it is projected again. Either way its face is the one an uncarried drawing projects.
TEST_F(RenderEntities, AStillCreatureKeepsItsProjectionUntilItMoves) {
  QvActor& creature = actor_at(0, 0);
  const auto uncarried_corners = [&] {
    qv::host_begin_frame();  // no camera stated: nothing is carried or kept
    render_entities();
    std::vector<float> out;
    for (const qv::FaceVertex& v : qv::host.faces.at(0).vertices) out.insert(out.end(), {v.screen_x, v.screen_y, v.w});
    return out;
  };
  // The first 4000 is projected afresh and the next two repeat it unchanged. The step to 4100 must
  // give up the kept projection, or the corners would still be those of 4000 and the depth 1000
  // instead of 1025.
  for (const int depth : {4000, 4000, 4000, 4100, 4100}) {
    SCOPED_TRACE(depth);
    update_with(creature, depth);
    ASSERT_EQ(qv::host.faces.size(), 1u);
    // The face is copied because uncarried_corners begins a new frame and draws again, which
    // replaces what host.faces holds.
    const qv::DrawFace carried = qv::host.faces[0];
    EXPECT_EQ(carried.order_depth, depth / 4);
    std::vector<float> corners;
    for (const qv::FaceVertex& v : carried.vertices) corners.insert(corners.end(), {v.screen_x, v.screen_y, v.w});
    EXPECT_EQ(corners, uncarried_corners());
  }
}

TEST_F(RenderEntities, EffectsDrawOnlyWhatTheyCanWithTheirLights) {
  struct Case {
    std::uint8_t render_id, clip;
    int faces, lights;
  };
  // Without a clip the drawable ids end at 21, and with a clip at 17, whose asset slot 47 is the
  // last one used; 18 would need slot 48. Id 255 draws nothing either way. A light is separate
  // from the face: id 5 has a face and no light, and the clip cases add none.
  const Case cases[] = {
      {255, QV_ANIMATION_CLIP_NONE, 0, 0}, {255, 0, 0, 0},
      {0, QV_ANIMATION_CLIP_NONE, 1, 1},   {6, QV_ANIMATION_CLIP_NONE, 1, 1},
      {5, QV_ANIMATION_CLIP_NONE, 1, 0},   {21, QV_ANIMATION_CLIP_NONE, 1, 1},
      {22, QV_ANIMATION_CLIP_NONE, 0, 0},  {200, QV_ANIMATION_CLIP_NONE, 0, 0},
      {1, 0, 1, 0},                        {17, 0, 1, 0},
      {18, 0, 0, 0},                       {40, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "render_id " << int{c.render_id} << " clip " << int{c.clip});
    qv::host_begin_frame();
    QvEffectRecord effect{};
    effect_at(effect, c.render_id, c.clip);
    render_effect(&effect, &render_light_matrices[2]);
    EXPECT_EQ(static_cast<int>(qv::host.faces.size()), c.faces);
    EXPECT_EQ(qv::host.light_count, c.lights);
  }
  qv::host_begin_frame();
  QvEffectRecord warm{}, cold{};
  // Both effects stand at the same point in one frame, and both lights must survive in drawing
  // order, so index 0 belongs to id 2 and index 1 to id 12.
  render_effect(&effect_at(warm, 2, QV_ANIMATION_CLIP_NONE), &render_light_matrices[2]);
  render_effect(&effect_at(cold, 12, QV_ANIMATION_CLIP_NONE), &render_light_matrices[2]);
  ASSERT_EQ(qv::host.light_count, 2);
  EXPECT_FLOAT_EQ(qv::host.lights[0].r, 1.2f);
  EXPECT_FLOAT_EQ(qv::host.lights[0].flicker, 0.6f);
  EXPECT_FLOAT_EQ(qv::host.lights[1].b, 1.3f);
  EXPECT_FLOAT_EQ(qv::host.lights[1].radius, 6000.0f);
}

// A mod or hook may place an effect anywhere: one out at the ends of the 32-bit range, seen from a
// camera out at the other end, overflowed its offset from the camera. Anything further from the camera
// on an axis than the 16-bit offset holds is not drawn; at 32767 units it still is.
TEST_F(RenderEntities, ThingsFurtherFromTheCameraThanAnOffsetHoldsAreNotDrawn) {
  // The view is copied before the loop, which moves the camera for each case. The last two cases
  // need the original position both as their eye and as the base of their offset.
  const VECTOR view = game_graphics_runtime.render_state.view_position;
  struct Case {
    const char* what;
    VECTOR eye;
    VECTOR at;
    int faces;
  };
  // In the second case the true offset is 4294967295 on each axis, which would wrap to -1 in 32
  // bits and look like something right beside the camera. In the third, 32768 would wrap to -32768
  // in 16 bits and land behind it. The range must therefore be tested before the offset is
  // narrowed.
  const Case cases[] = {
      {"at the top of the range",  {VIEW_X, -1450, AHEAD_Z - 4000, 0}, {VIEW_X, INT32_MAX, AHEAD_Z, 0}, 0},
      {"seen from the bottom of the range", {INT32_MIN, INT32_MIN, INT32_MIN, 0},
       {INT32_MAX, INT32_MAX, INT32_MAX, 0}, 0},
      {"just past the offset's reach ahead", view, {VIEW_X, view.vy, view.vz + 32768, 0}, 0},
      {"at the offset's reach ahead", view, {VIEW_X, view.vy, view.vz + 32767, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SVECTOR level{};
    render_set_view_transform(&game_graphics_runtime.render_state, &c.eye, &level);
    // An effect with a clip and one without find their models differently, so the limit is checked
    // for both, and then for a creature.
    for (const std::uint8_t clip : {std::uint8_t{QV_ANIMATION_CLIP_NONE}, std::uint8_t{0}}) {
      qv::host_begin_frame();
      QvEffectRecord effect{};
      effect_at(effect, 1, clip).position = c.at;
      render_effect(&effect, &render_light_matrices[2]);
      EXPECT_EQ(static_cast<int>(qv::host.faces.size()), c.faces) << "clip " << int{clip};
    }
    qv::host_begin_frame();
    QvActor& creature = actor_at(0, 0);
    creature.position = c.at;
    render_actor(&creature);
    EXPECT_EQ(static_cast<int>(qv::host.faces.size()), c.faces) << "creature";
  }
}

TEST_F(RenderEntities, TalkingCharactersPastTheAssetSlotsAreSkipped) {
  QvMapEvent character{};
  character.animation_clip = QV_ANIMATION_CLIP_NONE;
  character.reference_position = {VIEW_X, -1500, AHEAD_Z, 0};
  // Model 37 uses asset slot 47 and is the last that can draw; 38 would need slot 48. The range
  // has to be checked because model_index is a byte and can reach 255.
  for (const auto& [model, faces] : {std::pair{2, 1}, std::pair{37, 1}, std::pair{38, 0}, std::pair{255, 0}}) {
    SCOPED_TRACE(model);
    qv::host_begin_frame();
    character.model_index = static_cast<std::uint8_t>(model);
    render_map_event(&character, &game_graphics_runtime.map_event_light_matrix);
    EXPECT_EQ(static_cast<int>(qv::host.faces.size()), faces);
  }
}

TEST_F(RenderEntities, LightsAreCutPast30000AndKeepTheirIdentity) {
  const VECTOR at = game_graphics_runtime.render_state.view_position;
  struct Case {
    int dx, dy, dz;
    bool added;
  };
  // The limit applies to each axis by itself, with 30000 included. The last case passes although
  // its straight distance is about 51960, so the reach is a box and not a sphere.
  const Case cases[] = {{30000, 0, 0, true},   {30001, 0, 0, false},  {0, -30000, 0, true},
                        {0, -30001, 0, false}, {0, 0, 30001, false}, {-30000, 30000, -30000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", " << c.dz);
    qv::host_begin_frame();
    render_publish_light(at.vx + c.dx, at.vy + c.dy, at.vz + c.dz, 5200, 1, 0.62f, 0.3f, 1);
    EXPECT_EQ(qv::host.light_count, c.added ? 1 : 0);
  }
  qv::host_begin_frame();
  // The second light is 800 higher and the third is one unit along x. The identity comes from x
  // and z alone, so a light that bobs up and down keeps it, while a light beside it gets its own.
  render_publish_light(at.vx, at.vy, at.vz + 3000, 100, 1, 1, 1, 0);
  render_publish_light(at.vx, at.vy - 800, at.vz + 3000, 100, 1, 1, 1, 0);
  render_publish_light(at.vx + 1, at.vy, at.vz + 3000, 100, 1, 1, 1, 0);
  ASSERT_EQ(qv::host.light_count, 3);
  // The products are taken unsigned so that they wrap in a defined way; 101000 * 73856093 is far
  // beyond 32 bits.
  const std::uint32_t id =
      (static_cast<std::uint32_t>(at.vx) * 73856093u) ^ (static_cast<std::uint32_t>(at.vz + 3000) * 19349663u);
  EXPECT_EQ(qv::host.lights[0].id, id);
  EXPECT_EQ(qv::host.lights[1].id, id);
  EXPECT_NE(qv::host.lights[2].id, id);
  EXPECT_FLOAT_EQ(qv::host.lights[0].z, 3000.0f);  // in camera space
}

TEST_F(RenderEntities, GroundMarksByDepthFacingAndKind) {
  // Looking straight down at the mark's point from `height` above it: the depth is the height.
  const SVECTOR down{1024, 0, 0, 0};
  // The mark's cell is the camera's own, so the eye is straight above its centre. The floor grid
  // was cleared to 0 and the mark is drawn at y -8, hence the 8 units in the eye's height below.
  const qv::GroundMark mark{VIEW_CELL, VIEW_CELL, 0, 2};
  for (const auto& [height, faces] : {std::pair{19, 0}, std::pair{20, 3}, std::pair{1000, 3}}) {
    SCOPED_TRACE(height);
    look(down, -8 - height);
    qv::host_begin_frame();
    render_message_mark(mark, &render_light_matrices[2]);
    ASSERT_EQ(static_cast<int>(qv::host.faces.size()), faces);
    if (faces == 0) continue;
    for (const qv::DrawFace& f : qv::host.faces) {
      EXPECT_EQ(f.order_depth, height / 4);
      EXPECT_EQ(f.enhanced, 0);
      EXPECT_EQ(f.material.source.clut_y, 487);
      // The three faces of a mark must share one colour and one clear value, so each is compared
      // with the first and not with fixed numbers.
      EXPECT_FLOAT_EQ(f.vertices[0].color[2], qv::host.faces[0].vertices[0].color[2]);
      EXPECT_FLOAT_EQ(f.vertices[0].clear[2], qv::host.faces[0].vertices[0].clear[2]);
    }
    EXPECT_EQ(qv::host.faces[1].vertex_count, 4);
  }
  // Facing 64 turns corner 0 from (-340, 0) to (0, -340).
  look(down, -1008);
  for (int facing : {0, 64}) {
    SCOPED_TRACE(facing);
    qv::host_begin_frame();
    render_message_mark(qv::GroundMark{VIEW_CELL, VIEW_CELL, static_cast<std::uint8_t>(facing), 0},
                        &render_light_matrices[2]);
    ASSERT_EQ(qv::host.faces.size(), 3u);
    const qv::FaceVertex& corner = qv::host.faces[0].vertices[0];
    // From 1000 units up, 340 units show as 340 * 200 / 1000 = 68 pixels from the screen centre at
    // (160, 120). A facing of 64 is a quarter of 256, which moves that distance from x to y.
    EXPECT_FLOAT_EQ(corner.screen_x - 160, facing == 0 ? -68.0f : 0.0f);
    EXPECT_NEAR(std::abs(corner.screen_y - 120), facing == 0 ? 0.0f : 68.0f, 1.0f);
  }
  // Marks from other players off the map or of unknown kinds draw nothing.
  qv::host_begin_frame();
  // Cell 100 is already off the map in x, as 200 is in z, and kind 3 is not known. These values
  // index the map and the mark shapes, so they have to be refused before use.
  for (const qv::GroundMark& bad : {qv::GroundMark{100, 1, 0, 0}, qv::GroundMark{1, 200, 0, 0},
                                    qv::GroundMark{VIEW_CELL, VIEW_CELL, 0, 3}}) {
    render_message_mark(bad, &render_light_matrices[2]);
  }
  EXPECT_TRUE(qv::host.faces.empty());
}

TEST_F(RenderEntities, ModSceneFacesKeepTheirBlend) {
  const auto square = [](std::int16_t z, std::uint8_t blend) {
    qv::ModSceneFace f{};
    const std::int16_t xy[4][2] = {{-100, -100}, {100, -100}, {-100, 100}, {100, 100}};
    for (int i = 0; i < 4; ++i) f.corners[i] = {xy[i][0], xy[i][1], z, 0};
    f.centre = {0, 0, z, 0};
    f.colour = {255, 0, 51, 0};
    f.blend = blend;
    return f;
  };
  // Corners are given relative to the camera, so z is the depth itself: 1000 and 2000 order at 250
  // and 500, while 19 falls below the least depth of 5 and -500 lies behind the viewer. Blend 0 is
  // opaque, and blend 2 is see-through and keeps its number in the material.
  const std::vector<qv::ModSceneFace> faces = {square(1000, 0), square(2000, 2), square(19, 1), square(-500, 0)};
  render_mod_scene_faces(faces);
  ASSERT_EQ(qv::host.faces.size(), 2u);
  const qv::DrawFace& opaque = qv::host.faces[0];
  const qv::DrawFace& glass = qv::host.faces[1];
  EXPECT_EQ(opaque.semi_transparent, 0);
  EXPECT_EQ(glass.semi_transparent, 1);
  EXPECT_EQ(glass.material.blend, 2);
  EXPECT_EQ(glass.material.textured, 0);
  EXPECT_EQ(opaque.order_depth, 250);
  EXPECT_EQ(glass.order_depth, 500);
  // The colours of an untextured face are divided by 255, so 51 becomes 0.2.
  EXPECT_FLOAT_EQ(opaque.vertices[3].color[2], 0.2f);
  EXPECT_FLOAT_EQ(opaque.vertices[3].clear[0], 0.0f);
  EXPECT_FLOAT_EQ(opaque.reach, 0.0f);
  qv::host_begin_frame();
  render_mod_scene();  // no mod places shapes
  EXPECT_TRUE(qv::host.faces.empty());
}
}  // namespace
