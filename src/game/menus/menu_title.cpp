// src/game/menus/menu_title.cpp: the title menu drawn in the game's menu style over the title scene: the
// heading box with its counter, the code box, the introduction lines, the letter grid, the scrolling
// list with its pinned rows, the details band, the note, the main title's choice bar and the co-op
// profile's figure.
#include "src/game/menus/menu_title.h"

#include <algorithm>
#include <string>

#include "port/ext/online/online_players.h"
#include "port/ext/title/title.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/input/menu_pointer.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/menus/menu_text.h"

namespace {
// Draws one frame of the title menu from a page description and registers its rows with the menu
// pointer as it goes. A page without a heading is the main title and gets a bar of choices; any
// other page is laid out from top to bottom by a running y, through typed text, introduction,
// letter grid and row list. The page's rows form one array cut into grid letters, scrolling rows
// and pinned rows, and pointer indices are positions in that array. The list is drawn before the
// heading, because it returns the counter that the heading box must make room for.
constexpr std::int32_t TEXT_DEPTH = 1000;
constexpr std::int32_t BOX_DEPTH = 2000;
constexpr float DIMMED = 0.45f;

MenuPoint at(int x, int y) { return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

// The box's visible left edge is taken as 4 pixels left of its point, as in the pointer areas,
// hence the 4 taken off the text. With x 26, width 28 and text 9 wide, the box covers 22 to 50 and
// the text starts at 31.
void title_draw_box(const std::string& text, int x, int y, int width, bool highlighted, qv::Language language) {
  const QvMenuAssets& assets = menu_resources().assets;
  menu_blit_box_translucent(highlighted ? assets.option_highlight : assets.option_background, at(x, y), width,
                            BOX_DEPTH);
  const std::vector<MenuTextGlyph> glyphs = menu_spell(text, language);
  menu_draw_text(glyphs, at(x + (width - menu_text_width(glyphs)) / 2 - 4, y), 1.0f, TEXT_DEPTH);
}

void title_draw_row(const qv::TitleRowText& row, int index, MenuPoint point, qv::Language language) {
  const QvMenuAssets& assets = menu_resources().assets;
  const std::vector<MenuTextGlyph> label = menu_spell(row.text, language);
  const int width = std::max<int>(menu_text_width(label) + 12, assets.row_background.width);
  // The index is the row's place in the page and not on the screen, so it stays the same when the
  // list scrolls. For a row at x 26 with a value, the area is 22 to 286, which ends at the right
  // edge of the value box.
  const bool pressed = qv::host_menu_row(index, point.x - 4, point.y - 3,
                                         row.value.empty() ? width : 290 - point.x, assets.row_background.height);
  menu_blit_box_translucent(pressed ? assets.row_confirmed_background : assets.row_background, point, width,
                            BOX_DEPTH);
  if (row.selected) menu_blit_sprite(&assets.selection_cursor, &point);
  const float brightness = row.enabled ? 1.0f : DIMMED;
  menu_draw_text(label, at(point.x + 2, point.y), brightness, TEXT_DEPTH);
  if (row.value.empty()) return;
  menu_blit_box_translucent(row.selected ? assets.option_highlight : assets.option_background, at(180, point.y),
                            110, BOX_DEPTH);
  const std::vector<MenuTextGlyph> value = menu_spell(row.value, language);
  menu_draw_text(value, at((110 - menu_text_width(value)) / 2 + 176, point.y), brightness, TEXT_DEPTH);
}

// Spreads the labels over 288 pixels. The widths are summed first because the gap depends on the
// total: three labels of 138 in all get gaps of 75 and start at x 16, ending at 304.
void draw_choice_bar(const qv::TitleText& page, qv::Language language) {
  const QvMenuAssets& assets = menu_resources().assets;
  std::vector<std::vector<MenuTextGlyph>> labels;
  int total = 0;
  for (const qv::TitleRowText& row : page.rows) {
    labels.push_back(menu_spell(row.text, language));
    total += menu_text_width(labels.back());
  }
  const int k = static_cast<int>(labels.size());
  // At least one gap is counted, which keeps the division below from dividing by zero when there
  // are fewer than two labels.
  const int t = k > 1 ? k - 1 : 1;
  int gap = (288 - total) / t;
  // Labels too wide for the bar keep a gap of 6 and run past the margins equally on both sides.
  if (gap < 7) gap = 6;
  int x = (320 - total - t * gap) / 2;
  for (int i = 0; i < k; ++i) {
    const int width = menu_text_width(labels[i]);
    // The area starts 15 pixels before the label so that it also takes in the cursor, and ends
    // with the label.
    qv::host_menu_row(i, x - 15, 212, width + 15, assets.row_background.height);
    if (page.rows[i].selected) {
      const MenuPoint cursor = at(x + 3, 215);
      menu_blit_sprite(&assets.selection_cursor, &cursor);
    }
    menu_draw_text(labels[i], at(x, 215), page.rows[i].enabled ? 1.0f : DIMMED, TEXT_DEPTH);
    x += width + gap;
  }
}

void draw_centred(const std::string& text, int y, qv::Language language) {
  const std::vector<MenuTextGlyph> glyphs = menu_spell(text, language);
  menu_draw_text(glyphs, at((320 - menu_text_width(glyphs)) / 2 - 4, y), 1.0f, TEXT_DEPTH);
}

// The rows' list under the grid: which rows show, and the counter when they do not all fit.
std::string draw_list(const qv::TitleText& page, int g, int y, qv::Language language) {
  const int total = static_cast<int>(page.rows.size());
  const int pinned = std::clamp(page.fixed_rows, 0, total - g);
  const int n = total - pinned;
  // With the selection in the grid or on a pinned row, focus stays at g and the list shows its
  // beginning.
  int focus = g;
  for (int i = g; i < n; ++i) {
    if (page.rows[i].selected) {
      focus = i;
      break;
    }
  }
  const int room = (page.details.empty() ? 206 : 151) - y;
  // A row takes 22 pixels and seven need 154. With a details band and y at 41 the room is 110, so
  // five slots; two pinned rows leave three for scrolling.
  int slots = room >= 154 ? 7 : std::max(room / 22, 1);
  slots = std::max(slots - pinned, 1);
  const int list_rows = n - g;
  int shown = 0;
  if (list_rows > 0) {
    // Keeps the focused row in the middle slot until an end is reached. With g 0, ten rows and
    // seven slots, focus 5 shows rows 2 to 8, while focus 8 stops at rows 3 to 9. The inner max
    // keeps the bounds in order when the list is shorter than its slots.
    const int first = std::clamp(std::min(n - 1, focus) - slots / 2, g, std::max(g, n - slots));
    shown = std::min(slots, list_rows);
    for (int k = 0; k < shown; ++k) title_draw_row(page.rows[first + k], first + k, at(26, y + 22 * k), language);
  }
  for (int k = 0; k < pinned; ++k) title_draw_row(page.rows[n + k], n + k, at(26, y + 22 * shown + 22 * k), language);
  // The bound is tested first because focus equals n when nothing scrolls, and may then lie past
  // the last row. The selected test rules out the fallback focus.
  const bool focus_in_list = focus < n && page.rows[focus].selected;
  if (list_rows > slots && focus_in_list) return std::to_string(focus - g + 1) + "/" + std::to_string(list_rows);
  return {};
}

void draw_details_band(const qv::TitleText& page, qv::Language language) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.material.blend = 1;
  face.enhanced = 1;
  face.order_depth = 2900;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of the index picks right over left and bit 1 bottom over top, giving the corners in
    // the order top left, top right, bottom left, bottom right.
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = (i & 1) != 0 ? 320.0f : 0.0f;
    v.screen_y = (i & 2) != 0 ? 206.0f : 148.0f;
    v.color[3] = 1.0f;
  }
  qv::host_enqueue_face(face);
  for (std::size_t i = 0; i < page.details.size(); ++i) {
    menu_draw_text(menu_spell(page.details[i], language), at(28, 151 + 14 * static_cast<int>(i)), 1.0f, TEXT_DEPTH);
  }
}
}  // namespace

bool qv_game_menu_title_draw() {
  const qv::Language language = game_text_language();
  const qv::TitleText page = qv::title_text(language);
  int selected = 0;
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    if (page.rows[i].selected) selected = static_cast<int>(i);
  }
  qv::host_menu_widget(1, selected);
  const bool main_title = page.heading.empty();
  if (main_title) {
    draw_choice_bar(page, language);
  } else {
    const QvMenuAssets& assets = menu_resources().assets;
    int y = 41;
    // A page with a letter grid shows the box even while nothing has been typed, so the grid does
    // not move when the first letter arrives.
    if (!page.typed.empty() || page.columns != 0) {
      const int width = std::max<int>(menu_text_width(menu_spell(page.typed, language)) + 12, 110);
      title_draw_box(page.typed, (320 - width) / 2 + 4, 41, width, true, language);
      y = 85;
    }
    for (const std::string& line : page.intro) {
      draw_centred(line, y, language);
      y += 14;
    }
    if (!page.intro.empty()) y += 14;
    int g = 0;
    if (page.columns != 0) {
      const int cols = page.columns;
      g = std::min<int>(page.letters, static_cast<int>(page.rows.size()));
      // The cells share 268 pixels. Nine columns give a pitch of 29 and cells 25 wide; seven give
      // 38, where the cell stays at 28 and the step is held to 34.
      const int pitch = 268 / cols;
      const int width = pitch < 32 ? pitch - 4 : 28;
      for (int i = 0; i < g; ++i) {
        const int x = std::min(pitch, 34) * (i % cols);
        const int cell_y = y + 22 * (i / cols);
        const bool pressed = qv::host_menu_row(i, x + 22, cell_y - 3, width, assets.option_background.height);
        title_draw_box(page.rows[i].text, x + 26, cell_y, width, pressed || page.rows[i].selected, language);
      }
      // Rounds up to whole grid rows: 26 letters in nine columns take three rows, or 66 pixels.
      y += (g + cols - 1) / cols * 22;
    }
    const std::string counter = draw_list(page, g, y, language);
    const std::vector<MenuTextGlyph> heading = menu_spell(page.heading, language);
    const std::vector<MenuTextGlyph> count = menu_spell(counter, language);
    int width = menu_text_width(heading) + 12;
    if (!counter.empty()) width += menu_text_width(count) + 10;
    width = std::max<int>(width, assets.row_background.width);
    menu_blit_box_translucent(assets.row_background, at(12, 19), width, BOX_DEPTH);
    menu_draw_text(heading, at(14, 19), 1.0f, TEXT_DEPTH);
    // Right-aligns the counter. A heading of 60 and a counter of 20 make a width of 102 if the
    // sprite is no wider, so the counter starts at 84, ten pixels after the heading ends.
    if (!counter.empty()) menu_draw_text(count, at(width - menu_text_width(count) + 2, 19), 1.0f, TEXT_DEPTH);
    if (!page.details.empty()) draw_details_band(page, language);
  }
  // Above the main title's choice bar, whose rows start at 212.
  if (!page.note.empty()) draw_centred(page.note, main_title ? 196 : 206, language);
  if (page.figure) {
    qv::render_title_helmet(page.figure->helmet, page.figure->colour);
    qv::render_title_symbol(page.figure->symbol, page.figure->colour);
  }
  return main_title;
}
