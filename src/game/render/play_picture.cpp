// src/game/render/play_picture.cpp: full-screen pictures shown from play until a press, the dialogue pages
// of the talking characters, and the short sounds of the game's menus.
#include "src/game/render/play_picture.h"

#include <string>
#include <vector>

#include "port/ext/mods/mod_game.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/files/language.h"
#include "port/platform/languages/languages.h"
#include "port/platform/input/pad_word.h"
#include "src/audio/sound_voice.h"
#include "src/game/session/audio.h"
#include "src/game/render/display.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/restore_initial_value.h"

// Shows pictures in a loop that holds up play until a button press.
// qv_game_talk_show_dialogue_page writes its digits into this shared path and passes it to
// screen_show_image_until_input, which loads the file, uploads it and presents it frame by frame.
// The file's bytes must stay in the display state's load buffer throughout, because switching back
// from the other language uploads them again. The menu sound is separate and holds its caller for
// one frame.
char talk_image_path_template[QV_TALK_IMAGE_PATH_BYTES] = "TALK/C00/T00000.TIM";

namespace {
constexpr std::int32_t PICTURE_START_BRIGHTNESS = 32;
constexpr std::int32_t PICTURE_FULL_BRIGHTNESS = 127;
}  // namespace

void screen_show_image_until_input(const char* path) {
  QvDisplayState& display = game_graphics_runtime.display_state;
  if (display.asset_load_buffer == nullptr) return;
  std::uint64_t size = 0;
  // A non-zero result means the load failed, and the picture is skipped before the input context
  // has been changed.
  if (resource_file_load_into(display.asset_load_buffer, display.asset_load_capacity, path, &size)) return;
  tim_upload_images(display.asset_load_buffer, size);

  const qv::Language other =
      qv::game_language() == qv::Language::English ? qv::Language::Japanese : qv::Language::English;
  std::vector<std::uint8_t> other_version;
  if (qv::language_available(other)) {
    const std::string relative = std::string("QV/") + path;
    if (qv::language_file_load(other, relative.c_str(), other_version, display.asset_load_capacity) !=
        qv::FileResult::Ok) {
      // From here on, an empty vector stands for having no other version to show.
      other_version.clear();
    }
  }
  qv::Image background;
  // The capture is needed only for swapping versions, so it is not taken when there is nothing to
  // swap to.
  if (!other_version.empty() && !qv::host_capture_frame(background)) {
    qv::host_fail("Cannot capture the dialogue background.");
  }

  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Menu);
  std::int32_t brightness = PICTURE_START_BRIGHTNESS;
  bool other_shown = false, warned = false, armed = false;
  for (;;) {
    const std::uint16_t buttons = qv::host_read_buttons();
    const bool comparing = qv::host_action_held(qv::Action::CompareLanguage);
    const bool want_other = comparing && !other_version.empty();
    // Uploads only when the choice changes, starting again from the captured background each time,
    // rather than on every frame.
    if (want_other != other_shown) {
      qv::host_restore_frame(background);
      if (want_other) tim_upload_images(other_version.data(), other_version.size());
      else tim_upload_images(display.asset_load_buffer, size);
      other_shown = want_other;
    }
    if (comparing && other_version.empty() && !warned) {
      qv::host_language_status("The other language is unavailable for this page.");
      warned = true;
    }
    // Raised before presenting, so the first frame shows at 33 and full brightness comes on the
    // 95th.
    if (brightness < PICTURE_FULL_BRIGHTNESS) ++brightness;
    display_present_system_screen(brightness);
    qv::host_wait_frame();
    if (comparing) {
      // Letting go of the compare control must not close the picture, so all buttons have to be
      // seen up again first.
      armed = false;
      continue;
    }
    // A button already down when the picture opens does not count: one frame with none held arms
    // the loop, and a later press ends it.
    if (!armed) armed = buttons == 0;
    else if (buttons != 0) break;
  }
  // Waits for release so that the closing press does not carry over into play, then puts back the
  // caller's input context.
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  qv::host_set_input_context(previous);
}

void qv_game_talk_show_dialogue_page(std::int32_t floor, std::uint8_t stage, QvCharacterId character_id,
                                     std::uint8_t page) {
  // A floor without a single digit (a mod floor) has no dialogue pages.
  if (floor < 0 || floor > 9) return;
  char* p = talk_image_path_template;
  // Character 12 on floor 3, stage 1, page 2 gives TALK/C12/T31122.TIM. Stage and page must be
  // below 10 and the character below 100 to yield digits.
  p[6] = static_cast<char>('0' + character_id / 10);
  p[7] = static_cast<char>('0' + character_id % 10);
  p[10] = static_cast<char>('0' + floor);
  p[11] = static_cast<char>('0' + stage);
  p[12] = p[6];
  p[13] = p[7];
  p[14] = static_cast<char>('0' + page);
  // Comes before the picture because the next call does not return until the player closes it.
  qv::mods_dialogue(floor, character_id, stage, page);
  screen_show_image_until_input(talk_image_path_template);
}

void qv_game_menu_play_input_sound(QvMenuSoundCue cue) {
  // These values serve the cancel or error cue and any cue not matched below.
  short program = 15, note = 63;
  if (cue == MENU_SOUND_CURSOR) program = 14, note = 68;
  else if (cue == MENU_SOUND_CONFIRM) program = 13, note = 60;
  qv::sound_note_play(audio_state.bank, program, note, 64, 64);
  // Leaves the note one frame to sound before it is released.
  qv::host_wait_frame();
  qv::sound_note_release(audio_state.bank, program, note);
}

void play_picture_reset_module_state() { qv::restore_initial_value(talk_image_path_template); }
