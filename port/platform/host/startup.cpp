// port/platform/host/startup.cpp: the program's main function: command line, data modes, host, game.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include "libquenlor/src/crash/crash_report.h"
#include "libquenlor/src/printable_text.h"
#include "port/ext/mods/mod_halt.h"
#include "port/ext/output/console.h"
#include "port/ext/online/online.h"
#include "port/platform/agent/agent.h"
#include "port/platform/host/command_line.h"
#include "port/platform/crash/crash.h"
#include "port/platform/files/data_files.h"
#include "port/platform/disc/disc_tree.h"
#include "port/platform/host/host.h"
#include "port/platform/languages/languages.h"
#include "port/platform/host/logcat.h"
#include "port/platform/host/quit_signal.h"
#include "port/platform/files/picked_file.h"
#include "port/platform/languages/release_data.h"
#include "port/platform/saves/save_storage.h"
#include "src/cutscene/cutscene.h"
#include "src/game/session/game.h"
#include "src/game/saves/save_system.h"

// Takes the program from its command line to the game loop. Runs that need no game are answered
// first; then the options are parsed and the game data is found, extracted or prepared, and
// registered as language folders. The data root, the host and the save storage start in that
// order, once a language's folder is known. The loop at the end never returns.
int SDL_main(int argc, char* argv[]) {
  if (!qv::logcat_start()) std::fprintf(stderr, "Cannot send the game's output to logcat\n");
  // A status means that this process had that one job and ends with it. Both checks return before
  // quit_signals_start and crash_start are called.
  if (std::optional<int> status = quenlor::crash_helper_run(argc, argv)) return *status;
  if (std::optional<int> status = qv::crash_window_run(argc, argv)) return *status;
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("%s %s\n", "Quenlor1", QUENLOR_VERSION);
    return 0;
  }

  qv::quit_signals_start();
  qv::ext::console_start();
  qv::crash_start();
  if (argc == 4 && std::string(argv[1]) == "--compare-traces") {
    return qv::fuzz_compare_traces(argv[2], argv[3]);
  }

  qv::CommandLine line;
  switch (qv::command_line_parse(argc, argv, std::getenv("QV_LANGUAGE"), line)) {
    case qv::CommandLineResult::Usage:
      std::fprintf(stderr, "%s\n%s", line.refusal.c_str(), qv::USAGE_TEXT);
      return 1;
    case qv::CommandLineResult::Combination:
      std::fputs(qv::COMBINATION_TEXT, stderr);
      return 1;
    case qv::CommandLineResult::Ok:
      break;
  }
  if (line.host.headless) qv::release_use_headless();
  // A folder that cannot be played from is said at once, before anything is downloaded or read.
  std::vector<std::string> folders = line.extra_data;
  if (line.data) folders.insert(folders.begin(), *line.data);
  for (const std::string& folder : folders) {
    const std::string refusal = qv::data_folder_refusal(folder);
    if (refusal.empty()) continue;
    std::fprintf(stderr, "Cannot read the game files in %s: %s\n",
                 quenlor::printable_text(folder).c_str(), refusal.c_str());
    return 1;
  }
  for (const std::string& room : line.online_rooms) qv::ext::online_join_at_start(room);

  // `data` moves on to the folder that a disc or preparation step has filled, while `line.data`
  // keeps what the command line gave and still decides below whether release data is needed.
  std::optional<std::string> data = line.data;
  if (line.disc) {
    const std::string folder = line.extract_to.value_or("data");
    if (!qv::disc_extract(*line.disc, folder, line.language)) return 1;
    if (line.extract_only) return 0;
    data = folder;
  }
  // A tree the disc mode has just written is already verified: it is never prepared again, which
  // would move it aside as an older tree.
  if (!line.disc && data && line.extract_to) {
    if (!qv::disc_prepare_directory(*data, *line.extract_to, line.language)) return 1;
    if (line.extract_only) return 0;
    data = *line.extract_to;
  }

  // A save folder that cannot be made ends the run here, before release data is prepared or
  // English fetched; the storage itself starts only after the host.
  if (line.saves && !qv::save_storage_make_folder(*line.saves)) return 1;
  if (!line.host.headless) qv::crash_tell_player();

  if (data) qv::languages_add_folder(*data);
  for (const std::string& folder : line.extra_data) qv::languages_add_folder(folder);
  if (!line.disc && !line.data && line.extra_data.empty()) {
    const bool prepared =
        qv::prepare_release_data(line.bare_file ? line.bare_file->c_str() : nullptr);
    // Removed whether or not the preparation worked, which is why its result is held until the
    // next line.
    qv::picked_file_remove_copy();
    if (!prepared) return 1;
  } else {
    // An AppImage runs from a read-only mount, so its library cannot be a folder inside it.
    const char* appimage = std::getenv("APPIMAGE");
    const std::filesystem::path library =
        appimage != nullptr ? qv::appimage_library() : qv::release_directory() / "data";
    qv::languages_configure(library.string());
  }

  if (line.english_patch && qv::language_folder(qv::Language::English).empty()) {
    if (!qv::add_english(line.english_patch->c_str())) return 1;
  }
  // Skipped only when Japanese was asked for by name. Nothing is checked here: languages_start
  // decides whether there is a folder to play from.
  if (!(line.language_chosen && line.language == qv::Language::Japanese)) qv::fetch_english();

  const std::string folder =
      qv::languages_start(line.language_chosen ? line.language : qv::Language::English);
  if (folder.empty()) return 1;
  if (!qv::data_files_set_root(folder.c_str())) return 1;

  qv::host_configure(line.host);
  if (!qv::host_start()) return 1;
  qv::crash_watch_hangs(line.host.headless ? 0 : 15);

  // Without a choice on the command line the start above asked for English; a different preference
  // takes over here if it is available. Request and apply run back to back, so the line printed
  // below names the language in force.
  if (!line.language_chosen && qv::language_preference != qv::game_language() &&
      qv::language_available(qv::language_preference)) {
    qv::language_request(qv::language_preference);
    qv::language_apply_pending();
  }
  std::printf("Starting Qerenvald (%s).\n", qv::language_name(qv::game_language()));
  std::fflush(stdout);

  const std::optional<std::string> saves = qv::fuzz_save_folder(line.saves);
  if (!qv::save_storage_start(saves ? saves->c_str() : nullptr)) {
    qv::host_fail("Cannot initialize save storage. Check the save folder's permissions.");
  }
  save_system_import_earlier();

  if (!line.skip_intro) cutscene_play(Intro);
  for (;;) {
    const GameResult result = qv::ext::play_with_halts();
    if (result == Completed) qv::fuzz_game_completed();
    // Completed leads to Ending, ReturnToTitle to Title and any other result to Intro, so
    // skip_intro spares only the first showing.
    cutscene_play(result == Completed ? Ending : result == ReturnToTitle ? Title : Intro);
  }
}
