// port/platform/languages/release_data.cpp: finding or building the per-language trees in the data folder,
// the first-run flow that asks for the disc image and offers the English patch, and the path
// helpers start-up uses.
#include "port/platform/languages/release_data.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>

#include "libquenlor/src/printable_text.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/english_patch.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"
#include "port/platform/disc/patch_download.h"
#include "port/platform/files/picked_file.h"
#include "port/platform/files/private_folder.h"
#include "port/platform/files/user_folder.h"

namespace qv {
namespace {
namespace fs = std::filesystem;

// Gets the game files in place before the game starts. prepare_release_data picks a writable data
// folder, sorts and registers the language trees in it, then takes a disc image from the command
// line, from beside the program or from a file dialog, copies it and tries to add English. Boxes
// and dialogs go through the s_dialogs table, which is SDL's by default and can be swapped for the
// headless one or a test's, so a replacement must be set before the flow runs. Long works go
// through run_pumping, which keeps events moving while a worker thread does the job.
constexpr const char* TITLE = "Quenlor1";
constexpr const char* OFFER_TEXT =
    "This is the original Japanese disc. Quenlor1 can add Brannoc's English fan translation "
    "(v1.0) to it, keeping Japanese too.\n\nDownload the translator's patch from the Internet "
    "Archive (about 6 MB), or choose the patch file (.rar or .ppf) if you have it. You can also "
    "do this later in F1 > Settings > Language.";

constexpr const char* HOW_TO_GO_ON =
    "Start Quenlor1 again with your disc image or a folder of game files named on the command "
    "line: quenlor1 --disc IMAGE, or quenlor1 --data FOLDER.";

// An empty path means no override: release_directory and user_path then work out the real folder.
fs::path s_release_override;
fs::path s_user_override;

bool sdl_video() { return SDL_InitSubSystem(SDL_INIT_VIDEO); }

constexpr const char* HEADLESS = "the program runs headless";

// A box that cannot be shown (no display, or a headless run) still tells the player its title and
// text, line by line on the standard output, made safe for a terminal.
void print_unshown(const std::string& text, const char* why) {
  std::printf("Cannot show a message box: %s\n", why);
  std::string line = std::string(TITLE) + ": ";
  // Each line passes through printable_text separately, so the message's own line breaks survive:
  // "A\nB" prints "Quenlor1: A" and then "B".
  for (const char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    std::printf("%s\n", quenlor::printable_text(line).c_str());
    line.clear();
  }
  std::printf("%s\n", quenlor::printable_text(line).c_str());
  std::fflush(stdout);
}

bool sdl_show(ReleaseBox kind, const std::string& text) {
  // The result is ignored because a failed start shows up as a failed box just below, which prints
  // the text instead. The video subsystem is left running afterwards, and run_pumping looks at
  // that to choose its way of working.
  sdl_video();
  const SDL_MessageBoxFlags flags =
      kind == ReleaseBox::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, TITLE, text.c_str(), nullptr)) return true;
  print_unshown(text, SDL_GetError());
  return false;
}

int sdl_offer(const std::string& text) {
  sdl_video();
  // The middle numbers are the answers offer_english tests: 0 downloads, 1 asks for a file, and
  // the rest ends the offer. Change them in both places together.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Download"},
      {0, 1, "Choose file..."},
      {0, 2, "Play in Japanese"},
  };
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.window = nullptr;
  data.title = TITLE;
  data.message = text.c_str();
  data.numbuttons = 3;
  data.buttons = buttons;
  // Stays -1 unless a button sets it, so closing the box without a choice reads as declining the
  // offer.
  int pressed = -1;
  if (!SDL_ShowMessageBox(&data, &pressed)) {
    print_unshown(text, SDL_GetError());
    return -1;
  }
  return pressed;
}

// The dialog's answer, written by its callback (possibly on another thread) before the flag. SDL
// answers no list at all when the dialog could not be shown, and an empty one when cancelled.
struct DialogAnswer {
  std::string path;
  std::string failure;
  std::atomic<bool> done{false};
};

void SDLCALL on_chosen(void* userdata, const char* const* files, int) {
  auto* answer = static_cast<DialogAnswer*>(userdata);
  if (files == nullptr) {
    // SDL keeps its error text per thread, so it has to be read here, in the callback, and not in
    // the waiting thread.
    const char* why = SDL_GetError();
    answer->failure = why != nullptr && *why != '\0' ? why : "the system offers none";
  } else if (files[0] != nullptr) {
    answer->path = files[0];
  }
  // Must stay the last write: the release store pairs with the acquire load in sdl_choose, which
  // makes the strings above visible to the waiting thread. After it, that thread may return and
  // end the life of the answer.
  answer->done.store(true, std::memory_order_release);
}

std::string sdl_choose(const char* filter_name, const char* filter_pattern, std::string& failure) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    failure = SDL_GetError();
    return {};
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string video = driver != nullptr ? driver : "";
  DialogAnswer answer;
  // Without a real display there is nobody to answer a dialog.
  if (video == "dummy" || video == "offscreen") {
    answer.failure = "there is no display";
  } else {
    const SDL_DialogFileFilter filter{filter_name, filter_pattern};
    SDL_ShowOpenFileDialog(on_chosen, &answer, nullptr, &filter, 1, nullptr, false);
    // The call above returns before the player has answered, while SDL still points at the answer
    // and the filter on this stack, so the function must not leave before the callback has run.
    // Pumping is needed because some platforms deliver the dialog's answer through the event loop.
    while (!answer.done.load(std::memory_order_acquire)) {
      SDL_PumpEvents();
      SDL_Delay(20);
    }
  }
  // Balances the start at the top of this function. SDL counts these calls, so video that was
  // already running stays up.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  failure = answer.failure;
  return answer.path;
}

const ReleaseDialogs SDL_DIALOGS = {sdl_show, sdl_offer, sdl_choose};

// A headless run shows nothing, whatever display there is: it prints, as without one.
bool headless_show(ReleaseBox, const std::string& text) {
  print_unshown(text, HEADLESS);
  return false;
}

int headless_offer(const std::string& text) {
  print_unshown(text, HEADLESS);
  // The same answer as a closed box, which ends the loop in offer_english; a headless run would
  // otherwise repeat the offer forever.
  return -1;
}

std::string headless_choose(const char*, const char*, std::string& failure) {
  // A reason, and not just an empty answer, lets the caller tell "cannot ask" from "cancelled" and
  // print how to go on from the command line.
  failure = HEADLESS;
  return {};
}

const ReleaseDialogs HEADLESS_DIALOGS = {headless_show, headless_offer, headless_choose};
const ReleaseDialogs* s_dialogs = &SDL_DIALOGS;

fs::path user_path() { return !s_user_override.empty() ? s_user_override : user_folder(); }

// Says, on the standard output (and so in qv.log) and in a box where one was shown before, that no
// file dialog can be shown, and how to go on instead.
void tell_no_dialog(const std::string& failure, const std::string& how, bool boxes) {
  const std::string cannot = "No file dialog can be shown here (" + failure + ").";
  std::printf("%s\n%s\n", quenlor::printable_text(cannot).c_str(), how.c_str());
  std::fflush(stdout);
  if (boxes) s_dialogs->show(ReleaseBox::Error, cannot + "\n\n" + how);
}

std::string user_text() {
  const fs::path user = user_path();
  return user.empty() ? std::string("the user folder") : utf8(user);
}

bool regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Runs a long work (a download, a patch) on its own thread while this one keeps pumping the
// platform's events, so the system does not take the program for hung.
bool run_pumping(const std::function<bool()>& work) {
  // With no video running there are no window events to keep up with, so the work simply runs on
  // the calling thread.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return work();
  std::atomic<bool> done{false};
  bool result = false;
  std::thread worker([&] {
    // A plain bool is enough: it is written before the release store and read after the join. The
    // work's captured references stay valid because this function does not return before the
    // worker ends.
    result = work();
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    SDL_PumpEvents();
    SDL_Delay(20);
  }
  worker.join();
  return result;
}

// The release folder's "data" when it can be written, else the user folder's.
fs::path pick_data_folder() {
  if (std::getenv("APPIMAGE") != nullptr) return appimage_library();
  const fs::path release = release_directory() / "data";
  std::error_code error;
  fs::create_directories(release, error);
  bool writable = !error;
  if (writable) {
    // An existing folder passes create_directories even when it is read-only, so a real file is
    // opened for writing to find out. The probe's removal reuses the error variable, but the
    // decision is already made by then.
    const fs::path probe = release / ".write-test";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    writable = file != nullptr;
    if (file != nullptr) std::fclose(file);
    fs::remove(probe, error);
  }
  if (writable) return release;
  const fs::path user = user_path();
  // Without a user folder a fresh private folder holds the trees for this run.
  const fs::path data =
      !user.empty() ? user / "data" : fs::path(private_folder_make("quenlor1-data")) / "data";
  fs::create_directories(data, error);
  return data;
}

// Game files lying directly in the data folder move into their language's sub-folder.
void move_flat_tree(const fs::path& data) {
  if (!regular_file(data / "GAME.EXE")) return;
  // The language has to be read while "GAME.EXE" is still at this path; after the first rename it
  // would not be found and the answer would be Japanese.
  const char* code = language_code(language_of_folder(data.string()));
  fs::path moving = data;
  // Appends to the name without a separator, giving a sibling of the data folder. The detour is
  // needed because a folder cannot be renamed into itself: "data" becomes "data.moving", a new
  // "data" is made, and the old one becomes "data/ja" or "data/en". The whole content moves along,
  // not just the game files.
  moving += ".moving";
  std::error_code error;
  fs::rename(data, moving, error);
  if (!error) fs::create_directory(data, error);
  if (!error) fs::rename(moving, data / code, error);
  if (error) {
    std::printf("Cannot move the game files into data/%s: %s\n", code, error.message().c_str());
  }
}

// Half-written trees ("ja.partial-" and six letters, as the tree writer names them, or plain
// "ja.partial" of earlier runs) and half-moved folders of this data folder.
bool leftover_name(const std::string& name) {
  for (const char* code : {"ja", "en"}) {
    const std::string partial = std::string(code) + ".partial";
    if (name == partial || name == std::string(code) + ".moving") return true;
    // The seven are the dash and six more characters: "ja.partial-abc123" has 17, ten for
    // "ja.partial" plus seven. Only the length is checked, not which characters follow, so a
    // longer or shorter suffix is kept.
    if (name.size() == partial.size() + 7 && name.starts_with(partial + "-")) return true;
  }
  return false;
}

void remove_leftovers(const fs::path& data) {
  // Names are gathered first and deleted afterwards, since whether a running directory iterator
  // notices removed entries is not specified.
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
    if (leftover_name(it->path().filename().string())) found.push_back(it->path());
  }
  for (const fs::path& path : found) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

// A disc image lying beside the program: the first ".cue" met, else the first other image.
std::optional<std::string> disc_beside_program() {
  std::optional<std::string> first;
  std::error_code error;
  for (fs::directory_iterator it(release_directory(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string path = utf8(it->path());
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || !is_disc_image(path)) continue;
    // A cue sheet describes the tracks of its .bin, so it is preferred even when the .bin is met
    // first: with "game.bin" and then "game.cue", the second is returned. Between several sheets
    // the directory's order decides, and that order is not specified.
    if (lower_extension(path) == ".cue") return path;
    if (!first) first = path;
  }
  return first;
}

bool make_english_from(const std::string& source, std::string& message) {
  std::vector<std::uint8_t> patch;
  // The exact word "download" selects the network, so a patch file of that bare name has to be
  // given with a folder, such as "./download". When getting the patch fails, the build is skipped
  // and the message from that step remains.
  const bool got = source == "download"
                       ? translation_download(patch, message)
                       : translation_read_patch(source.c_str(), patch, message);
  return got && languages_make_english(&patch, message);
}

// The offer of the English patch, again after every attempt that did not make English.
void offer_english() {
  for (;;) {
    const int pressed = s_dialogs->offer(OFFER_TEXT);
    std::string source;
    if (pressed == 0) {
      source = "download";
    } else if (pressed == 1) {
      std::string failure;
      // SDL takes the pattern as extensions without dots, separated by semicolons.
      source = choose_file("English patch", "rar;ppf;zip;7z", &failure);
      if (!failure.empty()) {
        tell_no_dialog(failure,
                       "To add the English patch from a file, start Quenlor1 with "
                       "--english-patch FILE.",
                       true);
      }
      // A cancelled or unavailable dialog leads back to the offer, where the player can still
      // download or decline.
      if (source.empty()) continue;
    } else {
      return;
    }
    std::string message;
    const bool made = run_pumping([&] { return make_english_from(source, message); });
    std::printf("%s\n", message.c_str());
    if (made) return;
    s_dialogs->show(ReleaseBox::Error, message);
  }
}
}  // namespace

void release_use_headless() { s_dialogs = &HEADLESS_DIALOGS; }

void release_set_dialogs(const ReleaseDialogs* dialogs) {
  s_dialogs = dialogs != nullptr ? dialogs : &SDL_DIALOGS;
}

void release_set_folders(const fs::path& release, const fs::path& user) {
  s_release_override = release;
  s_user_override = user;
}

fs::path release_directory() {
  if (!s_release_override.empty()) return s_release_override;
  const char* appimage = std::getenv("APPIMAGE");
  // A running AppImage is mounted at a passing, read-only place, which is what SDL's base path
  // would name; the variable holds the path of the packaged file itself, so its folder is the one
  // the player sees.
  if (appimage != nullptr) return native_path(appimage).parent_path();
  const char* base = SDL_GetBasePath();
  return base != nullptr ? native_path(base) : fs::path(".");
}

fs::path appimage_library() {
  const fs::path old_data = release_directory() / "data";
  const fs::path new_data = user_path() / "data";
  // The old tree moves only when the new place has no game files, so existing ones are not
  // replaced. After a successful move the old folder is gone, which keeps this from happening
  // again on the next start.
  if (holds_game_files(old_data) && !holds_game_files(new_data)) {
    std::error_code error;
    fs::rename(old_data, new_data, error);
    if (error) {
      std::printf("Keeping the game files in %s: %s\n", utf8(old_data).c_str(),
                  error.message().c_str());
      // A rename can fail, for instance across file systems; the files are then used where they
      // lie instead of being copied.
      return old_data;
    }
  }
  std::error_code ignored;
  fs::create_directories(new_data, ignored);
  return new_data;
}

bool holds_game_files(const fs::path& folder) {
  return regular_file(folder / "GAME.EXE") || regular_file(folder / "ja" / "GAME.EXE") ||
         regular_file(folder / "en" / "GAME.EXE");
}

std::string lower_extension(const std::string& path) {
  // Only the file name is searched, so a dot in a folder's name does not count: "Disc.v1/GAME"
  // gives an empty result and "Disc (Track 1).BIN" gives ".bin".
  const std::string name = utf8(native_path(path).filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot);
  for (char& c : extension) {
    // Lowers ASCII letters alone, independent of the locale, which leaves the bytes of longer
    // UTF-8 characters untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool is_disc_image(const std::string& path) {
  const std::string e = lower_extension(path);
  return e == ".cue" || e == ".bin" || e == ".iso" || e == ".chd";
}

bool is_patch_file(const std::string& path) {
  const std::string e = lower_extension(path);
  return e == ".ppf" || e == ".rar" || e == ".zip" || e == ".7z";
}

fs::path native_path(const std::string& text) {
  // Going through char8_t marks the bytes as UTF-8. A path built from the plain string would be
  // read in the system's own narrow encoding, which on Windows may differ.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string choose_file(const char* filter_name, const char* filter_pattern, std::string* failure) {
  std::string why;
  const std::string answer = s_dialogs->choose(filter_name, filter_pattern, why);
  // Set on success and on cancelling too, so a reason left from an earlier call cannot be mistaken
  // for a new one.
  if (failure != nullptr) *failure = why;
  if (answer.empty()) return {};
  return picked_file_path(answer);
}

bool add_english(const char* source) {
  const std::string text = source != nullptr ? source : "";
  std::string message;
  bool made = false;
  if (text == "download") {
    std::printf("Downloading the English patch from %s\n",
                patch_archive.address != nullptr ? patch_archive.address : "");
    // Flushed so the line appears before the long work starts, even when the output is buffered
    // into a file.
    std::fflush(stdout);
  }
  made = run_pumping([&] { return make_english_from(text, message); });
  std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  return made;
}

bool fetch_english() {
  // True here means there was nothing to do, which includes Japanese being absent. A caller that
  // needs English must still ask language_available, as prepare_release_data does.
  if (language_available(Language::English) || !language_available(Language::Japanese)) {
    return true;
  }
  std::string message;
  const bool made = run_pumping([&] { return languages_add_english(message); });
  std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  return made;
}

bool prepare_release_data(const char* bare_file) {
  const fs::path data = pick_data_folder();
  // Must come before languages_configure, which looks for "GAME.EXE" in the language sub-folders
  // and would miss files lying directly in the data folder.
  move_flat_tree(data);
  languages_configure(data.string());
  remove_leftovers(data);
  // Taken before a patch is tried, so with nothing set up the flow still goes on to look for a
  // disc, whatever the patch did.
  const bool set_up =
      language_available(Language::Japanese) || language_available(Language::English);

  std::optional<std::string> image;
  if (bare_file != nullptr && is_patch_file(bare_file)) {
    // A patch that fails is reported but does not end start-up; the game can still run with what
    // is set up.
    if (!add_english(bare_file)) {
      s_dialogs->show(ReleaseBox::Error, "That patch could not be applied. Details are in qv.log in " +
                                             user_text() + ".");
    }
  } else if (bare_file != nullptr) {
    image = bare_file;
  }

  // An image named on the command line is copied even when a language is already set up, which is
  // how a second language can be added.
  if (set_up && !image) return true;
  if (!set_up && !image) {
    image = disc_beside_program();
    if (!image) {
      const bool shown = s_dialogs->show(
          ReleaseBox::Information,
          "Choose your Qerenvald (Japan) disc image: the original, or with the English patch "
          "applied (.cue, .bin, .iso or .chd). Putting it beside the game also works.\n\nThe game "
          "files are copied out of it once, into " +
              utf8(data) + ". The image itself is not changed.");
      std::string failure;
      const std::string chosen = choose_file("Disc images", "cue;bin;iso;chd", &failure);
      // Whether the box above was shown is passed on, so a run that could not show that one does
      // not try another.
      if (!failure.empty()) tell_no_dialog(failure, HOW_TO_GO_ON, shown);
      if (chosen.empty()) return false;
      image = chosen;
    }
  }

  std::printf("Copying game files from %s\n", quenlor::printable_text(*image).c_str());
  std::fflush(stdout);
  Language language = Language::Japanese;
  std::string message;
  if (!languages_add_disc(*image, language, message)) {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    // With a language already playable, a bad image costs only a message and start-up goes on;
    // without one there is nothing to start.
    if (set_up) {
      s_dialogs->show(ReleaseBox::Error, message);
      return true;
    }
    s_dialogs->show(ReleaseBox::Error,
                    "That disc image could not be read as Qerenvald (Japan, SQXT-09412).\n\nUse "
                    "the Japanese disc, original or with the English patch applied, as a "
                    ".cue/.bin pair, an .iso or a .chd. Details are in qv.log in " +
                        user_text() + ".");
    return false;
  }
  if (language == Language::English) return true;
  // The download is tried without asking, and the offer appears only if English is still absent.
  // Adding a Japanese disc when English is already set up therefore ends here with no download.
  if (fetch_english() && language_available(Language::English)) return true;
  offer_english();
  // Declining the offer is no failure: the disc's files were copied, so the game can start in
  // Japanese.
  return true;
}
}  // namespace qv
