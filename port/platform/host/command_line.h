// port/platform/host/command_line.h: the program's command line, parsed and checked.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "port/platform/host/host.h"
#include "port/platform/files/language.h"

namespace qv {
inline constexpr const char* USAGE_TEXT =
    "Usage: quenlor1 [--version] [--data DIRECTORY] [--data-ja DIRECTORY] [--data-en DIRECTORY] "
    "[--language ja|en] [--english-patch FILE|download] [--disc IMAGE [--extract-to NEW_DIRECTORY] "
    "[--extract-only]] [--saves DIRECTORY] [--skip-intro] [--online-room ROOM] [--headless] "
    "[--turbo]\n       quenlor1 --compare-traces TRACE TRACE\n";
inline constexpr const char* COMBINATION_TEXT =
    "Use --data or --disc. To prepare an existing tree, use --data with --extract-to "
    "NEW_DIRECTORY.\n";

struct CommandLine {
  std::optional<std::string> data;
  std::vector<std::string> extra_data;  // --data-ja, --data-en, --japanese-data, in order
  Language language = Language::English;
  bool language_chosen = false;
  std::optional<std::string> english_patch;
  std::optional<std::string> disc;
  std::optional<std::string> extract_to;
  bool extract_only = false;
  std::optional<std::string> saves;
  bool skip_intro = false;
  std::optional<std::string> bare_file;
  std::vector<std::string> online_rooms;  // each handed to the online layer as it is read
  HostOptions host;
  std::string refusal;  // with Usage: the line naming the argument refused, printed before the text
};

enum class CommandLineResult { Ok, Usage, Combination };

// Parses arguments 1..argc-1 in one pass. `environment_language` is QV_LANGUAGE (null when unset);
// it is used only when --language did not choose. Usage means the usage text applies;
// Combination means the options parse but cannot go together.
CommandLineResult command_line_parse(int argc, const char* const* argv,
                                     const char* environment_language, CommandLine& out);

// Whether a bare argument may be a disc image or patch file, by its lower-cased extension.
bool command_line_bare_file_accepted(const std::string& argument);
}  // namespace qv
