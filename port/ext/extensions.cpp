// port/ext/extensions.cpp: the PC extensions' entry points that the host calls: start and stop,
// events, the per-pump poll with the delayed settings save, and the overlay's frame.
#include "port/ext/extensions.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>

#include "port/ext/core/build_revision.h"
#include "port/ext/presence/discord.h"
#include "port/ext/options/file_pick.h"
#include "port/ext/board/messages.h"
#include "port/ext/mods/mods.h"
#include "port/ext/online/online.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/overlay/overlay_windows.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/options/settings_page.h"
#include "port/ext/settings/settings_services.h"
#include "port/ext/setup/setup.h"
#include "port/ext/overlay/touch_overlay.h"
#include "port/ext/presence/update_notice.h"
#include "port/renderer/renderer.h"

namespace qv::ext {
namespace {
// Ties the extension layer to the host's life cycle. start loads the settings, sets up Dear ImGui
// and the renderer's overlay unless the mode is Off, then starts the services; shutdown takes them
// down again. In between, process_event decides which events the overlay keeps, poll drives the
// services and the delayed save, and build_overlay draws one frame. s_running gates most of this
// work. s_open is only the F1 overlay, while surface_open also counts the setup and the update
// notice and so decides who gets the input.
constexpr float FONT_SIZE = 18.0f;
constexpr std::uint64_t SAVE_DELAY_MS = 500;
constexpr std::uint64_t TOAST_MS = 1800;
constexpr std::uint64_t TOAST_FADE_MS = 400;

bool s_running = false;
bool s_open = false;
std::string s_ini_path;  // Dear ImGui keeps a pointer to it
constexpr ImU32 FPS_COLOUR = IM_COL32(255, 255, 120, 255);
int s_fps_frames = 0;
std::uint64_t s_fps_started = 0;
float s_fps_value = 0;
std::string s_message_text;
bool s_test_switches_read = false;
std::uint64_t s_message_started = 0;

// Tried from top to bottom; the first file that exists and loads is used.
const char* const FONT_FILES[] = {
    "C:/Windows/Fonts/segoeui.ttf",
    "C:/Windows/Fonts/arial.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf",
    "/system/fonts/Roboto-Regular.ttf",
};

// The error_code overload makes a failed lookup count as a missing file instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

// Tries the font from the settings, then FONT_FILES, then Dear ImGui's built-in font, so there is
// a font in any case. Existence is tested first because Dear ImGui may assert on a file it cannot
// open.
void load_font() {
  ImGuiIO& io = ImGui::GetIO();
  const std::string& chosen = settings().font;
  if (file_exists(chosen) && io.Fonts->AddFontFromFileTTF(chosen.c_str(), FONT_SIZE) != nullptr) {
    return;
  }
  for (const char* path : FONT_FILES) {
    if (file_exists(path) && io.Fonts->AddFontFromFileTTF(path, FONT_SIZE) != nullptr) return;
  }
  ImFontConfig config;
  config.SizePixels = FONT_SIZE;
  io.Fonts->AddFontDefault(&config);
}

void set_open(bool open) {
  if (open == s_open) return;
  s_open = open;
  // Relative mode hides and holds the mouse, so opening releases it for the overlay. Closing does
  // not turn it back on here.
  if (open && window() != nullptr) SDL_SetWindowRelativeMouseMode(window(), false);
}

bool surface_open() {
  return s_open || settings_panel_open() || setup_open() || update_notice_open();
}

bool is_mouse_event(std::uint32_t type) {
  return type == SDL_EVENT_MOUSE_MOTION || type == SDL_EVENT_MOUSE_BUTTON_DOWN ||
         type == SDL_EVENT_MOUSE_BUTTON_UP || type == SDL_EVENT_MOUSE_WHEEL;
}

// The events kept from the game while a surface is open. Gamepad and touch events are not among
// them, so process_event returns false for those.
bool is_input_event(std::uint32_t type) {
  switch (type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_EDITING:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
      return true;
    default:
      return false;
  }
}

// The picture's rectangle in pixels and Dear ImGui's pixels per unit.
struct PictureInWindow {
  qv::PresentRect rect;
  float scale_x, scale_y;
};

// Callers divide the pixel rectangle by the scale to get Dear ImGui units: 1920 pixels at scale 2
// are 960 units. Without a drawn overlay or a context the scale stays 1, so the division is
// harmless.
PictureInWindow picture_in_window() {
  int width = 0, height = 0;
  if (window() != nullptr) SDL_GetWindowSizeInPixels(window(), &width, &height);
  PictureInWindow picture{renderer_present_rect(width, height), 1.0f, 1.0f};
  if (overlay_drawn() && ImGui::GetCurrentContext() != nullptr) {
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    if (scale.x > 0 && scale.y > 0) {
      picture.scale_x = scale.x;
      picture.scale_y = scale.y;
    }
  }
  return picture;
}

// The SDL backend keeps its data in the context, so it has to shut down before the context is
// destroyed.
void stop_imgui() {
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
}

void draw_toast(int width, int height) {
  if (s_message_text.empty()) return;
  const float alpha = toast_alpha(SDL_GetTicks() - s_message_started);
  if (alpha <= 0.0f) return;
  // The text grows with the picture but never falls below the normal font size: a height of 1080
  // gives 36, and 480 gives 18 rather than 16.
  const float size = std::max(float(height) / 30.0f, FONT_SIZE);
  ImFont* font = ImGui::GetFont();
  const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s_message_text.c_str());
  const ImVec2 at((float(width) - text.x) * 0.5f, float(height) * 0.2f);
  const ImVec2 pad(0.6f * size, 0.3f * size);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(at.x - pad.x, at.y - pad.y),
                      ImVec2(at.x + text.x + pad.x, at.y + text.y + pad.y),
                      IM_COL32(0, 0, 0, int(150 * alpha)), 0.3f * size);
  list->AddText(font, size, at, IM_COL32(255, 235, 170, int(255 * alpha)),
                s_message_text.c_str());
}

// QV_TEST_SETTINGS opens the overlay at the first frame; with it, QV_TEST_LANGUAGE_TASK
// "download" starts the English download.
void read_test_switches() {
  const char* page = std::getenv("QV_TEST_SETTINGS");
  if (page == nullptr || *page == '\0') return;
  if (!settings_panel_show()) {
    set_open(true);
    overlay_windows_open_page(page);
  }
  const char* task = std::getenv("QV_TEST_LANGUAGE_TASK");
  if (task != nullptr && std::string_view(task) == "download") language_task_download_english();
}

void draw_menu_bar() {
  if (!ImGui::BeginMainMenuBar()) return;
  OverlayWindowSwitches& show = overlay_windows();
  ImGui::MenuItem("Settings", nullptr, &show.settings);
  ImGui::MenuItem("Mods", nullptr, &show.mods);
  ImGui::MenuItem("Online", nullptr, &show.online);
  ImGui::MenuItem("Console", nullptr, &show.console);
  ImGui::MenuItem("About", nullptr, &show.about);
  if (ImGui::MenuItem("Close")) set_open(false);
  // In the bar, after its items: below it the first window's title bar would lie under the counter.
  if (settings().show_fps) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(FPS_COLOUR), "%.0f fps", s_fps_value);
  const std::string text = menu_bar_status(mods_loaded_count(), settings().pause_when_open);
  const float text_width = ImGui::CalcTextSize(text.c_str()).x;
  // Right-aligns the status text with a margin of 16 units. The badge, when it has a width, is
  // placed to the left of it and so has to be drawn first.
  const float text_x = ImGui::GetWindowWidth() - text_width - 16.0f;
  const float badge = update_notice_badge_width_px();
  if (badge > 0.0f) {
    ImGui::SameLine(text_x - ImGui::GetStyle().ItemSpacing.x - badge);
    update_notice_draw_badge();
  }
  ImGui::SameLine(text_x);
  ImGui::TextDisabled("%s", text.c_str());
  ImGui::EndMainMenuBar();
}
}  // namespace

// Settings are loaded before anything else because the font and the apply calls read them. With
// Overlay::Off no Dear ImGui context is made, and the display settings, update notice and Discord
// are left out. Returns false only when Dear ImGui's backend or the renderer's overlay fails to
// start; s_running is then not set.
bool start(SDL_Window* started_window, Overlay mode) {
  overlay_remember_start(started_window, mode);
  settings_load();
  s_test_switches_read = false;
  if (mode == Overlay::Off) {
    s_running = true;
    apply_audio_settings();
    apply_control_settings();
    apply_render_settings();
    mods_start();
    online_start();
    setup_begin(mode);
    return true;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Filled once and then left alone, since changing the string could move the characters that
  // IniFilename points to.
  if (s_ini_path.empty()) s_ini_path = (user_dir() / "overlay.ini").string();
  io.IniFilename = s_ini_path.c_str();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  load_font();
  overlay_restyle();
  if (!ImGui_ImplSDL3_InitForVulkan(started_window)) {
    ImGui::DestroyContext();
    std::printf("[overlay] cannot initialize Dear ImGui\n");
    return false;
  }
  if (!renderer_overlay_start()) {
    // By now the SDL backend is up too, so this failure has to undo more than the one above.
    stop_imgui();
    std::printf("[overlay] cannot initialize Dear ImGui\n");
    return false;
  }
  s_running = true;
  apply_display_settings();
  apply_audio_settings();
  apply_control_settings();
  apply_render_settings();
  std::printf("[overlay] ready - press F1 for settings, mods and console. User folder: %s\n",
              user_dir().string().c_str());
  std::printf("[overlay] %s %s (%s)\n", "Quenlor1", QUENLOR_VERSION, build_revision());
  update_notice_start();
  mods_start();
  discord_start();
  online_start();
  setup_begin(mode);
  s_fps_started = SDL_GetTicks();
  return true;
}

// Services stop before settings_save, so a setting they change while stopping is still written.
// Clearing s_running makes a second call do nothing. The renderer's overlay goes before the Dear
// ImGui context, the reverse of start.
void shutdown() {
  if (!s_running) return;
  mods_shutdown();
  discord_stop();
  online_stop();
  messages_stop();
  online_stop_links();
  settings_page_abandon();
  settings_save();
  s_running = false;
  if (overlay_drawn()) {
    renderer_overlay_stop();
    stop_imgui();
  }
}

bool process_event(const SDL_Event& event) {
  // A mobile system may end the program once it is in the background, so the settings are written
  // now instead of after the usual delay. This stands before the early return so that it also
  // works without a drawn overlay.
  if (event.type == SDL_EVENT_WILL_ENTER_BACKGROUND) {
    if (s_running && !settings_page_holding()) settings_save();
    online_went_to_background();
  }
  if (!s_running || !overlay_drawn()) return false;
  // Key repeats are left out, so holding F1 or F11 switches once instead of flickering.
  if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat) {
    const SDL_Keycode key = event.key.key;
    if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT) != 0)) {
      settings().fullscreen = !settings().fullscreen;
      apply_display_settings();
      settings_mark_dirty();
      return true;
    }
    if (key == SDLK_F1) {
      set_open(!s_open);
      return true;
    }
    // While a text field is being edited, Escape goes on to Dear ImGui, which ends the edit, and
    // the overlay stays open.
    if (key == SDLK_ESCAPE && s_open && !ImGui::GetIO().WantTextInput) {
      set_open(false);
      return true;
    }
  } else if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
    // There is no return here, so Dear ImGui hears of the new size as well.
    apply_render_settings();
  } else if (event.type == SDL_EVENT_KEY_UP &&
             (event.key.key == SDLK_F1 || event.key.key == SDLK_F11)) {
    // The presses of these keys were taken above, so their releases are kept back too.
    return true;
  }
  // Dear ImGui sees the event before it is decided who keeps it, so its own mouse and key state
  // stays current whatever is returned below.
  ImGui_ImplSDL3_ProcessEvent(&event);
  if (mods_take_mouse() && is_mouse_event(event.type)) return true;
  if (surface_open()) return is_input_event(event.type);
  if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_TEXT_EDITING ||
      event.type == SDL_EVENT_TEXT_INPUT) {
    return ImGui::GetIO().WantTextInput;  // a text field may have the focus
  }
  return false;
}

void poll() {
  if (!s_running) return;
  mods_poll();
  options_poll();
  settings_panel_poll();
  setup_poll();
  update_notice_poll();
  online_poll();
  messages_poll();
  if (overlay_drawn()) {
    // Discord is started only with a drawn overlay, so it is polled only then.
    discord_poll();
    touch_commands_poll();
  }
  // Runs last, so a change made by one of the polls above is already marked when the delay is
  // checked.
  settings_save_if_dirty();
}

// Waits until SAVE_DELAY_MS has passed since settings_dirty_since: dirty since 1000, the file is
// not written at 1499 but is at 1500. While the settings page is holding, the save is put off and
// the settings stay dirty.
void settings_save_if_dirty() {
  if (!settings_dirty() || settings_page_holding()) return;
  if (settings_now() - settings_dirty_since() < SAVE_DELAY_MS) return;
  settings_save();
}

// Full strength up to 1400 ms, then a straight fade to 0 at 1800 ms: at 1600 ms it is 200 / 400 =
// 0.5. The first test also keeps the unsigned subtraction from wrapping.
float toast_alpha(std::uint64_t elapsed_ms) {
  if (elapsed_ms >= TOAST_MS) return 0.0f;
  if (elapsed_ms <= TOAST_MS - TOAST_FADE_MS) return 1.0f;
  return float(TOAST_MS - elapsed_ms) / float(TOAST_FADE_MS);
}

// There is no queue: a new message replaces the one on screen and starts its time afresh.
void show_message(const std::string& text) {
  s_message_text = text;
  s_message_started = SDL_GetTicks();
}

void overlay_set_open(bool open) { set_open(open); }

bool overlay_open() { return surface_open(); }
bool overlay_captures_input() { return surface_open(); }
bool overlay_captures_keys() {
  // The first two tests have to come before GetIO, which needs a Dear ImGui context.
  return surface_open() || (overlay_drawn() && s_running && ImGui::GetIO().WantTextInput);
}
bool wants_cursor() { return surface_open() || mods_take_mouse(); }
// Setup and the update notice pause the game whatever the settings say; the F1 overlay does so
// only with pause_when_open.
bool pause_requested() {
  return settings_panel_open() || setup_open() || update_notice_open() ||
         (s_open && settings().pause_when_open) || mods_pause_requested();
}
// A pause from the F1 overlay stops the music. In other cases the mods' answer counts, even when
// setup or the update notice caused the pause.
bool pause_keeps_music() {
  if (settings_panel_open() || (s_open && settings().pause_when_open)) return false;
  return mods_pause_keeps_music();
}
bool redraw_while_paused() {
  return s_open || setup_shows_game() || update_notice_open() || mods_pause_requested();
}

// Returns null when there is nothing to draw, such as for a window of zero size. Otherwise the
// result belongs to Dear ImGui and holds only until its next frame.
ImDrawData* build_overlay(int width, int height) {
  if (width <= 0 || height <= 0 || !s_running || !overlay_drawn()) return nullptr;
  ++s_fps_frames;
  const std::uint64_t now = SDL_GetTicks();
  // The rate is averaged over at least a second, using the time that really passed: 90 frames in
  // 1500 ms show as 60.
  if (now - s_fps_started >= 1000) {
    s_fps_value = float(s_fps_frames) * 1000.0f / float(now - s_fps_started);
    s_fps_frames = 0;
    s_fps_started = now;
  }
  ImGuiIO& io = ImGui::GetIO();
  // A renderer that does not take Dear ImGui's textures (the null one) needs a built atlas.
  if ((io.BackendFlags & ImGuiBackendFlags_RendererHasTextures) == 0 && !io.Fonts->IsBuilt()) {
    unsigned char* pixels = nullptr;
    int atlas_width = 0, atlas_height = 0;
    // The pixels are not used; asking for them is what makes Dear ImGui build the atlas.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlas_width, &atlas_height);
  }
  // The backend goes first because it supplies the window size and frame time that ImGui::NewFrame
  // reads.
  ImGui_ImplSDL3_NewFrame();
  ImGui::NewFrame();
  if (!s_test_switches_read) {
    s_test_switches_read = true;
    read_test_switches();
  }
  mods_draw_hud();
  item_description_draw();
  touch_controls_draw();
  draw_toast(width, height);
  // With the overlay open, the menu bar shows the counter instead.
  if (settings().show_fps && !s_open) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f fps", s_fps_value);
    ImGui::GetForegroundDrawList()->AddText(ImVec2(8.0f, 6.0f), FPS_COLOUR, text);
  }
  if (s_open) {
    draw_menu_bar();
    overlay_windows_draw();
  }
  setup_draw();
  update_notice_draw();
  ImGui::Render();
  return ImGui::GetDrawData();
}

// Only a count of 1 drops the plural: "0 mods running", "1 mod running".
std::string menu_bar_status(int mods_running, bool paused) {
  return std::to_string(mods_running) + " mod" + (mods_running == 1 ? "" : "s") +
         " running   F1 to close" + (paused ? "   (paused)" : "");
}

ViewRect game_view() {
  const PictureInWindow p = picture_in_window();
  return {float(p.rect.x) / p.scale_x, float(p.rect.y) / p.scale_y,
          float(p.rect.width) / p.scale_x, float(p.rect.height) / p.scale_y};
}

// The picture may have extra columns on both sides of the original 320. With 53 extra and a
// picture 852 units wide, a column is 852 / 426 = 2 units, so this part starts 106 units in and is
// 640 wide.
ViewRect original_view() {
  const PictureInWindow p = picture_in_window();
  const float extra = float(renderer_extra_columns());
  const float unit = float(p.rect.width) / p.scale_x / (320.0f + 2.0f * extra);
  return {extra * unit + float(p.rect.x) / p.scale_x, float(p.rect.y) / p.scale_y, 320.0f * unit,
          float(p.rect.height) / p.scale_y};
}

void game_frame(InputContext context) {
  if (s_running) mods_frame(context);
}

// Returning false sends read_test_switches on to open the F1 overlay instead.
bool settings_panel_show() { return false; }
bool settings_panel_open() { return false; }
void settings_panel_poll() {}
}  // namespace qv::ext
