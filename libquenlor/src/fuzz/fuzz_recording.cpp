// libquenlor/src/fuzz/fuzz_recording.cpp: the fuzz input log: its lines, and reading a whole one back.
#include "libquenlor/src/fuzz/fuzz_recording.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace quenlor {
std::optional<FuzzRecording> fuzz_recording_load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  FuzzRecording recording;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line == FUZZ_RECORDING_HEADER) {
      header = true;
      continue;
    }
    if (line.rfind("note ", 0) == 0) {
      recording.notes.push_back(line.substr(5));
      continue;
    }
    std::istringstream words(line);
    std::string kind;
    unsigned long long number = 0;
    if (!(words >> kind >> number)) continue;
    if (kind == "seed") {
      recording.seed = number;
    } else if (kind == "b") {
      unsigned int buttons = 0;
      if (words >> std::hex >> buttons) recording.buttons.push_back({number, buttons});
    } else if (kind == "m") {
      RecordedMacro macro{number, {}, {}};
      if (!(words >> macro.name)) continue;
      std::string rest;
      std::getline(words, rest);
      const std::size_t first = rest.find_first_not_of(" \t");
      if (first != std::string::npos) macro.args = rest.substr(first);
      recording.macros.push_back(std::move(macro));
    } else if (kind == "e") {
      recording.updates = number;
    }
  }
  if (!header) return std::nullopt;
  return recording;
}

std::string fuzz_recording_buttons_line(std::uint64_t tick, std::uint32_t buttons) {
  char line[48];
  std::snprintf(line, sizeof line, "b %llu %x", static_cast<unsigned long long>(tick), buttons);
  return line;
}

std::string fuzz_recording_macro_line(std::uint64_t update, const std::string& name,
                                      const std::string& args) {
  std::string line = "m " + std::to_string(update) + " " + name;
  if (!args.empty()) line += " " + args;
  return line;
}

std::string fuzz_recording_end_line(std::uint64_t updates) { return "e " + std::to_string(updates); }
}  // namespace quenlor
