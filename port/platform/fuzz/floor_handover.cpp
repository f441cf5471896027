// port/platform/fuzz/floor_handover.cpp: the floor hand-over test (QV_FLOOR_HANDOVER): in one process,
// the current floor captured, reloaded and restored as when another player takes it over.
#include "port/platform/fuzz/floor_handover.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "port/ext/coop/floors/floor_capture.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"

namespace qv {
// Copies the three things it puts back itself (random state, world state, the kept part of the
// player) before the unload, and returns them after the load but before the snapshot is restored.
// Handing the value from random_peek back to random_seed keeps numbers drawn while the floor loads
// from shifting the sequence.
void floor_handover_run(std::uint64_t update) {
  const std::vector<std::uint8_t> capture = ext::coop_floor_capture();
  const std::uint32_t random_state = random_peek();
  const QvMapSavedWorld world = map_runtime_state.world_state;
  const ext::CoopPlayerKept kept = ext::coop_player_keep(player_state);

  map_unload_floor();
  map_load_floor();

  map_runtime_state.world_state = world;
  ext::coop_player_put_back(kept, player_state);
  random_seed(random_state);
  // A refusal does not fall through to the counts below: fuzz_finish_run writes the coverage,
  // shuts the host down and exits with 4.
  if (!ext::coop_floor_restore(capture)) {
    std::fprintf(stderr, "[QV1] floor handover: the snapshot was refused\n");
    fuzz_finish_run(4);
  }
  // Counted after the restore, so the line describes the restored pools. An actor needs both an
  // occupied slot and the active lifecycle; an effect only a type other than free.
  const std::ptrdiff_t awake = std::count_if(
      std::begin(actor_state.actors), std::end(actor_state.actors), [](const QvActor& actor) {
        return actor.slot_state != QV_ACTOR_SLOT_FREE &&
               actor.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE;
      });
  const std::ptrdiff_t effects = std::count_if(
      std::begin(effect_state.records), std::end(effect_state.records),
      [](const QvEffectRecord& record) { return record.type != QV_EFFECT_SLOT_FREE; });
  std::fprintf(
      stderr,
      "[QV1] floor handover at update %llu on floor %d: %zu bytes, %td awake actors, %td effects\n",
      static_cast<unsigned long long>(update),
      static_cast<int>(player_state.progress_state.current_floor), capture.size(), awake, effects);
}
}  // namespace qv
