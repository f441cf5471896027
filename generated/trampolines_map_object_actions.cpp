// generated/trampolines_map_object_actions.cpp: trampolines of the map object operations' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_drops.h"

// Wraps the starting, linking, searching and updating of map object operations, using the headers
// for actions and drops. Links are named by an 8-bit id rather than by object. The interaction
// search takes a start index, so it need not begin at the first object, and the acquire row's
// three values share one type, which makes their order easy to break unnoticed.
QV_TRAMPOLINE(void, map_object_start_action_if_idle, (QvMapObject* object, QvMapObjectOperation action),
              (object, action))
QV_TRAMPOLINE(void, map_object_pool_trigger_link, (unsigned char link_id), (link_id))
QV_TRAMPOLINE(void, map_object_pool_clear_link, (unsigned char link_id), (link_id))
QV_TRAMPOLINE(int, map_object_pool_find_interaction_from,
              (int start_index, int point_x, int point_z, int radius_padding),
              (start_index, point_x, point_z, radius_padding))
QV_TRAMPOLINE(void, map_object_pool_update, (), ())
QV_TRAMPOLINE(QvMapObject*, map_object_effect_pool_acquire,
              (unsigned short first_index, unsigned short count, unsigned short sequence),
              (first_index, count, sequence))
