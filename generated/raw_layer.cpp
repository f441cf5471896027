// generated/raw_layer.cpp: the game's globals and their struct fields as the raw layer describes them.
#include "generated/raw_layer.h"

#include "libquenlor/src/raw_leaves.h"
#include "src/game/player.h"

using namespace quenlor;

namespace {
#define QV_RAW_FIELD(Struct, member) [](void* s) -> void* { return &static_cast<Struct*>(s)->member; }

const RawType t_u16 = raw_integer_type<std::uint16_t>();
const RawField f_vitals[] = {
    {"maximum_hp", &t_u16, QV_RAW_FIELD(QvPlayerVitals, maximum_hp), {}},
    {"current_hp", &t_u16, QV_RAW_FIELD(QvPlayerVitals, current_hp), {}},
    {"maximum_mp", &t_u16, QV_RAW_FIELD(QvPlayerVitals, maximum_mp), {}},
    {"current_mp", &t_u16, QV_RAW_FIELD(QvPlayerVitals, current_mp), {}},
};
const RawType t_vitals = raw_struct_type("QvPlayerVitals", f_vitals);
// For now: a stand-in of the generated description of player_state, with its vitals only.
const RawField f_player_state[] = {
    {"vitals", &t_vitals, QV_RAW_FIELD(QvPlayerState, vitals), {}},
};
const RawType t_player_state = raw_struct_type("QvPlayerState", f_player_state);
const RawGlobal globals[] = {
    {"player_state", &t_player_state, [] { return static_cast<void*>(&player_state); }, {}},
};
}  // namespace

const RawLayer& qv_raw_layer() {
  static const RawLayer layer{
      "qv.raw",
      "The raw layer: every named global and struct field of the game code, read and written by path, checked "
      "against its type, range and bounds. The names are the game code's and follow its renames: nothing here is "
      "stable. Raw writes and qv.rules can touch the same tables (monster definitions, level growth, prices, "
      "equipment records); qv.rules lays its values again at the next map load, over a raw write. A write the game "
      "later overwrites, or one that leaves other state out of step, is the mod's to manage.",
      globals};
  return layer;
}
