// libquenlor/src/mods/content_ids.h: stable numbers for what mods add, kept in an append-only text file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
// The numbers first to first + count - 1.
struct ContentIdRange {
  std::uint32_t first;
  std::uint32_t count;
};

// One line per number ever given: "kind key number". A key keeps its number for ever; a new key
// takes the lowest number of its range that no line of its kind holds.
class ContentIds {
 public:
  struct Entry {
    std::string kind;
    std::string key;
    std::uint32_t number;
  };

  // Reads the file at once; a missing or unreadable file gives no entries.
  explicit ContentIds(std::filesystem::path file);
  std::optional<std::uint32_t> find(std::string_view kind, std::string_view key) const;
  // The number of kind and key within the range, given and recorded when the key has none; none
  // when the names are not plain, the key's number lies outside the range, the range is full or
  // the line cannot be written.
  std::optional<std::uint32_t> assign(std::string_view kind, std::string_view key, ContentIdRange range);
  const std::vector<Entry>& entries() const { return m_entries; }

 private:
  std::filesystem::path m_file;
  std::vector<Entry> m_entries;
};

// 1 to 64 characters of 0-9, A-Z, a-z, "-", ".", "/" and "_".
bool content_plain_name(std::string_view text);
}  // namespace quenlor
