// port/platform/host/host.cpp: the host record, its start, its shutdown and the orderly fatal stop.
#include "port/platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <SDL3/SDL.h>

#include "libquenlor/src/crash/crash_report.h"
#include "port/ext/extensions.h"
#include "port/ext/mods/mod_halt.h"
#include "port/platform/agent/agent.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/quit_signal.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"
#include "port/platform/saves/save_storage.h"
#include "port/platform/input/touch.h"
#include "port/platform/files/user_folder.h"
#include "port/renderer/renderer.h"
#include "src/audio/sound_engine.h"

namespace qv {
// Owns the global host record and brings SDL, the window, the renderer, sound and the services up
// in a fixed order and down again. host_configure has to come before host_start, which reads the
// options from its first step on. A start that fails once SDL is up runs host_shutdown itself, and
// a fatal stop passes through host_fail_outright to host_shutdown and then host_exit.
HostOptions options;
Host host;

void host_configure(const HostOptions& host_options) { options = host_options; }

namespace {
// On failure a window already created stays in host.window; host_start then calls host_shutdown,
// which destroys it.
bool start_window() {
  if (options.headless) {
    host.window = SDL_CreateWindow("Quenlor1", 960, 720, 0);
    if (host.window == nullptr) {
      std::fprintf(stderr, "%s\n", SDL_GetError());
      return false;
    }
    return renderer_start(make_null_backend());
  }
  SDL_SetHint("SDL_ORIENTATIONS", "LandscapeLeft LandscapeRight");
  host.window = SDL_CreateWindow("Quenlor1", 960, 720, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
  if (host.window == nullptr) {
    std::fprintf(stderr, "[renderer] no Vulkan window: %s\n", SDL_GetError());
    return false;
  }
  const std::filesystem::path& folder = user_folder();
  // Without a user folder the path stays empty; appending the name to an empty folder would give a
  // file in the working directory.
  const std::filesystem::path cache = folder.empty() ? std::filesystem::path()
                                                     : folder / "vulkan-pipelines.bin";
  VulkanBackendResult made = make_vulkan_backend(host.window, cache);
  if (made.backend && renderer_start(std::move(made.backend))) return true;
  std::fprintf(stderr, "[renderer] %s\n",
               made.error.empty() ? "Vulkan cannot draw" : made.error.c_str());
  return false;
}

void open_first_gamepad() {
  int count = 0;
  SDL_JoystickID* pads = SDL_GetGamepads(&count);
  // Stops at the first gamepad that opens. One that fails leaves host.gamepad null, so the next is
  // tried.
  for (int i = 0; pads != nullptr && i < count && host.gamepad == nullptr; ++i) {
    host.gamepad = SDL_OpenGamepad(pads[i]);
  }
  SDL_free(pads);
}
}  // namespace

bool host_start() {
  if (options.headless) {
    // SDL chooses its drivers during SDL_Init, so these hints have to be set before it.
    SDL_SetHint("SDL_VIDEO_DRIVER", "dummy");
    SDL_SetHint("SDL_AUDIO_DRIVER", "dummy");
  }
  SDL_SetHint("SDL_APP_ID", "quenlor1");
  if (!options.headless) desktop_entry_install();
  if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    std::fprintf(stderr, "%s\n", SDL_GetError());
    return false;
  }
  if (!start_window()) {
    host_shutdown();
    return false;
  }
  input_set_default_bindings();
  open_first_gamepad();
  // A fuzz run's ticks are the game's own from the start, so its replay meets the same ones.
  host.game_clock = fuzz_requested();
  // Read after the window and renderer are up, so the time they took lies before the clock's
  // start.
  host.clock_start = platform_ticks_ns();
  host.focused = true;
  if (!sound_start()) {
    host_shutdown();
    return false;
  }
  ext::start(host.window, options.headless ? ext::Overlay::Off : ext::Overlay::On);
  agent_start();
  fuzz_start();
  if (options.headless || options.turbo) {
    std::printf("Host:%s%s\n", options.headless ? " headless" : "", options.turbo ? " turbo" : "");
  }
  // Comes last, when everything has started; host_shutdown turns it off again as its first step.
  quit_signals_orderly(true);
  return true;
}

// Each SDL handle is checked for null, which lets this run after a start that stopped halfway.
void host_shutdown() {
  quit_signals_orderly(false);
  ext::shutdown();
  // A running language task is given a moment to end; its half-written tree is removed at the
  // next start.
  language_task_wait(std::chrono::seconds(2));
  language_resources_stop();
  sound_shutdown();
  save_storage_shutdown();
  if (host.gamepad != nullptr) SDL_CloseGamepad(host.gamepad);
  // Goes before the window is destroyed, because the Vulkan backend was made from that window.
  renderer_stop();
  host_touch_forget_window();
  if (host.window != nullptr) SDL_DestroyWindow(host.window);
  // Puts the load-time values back and nulls the handles, so a second call does not close them
  // twice.
  host = Host{};
  SDL_Quit();
}

void host_fail(const char* message) {
  ext::halt_if_mods_may_be_at_fault(message);
  host_fail_outright(message);
}

void host_fail_outright(const char* message) {
  // Written and flushed first, so the message is out before the box waits or the shutdown begins.
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  quit_signals_orderly(false);  // nothing pumps the events while the box waits
  if (host.window != nullptr && !options.headless) {
    quenlor::crash_report_soft(message);
    quenlor::crash_hang_pause();
    // Gives the pointer back, so the player can reach the message box.
    SDL_SetWindowRelativeMouseMode(host.window, false);
    sound_set_paused(true);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quenlor1", message, host.window);
  }
  // Only after the box, which needs both the window and SDL.
  host_shutdown();
  host_exit(1);
}

// Does not shut the host down itself; host_fail_outright does that before it calls this.
void host_exit(int status) {
  quit_signals_exiting();
  // A fuzz run's copy of the saves goes whichever way the program ends.
  fuzz_save_folder_remove();
  // A null argument flushes every open output stream.
  std::fflush(nullptr);
  std::exit(status);
}

void host_show_message(const char* text) {
  std::printf("[quicksave] %s\n", text);
  ext::show_message(text);
}

void host_language_status(const char* message) {
  std::printf("%s (%s)\n", message, language_name(game_language()));
  // Flushed at once, so a status line shows up promptly even when the output goes to a pipe.
  std::fflush(stdout);
}

void desktop_entry_install() {}  // this platform has no launcher entries to install
}  // namespace qv
