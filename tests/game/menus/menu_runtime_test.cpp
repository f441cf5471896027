// tests/game/menus/menu_runtime_test.cpp: the menu toolkit's quads, numbers and vital fractions, the window
// backdrop, and menu pictures read once per language.
#include "src/game/menus/menu_runtime.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/texture_store.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_resources.h"
#include "tests/support/menu_host.h"
#include "tests/support/tim_builder.h"

namespace {
using qv::Language;

// Runs the menu drawing calls inside a test host and checks the quads they emit, then the number
// formatter and the cache of menu pictures. Tests build a sprite or glyph row, pass a drawing
// callback to faces_of and inspect the faces it returns, in the order drawn. The host is set up
// with both English and Japanese, which the picture test needs to switch between them. The number
// tint, the displayed language and the loaded picture are globals shared with the code under test,
// so the order of calls matters.
class MenuRuntime : public testing::Test {
 protected:
  std::vector<qv::DrawFace> faces_of(const std::function<void()>& draw) { return host.faces_of(draw); }
  static MenuSpriteDef sprite(int u, int v, int w, int h) {
    MenuSpriteDef s{};
    s.material = qv::face_material_from_words(0x15, 0x7C00);
    s.u = static_cast<std::uint16_t>(u);
    s.v = static_cast<std::uint16_t>(v);
    s.width = static_cast<std::uint16_t>(w);
    s.height = static_cast<std::uint16_t>(h);
    return s;
  }
  static MenuGlyphString row(int x, int y, std::vector<std::uint16_t> codes) {
    MenuGlyphString s{};
    s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    // Value-initialised codes are 0, which is a real glyph (the digit 0 in a number row), so
    // unused places must be set to the end code first. The given codes must fit the row.
    for (std::int16_t& c : s.glyphs.codes) c = QV_MENU_GLYPH_END;
    for (std::size_t i = 0; i < codes.size(); ++i) s.glyphs.codes[i] = codes[i];
    return s;
  }
  static std::vector<std::uint16_t> codes_of(const MenuGlyphString& s) {
    std::vector<std::uint16_t> out;
    for (const std::int16_t c : s.glyphs.codes) {
      if (c == QV_MENU_GLYPH_END) break;
      out.push_back(c);
    }
    return out;
  }

  qvtest::MenuHost host{{Language::English, Language::Japanese}};
};

TEST_F(MenuRuntime, BlitsPlaceTheirQuadsWithTheirDepthAndBlend) {
  const MenuSpriteDef s = sprite(192, 8, 64, 12);
  const MenuPoint at{100, 50};
  const auto faces = faces_of([&] {
    menu_blit_sprite(&s, &at);
    menu_blit_sprite_translucent(&s, &at);
  });
  ASSERT_EQ(faces.size(), 2u);
  // The opaque blit shifts the point by (-18, -2): 100 becomes 82 and 50 becomes 48. Adding the 64
  // by 12 size gives the far corner, 146 and 60.
  EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_x, 82.0f);
  EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_y, 48.0f);
  EXPECT_FLOAT_EQ(faces[0].vertices[3].screen_x, 146.0f);
  EXPECT_FLOAT_EQ(faces[0].vertices[3].screen_y, 60.0f);
  EXPECT_FLOAT_EQ(faces[0].vertices[0].u, 0.75f);
  // The right edge is 192 + 64 = 256, one past the last texel of the page.
  EXPECT_FLOAT_EQ(faces[0].vertices[1].u, 0.0f);  // texel 256 wraps to 0
  EXPECT_FLOAT_EQ(faces[0].vertices[0].color[0], 0.75f);
  EXPECT_EQ(faces[0].order_depth, 2000);
  EXPECT_EQ(faces[0].semi_transparent, 0);
  EXPECT_EQ(faces[0].enhanced, 1);
  // The translucent blit has a different shift, (-4, -3), so the same point gives 96 and 47.
  EXPECT_FLOAT_EQ(faces[1].vertices[0].screen_x, 96.0f);
  EXPECT_FLOAT_EQ(faces[1].vertices[0].screen_y, 47.0f);
  EXPECT_EQ(faces[1].semi_transparent, 1);
}

TEST_F(MenuRuntime, BoxesStretchTheirMiddleBetweenCaps) {
  const MenuSpriteDef s = sprite(0, 0, 40, 10);
  struct Case {
    int width;
    float middle_right, right_left, right_right;
  };
  // The box starts 4 left of x, at 2, and its left cap ends at 10. At width 100 it ends at 102 and
  // the right cap starts at 94. Width 10 has no room for two caps of 8, so the middle shrinks to
  // nothing and the right cap still follows the left one, ending at 18.
  const Case cases[] = {{10, 10.0f, 10.0f, 18.0f}, {100, 94.0f, 94.0f, 102.0f}};  // caps of 8
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto faces = faces_of([&] { menu_blit_box_translucent(s, {6, 3}, c.width, 7); });
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_x, 2.0f);
    EXPECT_FLOAT_EQ(faces[0].vertices[1].screen_x, 10.0f);
    EXPECT_FLOAT_EQ(faces[1].vertices[0].screen_x, 10.0f);
    EXPECT_FLOAT_EQ(faces[1].vertices[1].screen_x, c.middle_right);
    EXPECT_FLOAT_EQ(faces[2].vertices[0].screen_x, c.right_left);
    EXPECT_FLOAT_EQ(faces[2].vertices[1].screen_x, c.right_right);
    // The right cap takes the last 8 texels of the sprite's 40, so it starts at 32.
    EXPECT_FLOAT_EQ(faces[2].vertices[0].u, 32 / 256.0f);
    EXPECT_EQ(faces[2].order_depth, 7);
  }
}

TEST_F(MenuRuntime, StringsAndNumbersStopAtTheEndCode) {
  const MenuSpriteDef atlas = sprite(0, 0, 14, 12);
  const MenuGlyphString empty = row(0, 0, {});
  EXPECT_TRUE(faces_of([&] { menu_draw_string(&atlas, &empty); }).empty());
  // The low byte of 0x3012 is the atlas cell, row 1 and column 2, hence v 12 and u 28. The bits
  // 0x1000 and 0x2000 each add a mark as a further quad, so ten codes give twelve faces.
  const MenuGlyphString full = row(10, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x3012});
  const auto faces = faces_of([&] { menu_draw_string(&atlas, &full); });
  ASSERT_EQ(faces.size(), 12u);  // the last glyph carries both marks
  EXPECT_FLOAT_EQ(faces[9].vertices[0].screen_x, 10.0f + 14 * 9);
  EXPECT_FLOAT_EQ(faces[9].vertices[0].u, (2 * 14) / 256.0f);
  EXPECT_FLOAT_EQ(faces[9].vertices[0].v, 12 / 256.0f);
  // The marks have their own cells in the atlas, at u 196 and 210.
  EXPECT_FLOAT_EQ(faces[10].vertices[0].u, 196 / 256.0f);
  EXPECT_FLOAT_EQ(faces[11].vertices[0].u, 210 / 256.0f);
  EXPECT_EQ(faces[11].order_depth, 1000);

  menu_number_tint[1] = 2.0f;
  // Code 10 is the blank. Digits are 7 pixels apart, so the 3 stands at 4 + 7 = 11, and its
  // graphics start at v 3 * 11 = 33.
  const MenuGlyphString digits = row(4, 6, {10, 3});
  const auto numbers = faces_of([&] { menu_draw_number(&atlas, &digits); });
  // The tint is a global that outlives the test, so it is put back before the ASSERT, which could
  // leave the test early.
  menu_number_tint[1] = 1.0f;
  ASSERT_EQ(numbers.size(), 2u);  // the blank is a quad too
  EXPECT_FLOAT_EQ(numbers[1].vertices[0].screen_x, 11.0f);
  EXPECT_FLOAT_EQ(numbers[1].vertices[0].v, 33 / 256.0f);
  // The usual 0.75 times the tint of 2.
  EXPECT_FLOAT_EQ(numbers[1].vertices[0].color[1], 1.5f);
}

TEST_F(MenuRuntime, NumbersAreFormattedIntoTheirPlaces) {
  struct Case {
    std::int32_t value, width;
    QvFormatPaddingMode mode;
    std::vector<std::int16_t> codes;
    std::int32_t lead;
  };
  // The result is the place of the first significant digit: 2 for 7 in three places, 0 when the
  // number just fits. It is -1 when higher digits were cut off or there are no places at all. Zero
  // still shows one digit, also with space padding.
  const Case cases[] = {
      {7, 3, QV_FORMAT_PAD_ZEROES, {0, 0, 7, -1}, 2},
      {12345, 4, QV_FORMAT_PAD_SPACES, {2, 3, 4, 5, -1}, -1},
      {5, 0, QV_FORMAT_PAD_SPACES, {-1}, -1},
      {0, 2, QV_FORMAT_PAD_SPACES, {10, 0, -1}, 1},
      {-40, 3, QV_FORMAT_PAD_SPACES, {10, 10, 0, -1}, 2},  // a raw-written negative gold shows 0
      {1234, 4, QV_FORMAT_PAD_SPACES, {1, 2, 3, 4, -1}, 0},
      {1234567, 6, QV_FORMAT_PAD_SPACES, {2, 3, 4, 5, 6, 7, -1}, -1},  // gold shows its six low digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The buffer has exactly one place more than the width, for the end code, and is filled with
    // 99 so that a place left unwritten shows up.
    std::vector<std::int16_t> out(static_cast<std::size_t>(c.width) + 1, 99);
    EXPECT_EQ(menu_format_number(c.value, c.width, c.mode, out), c.lead);
    EXPECT_EQ(out, c.codes);
  }
}

TEST_F(MenuRuntime, VitalFractionsDrawCurrentSlashAndMaximum) {
  MenuGlyphString s = row(100, 40, {});
  // Both numbers take four places padded with blanks, with the slash (code 11) between them: 4 + 1
  // + 4 = 9 quads, 7 pixels apart.
  const auto faces = faces_of([&] { menu_draw_vital_fraction(s, 5, 120, 0); });
  ASSERT_EQ(faces.size(), 9u);
  const float xs[9] = {100, 107, 114, 121, 128, 135, 142, 149, 156};
  const int codes[9] = {10, 10, 10, 5, 11, 10, 1, 2, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(faces[i].vertices[0].screen_x, xs[i]) << i;
    EXPECT_FLOAT_EQ(faces[i].vertices[0].v, (codes[i] * 11 % 256) / 256.0f) << i;
  }
  // The caller's row is changed by the call: it is left holding the maximum, at 100 + 5 * 7 = 135,
  // so it must be set up again before it is reused.
  EXPECT_EQ(s.position.x, 135);
  EXPECT_EQ(codes_of(s), (std::vector<std::uint16_t>{10, 1, 2, 0}));
}

TEST_F(MenuRuntime, TheBackdropMirrorsItsTilesAndEndsWithTheBackground) {
  const MenuTileSprite& tile = menu_resources().assets.window_backdrop;
  const auto faces = faces_of([] { menu_draw_window_backdrop(); });
  ASSERT_GE(faces.size(), 5u);  // four tiles and the background's one template face
  EXPECT_FLOAT_EQ(faces[1].vertices[0].screen_x, 237.0f);
  // Starting from the far edge of the tile's texels is what mirrors it: face 1 is flipped left to
  // right and face 3 top to bottom.
  EXPECT_FLOAT_EQ(faces[1].vertices[0].u, static_cast<float>((tile.u + tile.width) % 256) / 256.0f);
  EXPECT_FLOAT_EQ(faces[3].vertices[0].screen_y, 120.0f);
  EXPECT_FLOAT_EQ(faces[3].vertices[0].v, static_cast<float>((tile.v + tile.height) % 256) / 256.0f);
  EXPECT_EQ(faces[0].order_depth, 2900);
  EXPECT_EQ(faces[0].semi_transparent, 1);
  EXPECT_EQ(faces.back().order_depth, 3000);
}

TEST_F(MenuRuntime, MenuPicturesAreReadOncePerLanguage) {
  const auto tim = [](std::uint16_t fill) {
    // The two languages get pictures of different colours at the same place, so one pixel tells
    // which of them was uploaded last.
    const std::vector<std::uint8_t> bytes = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(700, 300, 2, 1, fill));
    return std::string(bytes.begin(), bytes.end());
  };
  qvtest::write_file(host.folder(Language::Japanese) / "QV" / "TIM" / "M104.", tim(0x001F));
  qvtest::write_file(host.folder(Language::English) / "QV" / "TIM" / "M104.", tim(0x7C00));
  // Texture memory is 1024 pixels wide, so the pixel at (700, 300) has index 700 + 300 * 1024.
  const auto pixel = [] { return qv::host_textures().pixels.at(700 + 300 * 1024); };
  for (const Language language : {Language::Japanese, Language::English}) {
    std::filesystem::remove(host.folder(language) / "QV" / "TIM" / "M105.");
  }

  // Asking for no picture counts as a success but leaves nothing loaded; a missing file is a
  // failure and leaves nothing loaded either.
  EXPECT_EQ(menu_load_texture(QV_MENU_TEXTURE_NONE), QV_RESOURCE_LOADED);
  EXPECT_FALSE(menu_image.has_value());
  EXPECT_EQ(menu_load_texture(MENU_TEXTURE_SAVING_DATA), QV_RESOURCE_LOAD_FAILED);  // no M105.
  EXPECT_FALSE(menu_image.has_value());
  EXPECT_EQ(menu_load_texture(MENU_TEXTURE_LOADING_DATA), QV_RESOURCE_LOADED);
  ASSERT_TRUE(menu_image.has_value());
  EXPECT_EQ(menu_image->path, "QV/TIM/M104.");
  EXPECT_EQ(pixel(), 0x001F);

  // Only the displayed language changes here, with no new load call: drawing the quad must notice
  // the change and upload the other language's picture.
  displayed_language = {Language::English, 1};
  faces_of([] { menu_add_message_image_quad(); });
  EXPECT_EQ(pixel(), 0x7C00);
  EXPECT_FALSE(menu_image->bytes[1].empty());
  // With both files gone, the uploads below can only come from the bytes kept in menu_image.
  std::filesystem::remove(host.folder(Language::English) / "QV" / "TIM" / "M104.");
  std::filesystem::remove(host.folder(Language::Japanese) / "QV" / "TIM" / "M104.");
  displayed_language = {Language::Japanese, 1};
  const auto faces = faces_of([] { menu_add_magic_artwork_quad(); });
  EXPECT_EQ(pixel(), 0x001F);  // the kept bytes, not the file
  displayed_language = {Language::English, 1};
  faces_of([] { menu_add_message_image_quad(); });
  EXPECT_EQ(pixel(), 0x7C00);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].order_depth, 500);
}
}  // namespace
