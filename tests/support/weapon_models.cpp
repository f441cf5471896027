// tests/support/weapon_models.cpp: the weapons' model files of a synthetic tree, and a model buffer
// for tests that equip weapons without a play session.
#include "tests/support/weapon_models.h"

#include <cstdio>
#include <string>

#include "tests/support/asset_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"

namespace qvtest {
void write_weapon_models(const std::filesystem::path& folder) {
  for (int id = 0; id < WEAPON_MODEL_FILES; ++id) {
    TmdObjectSpec blade;
    const auto length = static_cast<std::int16_t>(100 + id);
    blade.vertices = {{0, 0, 0, 0}, {length, 0, 0, 0}, {0, length, 0, 0}, {length, length, 0, 0}};
    char name[16];
    std::snprintf(name, sizeof name, "WEP%02d.MIM", id);
    write_file(folder / "QV" / "WEPON" / name, make_asset(make_tmd({blade}), {}, {}));
  }
}

std::uint8_t* weapon_model_buffer() {
  alignas(8) static std::uint8_t buffer[0xC000];
  return buffer;
}
}  // namespace qvtest
