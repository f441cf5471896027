// src/game/player/player_stats.cpp: the player's effective values, training, experience, blows, HP and MP,
// the selected spell, death and a new game's player.
#include <algorithm>
#include <cstring>
#include <limits>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/death_reload.h"
#include "port/ext/board/messages.h"
#include "port/ext/mods/mod_game.h"
#include "port/platform/host/automap.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/session/notify.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Works out the player's effective combat values from base values, equipment and status effects,
// and changes the base values through training and level-ups. Blows are turned into HP loss here,
// but a blow that empties HP does not start the death itself: it sets the damage-frame state, and
// the death begins when those frames end. Drains through the HP adjustment start it at once. A new
// game sets all of this from the first growth row.
QvPlayerLevelGrowth player_level_growth_table[QV_PLAYER_LEVEL_GROWTH_ROWS];

namespace {
// What a new game's pack holds and the two shops sell.
constexpr std::uint8_t NEW_GAME_PACK[] = {0, 43};
// Item ids, not amounts: a new game stocks one of each.
constexpr std::uint8_t NEW_GAME_FIRST_SHOP[] = {0, 1, 2, 13, 14, 20, 26, 27, 32, 35, 43, 44, 45, 47};
constexpr std::uint8_t NEW_GAME_SECOND_SHOP[] = {2, 3, 6, 14, 15, 19, 21, 22, 28, 37, 43, 44, 45, 46, 47, 48, 52};
}  // namespace

// Rebuilds the effective values from zero and the base values, so repeated calls do not pile
// bonuses up. It works on the state passed in and changes no base value.
void player_compute_combat_stats(QvPlayerState& s) {
  s.cutting_attack = s.striking_attack = s.piercing_attack = s.holy_attack = s.fire_attack = 0;
  s.cutting_defense = s.striking_defense = s.piercing_defense = 0;
  s.poison_resistance = s.magic_defense = s.fire_defense = 0;
  s.physical_power = s.base_physical_power;
  s.magic = s.base_magic;
  // The subtraction is done in int and floored at 0; in 16 unsigned bits a power of 15 less 20
  // would wrap to a huge value.
  if (s.status_effect_flags & QV_PLAYER_STATUS_CURSE)
    s.physical_power = static_cast<std::uint16_t>(std::max(0, s.physical_power - 20));
  if (const QvWeaponRecord* w = equipment_weapon_record(s.equipped_weapon_id)) {
    s.cutting_attack = w->attack_components[0];
    s.striking_attack = w->attack_components[1];
    s.piercing_attack = w->attack_components[2];
    s.holy_attack = w->attack_components[3];
    s.fire_attack = w->attack_components[4];
  }
  // The worn ids are looked up again, so an id from a save or a mod never reaches past the table.
  for (std::uint8_t id : {s.equipped_head_armor_id, s.equipped_body_armor_id, s.equipped_arm_armor_id,
                          s.equipped_leg_armor_id, s.equipped_shield_id}) {
    const QvArmorRecord* a = equipment_armor_record(id);
    if (a == nullptr) continue;
    // Cutting defence counts twice, unlike the other kinds: a piece with 5 adds 10.
    s.cutting_defense = static_cast<std::uint16_t>(s.cutting_defense + a->cutting_defense * 2);
    s.striking_defense = static_cast<std::uint16_t>(s.striking_defense + a->striking_defense);
    s.piercing_defense = static_cast<std::uint16_t>(s.piercing_defense + a->piercing_defense);
    s.poison_resistance = static_cast<std::uint16_t>(s.poison_resistance + a->poison_resistance);
    s.magic_defense = static_cast<std::uint16_t>(s.magic_defense + a->magic_defense);
    s.fire_defense = static_cast<std::uint16_t>(s.fire_defense + a->fire_defense);
  }
  switch (s.equipped_accessory_id) {
    case QV_ITEM_QUENLOR: s.magic = static_cast<std::uint16_t>(s.magic + 1); break;
    case QV_ITEM_LIGHT_RING: s.holy_attack = static_cast<std::uint16_t>(s.holy_attack + 5); break;
    case QV_ITEM_MOON_AMULET: s.magic_defense = static_cast<std::uint16_t>(s.magic_defense + 7); break;
    case QV_ITEM_WIND_BLADE_BRACELET: s.fire_defense = static_cast<std::uint16_t>(s.fire_defense + 7); break;
    case QV_ITEM_TWO_HEADED_DRAGON_RING: s.magic = static_cast<std::uint16_t>(s.magic + 8); break;
    case QV_ITEM_GOLD_CROSS: s.holy_attack = static_cast<std::uint16_t>(s.holy_attack + 3); break;
    default: break;
  }
  // Has its own floor at 0 after the curse: a base of 25 falls to 5 when cursed and to 0 with the
  // mask.
  if (s.equipped_head_armor_id == QV_ITEM_BLACK_MASK)
    s.physical_power = static_cast<std::uint16_t>(std::max(0, s.physical_power - 8));
  if (s.status_effect_flags & QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST)
    s.fire_defense = static_cast<std::uint16_t>(s.fire_defense + 10);
  // Capped last, after all bonuses, so a base magic of 999 with a ring's 8 still ends at 999.
  s.physical_power = std::min<std::uint16_t>(s.physical_power, 999);
  s.magic = std::min<std::uint16_t>(s.magic, 999);
}

namespace {
// Callers check learned() first; otherwise each recalculation would announce the spell again.
void learn(std::uint8_t spell) {
  effect_state.magic.entries[spell].learned = QV_MAGIC_LEARNED;
  notify_enqueue(QV_NOTIFICATION_MAGIC_LEARNED, 0);
}

bool learned(std::uint8_t spell) { return effect_state.magic.entries[spell].learned == QV_MAGIC_LEARNED; }
}  // namespace

// The spell thresholds look at base magic, not the effective value, so a ring's bonus cannot teach
// a spell. Running them in the recalculation means that training and level-ups both unlock spells
// without further code.
void qv_game_player_recalculate_combat_stats() {
  player_compute_combat_stats(player_state);
  const int magic = player_state.base_magic;
  // Also needs Healing to be known; a base magic of 37 without it teaches nothing here.
  if (learned(QV_MAGIC_HEALING) && magic >= 37 && !learned(QV_MAGIC_DISPOISON)) learn(QV_MAGIC_DISPOISON);
  if (magic >= 70 && !learned(QV_MAGIC_FIRE_WALL)) learn(QV_MAGIC_FIRE_WALL);
  if (magic >= 75 && !learned(QV_MAGIC_LIGHTNING_BOLT)) learn(QV_MAGIC_LIGHTNING_BOLT);
}

namespace {
// A hundred calls make one point: the counter goes from 99 to 100, drops to 0 and the base value
// rises by 1. At 999 the base would become 1000, so it is set back and no message is sent, but the
// counter still starts over.
void train(std::uint16_t& counter, std::uint16_t& base, std::uint8_t gained) {
  counter = static_cast<std::uint16_t>(counter + 1);
  if (counter < 100) return;
  counter = 0;
  base = static_cast<std::uint16_t>(base + 1);
  if (base >= 1000)
    base = 999;
  else
    notify_enqueue(gained, 0);
  // Brings the new base value into the effective ones and may teach a spell whose threshold was
  // just met.
  player_recalculate_combat_stats();
}

// Holds the upper end only; a negative value would wrap in the cast.
std::uint16_t capped(int value, int cap) { return static_cast<std::uint16_t>(std::min(value, cap)); }

// A maximum HP or MP a level-up gives: 1 to 9999 whatever the growth rows, so falling rows never wrap it
// and a save never meets a maximum of 0.
std::uint16_t level_maximum(int value) { return static_cast<std::uint16_t>(std::clamp(value, 1, 9999)); }
}  // namespace

void qv_game_player_increment_physical_power_training() {
  train(player_state.physical_power_training, player_state.base_physical_power,
        QV_NOTIFICATION_PHYSICAL_POWER_INCREASED);
}

void qv_game_player_increment_magic_training() { train(player_state.magic_training, player_state.base_magic, QV_NOTIFICATION_MAGIC_POWER_INCREASED);
}

// Adds experience and then works off as many level-ups as the total pays for. A negative amount is
// possible and is not held at 0.
void qv_game_player_add_experience(std::int16_t amount) {
  QvPlayerState& p = player_state;
  p.experience =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{p.experience} + amount, 99999));
  // One large gain can pass several thresholds, so this loops, with the threshold moved on in each
  // round. Level 255 ends it because the 8-bit level would wrap to 0.
  while (p.experience >= p.next_level_experience && p.progress_state.level != 255) {
    const int old = p.progress_state.level;
    p.progress_state.level = static_cast<std::uint8_t>(old + 1);
    if (old < QV_PLAYER_LEVEL_GROWTH_ROWS) {
      // The old level is the index of the new level's row, since row 0 holds the values of level
      // 1. Rising from level 1 to 2 therefore reads row 1. HP and MP maxima are absolute values in
      // the row, while power and magic are steps added to the base.
      const QvPlayerLevelGrowth& row = player_level_growth_table[old];
      p.next_level_experience = static_cast<std::int32_t>(row.experience_threshold);
      p.vitals.maximum_hp = level_maximum(row.maximum_hp);
      p.vitals.maximum_mp = level_maximum(row.maximum_mp);
      p.base_physical_power = capped(static_cast<std::uint16_t>(p.base_physical_power + row.physical_power_step), 999);
      p.base_magic = capped(static_cast<std::uint16_t>(p.base_magic + row.magic_step), 999);
    } else {
      // Past the table, growth carries on at the pace of the last two rows. If they gave maximum
      // HP of 480 and 500, each further level would add 20; the threshold moves on by its last
      // difference in the same way.
      const QvPlayerLevelGrowth& last = player_level_growth_table[39];
      const QvPlayerLevelGrowth& before = player_level_growth_table[38];
      p.vitals.maximum_hp = level_maximum(p.vitals.maximum_hp + (last.maximum_hp - before.maximum_hp));
      p.vitals.maximum_mp = level_maximum(p.vitals.maximum_mp + (last.maximum_mp - before.maximum_mp));
      p.base_physical_power = capped(static_cast<std::uint16_t>(p.base_physical_power + last.physical_power_step), 999);
      p.base_magic = capped(static_cast<std::uint16_t>(p.base_magic + last.magic_step), 999);
      // Summed in 64 bits and held to what the 32-bit threshold holds.
      p.next_level_experience = static_cast<std::int32_t>(std::clamp<std::int64_t>(
          std::int64_t{p.next_level_experience} + last.experience_threshold -
              before.experience_threshold,
          std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    // A mod's rows may give lower maxima than the player has: what is left is held to them.
    p.vitals.current_hp = std::min(p.vitals.current_hp, p.vitals.maximum_hp);
    p.vitals.current_mp = std::min(p.vitals.current_mp, p.vitals.maximum_mp);
    // Follows the base changes, so that the effective values and the spell thresholds see the new
    // level.
    player_recalculate_combat_stats();
    notify_enqueue(QV_NOTIFICATION_LEVEL_UP, 0);
    qv::mods_level_up(p.progress_state.level);
    sound_ref_play(audio_playback(), player_sound_refs[QV_PLAYER_SOUND_LEVEL_UP], 127);
  }
}

std::int32_t qv_game_player_calculate_damage_component(std::int32_t power, std::int32_t defense,
                                                       std::int32_t attack) {
  // A blow without this kind of attack adds nothing.
  if (attack == 0) return 0;
  // Taken in 64 bits, as for a creature, and held to 32 bits: the attack is squared.
  const std::int64_t s = std::int64_t{defense} + power / 5;
  const std::int64_t a = attack;
  // The first term is what the attack has over the defence, and the second lets a weaker blow
  // still hurt. With power 100 and defence 100, s is 120: attack 200 gives 80 + 40000 / 240 = 246,
  // and attack 50 gives 0 + 2500 / 240 = 10. An s of 0 is replaced by 1 to avoid dividing by zero.
  const std::int64_t damage = std::max<std::int64_t>(a - s, 0) + a * a / (2 * (s == 0 ? 1 : s));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      damage, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Applies the status effects first and the HP loss after, so a blow too weak to take HP can still
// curse or poison. A scale of 4096 and a multiplier of 10 leave the damage as calculated.
void qv_game_player_apply_damage(std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing,
                                 QvPlayerStatusFlags status, std::uint16_t magic, std::uint16_t fire,
                                 std::uint16_t scale, std::uint16_t multiplier) {
  QvPlayerState& p = player_state;
  if (qv::coop_player_down()) return;
  qv::coop_player_fought();
  qv::messages_box_close();
  if (status & QV_PLAYER_STATUS_CURSE) {
    // The exact value 600 tells status_timers that the curse is fresh and the combat values need
    // recalculating.
    p.curse_timer = 600;
    p.status_effect_flags |= QV_PLAYER_STATUS_CURSE;
  }
  if ((status & QV_PLAYER_STATUS_DARKNESS) && p.equipped_accessory_id != QV_ITEM_MOON_AMULET) {
    // A fresh darkness starts at 1000, which plays its fade-in down to 969. A renewed one is
    // raised to 970 at least, so the screen stays dark without playing the whole fade-in again.
    p.darkness_timer = p.darkness_timer == -1 ? 1000 : std::max<std::int16_t>(p.darkness_timer, 970);
    p.status_effect_flags |= QV_PLAYER_STATUS_DARKNESS;
  }
  // With a 15-bit random number the roll is 0 to 99. A resistance of 30 lets poison through on 31
  // to 99, and one of 99 or more blocks it.
  if ((status & QV_PLAYER_STATUS_POISON) && ((qv::random_next() * 100) >> 15) > p.poison_resistance) {
    p.poison_timer = 600;
    p.status_effect_flags |= QV_PLAYER_STATUS_POISON;
  }
  if (status & QV_PLAYER_STATUS_SLOWED) {
    p.slowed_timer = 300;
    p.status_effect_flags |= QV_PLAYER_STATUS_SLOWED;
  }
  // Power, defence and attack are all taken times ten, which keeps a decimal digit until the
  // rounding below.
  const int power = p.physical_power * 10;
  // Summed and scaled in 64 bits: five large components times a large scale leave 32 bits; a loss
  // beyond what the 16-bit vitals hold is held to it.
  const std::int64_t sum = std::int64_t{player_calculate_damage_component(power, p.cutting_defense * 10, cutting * 10)} +
                           player_calculate_damage_component(power, p.striking_defense * 10, striking * 10) +
                           player_calculate_damage_component(power, p.piercing_defense * 10, piercing * 10) +
                           player_calculate_damage_component(power, p.magic_defense * 10, magic * 10) +
                           player_calculate_damage_component(power, p.fire_defense * 10, fire * 10);
  // A sum of 246 rounds to 25; scale 4096 keeps 25, multiplier 10 makes it 250, and the division
  // by 10 below gives a loss of 25. A scale of 2048 would give 12.
  const std::int64_t total = ((sum + 5) / 10 * scale >> 12) * multiplier;
  // Less than one whole HP: no loss and no damage frames.
  if (total >= -9 && total <= 9) return;
  // Mods may change the loss, so it is tested for 0 after they have seen it.
  const int loss = qv::mods_player_damaged(static_cast<int>(std::clamp<std::int64_t>(total / 10, -65535, 65535)));
  if (loss == 0 || !qv::host_play_overrides()->hurts) return;
  p.vitals.current_hp = static_cast<std::uint16_t>(std::max(0, p.vitals.current_hp - loss));
  // A player already dying stays so; the damage frames would otherwise break off the dying
  // sequence.
  if (p.update_state != QV_PLAYER_UPDATE_DYING) p.update_state = QV_PLAYER_DAMAGE_FRAME_FIRST;
}

// Hits players within the radius of a point, with the strength falling off towards the rim. The
// falloff is the share left at the rim, in 4096ths, and 4096 means full strength throughout.
void player_apply_radial_damage(const VECTOR* centre, std::uint32_t radius, std::uint16_t falloff,
                                std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing,
                                std::uint16_t magic, std::uint16_t fire, std::uint16_t scale,
                                std::uint16_t multiplier) {
  const int r = static_cast<int>(radius);
  const auto scaled = [&](int d) {
    if (falloff == 4096 || r <= 0) return scale;
    // With radius 1000, distance 500 and falloff 2048, the ratio is 2048 and f is 4096 - 1024 =
    // 3072, so three quarters of the scale is left. At the rim it is half.
    const std::uint16_t ratio = static_cast<std::uint16_t>(static_cast<std::int64_t>(d) * 4096 / r);
    const std::uint16_t f = static_cast<std::uint16_t>(4096 - ((ratio * (4096 - falloff)) >> 12));
    return static_cast<std::uint16_t>(scale * f >> 12);
  };
  // Where this game runs the floor, it also works out the hits on the other players and passes
  // them on instead of changing their HP here.
  if (qv::coop_runs_floor()) {
    QvOtherPlayer others[QV_OTHER_PLAYER_CAPACITY];
    const int count = player_others_on_floor(others, QV_OTHER_PLAYER_CAPACITY);
    for (int i = 0; i < count; ++i) {
      const int d = player_other_distance_to_point(others[i], centre->vx, centre->vy, centre->vz, r, r);
      // A distance of -1 means out of reach.
      if (d == -1) continue;
      qv::coop_hit_other_player(static_cast<std::uint32_t>(others[i].id),
                                {cutting, striking, piercing, 0, magic, fire, scaled(d), multiplier});
    }
  }
  const int d = player_distance_to_point(centre->vx, centre->vy, centre->vz, r, r);
  if (d == -1) return;
  player_apply_damage(cutting, striking, piercing, QV_PLAYER_STATUS_NONE, magic, fire, scaled(d), multiplier);
}

// The path for regeneration and drains: no defence, no damage frames, and the death begins at once
// when HP reaches 0.
void qv_game_player_adjust_hp(std::int32_t delta) {
  QvPlayerState& p = player_state;
  // The switch stops losses only; healing still goes through.
  if (delta < 0 && !qv::host_play_overrides()->hurts) return;
  if (p.vitals.current_hp + delta <= 0) {
    p.vitals.current_hp = 0;
    player_death_begin();
  } else {
    // The unary plus turns the 16-bit maximum into an int, so that both arguments of std::min have
    // one type.
    p.vitals.current_hp = static_cast<std::uint16_t>(std::min(p.vitals.current_hp + delta, +p.vitals.maximum_hp));
  }
}

// Held between 0 and the maximum; running out of MP has no further effect.
void qv_game_player_adjust_mp(std::int32_t delta) {
  QvPlayerState& p = player_state;
  p.vitals.current_mp = p.vitals.current_mp + delta <= 0
                            ? 0
                            : static_cast<std::uint16_t>(std::min(p.vitals.current_mp + delta, +p.vitals.maximum_mp));
}

void qv_game_player_select_magic(std::uint8_t kind) {
  // Changing the spell throws away the charge built up so far, even when the same spell is picked
  // again.
  player_state.magic_charge = 0;
  player_state.selected_magic_id = static_cast<QvEffectKind>(kind);
  // A kind past the table (from a save or a mod) selects no record.
  player_state.selected_magic_record = kind < QV_MAGIC_RECORD_COUNT ? &effect_state.magic.entries[kind] : nullptr;
}

void qv_game_player_apply_fire_defense_boost() {
  // The exact value 500 makes status_timers recalculate, which brings the added fire defence into
  // effect. Using it again starts the time over.
  player_state.fire_defense_timer = 500;
  player_state.status_effect_flags |= QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST;
}

// Sets the player's values, the world state and the stocks for a new game. It sets no position and
// loads no floor, so a caller such as the death restart has to do both.
void qv_game_game_state_initialize() {
  QvPlayerState& p = player_state;
  qv::automap_reset();
  qv::death_reload_new_game();
  qv::mods_new_game();
  p.experience = 0;
  p.progress_state.level = 1;
  p.progress_state.current_floor = p.progress_state.highest_floor = QV_FLOOR_1;
  p.gold = 150;
  p.attack_charge_state = {0, 0};
  p.magic_charge = 0;
  p.weapon_charge_delay = 0;
  p.view_bob_offset = 0;
  p.view_bob_phase = 0;
  p.vertical_state = QV_PLAYER_VERTICAL_GROUNDED;
  p.vertical_velocity = 0;
  // Row 0 describes level 1. Its power and magic steps serve as starting values here, not as
  // additions.
  const QvPlayerLevelGrowth& first = player_level_growth_table[0];
  p.vitals = {first.maximum_hp, first.maximum_hp, first.maximum_mp, first.maximum_mp};
  p.base_physical_power = first.physical_power_step;
  p.base_magic = first.magic_step;
  p.next_level_experience = static_cast<std::int32_t>(first.experience_threshold);
  p.equipped_head_armor_id = p.equipped_body_armor_id = p.equipped_shield_id = QV_OBJECT_NONE;
  p.equipped_arm_armor_id = p.equipped_leg_armor_id = p.equipped_accessory_id = QV_OBJECT_NONE;
  player_equip_weapon(QV_ITEM_SHORT_SWORD);
  player_set_equipment_slot(QV_ITEM_SHORT_SWORD, QV_EQUIPMENT_SLOT_REFRESH_ONLY);
  player_select_magic(QV_MAGIC_LIGHT_NEEDLE);
  // -1 is the timers' off value; a 0 would still be handled as a running timer.
  p.curse_timer = p.darkness_timer = p.poison_timer = -1;
  p.slowed_timer = p.fire_defense_timer = p.illusion_staff_timer = -1;
  std::memset(&map_runtime_state.world_state, 0, sizeof map_runtime_state.world_state);
  std::memset(map_mod_floor_records, 0, sizeof map_mod_floor_records);
  // Cleared before the loops below put in the new game's items.
  std::memset(item_stock, 0, sizeof item_stock);
  for (std::uint8_t item : NEW_GAME_PACK) item_stock[QV_ITEM_STOCK_PLAYER][item] = 1;
  for (std::uint8_t item : NEW_GAME_FIRST_SHOP) item_stock[QV_ITEM_STOCK_FIRST_SHOP][item] = 1;
  for (std::uint8_t item : NEW_GAME_SECOND_SHOP) item_stock[QV_ITEM_STOCK_SECOND_SHOP][item] = 1;
}
