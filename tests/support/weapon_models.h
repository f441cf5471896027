// tests/support/weapon_models.h: the weapons' model files of a synthetic tree, and a model buffer
// for tests that equip weapons without a play session.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace qvtest {
constexpr int WEAPON_MODEL_FILES = 16;
// The first-person model of weapon `id`: an arm reaching from behind to the hilt (vertices 0 to 7,
// skin) and a separate cyan blade standing up from the hilt (8 to 15), every face seen from both
// sides. Its one clip has two keys of 2048: the first pushes the blade 600 forward (-z) as it runs,
// the second holds that push and pulls it back as it runs.
std::string weapon_model_asset(int id);
constexpr std::uint32_t WEAPON_BLADE_RGB = 0xE6D228;  // red in the low byte
// Writes QV/WEPON/WEP00.MIM to WEP15.MIM under the tree's folder, each `weapon_model_asset`.
void write_weapon_models(const std::filesystem::path& folder);
// A buffer of the weapon model's size, for player_state.weapon_model_buffer.
std::uint8_t* weapon_model_buffer();
}  // namespace qvtest
