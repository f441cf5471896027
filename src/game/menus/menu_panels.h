// src/game/menus/menu_panels.h: the panels the root menu and a save point open: status and drop, magic and
// equipment, system, save, load and config, the map viewer, the settings pages, and the item preview
// with its stat comparison.
#pragma once
#include <cstdint>
#include <span>

#include "port/ext/options/settings_page.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_prompts.h"
#include "src/game/menus/menu_root.h"
#include "src/game/map/object_id.h"
#include "src/game/player/player.h"
#include "src/game/saves/save_card.h"

enum QvEquipmentMenuCategory : std::int32_t {
  QV_EQUIP_MENU_NONE = -1,
  QV_EQUIP_MENU_WEAPON = 0,
  QV_EQUIP_MENU_MAGIC = 1,
  QV_EQUIP_MENU_SHIELD = 2,
  QV_EQUIP_MENU_HEAD = 3,
  QV_EQUIP_MENU_BODY = 4,
  QV_EQUIP_MENU_ARM = 5,
  QV_EQUIP_MENU_LEG = 6,
  QV_EQUIP_MENU_ACCESSORY = 7,
};


// The equipment category whose slot the stat comparison fills; QV_EQUIP_MENU_NONE compares items.
extern QvEquipmentMenuCategory menu_stats_compare;

// Status values.
// The class title's glyph 0x100 + 4t, t from the base magic and physical power tiers (0 to 8).
std::uint16_t menu_class_title_first_glyph(const QvPlayerState& player);
// Five places: blanks, then from the right slowed, poison, darkness and curse marks as present.
MenuGlyphRow menu_status_marks(const QvPlayerState& player);
std::int32_t menu_total_attack(const QvPlayerState& player);
std::int32_t menu_total_defense(const QvPlayerState& player);

void menu_draw_status_summary();  // trampoline
void qv_game_menu_draw_status_summary();
void menu_status_panel();  // trampoline
void qv_game_menu_status_panel();
void menu_draw_status_details();  // trampoline
void qv_game_menu_draw_status_details();
void menu_draw_equipment_names();  // trampoline
void qv_game_menu_draw_equipment_names();
void menu_drop_item_panel();  // trampoline
void qv_game_menu_drop_item_panel();
// The drop list's entries: items of which at least one unit is worn by nobody.
int menu_drop_entries(std::span<std::uint8_t, 255> items);

// True when a spell was chosen (the root menu then closes).
bool menu_magic_panel();  // trampoline
bool qv_game_menu_magic_panel();
// Casts a menu spell (0 to 3) when the MP suffice.
void menu_cast_spell(std::uint8_t spell);
void menu_equipment_root();  // trampoline
void qv_game_menu_equipment_root();
void menu_equip_select(QvEquipmentMenuCategory category);  // trampoline
void qv_game_menu_equip_select(QvEquipmentMenuCategory category);
// Writes the worn piece of a weapon or armour category (255 takes it off) and tells the game.
void menu_equip_item(QvEquipmentMenuCategory category, std::uint8_t item);
void menu_spell_select();  // trampoline
void qv_game_menu_spell_select();

// GameLoaded after a load, else Close.
QvMenuAction menu_system_panel();  // trampoline
QvMenuAction qv_game_menu_system_panel();
// 0 for Yes, -1 for No or back.
std::int32_t menu_two_option_prompt(QvMenuWindowKind window, std::int32_t rows, std::int32_t cursor,
                                    std::span<const QvSaveSlotSummary> summaries);
// ACCEPTED after a save, CANCELLED when the player leaves.
QvMenuResult menu_save_panel();  // trampoline
QvMenuResult qv_game_menu_save_panel();
// ACCEPTED after a load, CANCELLED when the player leaves.
QvMenuResult menu_load_panel();  // trampoline
QvMenuResult qv_game_menu_load_panel();
// Overlay 0 to 2 leaves out that slot's frame, 3 or more draws all three, below 0 none.
void menu_draw_save_slots(std::span<const QvSaveSlotSummary> summaries, std::int32_t overlay);
void menu_config_panel();  // trampoline
void qv_game_menu_config_panel();
void menu_config_panel_draw(const MenuGlyphString& on, const MenuGlyphString& off,
                            const std::int32_t (&options)[4]);

void menu_map_viewer(QvObjectId item);  // trampoline
void qv_game_menu_map_viewer(QvObjectId item);
// "MAP/M", the kind digit, the floor digit and "."; false for a floor without one digit.
bool menu_map_file_name(std::uint8_t item, std::int32_t floor, char (&name)[9]);

// The port's settings pages in the menu's style, until the player leaves them.
void menu_settings_panel(qv::SettingsPages pages);

void menu_set_equipment_compare(QvEquipmentMenuCategory category);  // trampoline
void qv_game_menu_set_equipment_compare(QvEquipmentMenuCategory category);
// Draws the rows the item changes from y down; true when a row was drawn.
bool menu_draw_item_stats(std::uint8_t item, std::int32_t y, std::int32_t& y_after);
void menu_stats_label(MenuGlyphString& string, const MenuGlyphRow& row);
// The rotating model beside an item list, with the item's name, count and comparison.
void menu_item_model_preview(QvObjectId item);  // trampoline
void qv_game_menu_item_model_preview(QvObjectId item);
void menu_panels_reset_module_state();
