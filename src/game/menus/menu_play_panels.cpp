// src/game/menus/menu_play_panels.cpp: the panels drawn over play in the menu's style: the pickup feed, the
// message reading and its keys, the pickup preview and the menu of an extra item.
#include "src/game/menus/menu_play_panels.h"

#include <algorithm>
#include <string>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_content.h"
#include "port/platform/host/automap.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/game_language.h"
#include "src/game/render/geometry_render.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_root.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"

namespace {
// Mask with every bit set, so the waits around the item menu cover the whole pad word, not just
// the four bound bits.
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;
// Widest text line in pixels. With the 24 pixels of margin added in menu_draw_reading_panel, a
// full line gives a frame 320 wide, the whole width the panels centre in.
constexpr int LINE_LIMIT = 296;
constexpr float GREY[3] = {0.75f, 0.75f, 0.75f};

// One pad bit, the key number handed to messages_box_press or item_menu_press, and the cue played
// when the bit goes down.
struct Binding {
  std::uint16_t bit;
  std::uint8_t key;
  std::int32_t sound;
};
// Two bits share key 0 and two share key 1, so either pair of directions moves between choices.
// Order matters: the first match wins.
constexpr Binding message_box_bindings[6] = {
    {0x8000, 0, MENU_SOUND_CURSOR},  {0x2000, 1, MENU_SOUND_CURSOR},
    {0x1000, 0, MENU_SOUND_CURSOR},  {0x4000, 1, MENU_SOUND_CURSOR},
    {0x0020, 2, MENU_SOUND_CONFIRM}, {0x0040, 3, MENU_SOUND_CANCEL_OR_ERROR},
};
// The 0x8000 and 0x2000 bits of the message box are not bound here, so they do nothing in the item
// menu.
constexpr Binding item_menu_bindings[4] = {
    {0x1000, 0, MENU_SOUND_CURSOR},
    {0x4000, 1, MENU_SOUND_CURSOR},
    {0x0020, 2, MENU_SOUND_CONFIRM},
    {0x0040, 3, MENU_SOUND_CANCEL_OR_ERROR},
};

// The first binding newly pressed, its sound played; null when none.
template <std::size_t N>
const Binding* pressed_binding(const Binding (&table)[N], std::uint32_t pad, std::uint32_t previous) {
  // A bit counts only when set now and clear in previous, so a held button does not repeat. With
  // pad 0x1020 and previous 0x1000 the result is the 0x0020 entry. If two bits go down together,
  // only the earlier entry is reported.
  for (const Binding& b : table) {
    if ((pad & b.bit) != 0 && (previous & b.bit) == 0) {
      menu_play_input_sound(static_cast<QvMenuSoundCue>(b.sound));
      return &b;
    }
  }
  return nullptr;
}

MenuPoint point(int x, int y) { return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

void draw(const std::vector<MenuTextGlyph>& glyphs, int x, int y, float brightness, std::int32_t depth) {
  menu_draw_text(glyphs, point(x, y), brightness, depth);
}

// Nine translucent quads cut from the row background: the message panel's frame.
void message_frame(int x0, int width, int height) {
  const MenuSpriteDef& s = menu_resources().assets.row_background;
  const int u = s.u, v = s.v, w = s.width, h = s.height;
  // The bottom edge stays at 205 and the frame grows upward with height. A height of 15 gives rows
  // at 178, 184, 199 and 205: 6 pixel borders around the text area.
  const int ys[4] = {193 - height, 199 - height, 199, 205};
  const int vs[4] = {v, v + 6, v + h - 6, v + h};
  const int xs[4] = {x0, x0 + 8, x0 + width - 8, x0 + width};
  const int us[4] = {u, u + 8, u + w - 8, u + w};
  // The middle column stretches an 8 texel strip just left of the right corner, instead of the
  // whole middle of the sprite. The side columns keep their 8 pixel width at any panel width.
  const int middle_u[2] = {u + w - 16, u + w - 8};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int u0 = column == 1 ? middle_u[0] : us[column], u1 = column == 1 ? middle_u[1] : us[column + 1];
      menu_textured_quad(s.material, xs[column], ys[row], xs[column + 1], ys[row + 1], u0, vs[row], u1, vs[row + 1],
                         GREY, true, 2);
    }
  }
}

// An opaque black band behind a line of text drawn at (x, y), a few pixels wider and taller than its
// letters, so the line reads over any floor.
void text_backing(const std::vector<MenuTextGlyph>& glyphs, int x, int y, std::int32_t depth) {
  constexpr int PAD_X = 4, PAD_Y = 2;
  // Both start at 0, the text's own y, so the band always spans that line even when no quad
  // reaches it.
  int top = 0, bottom = 0;
  for (const MenuTextQuad& quad : menu_text_quads(glyphs)) {
    top = std::min(top, quad.y);
    bottom = std::max(bottom, quad.y + quad.height);
  }
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.material.blend = 1;
  face.enhanced = 1;
  face.order_depth = depth;
  // Bit 0 of i picks the right edge and bit 1 the bottom, so the corners run top left, top right,
  // bottom left, bottom right.
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = static_cast<float>((i & 1) != 0 ? x + menu_text_width(glyphs) + PAD_X : x - PAD_X);
    v.screen_y = static_cast<float>((i & 2) != 0 ? y + bottom + PAD_Y : y + top - PAD_Y);
    // Only alpha is set; the colour channels keep their initial zero, which makes the band black.
    v.color[3] = 1.0f;
  }
  qv::host_enqueue_face(face);
}
}  // namespace

void menu_draw_reading_panel(const qv::MessageReading& reading, qv::Language language) {
  // Starts with one empty line, so lines.back() is valid from the first piece and the panel has at
  // least one line of height.
  std::vector<std::vector<MenuTextGlyph>> lines(1);
  for (const qv::MessageTextPiece& piece : reading.pieces) {
    // The piece is tried on a copy, so the current line stays untouched if the result turns out
    // too wide.
    std::vector<MenuTextGlyph> candidate = lines.back();
    menu_spell_onto(candidate, piece.text, language);
    if (piece.item < QV_MENU_ITEM_COUNT) menu_append_item_name(candidate, piece.item);
    // Lines break only between pieces. A piece that overflows is spelled again on a line of its
    // own; one that is too wide by itself stays on an empty line rather than leaving a blank one
    // above it.
    if (!lines.back().empty() && menu_text_width(candidate) > LINE_LIMIT) {
      std::vector<MenuTextGlyph> alone;
      menu_spell_onto(alone, piece.text, language);
      if (piece.item < QV_MENU_ITEM_COUNT) menu_append_item_name(alone, piece.item);
      lines.push_back(std::move(alone));
    } else {
      lines.back() = std::move(candidate);
    }
  }
  const std::vector<MenuTextGlyph> rating = menu_spell_item_name(reading.rating_line, language);
  int text_width = menu_text_width(rating);
  for (const auto& line : lines) text_width = std::max(text_width, menu_text_width(line));
  // Text 200 wide gives a panel of 224 starting at x 48; short text gets the minimum of 168,
  // starting at 76.
  const int width = std::max(text_width + 24, 168);
  const int x0 = (320 - width) / 2;
  const int line_count = static_cast<int>(lines.size());
  // Two lines and a rating give 41: the lines are drawn at y 158 and 173, and the rating at 188.
  const int height = 15 * line_count + (reading.rating_line.empty() ? 0 : 11);
  message_frame(x0, width, height);
  for (int i = 0; i < line_count; ++i) {
    draw(lines[static_cast<std::size_t>(i)], 160 - menu_text_width(lines[static_cast<std::size_t>(i)]) / 2,
         199 - height + 15 * i, 1.0f, 1);
  }
  draw(rating, (320 - menu_text_width(rating)) / 2, 199 - height + 15 * line_count, 0.75f, 1);

  const QvMenuAssets& assets = menu_resources().assets;
  std::vector<std::vector<MenuTextGlyph>> choices;
  std::vector<int> boxes;
  int total = 0;
  for (const std::string& text : reading.choices) {
    choices.push_back(menu_spell(text, language));
    // Widths are gathered first because the row is centred as a whole. Two minimum boxes with the
    // 8 pixel gap total 136, so they start at x 92 and 164.
    boxes.push_back(std::max(menu_text_width(choices.back()) + 20, 64));
    total += boxes.back();
  }
  if (!boxes.empty()) total += 8 * (static_cast<int>(boxes.size()) - 1);
  int x = (320 - total) / 2;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // A cursor outside the list highlights no choice.
    const bool chosen = static_cast<int>(i) == reading.cursor;
    menu_blit_box_translucent(chosen ? assets.option_highlight : assets.option_background, point(x, 212), boxes[i], 2);
    draw(choices[i], x - 4 + (boxes[i] - menu_text_width(choices[i])) / 2, 212, chosen ? 1.0f : 0.6f, 1);
    x += boxes[i] + 8;
  }
}

void menu_append_item_name(std::vector<MenuTextGlyph>& glyphs, std::uint8_t item) {
  if (item >= QV_MENU_ITEM_COUNT) return;
  // Copying stops at the end code or at the end of the row, and each glyph gets the same advance
  // of 14.
  for (const std::int16_t code : menu_resources().items[item].codes) {
    if (code == QV_MENU_GLYPH_END) break;
    MenuTextGlyph g{};
    g.code = static_cast<std::int16_t>(code);
    g.advance = 14;
    glyphs.push_back(g);
  }
}

std::vector<MenuTextGlyph> menu_item_menu_spell(std::span<const qv::MessageTextPiece> pieces,
                                                qv::Language language) {
  std::vector<MenuTextGlyph> glyphs;
  for (const qv::MessageTextPiece& piece : pieces) {
    // A piece of three underscores stands for a gap of 24 pixels. English widens the last glyph's
    // advance, so a gap before any glyph is dropped; other languages append a separate glyph,
    // which works at the start too.
    if (piece.text == "___") {
      if (language == qv::Language::English) {
        if (!glyphs.empty()) glyphs.back().advance = static_cast<std::int16_t>(glyphs.back().advance + 24);
      } else {
        MenuTextGlyph gap{};
        gap.code = 45;
        gap.advance = 24;
        glyphs.push_back(gap);
      }
    } else {
      menu_spell_onto(glyphs, piece.text, language);
    }
    // 255 marks a piece without an item.
    if (piece.item == 255) continue;
    // An extra item's name takes precedence over the item table. An item with neither adds
    // nothing.
    const std::string name = qv::extra_item_name(piece.item, language);
    if (!name.empty()) menu_spell_item_name_onto(glyphs, name, language);
    else if (piece.item < QV_MENU_ITEM_COUNT) menu_append_item_name(glyphs, piece.item);
  }
  return glyphs;
}

void qv_game_menu_draw_pickup_feed() {
  const qv::Language language = qv::game_language();
  const QvSpriteQuad& anchor = hud_sprites[8].sprite;
  const int x = static_cast<std::int16_t>(anchor.x) + render_hud_edge_shift(static_cast<std::int16_t>(anchor.x));
  // The feed begins 2 pixels below HUD sprite 12. The same y runs on through the three loops, so
  // feed rows, notices and co-op notices stack 11 pixels apart without overlapping.
  int y = static_cast<std::int16_t>(hud_sprites[12].sprite.y) + hud_sprites[12].sprite.h + 2;
  for (const qv::CoopFeedRow& row : qv::coop_feed_view(language)) {
    std::vector<MenuTextGlyph> glyphs = menu_spell_item_name(row.text, language);
    if (row.item < QV_MENU_ITEM_COUNT) menu_append_item_name(glyphs, row.item);
    menu_spell_item_name_onto(glyphs, row.after, language);
    draw(glyphs, x, y, row.alpha, 1);
    y += 11;
  }
  for (const qv::MessageNotice& notice : qv::messages_notices()) {
    draw(menu_spell_item_name(notice.text, language), x, y, notice.brightness, 1);
    y += 11;
  }
  for (const qv::CoopFeedRow& row : qv::coop_notice_view(language)) {
    draw(menu_spell_item_name(row.text, language), x, y, row.alpha, 1);
    y += 11;
  }
  const std::vector<MenuTextGlyph> watching = menu_spell(qv::coop_watching_text(language), language);
  if (!watching.empty()) {
    // Centres by counting 14 pixels a glyph: ten glyphs start at x 90.
    const int x = 160 - 7 * static_cast<int>(watching.size());
    // The band takes depth 2 and the text depth 1, which keeps the letters in front.
    text_backing(watching, x, 200, 2);
    draw(watching, x, 200, 1.0f, 1);
  }
}

void qv_game_menu_draw_message_reading() {
  const qv::Language language = qv::game_language();
  const qv::AutomapSnapshot& map = *qv::automap_snapshot();
  const auto reading = qv::messages_reading(language, map.floor, map.player_x, map.player_z);
  // With no reading open, only the prompt is drawn, and nothing when that is empty too.
  if (!reading) {
    const std::vector<MenuTextGlyph> prompt = menu_spell_item_name(qv::messages_prompt(language), language);
    if (!prompt.empty()) draw(prompt, 160 - menu_text_width(prompt) / 2, 198, 1.0f, 1);
    return;
  }
  menu_draw_reading_panel(*reading, language);
}

void qv_game_menu_message_box_input(std::uint32_t pad, std::uint32_t previous) {
  if (const Binding* b = pressed_binding(message_box_bindings, pad, previous)) qv::messages_box_press(b->key);
}

void qv_game_menu_draw_pickup_preview(QvObjectId item) {
  menu_turn_preview_model(220, 140, 1500);

  const MenuPoint name_at = point(128, 36);
  if (!menu_draw_extra_item_name(item, name_at)) {
    MenuGlyphString name{};
    name.position = name_at;
    // Every code is set to the end mark first, so an item outside the table draws an empty name.
    for (std::int16_t& code : name.glyphs.codes) code = QV_MENU_GLYPH_END;
    if (item < QV_MENU_ITEM_COUNT) name.glyphs = menu_resources().items[item];
    menu_draw_string(&menu_resources().assets.glyph_atlas, &name);
  }
  menu_draw_backdrop_tiles(118);  // 48 pixels left of the menu's backdrop
  menu_enqueue_background();
}

// Runs its own frame loop and returns only once item_menu_press gives a nonzero value, which
// becomes the result.
std::uint8_t menu_item_menu() {
  // Waits for release so that the press which opened the menu is not taken as a choice in it.
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  const QvMenuAssets& assets = menu_resources().assets;
  std::uint8_t result = 0;
  while (result == 0) {
    menu_frame_begin();
    const std::uint32_t pad = qv::host_read_buttons();
    // The press is handled before the page is fetched, so the frame drawn below already shows its
    // effect. A closing press still finishes and presents its frame.
    if (const Binding* b = pressed_binding(item_menu_bindings, pad, previous)) result = qv::item_menu_press(b->key);
    previous = pad;
    const qv::Language language = game_text_language();
    const qv::ItemMenuPage page = qv::item_menu_page(language);
    const MenuSpriteDef& bar = assets.row_background;
    menu_textured_quad(bar.material, 8, 16, 8 + bar.width, 16 + bar.height, bar.u, bar.v, bar.u + bar.width,
                       bar.v + bar.height, GREY, true, QV_MENU_DEPTH_SPRITE);
    draw(menu_item_menu_spell(page.title, language), 14, 19, 1.0f, QV_MENU_DEPTH_TEXT);
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      // Rows are 22 pixels apart: the first at y 39, the second at 61.
      const int y = 39 + 22 * static_cast<int>(i);
      const std::vector<MenuTextGlyph> text = menu_item_menu_spell(page.rows[i], language);
      // The bar grows with long text but never gets narrower than its sprite.
      menu_blit_box_translucent(bar, point(26, y + 2), std::max<int>(menu_text_width(text) + 12, bar.width),
                                QV_MENU_DEPTH_SPRITE);
      if (static_cast<int>(i) == page.selected_row) {
        const MenuSpriteDef& cursor = assets.selection_cursor;
        menu_textured_quad(cursor.material, 8, y, 8 + cursor.width, y + cursor.height, cursor.u, cursor.v,
                           cursor.u + cursor.width, cursor.v + cursor.height, GREY, false, QV_MENU_DEPTH_SPRITE);
      }
      draw(text, 28, y + 2, 1.0f, QV_MENU_DEPTH_TEXT);
    }
    for (std::size_t i = 0; i < page.footer.size(); ++i) {
      draw(menu_item_menu_spell(page.footer[i], language), 26, 206 + 14 * static_cast<int>(i), 1.0f,
           QV_MENU_DEPTH_TEXT);
    }
    menu_enqueue_background();
    menu_present_frame();
  }
  // Holds the caller until the closing button is up, so it does not carry over into whatever reads
  // the pad next.
  qv::host_wait_buttons_released(ALL_BUTTONS);
  return result;
}
