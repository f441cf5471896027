// port/platform/crash/crash.cpp: the program's side of crash reporting: set-up, telling, polls, hang
// watch.
#include "port/platform/crash/crash.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL3/SDL.h>

#include "libquenlor/src/crash/crash_report.h"
#include "port/ext/core/build_revision.h"
#include "port/ext/output/console.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/files/user_folder.h"
#include "src/game/player/player.h"

namespace qv {
namespace {
// Connects the game to the crash library, from set-up at the start to a beat on every poll.
// Start-up gives the library the report folder, the build text and the functions that describe the
// game's state; the polls then add events when the context, floor or life changes. Once the hang
// watch runs, the polls must keep coming, since their beat shows that the game still responds;
// time in the background is excepted. One message box serves both the crash window run and the
// next normal start, and a report is marked seen only after its box was shown.
struct Telling {
  const char* title;
  const char* text;
};
// Used by the crash window run; the two later wordings are for the next start.
constexpr Telling telling_now = {
    "The game stopped", "The game ran into an error it could not recover from and has stopped."};
constexpr Telling telling_hang_later = {
    "The game stopped responding last time",
    "The game stopped responding last time, and had to be closed."};
constexpr Telling telling_crash_later = {
    "The game stopped last time",
    "The game ran into an error it could not recover from and stopped last time."};

// What crash_poll saw last, so that an event is written on a change and not on every poll. Floor
// -1 makes the first real floor count as a change; alive starts false, so a living player is first
// noted without a message.
struct Watched {
  unsigned context = 0;
  int floor = -1;
  bool alive = false;
};
Watched watched;

// read makes the environment lookup happen once. polls counts only the polls that reach the test
// in context 1.
struct TestCrash {
  bool read = false;
  std::string request;  // empty: unset
  bool set = false;
  long polls = 0;
};
TestCrash test_crash_state;
// Keeps pause and resume in pairs: a repeated event of the same kind does nothing.
bool in_background = false;

// u8string gives UTF-8 on every platform, where string() on Windows would depend on the code page.
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Shows the message box; false when it cannot be shown.
bool tell(const Telling& telling, const std::string& folder, const char* dismiss) {
  // The box keeps only a pointer to this text, so the string must live as long as the loop below.
  const std::string text = crash_window_text(telling.text, folder);
  const SDL_MessageBoxButtonData buttons[] = {
      {0, 1, "Open the report's folder"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, dismiss},
  };
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_ERROR;
  box.title = telling.title;
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  // Opening the folder does not end the telling: the box comes back until it is dismissed or
  // cannot be shown.
  for (;;) {
    int answer = -1;
    if (!SDL_ShowMessageBox(&box, &answer)) {
      std::fprintf(stderr, "[crash] cannot show the crash window: %s\n", SDL_GetError());
      return false;
    }
    // Any answer but the folder button counts as dismissed, including the initial -1 if no button
    // was reported.
    if (answer != 1) return true;
    const std::string url = quenlor::crash_file_url(folder);
    // Only a report's own folder is opened: one that exists and holds its "report.txt".
    std::error_code error;
    const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    // With the error argument, a missing folder gives false here instead of an exception.
    if (!std::filesystem::is_regular_file(path / "report.txt", error)) {
      std::fprintf(stderr, "[crash] cannot open %s: %s\n", url.c_str(), "not a report folder");
      continue;
    }
    if (!SDL_OpenURL(url.c_str())) {
      std::fprintf(stderr, "[crash] cannot open %s: %s\n", url.c_str(), SDL_GetError());
    }
  }
}

// Polls may stop while the app is in the background, and the watch would take that for a hang. SDL
// ignores the result of an event watch.
bool watch_background(void*, SDL_Event* event) {
  if (event->type == SDL_EVENT_WILL_ENTER_BACKGROUND && !in_background) {
    in_background = true;
    quenlor::crash_hang_pause();
  } else if (event->type == SDL_EVENT_DID_ENTER_FOREGROUND && in_background) {
    in_background = false;
    quenlor::crash_hang_resume();
  }
  return true;
}

[[noreturn]] void hang_on_purpose() {
  // The volatile counter gives the loop a side effect; without one the compiler may assume that it
  // ends and remove it.
  volatile unsigned spins = 0;
  for (;;) spins = spins + 1;
}

void fault_on_purpose() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// A signed sum past the 32-bit limit, which the test build's sanitizer reports and stops on.
void overflow_on_purpose() {
  // Volatile operands keep the sum from being worked out while compiling.
  volatile std::int32_t top = INT32_MAX;
  volatile std::int32_t one = 1;
  std::printf("[crash] %d\n", top + one);
}

// The request is a kind, or a kind and a poll number joined by "@": "hang@3" lets two counted
// polls pass and hangs on the third, while "hang" acts on the first. An unknown kind does nothing.
void test_crash(unsigned context) {
  TestCrash& t = test_crash_state;
  if (!t.read) {
    t.read = true;
    if (const char* value = std::getenv("QV_TEST_CRASH")) {
      t.request = value;
      t.set = true;
    }
  }
  if (!t.set || context != 1) return;
  ++t.polls;
  std::string kind = t.request;
  const std::size_t at = t.request.find('@');
  if (at != std::string::npos) {
    kind = t.request.substr(0, at);
    char* end = nullptr;
    const std::string count = t.request.substr(at + 1);
    const long wanted = std::strtol(count.c_str(), &end, 10);
    // An empty count or one with trailing text never acts. The exact match also keeps a kind that
    // returns from running again on later polls.
    if (count.empty() || *end != 0 || wanted != t.polls) return;
  } else if (t.polls != 1) {
    return;
  }
  if (kind == "soft") {
    quenlor::crash_report_soft("QV_TEST_CRASH");
  } else if (kind == "hang") {
    hang_on_purpose();
  } else if (kind == "fault") {
    fault_on_purpose();
  } else if (kind == "abort") {
    std::abort();
  } else if (kind == "overflow") {
    overflow_on_purpose();
  }
}
}  // namespace

std::string crash_window_text(std::string_view what, std::string_view folder) {
  // A folder named from the working folder (no user folder) says where it is only in full.
  std::error_code error;
  const std::filesystem::path named(std::u8string(folder.begin(), folder.end()));
  const std::filesystem::path full = named.is_relative() ? std::filesystem::absolute(named, error) : named;
  // If the full path cannot be worked out, the folder is shown as it was given.
  return std::string(what) + "\n\nA report was saved in this folder:\n\n" + utf8_of(error ? named : full) +
         "\n\nSending it, along with what you were doing, helps get this fixed.";
}

// A crash window request yields its code even when the box cannot be shown; only the seen mark
// depends on the box.
std::optional<int> crash_window_run(int argc, char** argv) {
  const std::optional<quenlor::CrashWindowRequest> request =
      quenlor::crash_window_request(argc, argv);
  if (!request) return std::nullopt;
  if (tell(telling_now, request->folder, "Quit")) quenlor::crash_report_seen(request->folder);
  return request->code;
}

void crash_start() {
  const std::filesystem::path& user = user_folder();
  quenlor::CrashConfig config;
  config.app = "QV1";
  config.folder = utf8_of(user.empty() ? std::filesystem::path("crashes") : user / "crashes");
  config.build = std::string(QUENLOR_VERSION) + " " + ext::build_revision() + " " + ext::build_type();
  // Functions are handed over and not finished text, so a report can describe the state at the
  // time it is written.
  config.sections = {
      {"game", crash_write_game},
      {"player", crash_write_player},
      {"actor being updated", crash_write_actor},
      {"last effect updated", crash_write_effect},
      {"settings", ext::crash_write_settings},
      {"environment", crash_write_environment},
  };
  config.flush_output = ext::console_flush;
  config.child_stdout = ext::console_original_stdout();
  config.child_stderr = ext::console_original_stderr();
  if (!quenlor::crash_install(std::move(config))) {
    std::fprintf(stderr, "[crash] crash reports are off\n");
    return;
  }
  // The log that capture really opened ("user" stands in when there is no user folder).
  const std::string& log = ext::console_log_path();
  quenlor::crash_keep_file(!log.empty() ? log : utf8_of(user.empty() ? "qv.log" : user / "qv.log"));
}

void crash_tell_player() {
  const char* window = std::getenv("QV_CRASH_WINDOW");
  // Only the exact value "0" turns off both the crash window and this telling; unset or anything
  // else leaves them on.
  if (window != nullptr && std::string(window) == "0") return;
  quenlor::crash_window_enable();
  // One box speaks for the newest report, and dismissing it marks the waiting reports as seen
  // together.
  const std::optional<std::string> folder = quenlor::crash_newest_unseen_report();
  if (!folder) return;
  const bool hang = quenlor::crash_report_kind(*folder) == quenlor::CrashReportKind::Hang;
  // A box that cannot be shown leaves the reports unseen, for a start that can show it.
  if (tell(hang ? telling_hang_later : telling_crash_later, *folder, "Continue")) quenlor::crash_reports_seen();
}

void crash_watch_hangs(int seconds) {
  if (options.headless) return;  // a headless run has no watch, whatever QV_HANG says
  // When set, the variable replaces the caller's seconds. "0", an empty value or "abc" gives 0,
  // which means no watch.
  if (const char* value = std::getenv("QV_HANG")) {
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    // The upper limit keeps the later product in range: 1999999 seconds are 1999999000 ms, within
    // a 32-bit int.
    seconds = (*value != 0 && *end == 0 && parsed > 0 && parsed < 2'000'000)
                  ? static_cast<int>(parsed)
                  : 0;
  }
  // The event watch is added only once the hang watch has started, since pausing that is its sole
  // purpose.
  if (seconds <= 0 || !quenlor::crash_hang_watch_start(seconds * 1000)) return;
  if (!SDL_AddEventWatch(watch_background, nullptr)) {
    std::fprintf(stderr, "[crash] cannot watch for the app going to the background: %s\n",
                 SDL_GetError());
  }
}

void crash_poll() {
  // Comes before the early return below, so the beat is given even while there is no player.
  quenlor::crash_hang_beat();
  const unsigned context = static_cast<unsigned>(host_input_context());
  if (context != watched.context) {
    watched.context = context;
    quenlor::crash_event(std::string("context: ") + crash_context_name(context));
  }
  // Without a maximum HP the zeros in the player's state would read as a death, so floor, life and
  // the test crash all wait.
  if (context == 0 || player_state.vitals.maximum_hp == 0) return;
  const int floor = player_state.progress_state.current_floor;
  if (floor != watched.floor) {
    watched.floor = floor;
    quenlor::crash_event("floor " + std::to_string(floor));
  }
  const bool alive = player_state.vitals.current_hp > 0;
  if (alive != watched.alive) {
    watched.alive = alive;
    // Coming back to life is only remembered, which lets the next death be logged again.
    if (!alive) quenlor::crash_event("the player died");
  }
  // Runs last, so the events above are already recorded when a requested crash strikes.
  test_crash(context);
}
}  // namespace qv
