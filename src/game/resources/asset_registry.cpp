// src/game/resources/asset_registry.cpp: the 48 slots of decoded model assets, filled by the common file, the
// floor's model archives and the weapon.
#include "src/game/resources/asset_registry.h"

#include <new>
#include <stdexcept>

#include "port/platform/host/host.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/render/render.h"
#include "src/lib/tmd.h"

// Keeps each slot's model and decoded animation in step with the animation cache and the currently
// selected model. Loading an archive clears its whole bank, then hands the assets one by one to
// asset_registry_set, which registers the model, selects it and decodes its clips. The views in
// asset_animations point into s_decoded, so cache records of a slot are released before its
// decoded data is replaced or dropped. Bad input while loading ends in host_fail rather than an
// error return.
QvAnimationData (&asset_animations)[QV_ASSET_SLOT_COUNT] = game_graphics_runtime.asset_animations;

namespace {
QvAnimationDecoded s_decoded[QV_ASSET_SLOT_COUNT];  // what the slots' views point into

// Free records are skipped even when their asset_index still matches the slot.
void release_slot_records(int slot) {
  for (QvAnimationCacheRecord& record : animation_cache_records) {
    if (record.state != QV_ANIMATION_CACHE_FREE && record.asset_index == slot) animation_cache_release(&record);
  }
}

[[noreturn]] void fail_decode(const qv::codec::Error& error) {
  error.report();
  qv::host_fail("Cannot decode model animation resource.");
}
}  // namespace

// Returns the asset's total size, which the archive loader uses to find the next asset.
std::uint64_t asset_registry_set(int slot, const std::uint8_t* data, std::uint64_t size) {
  if (slot < 0 || slot >= QV_ASSET_SLOT_COUNT) qv::host_fail("Invalid model asset header");
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvAnimationDecoded decoded;
  try {
    const QvAsset asset(Bytes{data, size});
    const QvTmdBytes tmd = tmd_resource_view(data + asset.tmd_offset, asset.total_size - asset.tmd_offset);
    // The slot holds a pointer and a size, not a copy, so the model bytes must outlive the
    // registration.
    g.asset_registry_tmds[slot] = {tmd.data, tmd.size};
    // The reads below go through the current TMD, so this model has to be selected first; it stays
    // current after the call.
    asset_registry_select(slot);
    std::uint32_t vertex_count = 0;
    if (asset.clip_count != 0) {
      const QvTmdObject object = tmd_read_object(render_tmd_context(), 0);
      if (object.vertex_count > QV_MORPH_VERTEX_CAPACITY) qv::host_fail("Animated model exceeds vertex capacity.");
      tmd_select_object_vertices(render_tmd_context(), 0);
      vertex_count = object.vertex_count;
    }
    // Decoding goes into a local first, so the slot's old data still exists while its cache
    // records are released. The view is built last because it must point into the final storage.
    decoded = asset.animation(vertex_count);
    release_slot_records(slot);
    s_decoded[slot] = std::move(decoded);
    asset_animations[slot] = animation_view(s_decoded[slot]);
    return asset.total_size;
  } catch (const qv::codec::Error& error) {
    fail_decode(error);
  } catch (const std::bad_alloc&) {
    qv::host_fail("Cannot allocate decoded animation data.");
  } catch (const std::length_error&) {
    qv::host_fail("Decoded animation exceeds container capacity.");
  }
}

void asset_registry_load_tmd_archive(int bank, const std::uint8_t* data, std::uint64_t size) {
  if (data == nullptr || size <= 3) qv::host_fail("Truncated model archive header");
  int slots = 0;
  // The bank number is its first slot: 0 covers 0 to 9, 10 covers 10 to 19 and 30 covers 30 to 47.
  switch (bank) {
    case 0: slots = 10; break;
    case 10: slots = 10; break;
    case 30: slots = 18; break;
    default: qv::host_fail("Invalid model archive bank");
  }
  const int count = qv::codec::load_u16(data);
  if (count > slots) qv::host_fail("Model archive exceeds its asset bank");
  // The whole bank is emptied, not just `count` slots: three models loaded into bank 10 leave 13
  // to 19 clear.
  for (int slot = bank; slot < bank + slots; ++slot) asset_registry_clear(slot);
  // Assets follow a four-byte header back to back; a first asset of 500 bytes puts the second at
  // 504.
  std::uint64_t offset = 4;
  for (int i = 0; i < count; ++i) {
    offset += asset_registry_set(bank + i, data + offset, size - offset);
  }
}

void qv_game_asset_registry_select(std::uint16_t slot) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  if (slot >= QV_ASSET_SLOT_COUNT || g.asset_registry_tmds[slot].data == nullptr) {
    qv::host_fail("Unregistered model asset");
  }
  g.tmd_state.current_tmd = g.asset_registry_tmds[slot];
  // The vertex source belonged to the previous model, so an object must be selected again before
  // projecting.
  tmd_vertex_source = {};
}

void asset_registry_clear(int slot) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  if (slot < 0 || slot >= QV_ASSET_SLOT_COUNT) return;
  QvTmdResource& model = g.asset_registry_tmds[slot];
  // Must run before the slot is emptied, as it compares the slot's pointer with the current
  // model's. An empty slot never matches.
  if (model.data != nullptr && g.tmd_state.current_tmd.data == model.data) {
    g.tmd_state.current_tmd = {};
    tmd_vertex_source = {};
  }
  release_slot_records(slot);
  model = {};
  asset_animations[slot] = {};
  s_decoded[slot] = {};
}

void qv_game_asset_registry_clear_floor() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  // This releases the weapon's and common file's cache records too, although their slots keep
  // their models and decoded data.
  animation_cache_release_all();
  g.tmd_state.current_tmd = {};
  for (QvTmdResource& s : g.tmd_state.slots) s = {};
  tmd_vertex_source = {};
  for (int slot = 0; slot < QV_ASSET_SLOT_COUNT; ++slot) {
    if (slot != QV_ASSET_SLOT_WEAPON && slot != QV_ASSET_SLOT_COMMON) asset_registry_clear(slot);
  }
}

void asset_registry_reset_module_state() {
  // Views go before the data they point into; registered models and cache records are not touched
  // here.
  for (QvAnimationData& a : asset_animations) a = {};
  for (QvAnimationDecoded& d : s_decoded) d = {};
}
