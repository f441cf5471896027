// libquenlor/src/fuzz/fuzz_recording.cpp: the fuzz input log: its lines, and reading a whole one back.
#include "libquenlor/src/fuzz/fuzz_recording.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "libquenlor/src/regular_file.h"

namespace quenlor {
namespace {
std::optional<FuzzRecording> refused(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// Whether a line, or the start of one when it was cut, may belong to the head: the header, seed and
// note lines that a run writes before anything else.
bool head_line(std::string_view line, bool whole) {
  const auto starts = [&](std::string_view start) {
    return line.starts_with(start) || (!whole && start.starts_with(line));
  };
  return (whole ? line == FUZZ_RECORDING_HEADER : starts(FUZZ_RECORDING_HEADER)) || starts("seed ") ||
         starts("note ");
}
}  // namespace

std::optional<FuzzRecording> fuzz_recording_load(const std::string& path, std::string* why) {
  if (exists_not_regular(path)) return refused(why, "it is not a regular file");
  std::ifstream in(path);
  if (!in) return refused(why, std::strerror(errno));
  FuzzRecording recording;
  bool header = false;
  bool past_head = false;  // a line other than the head's came after it
  for (std::string line; std::getline(in, line);) {
    // Every line is written whole with its line end: one without it was cut short.
    const bool whole = !in.eof();
    if (whole) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    }
    past_head = past_head || !head_line(line, whole);
    if (!whole) {
      recording.cut_line = line;
      break;
    }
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
      int code = 0;
      recording.code = words >> code ? code : 0;
      recording.stopped = false;
      recording.poll = recording.state = std::nullopt;
      for (std::string word; words >> word;) {
        if (word == "stopped") {
          recording.stopped = true;
        } else if (std::string value; (word == "poll" || word == "state") && words >> value) {
          const int base = word == "poll" ? 10 : 16;
          char* end = nullptr;
          errno = 0;
          const unsigned long long read = std::strtoull(value.c_str(), &end, base);
          if (*end != '\0' || errno == ERANGE || value.front() == '-' || value.front() == '+') continue;
          (word == "poll" ? recording.poll : recording.state) = read;
        }
      }
    }
  }
  // A run writes its whole head before anything else, so a recording that ends there was cut before
  // its run played: its settings may be cut with it, and nothing in it can be replayed.
  const bool cut_header = !header && !past_head && recording.cut_line &&
                          std::string_view(FUZZ_RECORDING_HEADER).starts_with(*recording.cut_line);
  if (!header && !cut_header) {
    return refused(why, std::string("it is not a fuzz recording (it has no \"") + FUZZ_RECORDING_HEADER + "\" line)");
  }
  if (!past_head) return refused(why, "it ends inside its head (header, seed and settings lines): it was cut short");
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

std::string fuzz_recording_end_line(std::uint64_t updates, int code, bool stopped,
                                    std::optional<std::uint64_t> poll, std::optional<std::uint64_t> state) {
  std::string line = "e " + std::to_string(updates) + " " + std::to_string(code) + (stopped ? " stopped" : "");
  if (poll) line += " poll " + std::to_string(*poll);
  if (state) {
    char digest[24];
    std::snprintf(digest, sizeof digest, " state %016llx", static_cast<unsigned long long>(*state));
    line += digest;
  }
  return line;
}

std::uint64_t fuzz_recording_state_digest(const std::string& state) {
  std::uint64_t digest = 0xCBF29CE484222325ull;
  for (const char c : state) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 0x100000001B3ull;
  }
  return digest;
}
}  // namespace quenlor
