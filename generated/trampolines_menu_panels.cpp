// generated/trampolines_menu_panels.cpp: trampolines of the panels the menus open.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_panels.h"

// Makes the menu panels hookable, and the return types show which ones report back to the caller:
// magic gives a bool, system an action, and save and load a QvMenuResult. The remaining rows
// return nothing, so whatever they change has to reach the rest of the menu through shared state.
// The map viewer and model preview take the item they show.
QV_TRAMPOLINE(void, menu_draw_status_summary, (), ())
QV_TRAMPOLINE(void, menu_status_panel, (), ())
QV_TRAMPOLINE(void, menu_drop_item_panel, (), ())
QV_TRAMPOLINE(bool, menu_magic_panel, (), ())
QV_TRAMPOLINE(void, menu_equipment_root, (), ())
QV_TRAMPOLINE(QvMenuAction, menu_system_panel, (), ())
QV_TRAMPOLINE(QvMenuResult, menu_save_panel, (), ())
QV_TRAMPOLINE(void, menu_config_panel, (), ())
QV_TRAMPOLINE(void, menu_map_viewer, (QvObjectId item), (item))
QV_TRAMPOLINE(void, menu_item_model_preview, (QvObjectId item), (item))
QV_TRAMPOLINE(void, menu_draw_status_details, (), ())
QV_TRAMPOLINE(void, menu_draw_equipment_names, (), ())
QV_TRAMPOLINE(void, menu_equip_select, (QvEquipmentMenuCategory category), (category))
QV_TRAMPOLINE(void, menu_spell_select, (), ())
QV_TRAMPOLINE(QvMenuResult, menu_load_panel, (), ())
QV_TRAMPOLINE(void, menu_set_equipment_compare, (QvEquipmentMenuCategory category), (category))
