// port/ext/coop/floors/floor_reload.cpp: the current floor reloaded from another player's record of it and,
// when given, its live state; and what the local game forgets of a floor's sharing when it leaves.
#include "port/ext/coop/floors/floor_reload.h"

#include <optional>
#include <vector>

#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_records.h"
#include "port/ext/coop/floors/floor_show.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"

namespace qv::ext {
void coop_floor_forget() {
  coop_floor_writes_forget();
  // Called only to clear the flag; the answer is dropped.
  coop_floor_frame_shown_take();
  coop_floor_hide_effects();
}

bool coop_floor_reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) {
  const std::int32_t floor = player_state.progress_state.current_floor;
  const std::optional<QvMapSavedWorld> world =
      coop_floor_record_read(record, &map_object_state.definitions);
  const bool with_capture = !capture.empty();
  // Each refusal comes before the shown flag is taken or the floor touched, so a refused reload
  // changes nothing.
  if (!world || coop_floor_record_floor(record) != floor) return false;
  if (with_capture && !coop_floor_capture_good(capture)) return false;
  const bool frame_shown = coop_floor_frame_shown_take();
  // Shown frames overwrite the live creatures, so without a capture to replace them the floor is
  // loaded again even if the records match. Otherwise the two records are compared byte for byte.
  const bool same_floor = (with_capture || !frame_shown) &&
                          coop_floor_record(floor) == coop_floor_record_of(*world, floor);
  if (same_floor) {
    if (with_capture) coop_floor_restore(capture);
  } else {
    // The random state and what is kept of the player are saved here and put back after the load,
    // so the reload does not disturb them.
    const std::uint32_t random = random_state;
    const CoopPlayerKept kept = coop_player_keep(player_state);
    map_unload_floor();
    // The new world goes in between unloading and loading, so the load starts from the record's
    // floor.
    map_runtime_state.world_state = *world;
    map_load_floor();
    coop_player_put_back(kept, player_state);
    random_state = random;
    if (with_capture) coop_floor_restore(capture);
  }
  // Done on both paths, since the writes baseline and shown effects belong to the floor as it was
  // before.
  coop_floor_forget();
  return true;
}
}  // namespace qv::ext
