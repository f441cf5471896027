// port/ext/online/online_weapon_model.cpp: the first-person weapon models that remote players hold, read
// once per weapon from the game files, with their hold and their swing sampled at any phase.
#include "port/ext/online/online_weapon_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "src/game/items/equipment.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/codec.h"
#include "src/lib/fixed_math.h"

namespace qv {
namespace {
// The buffer is 48 KiB (48 * 1024). It is handed to the loader as the room for one file, and it
// also caps the size kept afterwards.
constexpr std::uint64_t LOAD_BUFFER_BYTES = 49152;
constexpr int REST_PHASE = 3072;          // the end of the swing's hit window
constexpr int REST_PHASE_WEAPON_3 = 1000;  // that weapon's window ends early

// One entry per weapon number. The slot owns the model, so the raw pointers that
// online_weapon_loaded gives out last only as long as the slot's contents.
struct OnlineWeaponSlot {
  // Set before the load starts, so a failed read is remembered too and gives null from then on
  // without touching the file again.
  bool tried = false;
  bool held = false;
  std::unique_ptr<OnlineWeaponModel> model;
};
std::array<OnlineWeaponSlot, ONLINE_WEAPON_COUNT> online_weapon_slots;

// A morph named by its index, when the animation has it.
void add_morph(const QvAnimationData& animation, std::uint16_t index, std::uint32_t t, std::span<SVECTOR> out) {
  // An index past the morph table adds nothing and leaves `out` as it was.
  if (index < animation.morphs.size()) animation_add_morph(animation, animation.morphs[index], t, out);
}

// The faces of object 0 as the hold reads them; kinds outside the eight face layouts are skipped.
std::vector<OnlineModelFace> object_faces(QvTmdContext context, const QvTmdObject& object) {
  std::vector<OnlineModelFace> faces;
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    // Bit 1 of the mode is masked off, so two modes differing only there give the same kind.
    // Taking away 32 and rotating right by two bits then puts the valid modes at 0 to 7: 0x24 and
    // 0x26 both give 4, then 1. A stray low bit lands at the top and fails the test below: 0x21
    // gives 1, then 0x40. Modes under 32 wrap round and fail it as well.
    const auto code = static_cast<std::uint8_t>((packet.mode & 0xFD) - 32);
    const auto kind = static_cast<std::uint8_t>((code >> 2) | (code << 6));
    if (kind > 7) continue;
    const QvTmdFace face = tmd_decode_face(packet, QV_TMD_PROJECTED_VERTEX_COUNT);
    OnlineModelFace f{};
    f.count = face.vertex_count;
    // All four slots are copied even for a triangle; `count` tells the reader how many of them
    // belong to the face.
    for (int i = 0; i < 4; ++i) f.vertices[i] = face.vertices[i];
    faces.push_back(f);
  }
  return faces;
}

// Object 0 of the TMD when its table entry and its vertices lie inside the model.
std::optional<QvTmdObject> first_object(const QvTmdResource& tmd) {
  // The size test must come first: it guarantees that the object count at byte 8 can be read.
  if (tmd.size < QV_TMD_HEADER_BYTES + QV_TMD_OBJECT_BYTES || codec::load_u32(tmd.data + 8) == 0) return {};
  QvTmdResource current = tmd;
  QvTmdVertexSource source{};
  const QvTmdContext context{nullptr, 0, &current, &source, nullptr};
  const QvTmdObject object = tmd_read_object(context, 0);
  const std::uint64_t body = tmd.size - QV_TMD_HEADER_BYTES;
  // Offsets count from the end of the header, and a vertex takes 8 bytes. The offset is tested
  // before the subtraction, which would otherwise wrap, and dividing the space left avoids
  // overflow in count * 8. With a body of 100 bytes and an offset of 36, 64 bytes remain, so 8
  // vertices pass and 9 do not.
  if (object.vertex_offset % 2 != 0 || object.vertex_offset > body ||
      object.vertex_count > (body - object.vertex_offset) / 8) {
    return {};
  }
  return object;
}
}  // namespace

void online_weapon_sample(const OnlineWeaponModel& model, int phase, std::span<SVECTOR> out) {
  // Morphs are added on top of what `out` holds, so each sample starts from the base vertices
  // again. The shorter of the two lengths bounds the copy.
  std::copy(model.base.begin(), model.base.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), model.base.size())),
            out.begin());
  const QvAnimationData& animation = model.animation;
  // Without a clip the pose is simply the base shape.
  if (animation.clips.empty()) return;
  const QvAnimationClipData& clip = animation.clips[0];
  const QvAnimationKeyAt at = animation_key_at(animation, clip, static_cast<std::uint32_t>(phase));
  const QvAnimationKeyframe& key = animation.keyframes[clip.first_keyframe + at.keyframe];
  // The pose is a sum: the key's listed morphs go in at the fixed weight 4096, then its rest_morph
  // at the blend found for this phase. Only clip 0 is used.
  for (std::uint32_t i = 0; i < key.morph_count; ++i) {
    add_morph(animation, animation.morph_indices[key.first_morph_index + i], 4096, out);
  }
  add_morph(animation, key.rest_morph, at.blend, out);
}

const OnlineWeaponModel* online_weapon_loaded(int weapon) {
  if (weapon < 0 || weapon >= ONLINE_WEAPON_COUNT) return nullptr;
  OnlineWeaponSlot& slot = online_weapon_slots[static_cast<std::size_t>(weapon)];
  if (slot.tried) return slot.model.get();
  slot.tried = true;
  char name[16];
  // The longest name fits exactly: "WEPON/WEP03.MIM" is 15 characters and the terminator fills the
  // 16th.
  std::snprintf(name, sizeof name, "WEPON/WEP%02d.MIM", weapon);
  std::vector<std::uint8_t> bytes(LOAD_BUFFER_BYTES);
  std::uint64_t size = 0;
  if (resource_file_load_into(bytes.data(), bytes.size(), name, &size)) return nullptr;
  // Cut to the bytes really loaded, so the parser's size checks work on the file's length and not
  // on the buffer's. The cap means this can only shrink the vector.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, LOAD_BUFFER_BYTES)));
  const QvWeaponRecord& record = weapon_records.entries[weapon];
  slot.model = ext::online_weapon_model_read(std::move(bytes), weapon, ext::online_weapon_rotation(record.render_rotation));
  slot.held = slot.model != nullptr && slot.model->hold.has_value();
  return slot.model.get();
}

// Assigning a fresh slot destroys its model, so pointers obtained earlier from
// online_weapon_loaded must not be used after this.
void online_weapon_slots_reset() {
  for (OnlineWeaponSlot& slot : online_weapon_slots) slot = OnlineWeaponSlot{};
}
}  // namespace qv

namespace qv::ext {
OnlineRotation online_weapon_rotation(const SVECTOR& render_rotation) {
  MATRIX record{}, half_turn{}, turned{};
  matrix_set_rotation_xyz(render_rotation, record);
  // Angles count 4096 to a full turn, so 2048 is 180 degrees. Rotations do not commute: swapping
  // the two operands of the multiplication would give another orientation.
  matrix_set_rotation_y(2048, half_turn);
  matrix_multiply_rotation(half_turn, record, turned);
  return online_rotation(turned);
}

std::unique_ptr<OnlineWeaponModel> online_weapon_model_read(std::vector<std::uint8_t> bytes, int weapon,
                                                            const OnlineRotation& weapon_rotation) {
  auto model = std::make_unique<OnlineWeaponModel>();
  // The bytes move into the model before parsing because `tmd` points into them; `bytes` must not
  // be resized afterwards.
  model->bytes = std::move(bytes);
  try {
    const QvAsset asset(Bytes{model->bytes.data(), model->bytes.size()});
    if (asset.tmd_offset % 4 != 0) return nullptr;
    model->tmd = {model->bytes.data() + asset.tmd_offset, asset.total_size - asset.tmd_offset};
    const std::optional<QvTmdObject> object = first_object(model->tmd);
    if (!object || object->vertex_count < 1 || object->vertex_count > ONLINE_WEAPON_MAX_VERTICES) return nullptr;
    QvTmdResource current = model->tmd;
    QvTmdVertexSource source{};
    const QvTmdContext context{nullptr, 0, &current, &source, nullptr};
    // Selecting object 0 fills `source` through the context, which makes source.vertices usable
    // below. The context holds pointers to these locals and so must not outlive this call.
    tmd_select_object_vertices(context, 0);
    model->base.assign(source.vertices, source.vertices + object->vertex_count);
    model->decoded = asset.animation(object->vertex_count);
    if (model->decoded.clips.empty()) return nullptr;
    model->animation = animation_view(model->decoded);
    model->rest.resize(model->base.size());
    // The hold is worked out from this pose, so the sampling must come before it, and the halving
    // further down must come after it.
    online_weapon_sample(*model, weapon == 3 ? REST_PHASE_WEAPON_3 : REST_PHASE, model->rest);
    model->hold = online_weapon_hold(model->rest, object_faces(context, *object), weapon_rotation);
  } catch (const codec::Error& error) {
    // A decoding fault is reported here; the allocation failures below return null silently. In
    // each case the half-built model is freed on return.
    error.report();
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
  if (model->hold) {
    // Moving every arm vertex to one point leaves the arm's own faces without area, so only the
    // weapon shows. This comes before the halving because grip_point is in full model units.
    for (const std::uint16_t v : model->hold->arm_vertices) model->rest[v] = model->hold->grip_point;
    for (SVECTOR& v : model->rest) {
      // The shift rounds down: 5 becomes 2 and -5 becomes -3. Only `rest` is halved, so
      // online_weapon_sample and the hold's grip_point still work at twice its scale. A model
      // without a hold keeps its full-size rest pose.
      v.vx = static_cast<std::int16_t>(v.vx >> 1);
      v.vy = static_cast<std::int16_t>(v.vy >> 1);
      v.vz = static_cast<std::int16_t>(v.vz >> 1);
    }
  }
  return model;
}
}  // namespace qv::ext
