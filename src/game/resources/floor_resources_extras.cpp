// src/game/resources/floor_resources_extras.cpp: whether the game data holds a floor's files, so a warp
// to a floor the data lacks is refused instead of stopping the program.
#include "src/game/resources/floor_resources_extras.h"

#include <cstdio>

#include "port/ext/mods/mod_floors.h"
#include "src/game/resources/resource_file.h"

namespace {
bool resource_present(const char* name) {
  qv::DataFile record;
  const qv::FileResult result = resource_file_open(&record, name);
  const bool present = result == qv::FileResult::Ok && record.size > 0;
  qv::data_file_close(&record);
  return present;
}
}  // namespace

bool map_resources_present(std::int32_t floor, std::uint8_t variant) {
  if (floor >= 6) return qv::mod_floor_loadable(floor);
  if (floor < 0) return false;
  for (const char* file : {"MIX.TIM", "MIXA.DAT", "MIXB.DAT"}) {
    char name[32];
    std::snprintf(name, sizeof name, "B%d/%s", static_cast<int>(floor), file);
    if (!resource_present(name)) return false;
  }
  if (variant == 0) return true;
  char name[32];
  std::snprintf(name, sizeof name, "B%d/CHR%d.MIM", static_cast<int>(floor), variant % 10);
  return resource_present(name);
}
