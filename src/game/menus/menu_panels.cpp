// src/game/menus/menu_panels.cpp: the panels of the root menu's own rows: the status summary and page, the
// drop list, the magic panel and the equipment window with its lists.
#include "src/game/menus/menu_panels.h"

#include <algorithm>
#include <functional>

#include "port/ext/coop/coop_pack.h"
#include "port/ext/mods/mod_content.h"
#include "port/platform/input/pad_word.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/game_language.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_panel_support.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/menus/menu_text.h"
#include "src/game/render/play_picture.h"
#include "src/game/items/weapon.h"

namespace {
using namespace menu_panel;

// Runs the root menu's panels, from the status page to the equipment window. The selecting panels
// follow one path: collect the owned items or learned spells, let a shared list loop pick one,
// then apply the choice to the player record, the stock or the spell effect. The loops return an
// empty result when nothing was chosen, and the panels then change nothing. Buttons are waited out
// between the stages, so that one press does not act twice. The status texts and totals are worked
// out from the player record at drawing time.
void draw_class_title(int x, int y, const QvPlayerState& p) {
  const std::uint16_t first = menu_class_title_first_glyph(p);
  draw_caption(glyphs_at(x, y, {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2),
                                static_cast<std::uint16_t>(first + 3)}));
}

void draw_marks(int x, int y, const QvPlayerState& p) {
  MenuGlyphString marks{};
  marks.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  marks.glyphs = menu_status_marks(p);
  draw_caption(marks);
}

void draw_vitals(int x, int y, std::int32_t current, std::int32_t maximum) {
  MenuGlyphString s = glyphs_at(x, y, {});
  menu_draw_vital_fraction(s, current, maximum, 0);
}

// Points into the live stock, so a write through it changes what the player owns.
std::uint8_t* player_bank() { return item_stock[QV_ITEM_STOCK_PLAYER]; }

// The spell number is used directly as an index, so the "none" entry must not be passed in.
bool spell_learned(std::uint8_t spell) {
  return effect_state.magic.entries[spell].learned == QV_MAGIC_LEARNED;
}

// The item-id range of a weapon or armour category, and the field it writes.
struct CategoryInfo {
  // Both ends belong to the range.
  std::uint8_t first, last;
  QvObjectId QvPlayerState::*field;
  QvEquipmentSlot slot;
};

// Empty for a category without an item range, such as magic; callers stop there instead of writing
// to a wrong field. The ranges must agree with slot_of_item, which the stat preview uses to find
// the slot of the same ids.
std::optional<CategoryInfo> category_info(QvEquipmentMenuCategory category) {
  switch (category) {
    case QV_EQUIP_MENU_WEAPON:
      return CategoryInfo{0, 12, &QvPlayerState::equipped_weapon_id, QV_EQUIPMENT_SLOT_REFRESH_ONLY};
    case QV_EQUIP_MENU_SHIELD: return CategoryInfo{26, 31, &QvPlayerState::equipped_shield_id, QV_EQUIPMENT_SLOT_SHIELD};
    case QV_EQUIP_MENU_HEAD: return CategoryInfo{13, 18, &QvPlayerState::equipped_head_armor_id, QV_EQUIPMENT_SLOT_HEAD};
    case QV_EQUIP_MENU_BODY: return CategoryInfo{19, 25, &QvPlayerState::equipped_body_armor_id, QV_EQUIPMENT_SLOT_BODY};
    case QV_EQUIP_MENU_ARM: return CategoryInfo{32, 34, &QvPlayerState::equipped_arm_armor_id, QV_EQUIPMENT_SLOT_ARM};
    case QV_EQUIP_MENU_LEG: return CategoryInfo{35, 38, &QvPlayerState::equipped_leg_armor_id, QV_EQUIPMENT_SLOT_LEG};
    case QV_EQUIP_MENU_ACCESSORY:
      return CategoryInfo{48, 51, &QvPlayerState::equipped_accessory_id, QV_EQUIPMENT_SLOT_ACCESSORY};
    default: return std::nullopt;
  }
}

// A list of spells with their artwork beside it (255: none): the magic panel and the spell list.
// The chosen spell, or none when the player backed out or a picture failed to load. Every way out
// draws its pass's frame to the end and waits until all buttons are released, so the press that
// left is not read again by the window underneath.
std::optional<std::uint8_t> spell_list(std::span<const QvEffectKind> spells, QvMenuWindowKind window, int row,
                                       bool& failed) {
  QvMenuList list{};
  menu_list_init(&list, window, row);
  list.entries = spells;
  list.entry_count = static_cast<std::uint8_t>(spells.size());
  // Reads the entry under the cursor, so it may be called only when the list is not empty; the
  // lambdas and branches below test that first.
  auto selected = [&] { return spells[list.selected_index]; };
  // A spell's picture is the menu picture of its number.
  auto load = [&] {
    return spells.empty() || menu_load_texture(static_cast<QvMenuTextureId>(selected())) == QV_RESOURCE_LOADED;
  };
  failed = false;
  auto draw = [&] {
    // After a failed load there is no picture for the current spell, so the last frame shows the
    // list alone.
    if (!spells.empty() && selected() != 255 && !failed) menu_add_magic_artwork_quad();
    menu_list_render(&list);
  };
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  // The first picture is loaded before the first frame; if that fails, the list is not shown at
  // all.
  if (!load()) {
    failed = true;
    return std::nullopt;
  }
  menu_frame_begin();
  draw();
  menu_present_frame();
  std::optional<std::uint8_t> chosen;
  for (bool leave = false; !leave;) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    if (spells.empty()) {
      // An empty list has nothing to select, so a button of any kind closes it.
      if (buttons != 0) {
        menu_play_input_sound(MENU_SOUND_CURSOR);
        leave = true;
      }
    } else if (menu_list_handle_navigation(&list, buttons, previous)) {
      // The cursor has moved to another spell, whose picture must be loaded before draw runs at
      // the end of this pass. A failure ends the list.
      failed = !load();
      leave = failed;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      // The question offers Use for the magic panel, which opens from the root window, and Equip
      // for the spell list of the equipment window.
      const int kind = window == QV_MENU_WINDOW_ROOT ? 0 : 5;
      if (menu_list_confirm(&list, kind, QV_MENU_PREVIEW_SPELL, selected(), QV_ITEM_STOCK_PLAYER, QV_TRADE_NONE) ==
          0) {
        // Only the first answer chooses and leaves; after Cancel the loop goes on with the same
        // entry selected.
        chosen = selected();
        leave = true;
      }
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      leave = true;
    }
    previous = buttons;
    draw();
    menu_present_frame();
  }
  qv::host_wait_buttons_released(ALL_BUTTONS);
  return chosen;
}
// An item list with the selected entry's model beside it: the entry chosen with the question's
// first answer (confirm kind `kind`), or none when the player leaves or a model does not load. An
// empty list leaves at any button. The pass that leaves still draws and presents its frame.
std::optional<std::uint8_t> choose_item(QvMenuList& list, std::span<const std::uint8_t> items, std::int32_t kind) {
  list.entries = items;
  list.entry_count = static_cast<std::uint8_t>(items.size());
  auto selected = [&] { return items[list.selected_index]; };
  // The preview needs the model of the first entry, so it is loaded before the first frame.
  if (!items.empty() && menu_load_item_model(static_cast<QvObjectId>(selected())) != QV_RESOURCE_LOADED)
    return std::nullopt;
  std::optional<std::uint8_t> chosen;
  // Starting from 0 makes a button that is still held count as new, so callers wait for the
  // release before they come here.
  std::uint32_t previous = 0;
  for (bool leave = false; !leave;) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    if (items.empty()) {
      if (buttons != 0) {
        menu_play_input_sound(MENU_SOUND_CURSOR);
        leave = true;
      }
    } else if (menu_list_handle_navigation(&list, buttons, previous)) {
      // A move needs the model of the new entry; when it does not load, the list closes with
      // nothing chosen.
      leave = menu_load_item_model(static_cast<QvObjectId>(selected())) != QV_RESOURCE_LOADED;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      if (menu_list_confirm(&list, kind, QV_MENU_PREVIEW_MODEL, selected(), QV_ITEM_STOCK_PLAYER, QV_TRADE_NONE) == 0) {
        chosen = selected();
        leave = true;
      }
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      leave = true;
    }
    previous = buttons;
    // The preview is skipped for an empty list, where there is no entry to read.
    if (!items.empty()) menu_item_model_preview(static_cast<QvObjectId>(selected()));
    menu_list_render(&list);
    menu_present_frame();
  }
  return chosen;
}
}  // namespace

// Sorts base magic and base physical power into three tiers each (below 40, 40 to 59, 60 and up),
// which makes nine titles of four glyphs. Magic 45 and power 62 give 1 + 3 * 2 = 7, so the title
// starts at 0x100 + 28 = 0x11C.
std::uint16_t menu_class_title_first_glyph(const QvPlayerState& p) {
  auto tier = [](int value) { return value < 40 ? 0 : value < 60 ? 1 : 2; };
  const int t = tier(p.base_magic) + 3 * tier(p.base_physical_power);
  return static_cast<std::uint16_t>(0x100 + 4 * t);
}

MenuGlyphRow menu_status_marks(const QvPlayerState& p) {
  MenuGlyphRow row{};
  for (std::int16_t& code : row.codes) code = QV_MENU_GLYPH_END;
  // The five places start as blanks and not as end codes, so marks set at the right keep their
  // position when the places before them stay unused.
  for (int i = 0; i < 5; ++i) row.codes[i] = 0xFF;
  // Other status bits, such as the fire defense boost, are masked out, so they do not keep the
  // no-ailment glyphs from showing.
  const QvPlayerStatusFlags flags = p.status_effect_flags & (QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS | QV_PLAYER_STATUS_POISON | QV_PLAYER_STATUS_SLOWED);
  if (flags == 0) {
    row.codes[3] = 0xC5;
    row.codes[4] = 0xC6;
    return row;
  }
  int place = 4;
  const std::pair<QvPlayerStatusFlags, std::int16_t> marks[4] = {
      {QV_PLAYER_STATUS_SLOWED, menu_label(MenuLabel::SlowedStatus).codes[0]},
      {QV_PLAYER_STATUS_POISON, 0x88},
      {QV_PLAYER_STATUS_DARKNESS, menu_label(MenuLabel::DarknessStatus).codes[0]},
      {QV_PLAYER_STATUS_CURSE, menu_label(MenuLabel::CurseStatus).codes[0]},
  };
  // Fills from the right in the order of the table: poison with curse puts poison at place 4 and
  // curse at place 3. All four together reach down to place 1, so the row has room for them.
  for (const auto& [bit, glyph] : marks) {
    if ((flags & bit) != 0) row.codes[place--] = glyph;
  }
  return row;
}

// Physical attacks count one and a half times and holy and fire twice, then the sum is scaled by
// 10/8. Cutting 10, striking 20, piercing 4 and fire 5 give 34 + 17 + 10 = 61, and 610 / 8 is 76;
// both divisions drop the remainder.
std::int32_t menu_total_attack(const QvPlayerState& p) {
  const std::int32_t s = p.cutting_attack + p.striking_attack + p.piercing_attack;
  const std::int32_t t = s + s / 2 + 2 * (p.holy_attack + p.fire_attack);
  return 10 * t / 8;
}

// Poison resistance enters at a fifth of its value, then the sum is scaled by 10/7. Five defenses
// adding up to 40 with a poison resistance of 12 give 40 + 2 = 42, and 420 / 7 is 60.
std::int32_t menu_total_defense(const QvPlayerState& p) {
  const std::int32_t sum = p.cutting_defense + p.striking_defense + p.piercing_defense + p.magic_defense +
                           p.fire_defense + p.poison_resistance / 5;
  return 10 * sum / 7;
}

void qv_game_menu_draw_status_summary() {
  const QvPlayerState& p = player_state;
  // Eight rows, 23 apart, from 36 down to 197.
  auto row_y = [](int k) { return 36 + 23 * k; };
  draw_caption(glyphs_at(181, row_y(0), {0x82, 0x83, 0x84}));
  draw_value(251, row_y(0), p.experience, 6);
  draw_caption(label_at(181, row_y(1), MenuLabel::HeaderLevel));
  draw_value(251, row_y(1), p.progress_state.level, 6);
  draw_caption(glyphs_at(181, row_y(2), {0x07, 0x28, 0x0C}));
  draw_class_title(237, row_y(2), p);
  draw_caption(glyphs_at(181, row_y(3), {0xCC, 0xCD}));
  draw_value(251, row_y(3), p.progress_state.current_floor, 6);
  draw_caption(glyphs_at(181, row_y(4), {0xF0, 0xF2}));
  draw_vitals(230, row_y(4), p.vitals.current_hp, p.vitals.maximum_hp);
  draw_caption(glyphs_at(181, row_y(5), {0xF1, 0xF2}));
  draw_vitals(230, row_y(5), p.vitals.current_mp, p.vitals.maximum_mp);
  draw_caption(glyphs_at(181, row_y(6), {0x85, 0x86}));
  draw_marks(223, row_y(6), p);
  draw_caption(label_at(181, row_y(7), MenuLabel::HeaderGold));
  draw_value(251, row_y(7), static_cast<std::int32_t>(p.gold), 6);
}

void qv_game_menu_draw_status_details() {
  const QvPlayerState& p = player_state;
  // Eleven rows, 16 apart, from 35 down to 195; the closer spacing makes room for the powers and
  // the two totals.
  auto row_y = [](int k) { return 35 + 16 * k; };
  draw_caption(glyphs_at(21, row_y(0), {0x82, 0x83, 0x84}));
  draw_value(91, row_y(0), p.experience, 6);
  draw_caption(label_at(21, row_y(1), MenuLabel::DetailLevel));
  draw_value(91, row_y(1), p.progress_state.level, 6);
  draw_caption(glyphs_at(21, row_y(2), {0x07, 0x28, 0x0C}));
  draw_class_title(77, row_y(2), p);
  draw_caption(glyphs_at(21, row_y(3), {0xF0, 0xF2}));
  draw_vitals(70, row_y(3), p.vitals.current_hp, p.vitals.maximum_hp);
  draw_caption(glyphs_at(21, row_y(4), {0xF1, 0xF2}));
  draw_vitals(70, row_y(4), p.vitals.current_mp, p.vitals.maximum_mp);
  draw_caption(glyphs_at(21, row_y(5), {0x85, 0x86}));
  draw_marks(63, row_y(5), p);
  draw_caption(label_at(21, row_y(6), MenuLabel::DetailGold));
  draw_value(91, row_y(6), static_cast<std::int32_t>(p.gold), 6);
  draw_caption(label_at(21, row_y(7), MenuLabel::PhysicalPower));
  draw_value(91, row_y(7), p.physical_power, 5);
  draw_caption(label_at(21, row_y(8), MenuLabel::MagicPower));
  draw_value(91, row_y(8), p.magic, 5);
  draw_caption(label_at(21, row_y(9), MenuLabel::TotalAttack));
  draw_value(91, row_y(9), menu_total_attack(p), 5);
  draw_caption(label_at(21, row_y(10), MenuLabel::TotalDefense));
  draw_value(91, row_y(10), menu_total_defense(p), 5);

  draw_caption(label_at(181, 30, MenuLabel::Attack));
  draw_caption(label_at(181, 116, MenuLabel::Defense));
  // Stops before rows 11 and 12, because the left column already shows the two powers. Attack rows
  // run from y 44 to 100 and defense rows from 130 to 200, each block under its heading.
  for (int row = 0; row < 11; ++row) {
    const int y = row < 5 ? 44 + 14 * row : 130 + 14 * (row - 5);
    MenuGlyphString caption = glyphs_at(181, y, {});
    caption.glyphs = menu_stat_caption(row);
    draw_caption(caption);
    draw_value(251, y, menu_stat_value(p, row), 5);
  }
}

void qv_game_menu_status_panel() {
  auto frame = [](bool read) {
    menu_frame_begin();
    const std::uint32_t buttons = read ? qv::host_read_buttons() : 0;
    menu_draw_status_details();
    menu_draw_backdrop_tiles(6);
    menu_draw_window_backdrop();
    menu_present_frame();
    return buttons;
  };
  // Three frames go out without reading the pad, then held buttons must be let go; the press that
  // opened the page therefore cannot close it.
  for (int i = 0; i < 3; ++i) frame(false);
  qv::host_wait_buttons_released(ALL_BUTTONS);
  while (frame(true) == 0) {
  }
  menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
  qv::host_wait_buttons_released(ALL_BUTTONS);
}

void qv_game_menu_draw_equipment_names() {
  const QvPlayerState& p = player_state;
  const QvMenuResources& resources = menu_resources();
  // An empty slot (255) leaves its line blank. The lines stand 20 apart in the order of the
  // equipment window's rows, with the spell at 60 between weapon and shield.
  auto item = [&](std::uint8_t id, int y) {
    if (id == 255) return;
    MenuGlyphString name = glyphs_at(174, y, {});
    if (id < QV_MENU_ITEM_COUNT) name.glyphs = resources.items[id];
    draw_caption(name);
  };
  item(p.equipped_weapon_id, 40);
  // The spell number is tested against the table's size before it is used as an index.
  if (p.selected_magic_id != 255 && p.selected_magic_id < QV_MENU_MAGIC_COUNT) {
    MenuGlyphString name = glyphs_at(174, 60, {});
    name.glyphs = resources.magic[p.selected_magic_id];
    draw_caption(name);
  }
  item(p.equipped_shield_id, 80);
  item(p.equipped_head_armor_id, 100);
  item(p.equipped_body_armor_id, 120);
  item(p.equipped_arm_armor_id, 140);
  item(p.equipped_leg_armor_id, 160);
  item(p.equipped_accessory_id, 180);
}

// Lists the items that have a copy to spare and returns how many there are. Ids stop at 254
// because 255 means no item, so the 255 places are enough for a player who owns everything.
int menu_drop_entries(std::span<std::uint8_t, 255> items) {
  const std::uint8_t* stock = player_bank();
  const qv::Language language = game_text_language();
  int n = 0;
  for (int id = 0; id < 255; ++id) {
    const auto item = static_cast<std::uint8_t>(id);
    // Ids past the game's own table count only when they have a name to show in the list.
    if (id >= QV_MENU_ITEM_COUNT && qv::extra_item_name(item, language).empty()) continue;
    if (stock[id] == 0) continue;
    // The copy the player wears is not free, and neither are those the others wear. With 2 in
    // stock, one worn here and one worn by another player, 1 > 1 fails and the item stays off the
    // list.
    const int free = stock[id] - (player_item_is_equipped(static_cast<QvObjectId>(item)) ? 1 : 0);
    if (free > qv::coop_worn_by_others(item)) items[static_cast<std::size_t>(n++)] = item;
  }
  return n;
}

void qv_game_menu_drop_item_panel() {
  qv::host_wait_buttons_released(ALL_BUTTONS);
  std::uint8_t items[255] = {};
  const int count = menu_drop_entries(items);
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_ROOT, 4);
  const std::optional<std::uint8_t> chosen =
      choose_item(list, std::span<const std::uint8_t>(items, static_cast<std::size_t>(count)), 1);
  // The list can return with the deciding button still down, so it is waited out before the menu
  // underneath reads the pad again.
  qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_release_item_model();
  // The count is an unsigned byte, so the test for zero keeps it from wrapping round to 255.
  if (chosen && player_bank()[*chosen] != 0) --player_bank()[*chosen];
}

bool qv_game_menu_magic_panel() {
  QvEffectKind spells[4];
  std::size_t count = 0;
  // Just these four spells can be used from the menu, which is also the size of the array; the
  // other spells are offered by the equipment window's list.
  for (const QvEffectKind spell : {QV_MAGIC_HEALING, QV_MAGIC_DISPOISON, QV_MAGIC_RESIST_FIRE, QV_MAGIC_BLESS}) {
    if (spell_learned(spell)) spells[count++] = spell;
  }
  bool failed = false;
  const std::optional<std::uint8_t> chosen =
      spell_list(std::span<const QvEffectKind>(spells, count), QV_MENU_WINDOW_ROOT, 1, failed);
  // Backing out and a failed picture look the same here. True means that a spell was chosen, even
  // if menu_cast_spell then finds too few magic points.
  if (!chosen) return false;
  menu_cast_spell(*chosen);
  return true;
}

// Pays the cost first and then applies the effect. With too few magic points it returns without
// changing anything.
void menu_cast_spell(std::uint8_t spell) {
  QvPlayerState& p = player_state;
  const std::uint16_t cost = effect_state.magic.entries[spell].mp_cost;
  if (p.vitals.current_mp < cost) return;
  p.vitals.current_mp = static_cast<std::uint16_t>(p.vitals.current_mp - cost);
  switch (spell) {
    case QV_MAGIC_HEALING: p.vitals.current_hp = static_cast<std::uint16_t>(p.vitals.current_hp + p.magic); break;
    // The mask names the bits that stay, so poison and slowed are cleared along with the bits that
    // are not named.
    case QV_MAGIC_DISPOISON: p.status_effect_flags &= QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS; break;
    case QV_MAGIC_RESIST_FIRE:
      p.status_effect_flags |= QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST;
      player_apply_fire_defense_boost();
      break;
    case QV_MAGIC_BLESS:
      // The reverse of the mask above: poison and slowed stay, curse and darkness go. The healing
      // is three times the magic value, so 20 points with magic 15 become 65.
      p.status_effect_flags &= QV_PLAYER_STATUS_POISON | QV_PLAYER_STATUS_SLOWED;
      p.vitals.current_hp = static_cast<std::uint16_t>(p.vitals.current_hp + 3 * p.magic);
      break;
    default: break;
  }
  // The healing cases add without looking at the maximum, so the limit is applied once here: 90 of
  // 100 with magic 30 reaches 120 and ends at 100.
  p.vitals.current_hp = std::min(p.vitals.current_hp, p.vitals.maximum_hp);
}

// The window stays open over its lists until back or the last row is chosen. The names are drawn
// again on each frame, so a change made in a list shows as soon as it returns.
void qv_game_menu_equipment_root() {
  MenuWindowLoop loop(QV_MENU_WINDOW_EQUIPMENT, 9);
  auto draw = [&] {
    menu_draw_equipment_names();
    loop.draw();
  };
  for (;;) {
    const MenuWindowEvent event = loop.pass(draw);
    if (event == MenuWindowEvent::None) continue;
    // Shows the highlighted row for one more frame and waits for the release before a list opens
    // or the window closes.
    loop.settle(draw);
    if (event == MenuWindowEvent::Back || loop.cursor == 8) return;
    // Rows 0 to 7 are used as category numbers, so the order of the window's rows must match the
    // enum; row 8 has already left above.
    const auto category = static_cast<QvEquipmentMenuCategory>(loop.cursor);
    if (category == QV_EQUIP_MENU_MAGIC) {
      menu_spell_select();
    } else if ((category == QV_EQUIP_MENU_ARM || category == QV_EQUIP_MENU_LEG) &&
               player_state.equipped_body_armor_id == QV_ITEM_FULL_PLATE) {
      // Full plate takes the place of arm and leg pieces, so those two rows are refused while it
      // is worn.
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
    } else {
      menu_equip_select(category);
    }
    // The confirm pass left the highlight on, and the lists have used the pad since then; both are
    // reset so the next pass starts clean.
    loop.confirm = QV_MENU_CONFIRM_IDLE;
    loop.previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  }
}

// Writes the choice to the player record and then tells the player code. A category without an
// item range is ignored.
void menu_equip_item(QvEquipmentMenuCategory category, std::uint8_t item) {
  const std::optional<CategoryInfo> info = category_info(category);
  if (!info) return;
  player_state.*(info->field) = static_cast<QvObjectId>(item);
  // A weapon has its own equip call and returns early, so the slot given for it in category_info
  // is not used here.
  if (category == QV_EQUIP_MENU_WEAPON) {
    player_equip_weapon(static_cast<QvObjectId>(item));
    return;
  }
  player_set_equipment_slot(static_cast<QvObjectId>(item), info->slot);
  // Putting on full plate also takes off the arm and leg pieces, both in the record and through
  // the slot calls. Without this they would stay on under a body piece that blocks their rows.
  if (category == QV_EQUIP_MENU_BODY && item == QV_ITEM_FULL_PLATE) {
    player_state.equipped_arm_armor_id = QV_OBJECT_NONE;
    player_state.equipped_leg_armor_id = QV_OBJECT_NONE;
    player_set_equipment_slot(QV_OBJECT_NONE, QV_EQUIPMENT_SLOT_ARM);
    player_set_equipment_slot(QV_OBJECT_NONE, QV_EQUIPMENT_SLOT_LEG);
  }
}

void qv_game_menu_equip_select(QvEquipmentMenuCategory category) {
  qv::host_wait_buttons_released(ALL_BUTTONS);
  const std::optional<CategoryInfo> info = category_info(category);
  if (!info) return;
  // The largest range is the weapons with 13 ids, and with the closing entry that makes 14, so 16
  // places are enough. A wider range in category_info needs a larger array.
  std::uint8_t items[16];
  int count = 0;
  for (int id = info->first; id <= info->last; ++id) {
    const auto item = static_cast<std::uint8_t>(id);
    // Copies worn by other players are not on offer. The player's own worn piece stays in the
    // list, since it is still part of the stock.
    if (player_bank()[id] > qv::coop_worn_by_others(item)) items[count++] = item;
  }
  // The closing "none" entry takes the piece off, and it means that this list is not empty even
  // when the player owns nothing of the kind.
  items[count++] = 255;
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_EQUIPMENT, category);
  // Must be set before the list runs, because the previews read it to compare against the worn
  // piece, and it is put back right after so that later previews return to the item's own gain.
  menu_set_equipment_compare(category);
  const std::optional<std::uint8_t> chosen =
      choose_item(list, std::span<const std::uint8_t>(items, static_cast<std::size_t>(count)), 5);
  qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_set_equipment_compare(QV_EQUIP_MENU_NONE);
  menu_release_item_model();
  if (chosen) menu_equip_item(category, *chosen);
}

void qv_game_menu_spell_select() {
  // Five attack spells and the closing "none" entry fill the six places exactly.
  QvEffectKind spells[6];
  std::size_t count = 0;
  for (const QvEffectKind spell : {QV_MAGIC_LIGHTNING_BOLT, QV_MAGIC_FIRE_BALL, QV_MAGIC_FIRE_WALL,
                                   QV_MAGIC_WIND_CUTTER, QV_MAGIC_LIGHT_NEEDLE}) {
    if (spell_learned(spell)) spells[count++] = spell;
  }
  spells[count++] = QV_MAGIC_NONE;
  bool failed = false;
  const std::optional<std::uint8_t> chosen =
      spell_list(std::span<const QvEffectKind>(spells, count), QV_MENU_WINDOW_EQUIPMENT, 1, failed);
  if (!chosen) return;
  // Both the record and the player code take the new spell, which may be the "none" entry.
  player_state.selected_magic_id = static_cast<QvEffectKind>(*chosen);
  player_select_magic(*chosen);
}
