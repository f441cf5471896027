// port/platform/host/command_line.cpp: the program's command line, parsed and checked.
#include "port/platform/host/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "libquenlor/src/printable_text.h"

namespace qv {
namespace {
// Turns the argument list into a CommandLine in one pass, stopping at the first argument it
// refuses. Options that need a value are checked for one before any branch reads it, so those
// branches can step to the next argument freely. What matches no option is tried as a bare file by
// its extension, and failing that gets a refusal line that quotes it in printable form. Only after
// the pass are the environment's language and the combinations of data source and extraction
// looked at.
std::string quoted(std::string_view argument) {
  return "\"" + quenlor::printable_text(argument) + "\"";
}

// Why an argument that is no option and no option's value is refused.
std::string refusal_of(std::string_view arg, bool bare_file_taken) {
  // The parse loop has no branch for this option or the next, so meeting either among other
  // arguments ends up here.
  if (arg == "--version") return "--version stands alone on the command line.";
  if (arg == "--compare-traces") {
    return "--compare-traces takes exactly two traces and nothing else.";
  }
  if (arg.starts_with("-")) return "Unknown option " + quoted(arg) + ".";
  // With "a.iso b.cue" the first is taken and the second, though acceptable by itself, gets this
  // message; "b.txt" gets the one below.
  if (bare_file_taken && command_line_bare_file_accepted(std::string(arg))) {
    return "Only one disc image or patch file can be named; " + quoted(arg) + " is a second one.";
  }
  return quoted(arg) +
         " is neither a disc image (.cue, .bin, .iso, .chd) nor a patch file (.ppf, .rar, .zip, "
         ".7z).";
}
}  // namespace

bool command_line_bare_file_accepted(const std::string& argument) {
  if (argument.empty() || argument[0] == '-') return false;
  static constexpr std::string_view EXTENSIONS[] = {".cue", ".bin", ".iso", ".chd",
                                                    ".ppf", ".rar", ".zip", ".7z"};
  std::string lower = argument;
  // tolower is undefined for negative values, so each character passes through unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view extension : EXTENSIONS) {
    // The strict comparison asks for a name before the extension: "a.iso" passes, ".iso" alone
    // does not.
    if (lower.size() > extension.size() && lower.ends_with(extension)) return true;
  }
  return false;
}

CommandLineResult command_line_parse(int argc, const char* const* argv,
                                     const char* environment_language, CommandLine& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    // Moves `i` on to the value, so the loop does not read it again as an option. It must run only
    // when has_value holds.
    auto value = [&]() -> std::string { return argv[++i]; };
    if (arg == "--headless") {
      out.host.headless = true;
    } else if (arg == "--turbo") {
      out.host.turbo = true;
    } else if (arg == "--skip-intro") {
      out.skip_intro = true;
    } else if (arg == "--extract-only") {
      // Must stay ahead of the branches that take values. Only the presence of a next argument is
      // tested, so "--data --turbo" makes "--turbo" the folder's name.
      out.extract_only = true;
    } else if (!has_value && (arg == "--data" || arg == "--data-ja" || arg == "--data-en" ||
                              arg == "--japanese-data" || arg == "--language" ||
                              arg == "--english-patch" || arg == "--disc" ||
                              arg == "--extract-to" || arg == "--saves" ||
                              arg == "--online-room")) {
      out.refusal = std::string(arg) + " needs a value after it.";
      return CommandLineResult::Usage;
    } else if (arg == "--data") {
      // A repeated option overwrites the earlier value, while the extra data folders and the rooms
      // below are collected in order.
      out.data = value();
    } else if (arg == "--data-ja" || arg == "--data-en" || arg == "--japanese-data") {
      out.extra_data.push_back(value());
    } else if (arg == "--language") {
      if (!language_parse(argv[++i], out.language)) {
        out.refusal = "--language takes ja or en, not " + quoted(argv[i]) + ".";
        return CommandLineResult::Usage;
      }
      out.language_chosen = true;
    } else if (arg == "--english-patch") {
      out.english_patch = value();
    } else if (arg == "--disc") {
      out.disc = value();
    } else if (arg == "--extract-to") {
      out.extract_to = value();
    } else if (arg == "--saves") {
      out.saves = value();
    } else if (arg == "--online-room") {
      out.online_rooms.push_back(value());
    } else if (!out.bare_file && command_line_bare_file_accepted(std::string(arg))) {
      out.bare_file = std::string(arg);
    } else {
      out.refusal = refusal_of(arg, out.bare_file.has_value());
      return CommandLineResult::Usage;
    }
  }

  // An environment value that does not parse is no error: language_chosen just stays false.
  if (!out.language_chosen && environment_language != nullptr) {
    out.language_chosen = language_parse(environment_language, out.language);
  }

  const bool data_folder_given = out.data || !out.extra_data.empty();
  // Refuses a disc together with a data folder, extraction with neither --disc nor --data, and
  // --data with --extract-only but no target. "--disc a.cue --extract-only" passes, since only the
  // --data form must name where to extract to.
  if ((out.disc && data_folder_given) ||
      (!out.disc && !out.data && (out.extract_to || out.extract_only)) ||
      (out.data && out.extract_only && !out.extract_to)) {
    return CommandLineResult::Combination;
  }
  return CommandLineResult::Ok;
}
}  // namespace qv
