// tests/game/menus/menu_resources_test.cpp: "COM/STAT.DAT" decoded into menu faces, sprites, windows and
// prices.
#include "src/game/menus/menu_resources.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/chunk_builder.h"
#include "tests/support/menu_font.h"
#include "tests/support/world_builder.h"

namespace {
// Decodes a menu data file made by the test support and checks what comes out: faces, tile
// sprites, window rows, prices and spell names. Most tests start from the same English bytes; the
// fault cases alter a byte or two of a copy, or cut off the end, before decoding. Texts are
// compared as code lists, one overload of codes_of reading a decoded row and the other encoding
// the expected text. The last test skips decoding and asks for the resources of languages that
// were not prepared.
std::unique_ptr<QvMenuResources> decode(const std::string& bytes) {
  auto out = std::make_unique<QvMenuResources>();
  menu_resources_decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.get());
  return out;
}

// A glyph row's codes up to its end, or a text's in the world's English atlas.
std::vector<std::uint16_t> codes_of(const MenuGlyphRow& row) {
  std::vector<std::uint16_t> out;
  for (const std::int16_t code : row.codes) {
    // A row may use all its codes and then has no end code, so the loop must also stop at the end
    // of the array.
    if (code == QV_MENU_GLYPH_END) break;
    out.push_back(code);
  }
  return out;
}
std::vector<std::uint16_t> codes_of(const std::u32string& text) {
  return qvtest::menu_glyph_codes(qvtest::TreeLanguage::English, text);
}

TEST(MenuResources, DecodesFacesSpritesAndPrices) {
  const std::string stat = qvtest::world_stat_dat(qvtest::TreeLanguage::English);
  ASSERT_EQ(stat.size(), QV_STAT_DAT_BYTES);
  const auto r = decode(stat);
  const qv::DrawFace& face = r->assets.textured_faces[0];
  EXPECT_EQ(face.vertex_count, 4);
  EXPECT_EQ(face.material.textured, 1);
  EXPECT_EQ(face.material.source.page_x, 320);
  EXPECT_EQ(face.material.source.page_y, 256);
  EXPECT_EQ(face.material.source.depth, 0);
  EXPECT_EQ(face.material.blend, 1);
  EXPECT_FLOAT_EQ(face.vertices[3].screen_x, 48.0f);
  // Texture coordinates are texels divided by 256, so this right-hand corner lies on texel 31.
  EXPECT_FLOAT_EQ(face.vertices[1].u, 31 / 256.0f);
  EXPECT_FLOAT_EQ(face.vertices[0].color[0], 1.0f);  // 128 is the texture unchanged
  EXPECT_EQ(r->assets.textured_faces[1].vertex_count, 0);  // an empty template
  const qv::DrawFace& flat = r->assets.flat_faces[0];
  EXPECT_EQ(flat.material.textured, 0);
  EXPECT_EQ(flat.semi_transparent, 1);
  EXPECT_FLOAT_EQ(flat.vertices[2].color[0], 1.0f);
  EXPECT_EQ(r->assets.glyph_atlas.material.source.page_x, 768);
  EXPECT_EQ(r->assets.glyph_atlas.material.source.clut_y, qvtest::MENU_TEXT_CLUT_Y);
  EXPECT_EQ(r->assets.window_backdrop.material.source.page_x, 832);
  EXPECT_EQ(r->buy_prices[3][0], 30u);
  EXPECT_EQ(r->buy_prices[3][1], 60u);
  EXPECT_EQ(r->sell_prices[79][0], 395u);
  EXPECT_EQ(r->sell_prices[79][1], 0u);
  EXPECT_EQ(codes_of(r->magic[8]),
            codes_of(qvtest::world_magic_name(qvtest::TreeLanguage::English, 8)));
}

TEST(MenuResources, WindowFixes) {
  constexpr int PITCH = qvtest::MENU_WINDOW_ROW_PITCH;
  const auto text = [](int window, int row) {
    return codes_of(qvtest::world_menu_text(qvtest::TreeLanguage::English, window, row));
  };
  const auto r = decode(qvtest::world_stat_dat(qvtest::TreeLanguage::English));
  const MenuWindowLayout& w0 = r->windows[0];
  EXPECT_EQ(codes_of(w0.rows[6].glyphs), text(0, 6));
  // Decoded row 7 is blank, and its source text appears twice, in rows 8 and 9, one and two
  // pitches below row 7.
  EXPECT_EQ(w0.rows[7].glyphs.codes[0], QV_MENU_GLYPH_END);
  EXPECT_EQ(codes_of(w0.rows[8].glyphs), text(0, 7));  // row 7's text, one pitch lower
  EXPECT_EQ(w0.rows[8].position.y, w0.rows[7].position.y + PITCH);
  EXPECT_EQ(codes_of(w0.rows[9].glyphs), text(0, 7));
  EXPECT_EQ(w0.rows[9].position.y, w0.rows[7].position.y + 2 * PITCH);
  // Decoded rows and source rows need not share an index: here row 3 takes source text 4, and in
  // window 6 text 4 moves down to row 5, leaving row 4 blank.
  EXPECT_EQ(codes_of(r->windows[4].rows[3].glyphs), text(4, 4));
  EXPECT_EQ(codes_of(r->windows[6].rows[5].glyphs), text(6, 4));
  EXPECT_EQ(r->windows[6].rows[4].glyphs.codes[0], QV_MENU_GLYPH_END);
  EXPECT_EQ(r->windows[6].rows[5].position.y, r->windows[6].rows[4].position.y + PITCH);
}

TEST(MenuResources, TemplateFaults) {
  const std::string stat = qvtest::world_stat_dat(qvtest::TreeLanguage::English);
  std::string raw = stat;
  // Code 0x2D makes the face raw, so its colour bytes do not count: red is 7, yet the colour is
  // still 1.0, the value that 128 gives.
  raw[7] = 0x2D;
  raw[4] = 7;
  EXPECT_FLOAT_EQ(decode(raw)->assets.textured_faces[0].vertices[0].color[0], 1.0f);
  EXPECT_EQ(decode(raw)->assets.textured_faces[0].material.raw, 1);
  std::string depth = stat;
  // 0x95 has bit 7 set, which raises the depth from 0 to 1. The cast is there because the value
  // does not fit a signed char.
  depth[22] = static_cast<char>(0x95);
  EXPECT_EQ(decode(depth)->assets.textured_faces[0].material.source.depth, 1);

  std::string wrong = stat;
  // EXPECT_DEATH runs its statement in a child process, so a decoder that aborts does not end the
  // tests that follow.
  wrong[7] = 0x28;
  EXPECT_DEATH(decode(wrong), "Unsupported menu template in COM/STAT.DAT");
  std::string dirty = stat;
  // Templates are 40 bytes apart, so this is byte 5 of the second one, which is empty. An empty
  // template must be zero throughout; a stray byte is fatal, not ignored.
  dirty[40 + 5] = 1;
  EXPECT_DEATH(decode(dirty), "Invalid empty menu template in COM/STAT.DAT");
  EXPECT_DEATH(decode(stat.substr(0, stat.size() - 1)), "Truncated COM/STAT.DAT");
}

TEST(MenuResources, LanguagesNotPreparedAreNull) {
  // The reset drops resources that earlier tests in the same process may have prepared; without it
  // the lookups could find them.
  item_reset_module_state();
  EXPECT_EQ(menu_resources_of(qv::Language::Japanese), nullptr);
  EXPECT_EQ(menu_resources_of(qv::Language::English), nullptr);
}
}  // namespace
