// port/ext/coop/coop_pack.cpp: what the co-op party hears of the player's pack: the cause of its next
// change and the copies of an item the other players wear; and the player's own worn items.
#include "port/ext/coop/coop_pack.h"

#include <algorithm>

#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/coop_steps.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"

namespace qv {
void coop_pack_cause(PackCause cause) { ext::coop.pack_cause = static_cast<std::uint8_t>(cause); }
int coop_worn_by_others(std::uint8_t item) {
  using namespace qv::ext;
  if (!coop.in_play) return 0;
  if (coop.role == COOP_ROLE_HOST)
    return coop.host.world.current.party.worn_by_others(coop.own_id, item);
  int count = 0;
  for (const CoopPackPlayer& player : coop.guest.players) {
    if (player.player_id != coop.own_id) {
      count += static_cast<int>(std::count(player.worn.begin(), player.worn.end(), item));
    }
  }
  return count;
}
}  // namespace qv

namespace qv::ext {
CoopWorn coop_game_worn() {
  const QvPlayerState& p = player_state;
  return {p.equipped_weapon_id,   p.equipped_head_armor_id, p.equipped_body_armor_id,
          p.equipped_shield_id,   p.equipped_arm_armor_id,  p.equipped_leg_armor_id,
          p.equipped_accessory_id};
}

void coop_put_on(const CoopWorn& worn) {
  if (worn[0] != player_state.equipped_weapon_id) player_equip_weapon(static_cast<QvObjectId>(worn[0]));
  constexpr QvEquipmentSlot SLOTS[] = {QV_EQUIPMENT_SLOT_HEAD,   QV_EQUIPMENT_SLOT_BODY,
                                       QV_EQUIPMENT_SLOT_SHIELD, QV_EQUIPMENT_SLOT_ARM,
                                       QV_EQUIPMENT_SLOT_LEG,    QV_EQUIPMENT_SLOT_ACCESSORY};
  const CoopWorn now = coop_game_worn();
  for (std::size_t i = 1; i < COOP_WORN_SLOTS; ++i) {
    if (worn[i] != now[i]) player_set_equipment_slot(static_cast<QvObjectId>(worn[i]), SLOTS[i - 1]);
  }
}
}  // namespace qv::ext
