// src/game/session/game_language.cpp: the language whose text graphics (menu letters, title, latin font) sit
// in video memory, switched by rewriting only the pixels that differ between the languages.
#include "src/game/session/game_language.h"

#include <vector>

#include "port/ext/online/online_players.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/languages/languages.h"
#include "port/platform/input/pad_word.h"
#include "port/renderer/texture_store.h"
#include "src/lib/restore_initial_value.h"

// Tracks which language's text pixels are in video memory, which can differ from the game language
// while the player compares the two. Both languages' images are loaded on demand and kept, because
// a switch needs the old image as well as the new one to find the pixels to rewrite.
// displayed_language therefore has to match what was really uploaded. A Latin font is also kept
// apart for use while the other language is shown.
QvDisplayedLanguage displayed_language;

namespace {
constexpr std::uint64_t IMAGE_LIMIT = 134217728;
std::vector<std::uint8_t> s_images[2];
bool s_loaded[2];
MenuSpriteDef s_latin_font;
bool s_latin_ready;

int index_of(qv::Language language) { return static_cast<int>(language) & 1; }

// A failed load clears the partial data and leaves the flag off, so the next call tries again.
bool image_ready(qv::Language language) {
  const int i = index_of(language);
  if (s_loaded[i]) return true;
  if (qv::language_file_load(language, "QV/COM/MIX.TIM", s_images[i], IMAGE_LIMIT) != qv::FileResult::Ok) {
    s_images[i].clear();
    return false;
  }
  s_loaded[i] = true;
  return true;
}

bool show_text_language(qv::Language target) {
  const qv::Language shown = game_text_language();
  if (target == shown) return true;
  // Images and menu resources of both languages are made ready before a pixel changes, so a false
  // result leaves the old text whole on screen.
  if (!image_ready(shown) || !image_ready(target)) return false;
  if (!menu_prepare_language(shown) || !menu_prepare_language(target)) return false;
  const std::vector<std::uint8_t>& from = s_images[index_of(shown)];
  const std::vector<std::uint8_t>& to = s_images[index_of(target)];
  if (!qv::texture_store_translate_tim(&qv::host_textures(), from.data(), from.size(), to.data(), to.size())) {
    qv::host_fail("Cannot replace language graphics.");
  }
  displayed_language = {target, 1};
  return true;
}
}  // namespace

qv::Language game_text_language() {
  return displayed_language.set != 0 ? displayed_language.language : qv::game_language();
}

void game_show_language_as_game() { displayed_language = {qv::game_language(), 1}; }

// Shows the other language while the action is held and goes back on release, without changing the
// game language. Calls with nothing to switch end early in show_text_language.
void qv_game_game_update_language_comparison() {
  const qv::Language game = qv::game_language();
  const qv::Language other = game == qv::Language::Japanese ? qv::Language::English : qv::Language::Japanese;
  const qv::Language target = qv::host_action_held(qv::Action::CompareLanguage) ? other : game;
  if (qv::language_available(target)) show_text_language(target);
}

bool qv_game_game_apply_language() {
  if (qv::language_requested() == qv::game_language()) return false;
  // Has to be read before the pending language is applied. With displayed_language unset, the
  // shown language follows the game language: going from Japanese to English, it would already
  // read English afterwards, and show_text_language would return with the Japanese pixels still in
  // place.
  const qv::Language shown = game_text_language();
  if (!qv::language_apply_pending()) return false;
  displayed_language = {shown, 1};
  if (!show_text_language(qv::game_language())) qv::host_fail("Cannot replace language graphics.");
  menu_resources_reload();
  qv::host_language_status("Language changed.");
  return true;
}

bool qv_game_menu_title_prepare() {
  const qv::Language shown = game_text_language();
  if (!image_ready(shown) || !menu_prepare_language(shown)) return false;
  const std::vector<std::uint8_t>& image = s_images[index_of(shown)];
  const qv::TextureArea areas[] = {{704, 256, 320, 256}, {0, 497, 16, 15}};
  if (!qv::texture_store_upload_tim_within(&qv::host_textures(), image.data(), image.size(), areas)) return false;
  return qv::texture_store_upload_tim_moved(&qv::host_textures(), image.data(), image.size(),
                                            qv::online_player_title_texture_moves());
}

// While English is shown its own glyph atlas serves. Otherwise the English glyphs are copied once
// to a separate place, the page to (64, 0) and its colour row to (128, 0), so they can be drawn
// beside the other language. Null means the font is not available now; a later call tries again.
const MenuSpriteDef* menu_latin_font() {
  if (game_text_language() == qv::Language::English) {
    const QvMenuResources* english = menu_resources_of(qv::Language::English);
    return english != nullptr ? &english->assets.glyph_atlas : nullptr;
  }
  if (s_latin_ready) return &s_latin_font;
  if (qv::language_folder(qv::Language::English).empty() || !image_ready(qv::Language::English) ||
      !menu_prepare_language(qv::Language::English)) {
    return nullptr;
  }
  const QvMenuResources* english = menu_resources_of(qv::Language::English);
  if (english == nullptr || english->assets.glyph_atlas.material.source.depth != 0) return nullptr;
  const MenuSpriteDef& atlas = english->assets.glyph_atlas;
  const qv::TextureMove moves[] = {
      {atlas.material.source.page_x, atlas.material.source.page_y, 64, 256, 64, 0},
      {atlas.material.source.clut_x, atlas.material.source.clut_y, 16, 1, 128, 0},
  };
  const std::vector<std::uint8_t>& image = s_images[index_of(qv::Language::English)];
  if (!qv::texture_store_upload_tim_moved(&qv::host_textures(), image.data(), image.size(), moves)) return nullptr;
  // Changes a copy, so the English menu's own atlas still points at its usual place.
  s_latin_font = atlas;
  s_latin_font.material.source.page_x = 64;
  s_latin_font.material.source.page_y = 0;
  s_latin_font.material.source.clut_x = 128;
  s_latin_font.material.source.clut_y = 0;
  s_latin_ready = true;
  return &s_latin_font;
}

// Clearing s_latin_ready makes the next request upload the font again, and an unset
// displayed_language follows the game language once more.
void game_language_reset_module_state() {
  for (int i = 0; i < 2; ++i) {
    s_images[i].clear();
    s_images[i].shrink_to_fit();
    s_loaded[i] = false;
  }
  displayed_language.set = 0;
  s_latin_ready = false;
}
