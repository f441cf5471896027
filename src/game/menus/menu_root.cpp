// src/game/menus/menu_root.cpp: the way into the game's menus from play: menu sessions, the root menu with
// its item list, and the menus' full-screen background.
#include "src/game/menus/menu_root.h"

#include <algorithm>
#include <optional>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_content.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_play_panels.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"

namespace {
// Runs the root menu as a loop that reads the pad, moves the cursor, draws a frame and then opens
// the chosen panel. menu_open_root wraps that loop in a session and a screen change. A result
// travels outwards as an action or an item id: the item list returns its choice to menu_root,
// which closes and passes it on. Presses count only when the button was up on the previous turn,
// so each loop carries the last buttons along, and waits for release separate one panel from the
// next.
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;
constexpr std::uint8_t WATCHMAN_MAP = 55;
constexpr std::uint8_t SORCERER_MAP = 73;

// True only on the turn a button goes down, so holding it doesn't repeat the action.
bool newly(std::uint32_t buttons, std::uint32_t previous, std::uint16_t bit) {
  return (buttons & bit) != 0 && (previous & bit) == 0;
}

void draw_root(int rows, int cursor, QvMenuConfirmState confirm) {
  menu_draw_status_summary();
  menu_draw_window(QV_MENU_WINDOW_ROOT, rows, cursor, confirm);
}

void root_frame(int rows, int cursor, QvMenuConfirmState confirm) {
  menu_frame_begin();
  draw_root(rows, cursor, confirm);
  menu_present_frame();
}

std::uint8_t* player_bank() { return item_stock[QV_ITEM_STOCK_PLAYER]; }

// Runs the item list of root row 0; the item the player chose to use, if any.
std::optional<std::uint8_t> item_list() {
  std::uint8_t items[QV_MENU_ITEM_LIST_CAPACITY] = {}, counts[QV_MENU_ITEM_LIST_CAPACITY] = {};
  const int count = menu_root_item_entries(items, counts);
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_ROOT, 0);
  // The entries span is cut to the real count, while the counts span covers the whole array, whose
  // unused places are zero.
  list.entries = std::span<const std::uint8_t>(items, static_cast<std::size_t>(count));
  list.counts = std::span<const std::uint8_t>(counts, QV_MENU_ITEM_LIST_CAPACITY);
  list.entry_count = static_cast<std::uint8_t>(count);
  // Used only where count is not zero; an empty list has no selected item.
  auto selected = [&] { return items[list.selected_index]; };
  auto draw = [&] {
    if (count != 0) menu_item_model_preview(static_cast<QvObjectId>(selected()));
    menu_list_render(&list);
  };

  std::optional<std::uint8_t> chosen;
  // A model that fails to load closes the list before its first frame; the same rule applies at
  // each later load.
  bool leave = count != 0 && menu_load_item_model(static_cast<QvObjectId>(selected())) != QV_RESOURCE_LOADED;
  // Starting from zero, a button held on entry would count as a new press. menu_root waits for
  // release before it calls this.
  std::uint32_t previous = 0;
  while (!leave) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    // With nothing to select, any button closes the list.
    if (count == 0) {
      if (buttons != 0) {
        menu_play_input_sound(MENU_SOUND_CURSOR);
        leave = true;
      }
    } else if (menu_list_handle_navigation(&list, buttons, previous)) {
      leave = menu_load_item_model(static_cast<QvObjectId>(selected())) != QV_RESOURCE_LOADED;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      const std::uint8_t item = selected();
      if (qv::extra_item_is(item)) {
        // The preview model is given up before the item's own code or menu runs, and loaded again
        // if the list stays open.
        menu_release_item_model();
        std::uint8_t answer = qv::extra_item_use(item);
        // An answer of 0 means the item opened a menu, and the press that closes that menu
        // supplies the final answer. Only 2 counts as choosing the item; other answers return to
        // the list.
        if (answer == 0) answer = menu_item_menu();
        if (answer == 2) {
          chosen = item;
          leave = true;
        } else {
          leave = menu_load_item_model(static_cast<QvObjectId>(item)) != QV_RESOURCE_LOADED;
        }
      } else if (item == SORCERER_MAP || item == WATCHMAN_MAP) {
        // The map viewer also runs without the preview model. Looking at a map is not a choice, so
        // the list continues afterwards.
        menu_release_item_model();
        menu_map_viewer(static_cast<QvObjectId>(item));
        menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
        leave = menu_load_item_model(static_cast<QvObjectId>(item)) != QV_RESOURCE_LOADED;
      } else if (menu_list_confirm(&list, 0, 0, item, QV_ITEM_STOCK_PLAYER, QV_TRADE_NONE) == 0) {
        chosen = item;
        leave = true;
      }
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      leave = true;
    }
    previous = buttons;
    draw();
    menu_present_frame();
  }
  // Keeps the press that closed the list from acting on the root menu too.
  qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_release_item_model();
  // Medicines take effect here, before the menu closes, and their id is still returned to the
  // caller.
  if (chosen && *chosen >= 42 && *chosen <= 47) menu_root_apply_medicine(*chosen);
  return chosen;
}

// Shifts a copy of the face sideways and drops it when it misses the visible range. With 53 extra
// columns, a face from 0 to 160 moved by -320 ends at -160, left of -53, and is skipped.
void enqueue_moved(const qv::DrawFace& face, float dx, int extra) {
  qv::DrawFace moved = face;
  float low = moved.vertices[0].screen_x + dx, high = low;
  for (int i = 0; i < 4; ++i) {
    moved.vertices[i].screen_x += dx;
    low = std::min(low, moved.vertices[i].screen_x);
    high = std::max(high, moved.vertices[i].screen_x);
  }
  if (high > static_cast<float>(-extra) && low < static_cast<float>(320 + extra)) qv::host_enqueue_face(moved);
}
}  // namespace

MenuSession::MenuSession() : m_previous(qv::host_set_input_context(qv::InputContext::Menu)) {}

// Motion is cleared while the menu context is still active, before play gets its input back.
MenuSession::~MenuSession() {
  player_clear_motion();
  qv::host_set_input_context(m_previous);
}

QvMenuRootResult menu_open_root() {
  MenuSession session;
  animation_cache_release_all();
  const qv::GameScreen screen = qv::host_set_screen(qv::GameScreen::Menu);
  const QvMenuRootResult result = menu_root();
  qv::host_set_screen(screen);
  return result;
}

QvMenuRootResult menu_root() {
  // The last row always leaves the menu. Row 8 is therefore the multiplayer page with ten rows,
  // but the way out with nine.
  const int rows = qv::coop_world_in_play() ? 10 : 9;
  const int last = rows - 1;
  // Shows the menu for three frames before any input is read.
  for (int frame = 0; frame < 3; ++frame) root_frame(rows, 0, QV_MENU_CONFIRM_IDLE);
  menu_play_input_sound(MENU_SOUND_CURSOR);
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);

  int cursor = 0;
  QvMenuConfirmState confirm = QV_MENU_CONFIRM_IDLE;
  for (;;) {
    int chosen = -1;
    bool leave = false;
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    // At most one input acts per turn, and button presses come before the pointer. Moving past
    // either end wraps around.
    if (newly(buttons, previous, qv::PAD_FORWARD)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      cursor = cursor == 0 ? last : cursor - 1;
    } else if (newly(buttons, previous, qv::PAD_BACKWARD)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      cursor = cursor == last ? 0 : cursor + 1;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      confirm = QV_MENU_CONFIRM_REQUESTED;
      if (cursor == last) leave = true;
      else chosen = cursor;
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      leave = true;
    } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_WINDOW)) {
      // The pointer only moves the cursor, and rows outside those shown are ignored.
      if (*row >= 0 && *row < rows) {
        menu_play_input_sound(MENU_SOUND_CURSOR);
        cursor = *row;
      }
    }
    previous = buttons;
    draw_root(rows, cursor, confirm);
    menu_present_frame();
    if (chosen < 0 && !leave) continue;

    // Draws the confirmed row once more, then waits for release so that the opened panel doesn't
    // see the same press.
    root_frame(rows, cursor, confirm);
    previous = qv::host_wait_buttons_released(ALL_BUTTONS);
    switch (chosen) {
      case 0:
        if (const auto item = item_list()) return *item;
        break;
      case 1:
        // A true result closes the whole menu instead of returning to the root rows.
        if (menu_magic_panel()) return QvMenuAction::Close;
        break;
      case 2: menu_equipment_root(); break;
      case 3: menu_status_panel(); break;
      case 4: menu_drop_item_panel(); break;
      case 5:
        // Close from the system panel means only that the panel was closed; other actions end the
        // menu and go to the caller.
        if (const QvMenuAction action = menu_system_panel(); action != QvMenuAction::Close) return action;
        break;
      case 6: menu_config_panel(); break;
      case 7: menu_settings_panel(qv::SettingsPages::Port); break;
      case 8: menu_settings_panel(qv::SettingsPages::Multiplayer); break;
      default: break;
    }
    if (leave) {
      qv::host_wait_buttons_released(ALL_BUTTONS);
      return QvMenuAction::Close;
    }
    // Back from a panel, the row loses its confirmed look.
    confirm = QV_MENU_CONFIRM_IDLE;
  }
}

// Builds the display order: the two maps, ids 42 to 47, the rest of 52 to 79, then extra items.
// The fixed ids fill at most 2 + 6 + 26 = 34 places, which leaves 22 of the 56 for extra items.
int menu_root_item_entries(std::span<std::uint8_t, QV_MENU_ITEM_LIST_CAPACITY> items,
                           std::span<std::uint8_t, QV_MENU_ITEM_LIST_CAPACITY> counts) {
  const std::uint8_t* stock = player_bank();
  int n = 0;
  auto add = [&](std::uint8_t id, std::uint8_t count) {
    // Entries beyond the capacity are dropped silently.
    if (n >= QV_MENU_ITEM_LIST_CAPACITY) return;
    items[static_cast<std::size_t>(n)] = id;
    counts[static_cast<std::size_t>(n)] = count;
    ++n;
  };
  auto add_stocked = [&](std::uint8_t id) {
    if (stock[id] != 0) add(id, stock[id]);
  };
  add_stocked(WATCHMAN_MAP);
  add_stocked(SORCERER_MAP);
  for (std::uint8_t id = 42; id <= 47; ++id) add_stocked(id);
  for (std::uint8_t id = 52; id <= 79; ++id) {
    if (id != WATCHMAN_MAP && id != SORCERER_MAP) add_stocked(id);
  }
  for (const std::uint8_t id : qv::extra_items_stocked({stock, QV_ITEM_STOCK_BANK_ENTRIES})) add(id, stock[id]);
  // Offered items are listed with a count of 1, whatever the stock holds.
  for (const std::uint8_t id : qv::extra_items_offered()) add(id, 1);
  return n;
}

void menu_root_apply_medicine(std::uint8_t item) {
  QvPlayerState& p = player_state;
  std::uint8_t& count = player_bank()[item];
  // The check keeps an empty count from wrapping to 255. The effect below is applied either way.
  if (count != 0) --count;
  QvPlayerVitals& v = p.vitals;
  // May overshoot the maximum; the clamp at the end corrects it. With 90 of 100 HP, adding 25
  // gives 115 and then 100.
  auto heal = [&](int amount) { v.current_hp = static_cast<std::uint16_t>(v.current_hp + amount); };
  switch (item) {
    case 43: heal(25); break;
    case 44:
      heal(10);
      // The mask names the effects that remain; the others are cured. Item 45 keeps one fewer, so
      // it also cures slowness.
      p.status_effect_flags &= QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS | QV_PLAYER_STATUS_SLOWED;
      break;
    case 45:
      heal(80);
      p.status_effect_flags &= QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS;
      break;
    case 46:
      heal(150);
      p.status_effect_flags = QV_PLAYER_STATUS_NONE;
      break;
    case 47:
      heal(300);
      p.status_effect_flags = QV_PLAYER_STATUS_NONE;
      v.current_mp = v.maximum_mp;
      break;
    default: break;
  }
  v.current_hp = std::min(v.current_hp, v.maximum_hp);
  v.current_mp = std::min(v.current_mp, v.maximum_mp);
}

// Draws the four background faces of the current display buffer: templates 0 to 3 or 4 to 7.
void qv_game_menu_enqueue_background() {
  const QvMenuAssets& assets = menu_resources().assets;
  const int set = (game_graphics_runtime.display_state.buffer_index & 1) * 4;
  for (int i = 3; i >= 0; --i) {
    qv::DrawFace face = assets.textured_faces[set + i];
    face.order_depth = 3000;
    qv::host_enqueue_face(face);
  }
  const int extra = qv::host_extra_columns();
  // Repeats the 320-wide background on both sides until the extra columns are covered: none for 0,
  // one copy per side for 53, two for 400.
  for (int k = 1; 320 * (k - 1) < extra; ++k) {
    for (int i = 0; i < 4; ++i) {
      qv::DrawFace face = assets.textured_faces[set + i];
      face.order_depth = 3000;
      enqueue_moved(face, static_cast<float>(-320 * k), extra);
      enqueue_moved(face, static_cast<float>(320 * k), extra);
    }
  }
}
