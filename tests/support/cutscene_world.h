// tests/support/cutscene_world.h: the synthetic world's cutscene files under "QV/B0/": pictures,
// cell windows, the intro's map, entity placements, models, sound banks and music, each tiny but
// enough for the intro, title, new-game and ending scenes to run and show something.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/chunk_builder.h"
#include "tests/support/map_object_builder.h"

namespace qvtest {
// Where the intro's entities stand (cells along the camera path).
constexpr int CUTSCENE_FLOOR_HEIGHT = 105;  // the intro floor's height byte: y = -10500

// The entities' models: 28 objects (ids 0 to 27), coloured cubes of half-size 400 but for the
// ending's disk and starfield (26 and 27), fans of flat triangles.
std::string cutscene_entity_tmd();
// The intro map's models: 200 objects (near 0 to 99, distant 100 to 199), each a textured floor quad.
std::string cutscene_map_tmd();
// The 16 cell windows of the intro: 13 by 13 with the camera at (6, 6).
std::string cutscene_cell_windows();
// The intro's five map grids: attribute 1 everywhere, floor height CUTSCENE_FLOOR_HEIGHT.
std::string cutscene_map_grids();
// The sound-bank chunks (head and body) of the cutscene files: programs 0 and 9.
std::string cutscene_sound_bank_chunks();
// The placements chunk of the entities (object placement records and the end marker).
std::string cutscene_placements(const std::vector<ObjectPlacement>& placements);
std::vector<ObjectPlacement> cutscene_scene0_placements();
// "B0/MIXA0.": the sound bank, then grids, floor items and placements.
std::string cutscene_mixa0(const std::vector<ObjectPlacement>& placements);
// Writes every cutscene file into `qv` / "B0".
void write_cutscene_files(const std::filesystem::path& qv);
}  // namespace qvtest
