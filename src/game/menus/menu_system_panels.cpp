// src/game/menus/menu_system_panels.cpp: the system panel (load, power off), the save and load panels with
// their slot summaries and Yes / No question, and the config panel's options and language switch.
#include <functional>
#include <string>
#include <vector>

#include "port/ext/mods/mod_saves.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/languages/languages.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/audio.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_panel_support.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_prompts.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/render/render.h"
#include "src/game/saves/save_system.h"

namespace {
using namespace menu_panel;

// The summary's lines sit at y - 28, y - 14, y and y + 14, so the first slot, with y 58, uses 30,
// 44, 58 and 72.
void draw_slot_summary(const QvSaveSlotSummary& slot, int y) {
  if (slot.status == QV_SAVE_SLOT_UNREADABLE || slot.status == QV_SAVE_SLOT_FILE_UNREADABLE) {
    // An unreadable slot gets a red exclamation mark instead of numbers: a bar 14 pixels tall, a
    // gap of 4 and a dot 4 tall, all 4 wide.
    const float red[3] = {1.0f, 0.15f, 0.1f};
    const qv::FaceMaterial flat{};
    menu_textured_quad(flat, 181, y - 28, 185, y - 14, 0, 0, 0, 0, red, false, QV_MENU_DEPTH_TEXT);
    menu_textured_quad(flat, 181, y - 10, 185, y - 6, 0, 0, 0, 0, red, false, QV_MENU_DEPTH_TEXT);
    return;
  }
  // A slot in another state, such as empty, stays blank, and its number fields are not read.
  if (slot.status != QV_SAVE_SLOT_PRESENT) return;
  draw_caption(glyphs_at(181, y - 28, {0x82, 0x83, 0x84}));
  draw_value(251, y - 28, static_cast<std::int32_t>(slot.experience), 6);
  draw_caption(glyphs_at(181, y - 14, {0xCC, 0xCD}));
  // There is room for one digit, so the last one is shown: 13 appears as 3.
  draw_value(286, y - 14, static_cast<std::int32_t>(slot.floor % 10), 1);
  draw_caption(glyphs_at(181, y, {0xF0, 0xF2}));
  // Drawing the fraction moves the string it is given 35 pixels right, so each of the two
  // fractions gets a string of its own.
  MenuGlyphString hp = glyphs_at(230, y, {});
  menu_draw_vital_fraction(hp, static_cast<std::int32_t>(slot.current_hp), static_cast<std::int32_t>(slot.maximum_hp), 0);
  draw_caption(glyphs_at(181, y + 14, {0xF1, 0xF2}));
  MenuGlyphString mp = glyphs_at(230, y + 14, {});
  menu_draw_vital_fraction(mp, static_cast<std::int32_t>(slot.current_mp), static_cast<std::int32_t>(slot.maximum_mp), 0);
}

// Frames of the message picture (saving, loading, or the save system's failure picture) over the slots
// and the window: `count` frames, or with count 0 until a pad read returns any bit.
void show_message_picture(const MenuWindowLoop& loop, std::span<const QvSaveSlotSummary> slots, int count) {
  for (int frame = 0; count == 0 || frame < count; ++frame) {
    menu_frame_begin();
    // With a fixed count the pad is not read, so buttons cannot cut the picture short.
    const std::uint32_t buttons = count == 0 ? qv::host_read_buttons() : 0;
    menu_add_message_image_quad();
    menu_draw_save_slots(slots, loop.cursor);
    loop.draw();
    menu_present_frame();
    // Tested after the frame is presented, so the picture is shown at least once even if a button
    // is already down.
    if (count == 0 && buttons != 0) return;
  }
}

// After a failed save or load: the failure picture until a button, then back to the window.
void show_failure(MenuWindowLoop& loop, std::span<const QvSaveSlotSummary> slots) {
  show_message_picture(loop, slots, 0);
  menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
  // The window loop starts from the pad state after the release, so the button that dismissed the
  // picture does not count as a new press there.
  loop.previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  loop.confirm = QV_MENU_CONFIRM_IDLE;
}

// The mods' warning before loading a slot saved with other mods; true when the player goes on.
bool accept_save_warning(MenuWindowLoop& loop, std::span<const QvSaveSlotSummary> slots,
                         const std::vector<std::string>& lines) {
  // The press that answered Yes must be let go first, or it could carry over into this warning.
  qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
  const qv::Language language = game_text_language();
  std::vector<std::vector<MenuTextGlyph>> spelled;
  // Spelled once before the loop, so the lines keep one language while the warning is up.
  for (const std::string& line : lines) spelled.push_back(menu_spell(line, language));
  std::uint32_t previous = qv::host_read_buttons();
  for (;;) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    menu_draw_save_slots(slots, loop.cursor);
    menu_draw_window(loop.kind, loop.rows, loop.cursor, QV_MENU_CONFIRM_IDLE);
    for (std::size_t i = 0; i < spelled.size(); ++i) {
      // Centres each line on a 320 pixel wide screen: a width of 200 gives x 60. Lines follow each
      // other at y 190, 204, 218 and so on.
      const int x = (320 - menu_text_width(spelled[i])) / 2;
      const MenuPoint at{static_cast<std::int16_t>(x), static_cast<std::int16_t>(190 + 14 * static_cast<int>(i))};
      menu_draw_text(spelled[i], at, 1.0f, QV_MENU_DEPTH_TEXT);
    }
    menu_present_frame();
    // Needs a fresh press of either button. If both arrive in one frame, confirm wins, because
    // go_on is what gets returned.
    const bool go_on = newly(buttons, previous, qv::PAD_CONFIRM), drop = newly(buttons, previous, qv::PAD_BACK);
    previous = buttons;
    if (go_on || drop) {
      menu_play_input_sound(go_on ? MENU_SOUND_CURSOR : MENU_SOUND_CANCEL_OR_ERROR);
      loop.previous = qv::host_wait_buttons_released(ALL_BUTTONS);
      return go_on;
    }
  }
}

qv::Language other_language(qv::Language language) {
  return language == qv::Language::English ? qv::Language::Japanese : qv::Language::English;
}
}  // namespace

// Asks Yes or No over the window the caller was showing and returns 0 for Yes and -1 for anything
// else. The wait at the top keeps the press that opened the question from answering it.
std::int32_t menu_two_option_prompt(QvMenuWindowKind window, std::int32_t rows, std::int32_t cursor,
                                    std::span<const QvSaveSlotSummary> summaries) {
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  // The answers sit below the window's rows: 3 rows put Yes at y 104 and No at 124, 4 rows put
  // them at 124 and 144.
  const MenuChoiceLabel yes{{96, static_cast<std::int16_t>(20 * rows + 44)}, MenuLabel::Yes};
  const MenuChoiceLabel no{{96, static_cast<std::int16_t>(20 * rows + 64)}, MenuLabel::No};
  // The cursor names a slot only in the save and load windows. Elsewhere -1 keeps the slot faces
  // off the screen.
  const bool slot_window = window == QV_MENU_WINDOW_SAVE || window == QV_MENU_WINDOW_LOAD;
  const std::int32_t answer = menu_two_option_run(previous, [&](std::int32_t choice, QvMenuConfirmState confirm) {
    menu_draw_save_slots(summaries, slot_window ? cursor : -1);
    menu_draw_window(window, rows, cursor, QV_MENU_CONFIRM_REQUESTED);
    menu_draw_two_option(&yes, &no, choice, confirm);
  });
  return answer == 0 ? 0 : -1;
}

// Lays a flat face over each slot except `overlay`, then draws the summaries. A negative overlay
// lays none, and one past the last slot, as on a leave row, covers them all.
void menu_draw_save_slots(std::span<const QvSaveSlotSummary> summaries, std::int32_t overlay) {
  const QvMenuAssets& assets = menu_resources().assets;
  // Each of the two display buffers has its own run of faces: slot 1 uses face 3 on an even buffer
  // index and face 9 on an odd one.
  const int first = (game_graphics_runtime.display_state.buffer_index & 1) != 0 ? 8 : 2;  // templates 20 or 14
  for (int slot = 0; slot < QV_SAVE_SLOTS && overlay >= 0; ++slot) {
    if (slot == overlay) continue;
    // Works on a copy, so the depth set here does not alter the shared template.
    qv::DrawFace face = assets.flat_faces[first + slot];
    face.order_depth = QV_MENU_DEPTH_TEXT;
    qv::host_enqueue_face(face);
  }
  for (std::size_t i = 0; i < summaries.size() && i < QV_SAVE_SLOTS; ++i) {
    // Slots are 65 pixels apart: y 58, 123, 188. An empty span draws no summaries.
    draw_slot_summary(summaries[i], 58 + 65 * static_cast<int>(i));
  }
}

// Row 0 opens the load panel, row 1 asks about power off and row 2 closes, as Back does. A
// cancelled load, a No, or a host that does not allow power off leads back to the window.
QvMenuAction qv_game_menu_system_panel() {
  MenuWindowLoop loop(QV_MENU_WINDOW_SYSTEM, 3);
  auto draw = [&] { loop.draw(); };
  for (;;) {
    const MenuWindowEvent event = loop.pass(draw);
    if (event == MenuWindowEvent::None) continue;
    loop.settle(draw);
    if (event == MenuWindowEvent::Back || loop.cursor == 2) return QvMenuAction::Close;
    if (loop.cursor == 0) {
      if (menu_load_panel() == QV_MENU_RESULT_ACCEPTED) return QvMenuAction::GameLoaded;
    } else if (menu_two_option_prompt(QV_MENU_WINDOW_SYSTEM, 3, 1, {}) == 0 && qv::host_allows_power_off()) {
      // The picture is loaded once before the loop, which has no way out and goes on presenting
      // frames so that the picture stays up.
      menu_load_texture(MENU_TEXTURE_POWER_OFF);
      audio_stop_sequence_fade();
      for (;;) {  // until the player closes the program
        menu_frame_begin();
        menu_add_message_image_quad();
        loop.draw();
        menu_present_frame();
      }
    }
    // Makes the window ready for another choice: the confirm state is cleared, and the wait keeps
    // the button that ended the last step from choosing the row again.
    loop.confirm = QV_MENU_CONFIRM_IDLE;
    loop.previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  }
}

namespace {
// The save or load window over the main save file's slots until `act` reports a slot row done (0) or
// the player leaves (-1).
QvMenuResult slot_panel(QvMenuWindowKind kind,
                        const std::function<bool(MenuWindowLoop&, std::span<const QvSaveSlotSummary>)>& act) {
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  // The catalog is read once on opening. A successful save leaves the panel, so the summaries need
  // no refresh for it; after a failed one the window goes on showing what was read here.
  save_system_read_catalog(summaries);
  const std::span<const QvSaveSlotSummary> slots(summaries);
  MenuWindowLoop loop(kind, 4);
  auto draw = [&] {
    menu_draw_save_slots(slots, loop.cursor);
    loop.draw();
  };
  for (;;) {
    const MenuWindowEvent event = loop.pass(draw);
    if (event == MenuWindowEvent::None) continue;
    loop.settle(draw);
    // Row 3 is the leave row. It must be caught before `act`, which uses the cursor as a slot
    // index.
    if (event == MenuWindowEvent::Back || loop.cursor == 3) return QV_MENU_RESULT_CANCELLED;
    // False from `act` covers a No, a refused slot and a failure alike: the window stays open for
    // another try.
    if (act(loop, slots)) return QV_MENU_RESULT_ACCEPTED;
    loop.confirm = QV_MENU_CONFIRM_IDLE;
    loop.previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  }
}
}  // namespace

QvMenuResult qv_game_menu_save_panel() {
  return slot_panel(QV_MENU_WINDOW_SAVE, [](MenuWindowLoop& loop, std::span<const QvSaveSlotSummary> slots) {
    // A No returns before the picture is loaded or anything is written.
    if (menu_two_option_prompt(QV_MENU_WINDOW_SAVE, 4, loop.cursor, slots) != 0) return false;
    menu_load_texture(MENU_TEXTURE_SAVING_DATA);
    // Three frames are presented before the write starts, so the saving picture is already up when
    // the save system takes over.
    show_message_picture(loop, slots, 3);
    // The save system counts slots from 1 and the cursor from 0, so the first row writes slot 1.
    // Any result but 1 counts as a failure.
    if (save_system_write_slot(loop.cursor + 1) == 1) return true;
    show_failure(loop, slots);
    return false;
  });
}

QvMenuResult qv_game_menu_load_panel() {
  return slot_panel(QV_MENU_WINDOW_LOAD, [](MenuWindowLoop& loop, std::span<const QvSaveSlotSummary> slots) {
    const int slot = loop.cursor + 1;
    // Only an empty slot is turned away here. An unreadable one may still be tried, and ends in
    // the failure picture if the read does not return 1.
    if (slots[static_cast<std::size_t>(loop.cursor)].status == QV_SAVE_SLOT_EMPTY) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      return false;
    }
    if (menu_two_option_prompt(QV_MENU_WINDOW_LOAD, 4, loop.cursor, slots) != 0) return false;
    // Asked after the Yes and before the read, so a player who backs out at the warning has loaded
    // nothing. No lines means no warning.
    const std::vector<std::string> warning = qv::mods_save_warning(slot, game_text_language());
    if (!warning.empty() && !accept_save_warning(loop, slots, warning)) return false;
    menu_load_texture(MENU_TEXTURE_LOADING_DATA);
    show_message_picture(loop, slots, 3);
    if (save_system_read_slot(slot) == 1) return true;
    show_failure(loop, slots);
    return false;
  });
}

void menu_config_panel_draw(const MenuGlyphString& on, const MenuGlyphString& off, const std::int32_t (&options)[4]) {
  const QvMenuAssets& assets = menu_resources().assets;
  // Copies, because each round moves the labels 22 pixels down while the caller passes the same
  // starting positions every frame. From y 41 the four rows fall at 41, 63, 85 and 107.
  MenuGlyphString on_label = on, off_label = off;
  for (const std::int32_t option : options) {
    const bool is_on = option == QV_PLAYER_OPTION_ON;
    // The highlight sits under the option in force and the plain box under the other, so the two
    // sprites swap between these lines.
    menu_blit_sprite_translucent(is_on ? &assets.option_highlight : &assets.option_background, &on_label.position);
    menu_blit_sprite_translucent(is_on ? &assets.option_background : &assets.option_highlight, &off_label.position);
    draw_caption(on_label);
    draw_caption(off_label);
    on_label.position.y = static_cast<std::int16_t>(on_label.position.y + 22);
    off_label.position.y = static_cast<std::int16_t>(off_label.position.y + 22);
  }
  menu_enqueue_background();
}

// The four options are edited in a local copy and written to player_state on leaving, by Back as
// well as by the last row, so there is no way to drop them. The language row acts at once.
void qv_game_menu_config_panel() {
  QvPlayerState& p = player_state;
  // The order must match window rows 0 to 3, since the cursor indexes the copies directly and the
  // write-back uses the same index.
  QvPlayerOption* fields[4] = {&p.audio_effects_enabled, &p.audio_music_enabled, &p.hud_gauges_enabled,
                               &p.compass_enabled};
  std::int32_t options[4];
  for (int i = 0; i < 4; ++i) options[i] = *fields[i];
  const std::int32_t music_before = options[1];
  const MenuGlyphString on = glyphs_at(180, 41, {0xF9, 0xFA});
  const MenuGlyphString off = glyphs_at(240, 41, {0xF9, 0xFB, 0xFB});
  bool note = false;
  MenuWindowLoop loop(QV_MENU_WINDOW_CONFIG, 6);
  auto draw = [&] {
    menu_config_panel_draw(on, off, options);
    loop.draw();
    if (note) {
      // The note goes 16 pixels below the language row, following that row's position in the
      // window data.
      const int y = menu_resources().windows[QV_MENU_WINDOW_CONFIG].rows[4].position.y + 16;
      draw_caption(label_at(180, y, MenuLabel::LanguageUnavailable));
    }
  };
  for (;;) {
    // Run on each pass before drawing; when it reports true, the note about the language no longer
    // applies and is cleared.
    if (game_apply_language()) note = false;
    const MenuWindowEvent event = loop.pass(draw, qv::PAD_CONFIRM | qv::PAD_TURN_RIGHT | qv::PAD_TURN_LEFT, true);
    if (event == MenuWindowEvent::Confirm && loop.cursor < 4) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      // Left, right and confirm all flip the option. A stored value other than on becomes on at
      // the first flip.
      options[loop.cursor] = options[loop.cursor] == QV_PLAYER_OPTION_ON ? QV_PLAYER_OPTION_OFF : QV_PLAYER_OPTION_ON;
      continue;
    }
    if (event == MenuWindowEvent::Confirm && loop.cursor == 4) {
      // The request comes first, and if it is refused, applying is not tried. Either failure plays
      // the cancel sound and puts up the note.
      if (!qv::language_request(other_language(qv::game_language())) || !game_apply_language()) {
        menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
        note = true;
      } else {
        menu_play_input_sound(MENU_SOUND_CONFIRM);
        note = false;
      }
      continue;
    }
    // Left and right also arrive as Confirm here, so on the leave row the pad bit is checked:
    // turning does nothing there, and confirm leaves.
    const bool leave_row = event == MenuWindowEvent::Confirm && (loop.pressed & qv::PAD_CONFIRM) != 0;
    if (event != MenuWindowEvent::Back && !leave_row) continue;
    if (leave_row) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      loop.confirm = QV_MENU_CONFIRM_REQUESTED;
    }
    loop.settle(draw);
    for (int i = 0; i < 4; ++i) *fields[i] = static_cast<QvPlayerOption>(options[i]);
    // Compared with the value on opening, so switching music off and on again does not restart it.
    // The options are written back first, so player_state holds the new setting when the audio
    // calls run.
    if (options[1] != music_before) {
      if (options[1] == QV_PLAYER_OPTION_ON) audio_play_current_map_sequence();
      else audio_stop_sequence_fade();
    }
    return;
  }
}
