// generated/call_checks.h: the running-call counter, the argument checks the function list attaches, and
// the guards that make a record the game's current actor or effect for a scope.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "generated/raw_pools.h"
#include "libquenlor/src/raw/raw.h"

// Raise and lower the count of running calls through the call layer that do not run frames.
void qv_call_began();
void qv_call_ended();
// True while a call into the game made through the call layer is running.
bool qv_call_running();

// Per-parameter checks: empty when the value passes, else the reason. Each runs after the value
// passed its type and range, so a slot is inside its pool.
std::string_view qv_call_actor_in_use(std::int64_t slot);
std::string_view qv_call_map_object_in_use(std::int64_t slot);
std::string_view qv_call_effect_in_use(std::int64_t slot);
std::string_view qv_call_actor_profile_exists(std::int64_t effect_code);
std::string_view qv_call_weapon_or_none(std::int64_t item_id);
std::string_view qv_call_item(std::int64_t item_id);
// Ids the game's item check takes that QvObjectId does not name: the items mods add, from 160.
bool qv_call_item_id(std::int64_t item_id);
// Whole-call checks, over the call's checked values.
std::string_view qv_call_floor_and_variant_exist(std::span<const quenlor::RawValue> values);
std::string_view qv_call_variant_exists_here(std::span<const quenlor::RawValue> values);
std::string_view qv_call_ratio_step_fits(std::span<const quenlor::RawValue> values);

// Binds an actor (or none) as the game's current one through actor_bind_current, so its watchers see
// it, and binds the previous one again at the end; the restore never lets an exception out.
class QvBoundActor {
 public:
  using Record = QvActor;
  static QvActor* current() { return actor_state.current_actor; }
  explicit QvBoundActor(QvActor* actor);
  ~QvBoundActor();
  QvBoundActor(const QvBoundActor&) = delete;
  QvBoundActor& operator=(const QvBoundActor&) = delete;

 private:
  QvActor* saved_;
};

// Binds an effect record as the current one through effect_pool_set_current, and stores the previous
// record and magic record back as they were at the end. A null record binds nothing.
class QvBoundEffect {
 public:
  using Record = QvEffectRecord;
  static QvEffectRecord* current() { return effect_state.current_record; }
  explicit QvBoundEffect(QvEffectRecord* record);
  ~QvBoundEffect();
  QvBoundEffect(const QvBoundEffect&) = delete;
  QvBoundEffect& operator=(const QvBoundEffect&) = delete;

 private:
  QvEffectRecord* saved_record_;
  QvMagicRecord* saved_magic_;
};
