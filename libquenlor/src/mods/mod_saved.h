// libquenlor/src/mods/mod_saved.h: the list of mods a game was saved with, and how it differs now.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
struct SavedMod {
  std::string id, name, version;
};

enum class SavedModChange : std::uint8_t { missing = 0, added = 1, version_changed = 2 };

// `mod` is the saved record for a missing mod, else the running one.
struct SavedModDifference {
  SavedMod mod;
  SavedModChange change;
};

// {"mods":[{"id":..,"name":..,"version":..},...]} without blanks; empty when out of memory.
std::string saved_mods_encode(std::span<const SavedMod> mods);
// None for a text that is not such a list (at most 256 entries, ids non-empty and distinct).
std::optional<std::vector<SavedMod>> saved_mods_decode(std::string_view text);
// Empty when both name the same mods with the same versions; sorted by change, then name.
std::vector<SavedModDifference> saved_mods_compare(std::span<const SavedMod> saved,
                                                   std::span<const SavedMod> running);
}  // namespace quenlor
