// src/game/resources/common_resources.h: the common file "COM/COM.DAT" with its texture file, the floor's
// resource path, cell windows and map grids read from chunks.
#pragma once
#include <cstdint>

#include "port/platform/files/language.h"
#include "src/game/resources/resource_file.h"

constexpr int QV_CELL_WINDOW_YAW_COUNT = 16;
constexpr int QV_CELL_WINDOW_CELLS = 196;
constexpr int QV_MAP_RESOURCE_PATH_BYTES = 12;  // "B0/" and an 8-character name
constexpr int QV_PLAYER_LEVEL_GROWTH_BYTES = 480;

enum QvCellVisibility : std::uint8_t {
  QV_CELL_WINDOW_HIDDEN = 0,
  QV_CELL_WINDOW_DISTANT = 1,
  QV_CELL_WINDOW_NEAR = 2,
};

// The rectangle of map cells around the viewer that the cell renderer walks for one sixteenth of
// a turn; cells[row * width + column].
struct QvCellWindow {
  std::uint16_t width, height;
  std::uint16_t origin_x, origin_z;  // the viewer's cell within the window
  QvCellVisibility cells[QV_CELL_WINDOW_CELLS];
};
static_assert(sizeof(QvCellWindow) == 204);

extern char map_resource_path[QV_MAP_RESOURCE_PATH_BYTES];  // "B<f>/<name>"; the name at byte 3
extern const char map_mix_tim_filename[8];
extern QvCellWindow render_cell_windows[QV_CELL_WINDOW_YAW_COUNT];

void common_resources_load();  // trampoline
void qv_game_common_resources_load();
// The five grids, 10000 bytes each: attribute, floor height, orientation, collision flags, kinds.
void map_grids_load(QvResourceChunk chunk);
void cell_windows_load(QvResourceChunk chunk);
// The same into other grids and windows (the cutscenes keep their own).
void map_grids_load_into(QvResourceChunk chunk, std::uint8_t* const (&grids)[5]);
void cell_windows_load_into(QvResourceChunk chunk, QvCellWindow (&windows)[QV_CELL_WINDOW_YAW_COUNT]);
// Writes the file name after the floor's folder; returns map_resource_path.
const char* map_resource_path_with(const char* name);
void resources_reset_module_state();
