// tests/support/weapon_models.h: the weapons' model files of a synthetic tree, and a model buffer
// for tests that equip weapons without a play session.
#pragma once
#include <cstdint>
#include <filesystem>

namespace qvtest {
constexpr int WEAPON_MODEL_FILES = 16;
// Writes QV/WEPON/WEP00.MIM to WEP15.MIM under the tree's folder, each a small model asset.
void write_weapon_models(const std::filesystem::path& folder);
// A buffer of the weapon model's size, for player_state.weapon_model_buffer.
std::uint8_t* weapon_model_buffer();
}  // namespace qvtest
