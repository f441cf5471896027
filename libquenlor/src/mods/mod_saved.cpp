// libquenlor/src/mods/mod_saved.cpp: the list of mods a game was saved with, and how it differs now.
#include "libquenlor/src/mods/mod_saved.h"

#include <algorithm>

#include "libquenlor/src/json_owner.h"

namespace quenlor {
namespace {
// A text with a 257th entry is refused whole, not cut short; saved_mods_encode sets no such limit.
constexpr std::size_t MAX_SAVED_MODS = 256;

// The result points into `mods`, so it holds only while that span's storage stays put; null means
// no such id.
const SavedMod* find_id(std::span<const SavedMod> mods, const std::string& id) {
  for (const SavedMod& mod : mods)
    if (mod.id == id) return &mod;
  return nullptr;
}
}  // namespace

std::string saved_mods_encode(std::span<const SavedMod> mods) {
  Json root(cJSON_CreateObject());
  if (!root) return {};
  cJSON* list = cJSON_AddArrayToObject(root.get(), "mods");
  if (!list) return {};
  for (const SavedMod& mod : mods) {
    cJSON* entry = cJSON_CreateObject();
    if (!entry) return {};
    // Attached while still empty, so that it belongs to the tree and a failed string below needs
    // no clean-up of its own.
    cJSON_AddItemToArray(list, entry);
    if (!cJSON_AddStringToObject(entry, "id", mod.id.c_str()) ||
        !cJSON_AddStringToObject(entry, "name", mod.name.c_str()) ||
        !cJSON_AddStringToObject(entry, "version", mod.version.c_str()))
      return {};
  }
  return json_print(root.get()).value_or(std::string());
}

std::optional<std::vector<SavedMod>> saved_mods_decode(std::string_view text) {
  Json root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!root || !cJSON_IsObject(root.get())) return std::nullopt;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root.get(), "mods");
  if (!cJSON_IsArray(list)) return std::nullopt;
  std::vector<SavedMod> mods;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    if (mods.size() >= MAX_SAVED_MODS || !cJSON_IsObject(entry)) return std::nullopt;
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "id");
    if (!cJSON_IsString(id) || id->valuestring[0] == '\0') return std::nullopt;
    SavedMod mod;
    mod.id = id->valuestring;
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "name");
    // A missing, non-string or empty name falls back to the id, while a missing version just stays
    // empty: an entry with only the id "a" gets the name "a" and no version.
    mod.name = cJSON_IsString(name) && name->valuestring[0] ? name->valuestring : mod.id;
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(entry, "version");
    if (cJSON_IsString(version)) mod.version = version->valuestring;
    // Ids must be distinct because saved_mods_compare matches by id and find_id stops at the first
    // hit.
    if (find_id(mods, mod.id)) return std::nullopt;
    mods.push_back(std::move(mod));
  }
  return mods;
}

// Matches by id alone, so a changed name is no difference. Saved a 1.0 and b 1.0 against running b
// 1.1 and c 1.0 gives a missing, c added and b version_changed, in that order.
std::vector<SavedModDifference> saved_mods_compare(std::span<const SavedMod> saved,
                                                   std::span<const SavedMod> running) {
  std::vector<SavedModDifference> differences;
  for (const SavedMod& mod : saved) {
    const SavedMod* now = find_id(running, mod.id);
    if (!now)
      differences.push_back({mod, SavedModChange::missing});
    else if (now->version != mod.version)
      differences.push_back({*now, SavedModChange::version_changed});
  }
  for (const SavedMod& mod : running)
    if (!find_id(saved, mod.id)) differences.push_back({mod, SavedModChange::added});
  std::stable_sort(differences.begin(), differences.end(),
                   [](const SavedModDifference& a, const SavedModDifference& b) {
                     // Groups follow the enum's numbers, so renumbering SavedModChange reorders
                     // the result.
                     if (a.change != b.change) return a.change < b.change;
                     return a.mod.name < b.mod.name;
                   });
  return differences;
}
}  // namespace quenlor
