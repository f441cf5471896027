// libquenlor/src/mods/content_ids.cpp: stable numbers for what mods add, kept in an append-only text file.
#include "libquenlor/src/mods/content_ids.h"

#include <fstream>
#include <utility>

namespace quenlor {
namespace {
// Each line of the file holds a kind, a key and a number separated by single spaces, and the
// constructor loads the lines that parse, skipping the rest. assign returns the number a pair
// already has, or appends a line with the lowest free one in the range. Lines are not rewritten or
// removed here, so a number holds from one run to the next. Different kinds may use the same
// number.
constexpr std::size_t MOST_NAME = 64, MOST_DIGITS = 10;

std::optional<std::uint32_t> number_of(std::string_view text) {
  // Ten digits cannot overflow the 64-bit value, so one range check after the loop is enough.
  if (text.empty() || text.size() > MOST_DIGITS) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<ContentIds::Entry> entry_of(std::string_view line) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view kind = line.substr(0, first), key = line.substr(first + 1, second - first - 1);
  // Plain names contain no spaces or line breaks, so splitting at the first two spaces is
  // unambiguous.
  if (!content_plain_name(kind) || !content_plain_name(key)) return std::nullopt;
  const std::optional<std::uint32_t> number = number_of(line.substr(second + 1));
  if (!number) return std::nullopt;
  return ContentIds::Entry{std::string(kind), std::string(key), *number};
}
}  // namespace

bool content_plain_name(std::string_view text) {
  if (text.empty() || text.size() > MOST_NAME) return false;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '.' || c == '/' || c == '_';
    if (!plain) return false;
  }
  return true;
}

ContentIds::ContentIds(std::filesystem::path file) : m_file(std::move(file)) {
  std::ifstream in(m_file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // A file written with CR LF line ends elsewhere reads as the same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::optional<Entry> entry = entry_of(line)) m_entries.push_back(std::move(*entry));
  }
}

std::optional<std::uint32_t> ContentIds::find(std::string_view kind, std::string_view key) const {
  for (const Entry& entry : m_entries)
    if (entry.kind == kind && entry.key == key) return entry.number;
  return std::nullopt;
}

std::optional<std::uint32_t> ContentIds::assign(std::string_view kind, std::string_view key, ContentIdRange range) {
  if (!content_plain_name(kind) || !content_plain_name(key)) return std::nullopt;
  // Summed in 64 bits so that a range ending near the top of the 32-bit numbers does not wrap.
  const std::uint64_t end = std::uint64_t{range.first} + range.count;
  if (const std::optional<std::uint32_t> held = find(kind, key)) {
    // A pair numbered outside the range is refused, not given a second number.
    if (*held >= range.first && *held < end) return held;
    return std::nullopt;
  }
  for (std::uint64_t number = range.first; number < end; ++number) {
    bool taken = false;
    for (const Entry& entry : m_entries) taken = taken || (entry.kind == kind && entry.number == number);
    if (taken) continue;
    std::ofstream out(m_file, std::ios::binary | std::ios::app);
    out << kind << ' ' << key << ' ' << number << '\n';
    out.flush();
    // The flush brings write errors out before this check. The entry joins the list only once
    // written, so a failed write hands out no number.
    if (!out) return std::nullopt;
    m_entries.push_back({std::string(kind), std::string(key), static_cast<std::uint32_t>(number)});
    return static_cast<std::uint32_t>(number);
  }
  return std::nullopt;
}
}  // namespace quenlor
