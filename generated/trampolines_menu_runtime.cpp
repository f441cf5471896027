// generated/trampolines_menu_runtime.cpp: trampolines of the menus' drawing toolkit.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_runtime.h"

// Bridges the frame, window, model and texture helpers that the menus draw with. Loading an item
// model or texture returns a result the caller can check, while release takes no item and so
// cannot pick between models.
QV_TRAMPOLINE(void, menu_frame_begin, (), ())
QV_TRAMPOLINE(void, menu_present_frame, (), ())
QV_TRAMPOLINE(QvResourceLoadResult, menu_load_item_model, (QvObjectId item), (item))
QV_TRAMPOLINE(void, menu_release_item_model, (), ())
QV_TRAMPOLINE(void, menu_draw_window_backdrop, (), ())
QV_TRAMPOLINE(void, menu_add_magic_artwork_quad, (), ())
QV_TRAMPOLINE(void, menu_add_message_image_quad, (), ())
QV_TRAMPOLINE(QvResourceLoadResult, menu_load_texture, (QvMenuTextureId id), (id))
