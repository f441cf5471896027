// src/game/menus/menu_runtime.cpp: the menus' drawing toolkit: sprite, box, glyph and number quads, the
// window backdrop, menu pictures kept per language, the preview item model and the menu frame.
#include "src/game/menus/menu_runtime.h"

#include <algorithm>
#include <cstdio>

#include "port/platform/host/frame_handover.h"
#include "port/platform/languages/languages.h"
#include "src/game/render/display.h"
#include "src/game/render/entity_render.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_root.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Turns sprites, boxes, glyphs and digits into textured quads and queues them for the frame opened
// by the menu frame functions. Sizes and texture places come from the prepared menu resources. The
// last loaded picture stays in menu_image as file bytes per language, so that drawing it can first
// bring it in line with the text language. One preview model at a time lives in a fixed slot, and
// menu_item_model_allocation says whether it is there.
std::optional<MenuImage> menu_image;
// Multiplies the grey of digits only; glyphs and their marks ignore it.
float menu_number_tint[3] = {1.0f, 1.0f, 1.0f};
// 1 while a preview model is registered, 0 otherwise; release and drawing both depend on it.
std::int32_t menu_item_model_allocation;
SVECTOR menu_item_preview_rotation;

namespace {
constexpr int ITEM_MODEL_SLOT = 4;
constexpr int ARTWORK_FACE = 8;
constexpr int MESSAGE_FACE = 10;
constexpr float GREY[3] = {0.75f, 0.75f, 0.75f};

int language_index(qv::Language language) { return static_cast<int>(language) & 1; }

// Wraps a texel into 0 to 255 before scaling. The second modulo handles negative input: -1 becomes
// 255 and 260 becomes 4.
float texel(int t) { return static_cast<float>(((t % 256) + 256) % 256) / 256.0f; }

// Opaque quads of an atlas's cell size for each glyph (and its marks) or digit of a string.
void draw_codes(const MenuSpriteDef* atlas, const MenuGlyphString* string, int pitch, bool digits) {
  const float color[3] = {0.75f * menu_number_tint[0], 0.75f * menu_number_tint[1], 0.75f * menu_number_tint[2]};
  // Stops at the end code or after ten codes, so a full row needs no end code.
  for (int i = 0; i < QV_MENU_GLYPHS; ++i) {
    if (string->glyphs.codes[i] == QV_MENU_GLYPH_END) break;
    const auto code = static_cast<std::uint16_t>(string->glyphs.codes[i]);
    const int x = static_cast<std::int16_t>(string->position.x + pitch * i);
    const int y = string->position.y;
    const int x1 = static_cast<std::int16_t>(x + atlas->width), y1 = static_cast<std::int16_t>(y + atlas->height);
    if (digits) {
      // Digits stand in one column, 11 texels apart: digit 3 starts at v 33.
      const int v = code * 11;
      menu_textured_quad(atlas->material, x, y, x1, y1, atlas->u, v, atlas->u + atlas->width, v + atlas->height,
                         color, false, QV_MENU_DEPTH_TEXT);
      continue;
    }
    // The low four bits pick the column and the next eight the row, in cells of 14 by 12. Code
    // 0x25 gives u 70 and v 24. The mark bits above them don't affect the place.
    const int u = (code & 15) * 14, v = ((code >> 4) & 255) * 12;
    menu_textured_quad(atlas->material, x, y, x1, y1, u, v, u + atlas->width, v + atlas->height, GREY, false,
                       QV_MENU_DEPTH_TEXT);
    // A mark is a second quad over the same cell. The two bits are independent, so a glyph can
    // carry both marks.
    if ((code & 0x1000) != 0) {
      menu_textured_quad(atlas->material, x, y, x1, y1, 196, 24, 196 + atlas->width, 24 + atlas->height, GREY,
                         false, QV_MENU_DEPTH_TEXT);
    }
    if ((code & 0x2000) != 0) {
      menu_textured_quad(atlas->material, x, y, x1, y1, 210, 24, 210 + atlas->width, 24 + atlas->height, GREY,
                         false, QV_MENU_DEPTH_TEXT);
    }
  }
}

void upload(const std::vector<std::uint8_t>& bytes) { tim_upload_images(bytes.data(), bytes.size()); }

// Re-uploads the kept picture when the text language changed since it was last uploaded.
void menu_image_compare() {
  if (!menu_image) return;
  const qv::Language language = game_text_language();
  if (menu_image->language == language) return;
  std::vector<std::uint8_t>& bytes = menu_image->bytes[language_index(language)];
  // Empty bytes mean this language's version hasn't been read yet. Once read it is kept, so
  // switching back and forth needs no further file access.
  if (bytes.empty()) {
    std::vector<std::uint8_t> read;
    const std::uint64_t limit = game_graphics_runtime.display_state.asset_load_capacity;
    if (qv::language_file_load(language, menu_image->path.c_str(), read, limit) != qv::FileResult::Ok ||
        read.empty()) {
      // On failure the old picture and its language stay as they are, and the next draw tries
      // again.
      return;
    }
    bytes = std::move(read);
  }
  upload(bytes);
  menu_image->language = language;
}

// Each picture has two templates in a row, one per display buffer: artwork uses face 8 or 9,
// messages 10 or 11. The language check comes first so that the quad shows the right picture.
void add_template_quad(int first_face, std::int32_t depth) {
  menu_image_compare();
  const int buffer = game_graphics_runtime.display_state.buffer_index & 1;
  qv::DrawFace face = menu_resources().assets.textured_faces[first_face + buffer];
  face.order_depth = depth;
  qv::host_enqueue_face(face);
}

void backdrop_tile(const MenuTileSprite& tile, int x, int y, bool mirror_x, bool mirror_y) {
  // Mirroring swaps the texture coordinates of the two edges; the place on screen stays the same.
  const int u0 = mirror_x ? tile.u + tile.width : tile.u, u1 = mirror_x ? tile.u : tile.u + tile.width;
  const int v0 = mirror_y ? tile.v + tile.height : tile.v, v1 = mirror_y ? tile.v : tile.v + tile.height;
  menu_textured_quad(tile.material, x, y, x + tile.width, y + tile.height, u0, v0, u1, v1, GREY, true,
                     QV_MENU_DEPTH_BACKDROP);
}
}  // namespace

void menu_textured_quad(const qv::FaceMaterial& material, int x0, int y0, int x1, int y1, int u0, int v0,
                        int u1, int v1, const float color[3], bool translucent, std::int32_t order_depth) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  // Corners run top left, top right, bottom left, bottom right, and the texture arrays must follow
  // the same order.
  const int xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  const int us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    // Positions are cut to 16 bits, so values outside that range wrap.
    v.screen_x = static_cast<float>(static_cast<std::int16_t>(xs[i]));
    v.screen_y = static_cast<float>(static_cast<std::int16_t>(ys[i]));
    v.u = texel(us[i]);
    v.v = texel(vs[i]);
    v.color[0] = color[0];
    v.color[1] = color[1];
    v.color[2] = color[2];
    v.color[3] = 1.0f;
  }
  face.material = material;
  face.semi_transparent = translucent ? 1 : 0;
  face.order_depth = order_depth;
  face.enhanced = 1;
  qv::host_enqueue_face(face);
}

void menu_blit_sprite(const MenuSpriteDef* sprite, const MenuPoint* point) {
  // The point is a text position; the sprite starts 18 pixels left of it and 2 above.
  const int x = static_cast<std::int16_t>(point->x - 18), y = static_cast<std::int16_t>(point->y - 2);
  const int u = sprite->u % 256, v = sprite->v % 256;
  menu_textured_quad(sprite->material, x, y, x + sprite->width, y + sprite->height, u, v, u + sprite->width,
                     v + sprite->height, GREY, false, QV_MENU_DEPTH_SPRITE);
}

void menu_blit_sprite_translucent(const MenuSpriteDef* sprite, const MenuPoint* point) {
  // Uses a smaller offset than the opaque version, 4 left and 3 up, which the box below shares.
  const int x = static_cast<std::int16_t>(point->x - 4), y = static_cast<std::int16_t>(point->y - 3);
  const int u = sprite->u % 256, v = sprite->v % 256;
  menu_textured_quad(sprite->material, x, y, x + sprite->width, y + sprite->height, u, v, u + sprite->width,
                     v + sprite->height, GREY, true, QV_MENU_DEPTH_SPRITE);
}

// Stretches a sprite to any width in three slices, so that its ends keep their shape while only
// the middle is scaled.
void menu_blit_box_translucent(const MenuSpriteDef& sprite, MenuPoint point, std::int32_t width,
                               std::int32_t order_depth) {
  const auto w = static_cast<std::int16_t>(sprite.width), h = static_cast<std::int16_t>(sprite.height);
  // An end slice is 8 wide, or half the sprite if that is less. For a sprite 64 wide and a width
  // of 100, the middle covers 8 to 92 and the right end 92 to 100.
  const int cap = std::min(w / 2, 8);
  const int total = std::max(width, 2 * cap);
  const int x0 = point.x - 4, y0 = point.y - 3;
  const int u = sprite.u, v = sprite.v;
  // A width too small for both ends gives an empty middle: a width of 10 with ends of 8 draws a
  // box of 16.
  const int middle_end = width > 2 * cap ? width - cap : cap;
  menu_textured_quad(sprite.material, x0, y0, x0 + cap, y0 + h, u, v, u + cap, v + h, GREY, true, order_depth);
  menu_textured_quad(sprite.material, x0 + cap, y0, x0 + middle_end, y0 + h, u + cap, v, u + w - cap, v + h, GREY,
                     true, order_depth);
  menu_textured_quad(sprite.material, x0 + total - cap, y0, x0 + total, y0 + h, u + w - cap, v, u + w, v + h, GREY,
                     true, order_depth);
}

void menu_draw_string(const MenuSpriteDef* atlas, const MenuGlyphString* string) {
  draw_codes(atlas, string, 14, false);
}

void menu_draw_number(const MenuSpriteDef* atlas, const MenuGlyphString* string) {
  draw_codes(atlas, string, 7, true);
}

// Writes the value right-aligned with an end code after it and returns the index of its first
// digit. 57 in width 4 with space padding gives two blanks, 5, 7 and returns 2. It returns -1 for
// a bad width, a short buffer or a value that doesn't fit.
std::int32_t menu_format_number(std::int32_t value, std::int32_t width, QvFormatPaddingMode mode,
                                std::span<std::int16_t> out) {
  if (width < 0 || out.size() < static_cast<std::size_t>(width) + 1) return -1;
  // Gold and other raw-writable values may be negative; they show as 0.
  std::uint32_t rest = value < 0 ? 0u : static_cast<std::uint32_t>(value);
  const std::int16_t fill = mode == QV_FORMAT_PAD_ZEROES ? 0 : QV_MENU_DIGIT_BLANK;
  for (std::int32_t i = 0; i < width; ++i) out[static_cast<std::size_t>(i)] = fill;
  // The end code lets the result go straight into a glyph string for drawing.
  out[static_cast<std::size_t>(width)] = -1;
  if (width == 0) return -1;
  std::int32_t place = width - 1;
  // Written before the loop so that zero still shows one digit.
  out[static_cast<std::size_t>(place)] = static_cast<std::int16_t>(rest % 10);
  while (rest >= 10) {
    rest /= 10;
    // Out of places: the low digits are already written, so 12345 in width 4 leaves 2345 and
    // returns -1.
    if (place == 0) return -1;
    --place;
    out[static_cast<std::size_t>(place)] = static_cast<std::int16_t>(rest % 10);
  }
  return place;
}

// Draws current, slash and maximum by reusing the caller's string, which ends up with the
// maximum's codes and its x moved by 35.
void menu_draw_vital_fraction(MenuGlyphString& string, std::int32_t current, std::int32_t maximum, std::int32_t) {
  const MenuSpriteDef* atlas = &menu_resources().assets.number_atlas;
  auto write = [&](std::int32_t value) {
    // Four digits and the end code.
    std::int16_t codes[5];
    menu_format_number(value, 4, QV_FORMAT_PAD_SPACES, codes);
    for (int i = 0; i < 5; ++i) string.glyphs.codes[i] = static_cast<std::int16_t>(codes[i]);
  };
  write(current);
  menu_draw_number(atlas, &string);
  string.glyphs.codes[0] = QV_MENU_DIGIT_SLASH;
  string.glyphs.codes[1] = QV_MENU_GLYPH_END;
  // Four digits at a pitch of 7 take 28 pixels; the slash takes another 7.
  string.position.x = static_cast<std::int16_t>(string.position.x + 28);
  menu_draw_number(atlas, &string);
  string.position.x = static_cast<std::int16_t>(string.position.x + 7);
  write(maximum);
  menu_draw_number(atlas, &string);
}

// Builds the window from one tile, mirrored across and down so that the four pieces form a
// symmetric frame.
void menu_draw_backdrop_tiles(std::int32_t left) {
  const MenuTileSprite& tile = menu_resources().assets.window_backdrop;
  backdrop_tile(tile, left, 16, false, false);
  backdrop_tile(tile, left + 71, 16, true, false);
  backdrop_tile(tile, left, 120, false, true);
  backdrop_tile(tile, left + 71, 120, true, true);
}

void qv_game_menu_draw_window_backdrop() {
  menu_draw_backdrop_tiles(166);
  menu_enqueue_background();
}

void qv_game_menu_add_magic_artwork_quad() { add_template_quad(ARTWORK_FACE, 500); }

void qv_game_menu_add_message_image_quad() { add_template_quad(MESSAGE_FACE, 0); }

QvResourceLoadResult menu_load_image(const char* name) {
  const std::string path = std::string("QV/") + name;
  const qv::Language language = game_text_language();
  std::vector<std::uint8_t> bytes;
  const std::uint64_t limit = game_graphics_runtime.display_state.asset_load_capacity;
  // Checked before anything is replaced, so a failed load keeps the earlier picture. An empty file
  // counts as a failure.
  if (qv::language_file_load(language, path.c_str(), bytes, limit) != qv::FileResult::Ok || bytes.empty()) {
    return QV_RESOURCE_LOAD_FAILED;
  }
  upload(bytes);
  // A fresh record drops the bytes of the earlier picture in both languages.
  MenuImage image;
  image.path = path;
  image.bytes[language_index(language)] = std::move(bytes);
  image.language = language;
  menu_image = std::move(image);
  return QV_RESOURCE_LOADED;
}

QvResourceLoadResult qv_game_menu_load_texture(QvMenuTextureId id) {
  // Asking for no texture succeeds and leaves the current picture in place.
  if (id == QV_MENU_TEXTURE_NONE) return QV_RESOURCE_LOADED;
  if (id < 0 || id > 998) return QV_RESOURCE_LOAD_FAILED;  // mods may pass any number
  char name[16];
  // File numbers start at 1 and have three digits: id 0 loads M001 and id 998 loads M999, the
  // reason for the limit above.
  std::snprintf(name, sizeof name, "TIM/M%03d.", id + 1);
  return menu_load_image(name);
}

QvResourceLoadResult qv_game_menu_load_item_model(QvObjectId item) {
  // Frees the slot first, so a failed load leaves no model at all.
  menu_release_item_model();
  // Id 255 stands for no model: the old one is released and the call still succeeds.
  if (item != 255) {
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    if (resource_file_load_item_model(&data, item, &size)) return QV_RESOURCE_LOAD_FAILED;
    tmd_register(render_tmd_context(), ITEM_MODEL_SLOT, data, size);
    menu_item_model_allocation = 1;
  }
  // A newly loaded model starts at turn 0 instead of carrying on from the last one.
  menu_item_preview_rotation.vy = 0;
  return QV_RESOURCE_LOADED;
}

void qv_game_menu_release_item_model() {
  // Makes repeated calls harmless, which the item list relies on when it releases more than once.
  if (menu_item_model_allocation != 1) return;
  tmd_release_last_allocation(render_tmd_context(), &memory_arena, ITEM_MODEL_SLOT);
  menu_item_model_allocation = 0;
}

void menu_turn_preview_model(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t step) {
  // A full turn is 4096 units, so the mask wraps it: 4000 plus a step of 200 gives 104. Negative
  // steps wrap as well.
  menu_item_preview_rotation.vy = static_cast<std::int16_t>((menu_item_preview_rotation.vy + step) & 0xFFF);
  MATRIX model{};
  qv::matrix_set_rotation_xyz(menu_item_preview_rotation, model);
  model.t[0] = x;
  model.t[1] = y;
  model.t[2] = z;
  MATRIX fixed{};
  // In this fixed-point format 4096 is 1.0. Two equal light rows are filled and the third stays
  // zero.
  fixed.m[0][0] = fixed.m[0][1] = fixed.m[0][2] = fixed.m[1][0] = fixed.m[1][1] = fixed.m[1][2] = -4096;
  MATRIX light{};
  // Combining the light with the model's rotation keeps it fixed in space while the model turns.
  qv::matrix_multiply_rotation(fixed, model, light);
  // Without a model the angle still advances, but nothing is drawn.
  if (menu_item_model_allocation == 1) menu_render_item_model(&light, &model);
}

void qv_game_menu_frame_begin() {
  game_update_language_comparison();
  display_begin_frame(&game_graphics_runtime.display_state);
}

void qv_game_menu_present_frame() { display_present_frame(&game_graphics_runtime.display_state); }

void menu_runtime_reset_module_state() {
  // With no picture kept, a language change uploads nothing until the next load.
  menu_image.reset();
  qv::restore_initial_value(menu_item_model_allocation);
  qv::restore_initial_value(menu_item_preview_rotation);
}
