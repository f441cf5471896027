// port/ext/core/text_wrap.cpp: overlay text broken into lines at spaces only, so that a file name such
// as "main.lua" is never split at its dot.
#include "port/ext/core/text_wrap.h"

#include <algorithm>
#include <cstddef>

#include <imgui.h>

namespace qv::ext {
namespace {
using Measure = std::function<float(std::string_view)>;
constexpr std::size_t NONE = std::string_view::npos;

// The bytes of the UTF-8 character at `at`: a stray or cut-short one counts as what it has.
std::size_t character_bytes(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t bytes = 1;
  while (bytes < wanted && at + bytes < text.size() &&
         (static_cast<unsigned char>(text[at + bytes]) & 0xC0) == 0x80) {
    ++bytes;
  }
  return bytes;
}

// Cuts the word [from, end) into lines while it is wider than one; returns where its rest starts.
std::size_t cut_word(std::string_view text, std::size_t from, std::size_t end, float width,
                     const Measure& measure, std::vector<std::string_view>& lines) {
  while (from < end && measure(text.substr(from, end - from)) > width) {
    std::size_t cut = from + character_bytes(text, from);
    while (cut < end) {
      const std::size_t next = cut + character_bytes(text, cut);
      if (measure(text.substr(from, next - from)) > width) break;
      cut = next;
    }
    lines.push_back(text.substr(from, cut - from));
    from = cut;
  }
  return from;
}

void wrap_paragraph(std::string_view text, float width, const Measure& measure,
                    std::vector<std::string_view>& lines) {
  const std::size_t lines_before = lines.size();
  std::size_t start = NONE, end = 0;  // the line being built
  for (std::size_t word = text.find_first_not_of(' '); word != NONE; word = text.find_first_not_of(' ', end)) {
    const std::size_t word_end = std::min(text.find(' ', word), text.size());
    if (start != NONE && measure(text.substr(start, word_end - start)) <= width) {
      end = word_end;
      continue;
    }
    if (start != NONE) lines.push_back(text.substr(start, end - start));
    start = cut_word(text, word, word_end, width, measure, lines);
    end = word_end;
    if (start == word_end) start = NONE;
  }
  if (start != NONE) lines.push_back(text.substr(start, end - start));
  if (lines.size() == lines_before) lines.push_back(text.substr(0, 0));  // an empty line stays one
}
}  // namespace

std::vector<std::string_view> wrap_at_spaces(std::string_view text, float width, const Measure& measure) {
  std::vector<std::string_view> lines;
  for (std::size_t from = 0;;) {
    const std::size_t stop = text.find('\n', from);
    wrap_paragraph(text.substr(from, stop == NONE ? NONE : stop - from), width, measure, lines);
    if (stop == NONE) break;
    from = stop + 1;
  }
  return lines;
}

void text_wrapped_at_spaces(std::string_view text) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const Measure measure = [](std::string_view part) {
    return ImGui::CalcTextSize(part.data(), part.data() + part.size()).x;
  };
  for (const std::string_view line : wrap_at_spaces(text, width, measure)) {
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
  }
}
}  // namespace qv::ext
