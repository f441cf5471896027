// src/game/menus/menu_runtime.h: the menus' drawing toolkit: sprite, box, glyph and number quads, the
// window backdrop, menu pictures kept per language, the preview item model and the menu frame.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/platform/files/language.h"
#include "src/game/map/object_id.h"
#include "src/game/menus/menu_resources.h"
#include "src/lib/console_types.h"

enum QvFormatPaddingMode : std::uint8_t {
  QV_FORMAT_PAD_SPACES = 0,  // places without a digit hold the blank code 10
  QV_FORMAT_PAD_ZEROES = 1,
};

enum QvMenuTextureId : std::int32_t {
  MENU_TEXTURE_LOADING_DATA = 103,
  MENU_TEXTURE_SAVING_DATA = 104,
  QV_MENU_TEXTURE_NONE = 255,
  MENU_TEXTURE_POWER_OFF = 998,
};

enum QvResourceLoadResult : std::int32_t {
  QV_RESOURCE_LOADED = 0,
  QV_RESOURCE_LOAD_FAILED = 1,
};

constexpr std::int16_t QV_MENU_DIGIT_BLANK = 10;
constexpr std::int16_t QV_MENU_DIGIT_SLASH = 11;
constexpr std::int32_t QV_MENU_DEPTH_BACKDROP = 2900;
constexpr std::int32_t QV_MENU_DEPTH_SPRITE = 2000;
constexpr std::int32_t QV_MENU_DEPTH_TEXT = 1000;

// The one menu picture kept so that it follows the text language.
struct MenuImage {
  std::string path;                     // under the data root, such as "QV/TIM/M104."
  std::vector<std::uint8_t> bytes[2];  // per qv::Language; empty when not read
  qv::Language language;               // whose bytes were uploaded last
};

extern std::optional<MenuImage> menu_image;
extern float menu_number_tint[3];  // digit colour multipliers, 1.0 normally
extern std::int32_t menu_item_model_allocation;  // 1 while a preview model holds model slot 4
extern SVECTOR menu_item_preview_rotation;

// One screen-space face: corners (x0, y0) to (x1, y1) as signed 16-bit game pixels, texels (u0, v0)
// to (u1, v1) each taken modulo 256; colour red, green, blue as given, alpha 1.
void menu_textured_quad(const qv::FaceMaterial& material, int x0, int y0, int x1, int y1, int u0, int v0,
                        int u1, int v1, const float color[3], bool translucent, std::int32_t order_depth);
// Opaque at (x - 18, y - 2), depth 2000: the cursor beside a row's text.
void menu_blit_sprite(const MenuSpriteDef* sprite, const MenuPoint* point);
// Semi-transparent at (x - 4, y - 3), depth 2000.
void menu_blit_sprite_translucent(const MenuSpriteDef* sprite, const MenuPoint* point);
// A box of `width` cut from the sprite as left cap, middle and right cap.
void menu_blit_box_translucent(const MenuSpriteDef& sprite, MenuPoint point, std::int32_t width,
                               std::int32_t order_depth);
void menu_draw_string(const MenuSpriteDef* atlas, const MenuGlyphString* string);
void menu_draw_number(const MenuSpriteDef* atlas, const MenuGlyphString* string);
// Writes `width` digit codes and a terminator into out (width + 1 codes); the index of the leading
// digit, or -1 when the number did not fit. A negative value counts as 0.
std::int32_t menu_format_number(std::int32_t value, std::int32_t width, QvFormatPaddingMode mode,
                                std::span<std::int16_t> out);
// "current/maximum" with the number atlas; leaves the string 35 pixels right, holding the maximum.
void menu_draw_vital_fraction(MenuGlyphString& string, std::int32_t current, std::int32_t maximum,
                              std::int32_t unused);
// The four backdrop tiles with their top-left corners at (left, 16) as stored, (left + 71, 16)
// mirrored left to right, (left, 120) mirrored top to bottom and (left + 71, 120) mirrored both ways.
void menu_draw_backdrop_tiles(std::int32_t left);
void menu_draw_window_backdrop();  // trampoline
void qv_game_menu_draw_window_backdrop();
void menu_add_magic_artwork_quad();  // trampoline
void qv_game_menu_add_magic_artwork_quad();
void menu_add_message_image_quad();  // trampoline
void qv_game_menu_add_message_image_quad();
// Reads "QV/" + name in the text language, uploads it and keeps it as the menu picture.
QvResourceLoadResult menu_load_image(const char* name);
// Picture `id` + 1 of the TIM folder; QV_MENU_TEXTURE_NONE loads nothing and succeeds.
QvResourceLoadResult menu_load_texture(QvMenuTextureId id);  // trampoline
QvResourceLoadResult qv_game_menu_load_texture(QvMenuTextureId id);
// Item 255 loads nothing and succeeds.
QvResourceLoadResult menu_load_item_model(QvObjectId item);  // trampoline
QvResourceLoadResult qv_game_menu_load_item_model(QvObjectId item);
void menu_release_item_model();  // trampoline
void qv_game_menu_release_item_model();
// Turns the preview model `step` steps of 4096 and draws it (when one is loaded) at the translation.
void menu_turn_preview_model(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t step = 8);
void menu_frame_begin();  // trampoline
void qv_game_menu_frame_begin();
void menu_present_frame();  // trampoline; waits for the next tick
void qv_game_menu_present_frame();
void menu_runtime_reset_module_state();
