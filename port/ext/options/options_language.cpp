// port/ext/options/options_language.cpp: the "Language" option page: the game's language and the work
// that sets up a language's game files, with its progress and outcome.
#include <string>
#include <utility>

#include "port/ext/options/file_pick.h"
#include "port/ext/options/option_pages.h"
#include "port/ext/options/option_rows.h"
#include "port/ext/options/options.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"

namespace qv::ext {
namespace {
using quenlor::OptionKind;
using quenlor::OptionRow;
using quenlor::OptionState;
using quenlor::OptionValue;

// Builds the "Language" option page: a choice between the two languages, and rows that get the
// missing game files. The rows keep nothing themselves. Their callbacks ask option_services() for
// the playing and requested language, the files present and the state of the language task
// whenever they run, so one built page follows a task as it goes from idle to running to done or
// failed. An action starts a task or opens a file pick; the message row then reports on it, and a
// switch or OK row closes a finished one.
const OptionServices& services() { return option_services(); }
std::uint8_t task_state() { return services().language_task_state(nullptr); }
bool available(Language language) { return services().language_available(language); }

// Based on the language being played, not the one requested. Playing Japanese gives English, and
// English gives Japanese.
Language other_language() {
  return services().game_language() != Language::English ? Language::English : Language::Japanese;
}

// The language is stored, made the preference and requested for the next return to the game.
void choose_language(Language language) {
  settings().language = language_code(language);
  language_preference = language;
  services().language_request(language);
  settings_mark_dirty();
}

OptionRow language_choice() {
  OptionRow row;
  row.id = "gameplay.language";
  row.kind = OptionKind::choice;
  row.label = "Language";
  row.help =
      "The game came out in Japanese only. The English version is a fan translation, version "
      "1.0. Saves work in both languages.";
  // These codes have to match what language_code() gives, since get returns that code as the row's
  // value. The explicit std::string makes the variant hold a string, which set reads back with
  // std::get.
  row.choices = {{std::string("en"), "English"}, {std::string("ja"), "Japanese"}};
  // Shows the requested language rather than the playing one, so a new pick appears at once
  // although the switch waits for the return to the game.
  row.get = [] { return OptionValue(std::string(language_code(services().language_requested()))); };
  row.set = [](const OptionValue& value) {
    Language language;
    // A code that does not parse changes nothing. The value must hold a string, as std::get throws
    // on any other alternative.
    if (language_parse(std::get<std::string>(value), language)) choose_language(language);
  };
  row.state = [] {
    OptionState state;
    // With the files of just one language there is nothing to switch to, so the row is greyed out.
    state.enabled = available(Language::English) && available(Language::Japanese);
    const Language requested = services().language_requested();
    const Language playing = services().game_language();
    if (requested == playing) {
      state.note = std::string("In use: ") + language_name(playing) +
                   ". The game's Configuration menu can switch too.";
    } else {
      state.note =
          std::string("Switches to ") + language_name(requested) + " when you return to the game.";
    }
    return state;
  };
  return row;
}

OptionRow language_files(Language language) {
  // The language is captured by value because the callback runs long after this function has
  // returned.
  return status(std::string("language.files.") + language_code(language), language_name(language),
                [language] { return std::string(available(language) ? "ready" : "not set up"); });
}

// English is built from the Japanese files, so its rows wait until those are there. With neither
// language set up, only the Japanese rows show; the two conditions can't hold together.
bool english_missing() { return !available(Language::English) && available(Language::Japanese); }
bool japanese_missing() { return !available(Language::Japanese); }
// True for a done or failed task as well as for none, so another start is possible without first
// clearing the old result.
bool task_idle_or_over() { return task_state() != LANGUAGE_TASK_RUNNING; }

// Visibility and enabling are separate here: while a task runs, a row whose language is still
// missing stays on the page but can't be pressed, so two tasks can't be started from it at once.
// The needs value is put on the row as given: 0 for the download, 0x20 for the rows that open a
// file pick.
OptionRow starter(OptionRow row, bool (*shown)(), std::uint32_t needs) {
  row = enabled_if(shown_if(std::move(row), shown), task_idle_or_over);
  row.needs = needs;
  return row;
}
}  // namespace

quenlor::OptionPage language_page() {
  std::vector<OptionRow> files;
  files.push_back(language_files(Language::English));
  files.push_back(language_files(Language::Japanese));
  files.push_back(shown_if(
      note("language.english_note",
           "Add English with the translator's patch, applied to your Japanese game files."),
      english_missing));
  files.push_back(starter(
      action("language.download_english", "Download English patch",
             "Downloads the translation patch (about 6 MB) from an archived copy of its release "
             "page, checks it, and builds English next to Japanese.",
             [] { services().language_task_download_english(); }),
      english_missing, 0));
  files.push_back(starter(action("language.patch_file", "Choose patch file...",
                                 "The translation's archive (.rar), or the .ppf file inside it.",
                                 [] { pick_file(Pick::EnglishPatch); }),
                          english_missing, 0x20));
  files.push_back(shown_if(note("language.japanese_note",
                                "Japanese needs your original Japanese disc image (.cue/.bin, "
                                ".iso or .chd); a disc with the English patch applied can't be "
                                "turned back."),
                           japanese_missing));
  files.push_back(starter(
      action("language.add_disc", "Add Japanese disc...", "", [] { pick_file(Pick::DiscImage); }),
      japanese_missing, 0x20));
  // Without a file dialog the page says so, and how to go on instead.
  files.push_back(shown_if(status("language.pick_failed", "", [] { return pick_failure(); }),
                           [] { return !pick_failure().empty(); }));
  // Stays up after the task has ended, so the message of a success or failure can still be read.
  // It goes when the state is idle again.
  files.push_back(shown_if(status("language.task", "",
                                  [] {
                                    std::string message;
                                    // Passing a string fetches the message along with the state;
                                    // task_state() passes null because it needs the state alone.
                                    services().language_task_state(&message);
                                    return message;
                                  }),
                           [] { return task_state() != LANGUAGE_TASK_IDLE; }));
  // Offered when a task is done and the language not being played has its files. For example,
  // playing Japanese, a finished English build makes this row switch to English.
  files.push_back(
      shown_if(action("language.switch", "Switch language", "",
                      [] {
                        // The target is worked out when the row is pressed, not when the page is
                        // built, so it fits the language played at that moment.
                        choose_language(other_language());
                        services().language_task_clear();
                      }),
               [] { return task_state() == LANGUAGE_TASK_DONE && available(other_language()); }));
  files.push_back(
      shown_if(action("language.task_ok", "OK", "", [] { services().language_task_clear(); }),
               [] { return task_state() == LANGUAGE_TASK_FAILED; }));
  return {"Language", {{"", {language_choice()}}, {"Game files", std::move(files)}}};
}
}  // namespace qv::ext
