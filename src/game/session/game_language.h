// src/game/session/game_language.h: the language whose text graphics (menu letters, title, latin font) sit
// in video memory, switched by rewriting only the pixels that differ between the languages.
#pragma once
#include <cstdint>

#include "port/platform/files/language.h"
#include "src/game/menus/menu_resources.h"

struct QvDisplayedLanguage {
  qv::Language language;
  std::uint8_t set;  // clear: the game language's graphics are shown
};
static_assert(sizeof(QvDisplayedLanguage) == 2);

extern QvDisplayedLanguage displayed_language;

qv::Language game_text_language();
// The shown graphics are the game language's (the common texture file was just uploaded).
void game_show_language_as_game();
// While the compare action is held, shows the other language's text graphics.
void game_update_language_comparison();  // trampoline
void qv_game_game_update_language_comparison();
// Applies a requested language change; false when none is pending or it failed.
bool game_apply_language();  // trampoline
bool qv_game_game_apply_language();
// Uploads the title's areas of the shown language's image; false when they cannot be had.
bool menu_title_prepare();  // trampoline
bool qv_game_menu_title_prepare();
// The English glyph atlas sprite usable in any language; null when it cannot be had now.
const MenuSpriteDef* menu_latin_font();
void game_language_reset_module_state();
