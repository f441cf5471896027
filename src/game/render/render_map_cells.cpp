// src/game/render/render_map_cells.cpp: the map cells in view, drawn through the floor's cell windows.
#include "src/game/render/render_map_cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

namespace {
constexpr QvCellWindow fixed_window() {
  constexpr std::uint8_t rows[7][13] = {
      {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
      {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1},
  };
  QvCellWindow w{13, 13, 6, 6, {}};
  for (int r = 0; r < 13; ++r) {
    const int source = r <= 6 ? r : 12 - r;
    for (int c = 0; c < 13; ++c)
      w.cells[r * 13 + c] = static_cast<QvCellVisibility>(rows[source][c]);
  }
  return w;
}

constexpr int STEEP_NEAR_REACH = 3;
constexpr int NEAR_SQUARE_REACH = 2;
constexpr std::int16_t LEVEL_PITCH = 512;
constexpr std::int32_t DEFAULT_PITCH_LIMIT = 191;

QvCellWindow s_steep_window;
bool s_steep_window_built = false;  // built once a run; not part of the module's reset

QvCellWindow* steep_window() {
  if (!s_steep_window_built) {
    s_steep_window = render_fixed_cell_window;
    QvCellWindow& w = s_steep_window;
    for (int r = 0; r < w.height; ++r) {
      for (int c = 0; c < w.width; ++c) {
        QvCellVisibility& cell = w.cells[r * w.width + c];
        if (cell != QV_CELL_WINDOW_HIDDEN && std::abs(r - w.origin_z) <= STEEP_NEAR_REACH &&
            std::abs(c - w.origin_x) <= STEEP_NEAR_REACH) {
          cell = QV_CELL_WINDOW_NEAR;
        }
      }
    }
    s_steep_window_built = true;
  }
  return &s_steep_window;
}

// A window whose cells would run past its 196 bytes is not used; the fixed window stands in.
QvCellWindow* usable(QvCellWindow* window) {
  return std::int64_t{window->width} * window->height <= QV_CELL_WINDOW_CELLS ? window : &render_fixed_cell_window;
}

int cell_capacity(const QvCellWindow* window) {
  return window == &render_wide_cell_window ? QV_WIDE_CELL_WINDOW_CELLS : QV_CELL_WINDOW_CELLS;
}

QvCellWindow* choose_window() {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  const std::int16_t pitch = rs.view_rotation.vx;
  if (pitch > -LEVEL_PITCH && pitch < LEVEL_PITCH) {
    const int sector = ~(rs.view_rotation.vy >> 8) & 15;
    if (qv::render_smoothing) return render_widen_cell_window(sector, 8);
    if (qv::host_extra_columns() > 0 || qv::player_pitch_limit > DEFAULT_PITCH_LIMIT) {
      return render_widen_cell_window(sector, 1);
    }
    return usable(&render_cell_windows[sector]);
  }
  return qv::player_pitch_limit > DEFAULT_PITCH_LIMIT ? steep_window() : &render_fixed_cell_window;
}
}  // namespace

QvCellWindow render_fixed_cell_window = fixed_window();
QvCellWindow render_wide_cell_window;
std::uint8_t render_wide_cells[QV_WIDE_CELL_WINDOW_CELLS];

const std::uint8_t* render_active_cells() {
  QvCellWindow* active = game_graphics_runtime.active_cell_window;
  // A window's visibility classes are its bytes.
  return active == &render_wide_cell_window ? render_wide_cells
                                            : reinterpret_cast<const std::uint8_t*>(active->cells);
}

bool render_cell_visible(int x, int z) {
  const QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvCellWindow* window = g.active_cell_window;
  if (window == nullptr) return false;
  const QvVecXZs& view = g.render_state.view_cell;
  const auto row = static_cast<std::uint16_t>(z - (view.z - window->origin_z));
  const auto column = static_cast<std::uint16_t>(x - (view.x - window->origin_x));
  if (row >= window->height || column >= window->width) return false;
  const int index = row * window->width + column;
  return index < cell_capacity(window) && render_active_cells()[index] != 0;
}

namespace {
// The last merge and what it was made from. While the floor's windows and the merged window's
// cells are as they were then, merging again would write the same values: it is left out.
struct LastWiden {
  bool known = false;
  int sector = 0, half_span = 0;
  QvCellWindow* result = nullptr;
  QvCellWindow sources[QV_CELL_WINDOW_YAW_COUNT];
  QvCellWindow wide;  // the merged window's size and origin, its cells below
  std::uint8_t cells[QV_WIDE_CELL_WINDOW_CELLS];
};
LastWiden s_last_widen;  // not part of the module's reset: it is checked before each use

bool same_widen(int sector, int half_span) {
  const LastWiden& last = s_last_widen;
  if (!last.known || last.sector != sector || last.half_span != half_span ||
      std::memcmp(last.sources, render_cell_windows, sizeof last.sources) != 0) {
    return false;
  }
  if (last.result != &render_wide_cell_window) return true;
  const QvCellWindow& w = render_wide_cell_window;
  return w.width == last.wide.width && w.height == last.wide.height &&
         w.origin_x == last.wide.origin_x && w.origin_z == last.wide.origin_z &&
         std::memcmp(render_wide_cells, last.cells, static_cast<std::size_t>(w.width * w.height)) == 0;
}

QvCellWindow* widened(int sector, int half_span, QvCellWindow* result) {
  LastWiden& last = s_last_widen;
  last.known = true;
  last.sector = sector;
  last.half_span = half_span;
  last.result = result;
  std::memcpy(last.sources, render_cell_windows, sizeof last.sources);
  if (result == &render_wide_cell_window) {
    last.wide = render_wide_cell_window;
    std::memcpy(last.cells, render_wide_cells,
                static_cast<std::size_t>(render_wide_cell_window.width * render_wide_cell_window.height));
  }
  return result;
}
}  // namespace

QvCellWindow* render_widen_cell_window(int sector, int half_span) {
  if (same_widen(sector, half_span)) return s_last_widen.result;
  const int count = std::min(2 * half_span + 1, 16);
  int left = -NEAR_SQUARE_REACH, right = NEAR_SQUARE_REACH, top = -NEAR_SQUARE_REACH,
      bottom = NEAR_SQUARE_REACH;
  const auto window_at = [&](int k) { return usable(&render_cell_windows[(sector - half_span + k) & 15]); };
  for (int k = 0; k < count; ++k) {
    const QvCellWindow* w = window_at(k);
    left = std::min(left, -int{w->origin_x});
    right = std::max(right, w->width - 1 - w->origin_x);
    top = std::min(top, -int{w->origin_z});
    bottom = std::max(bottom, w->height - 1 - w->origin_z);
  }
  const int width = right - left + 1, height = bottom - top + 1;
  // Origins far off the window (a mod may write any) make a union past the int range.
  if (std::int64_t{width} * height > QV_WIDE_CELL_WINDOW_CELLS) {
    return widened(sector, half_span, usable(&render_cell_windows[sector & 15]));
  }
  std::memset(render_wide_cells, 0, static_cast<std::size_t>(width * height));
  for (int k = 0; k < count; ++k) {
    const QvCellWindow* w = window_at(k);
    for (int r = 0; r < w->height; ++r) {
      for (int c = 0; c < w->width; ++c) {
        const std::uint8_t value = w->cells[r * w->width + c];
        std::uint8_t& merged = render_wide_cells[(r - w->origin_z - top) * width + (c - w->origin_x - left)];
        merged = std::max(merged, value);
      }
    }
  }
  for (int r = -NEAR_SQUARE_REACH; r <= NEAR_SQUARE_REACH; ++r) {
    for (int c = -NEAR_SQUARE_REACH; c <= NEAR_SQUARE_REACH; ++c) {
      render_wide_cells[(r - top) * width + (c - left)] = QV_CELL_WINDOW_NEAR;
    }
  }
  render_wide_cell_window.width = static_cast<std::uint16_t>(width);
  render_wide_cell_window.height = static_cast<std::uint16_t>(height);
  render_wide_cell_window.origin_x = static_cast<std::uint16_t>(-left);
  render_wide_cell_window.origin_z = static_cast<std::uint16_t>(-top);
  return widened(sector, half_span, &render_wide_cell_window);
}

namespace {
// The models checked during one pass over the window in a frame whose faces go nowhere. Nothing
// changes a model's bytes while the cells are drawn, so checking one again for another cell would
// find what the first check found.
struct CheckedModels {
  bool passing = false;  // only inside qv_game_render_map_cells
  QvTmdResource resource{};
  bool checked[256];
  QvTmdVertexSource source[256];  // what selecting the checked model's vertices gave
};
CheckedModels s_checked;  // not part of the module's reset: it is emptied by every pass

struct CheckedModelsPass {
  CheckedModelsPass() {
    s_checked.passing = true;
    s_checked.resource = {};
    std::memset(s_checked.checked, 0, sizeof s_checked.checked);
  }
  ~CheckedModelsPass() { s_checked.passing = false; }
};

// Selects the model's vertices and checks the model as drawing it would.
void select_and_check(int model) {
  const QvTmdContext context = render_tmd_context();
  CheckedModels& c = s_checked;
  if (!c.passing || model >= 256) {
    tmd_select_object_vertices(context, static_cast<std::uint32_t>(model));
    render_check_map(static_cast<std::uint16_t>(model));
    return;
  }
  if (c.resource.data != context.current->data || c.resource.size != context.current->size) {
    c.resource = *context.current;
    std::memset(c.checked, 0, sizeof c.checked);
  }
  if (c.checked[model]) {
    *context.source = c.source[model];
    return;
  }
  tmd_select_object_vertices(context, static_cast<std::uint32_t>(model));
  render_check_map(static_cast<std::uint16_t>(model));
  c.checked[model] = true;
  c.source[model] = *context.source;
}
}  // namespace

void qv_game_render_map_cells() {
  const CheckedModelsPass pass;
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  QvCellWindow* window = choose_window();
  g.active_cell_window = window;
  tmd_select(render_tmd_context(), 0);
  const int first_row = rs.view_cell.z - window->origin_z;
  const int first_column = rs.view_cell.x - window->origin_x;
  const int rows = window->height & 0xFF, columns = window->width & 0xFF;
  const int capacity = cell_capacity(window);
  const std::uint8_t* cells = render_active_cells();
  for (int r = 0; r < rows; ++r) {
    const int z = first_row + r;
    for (int c = 0; c < columns; ++c) {
      const int x = first_column + c;
      const int index = r * window->width + c;
      if (index >= capacity) return;
      if (x < 0 || x >= QV_MAP_GRID_SIZE || z < 0 || z >= QV_MAP_GRID_SIZE || cells[index] == 0) continue;
      render_map_cell(x, z, static_cast<QvCellVisibility>(cells[index]));
    }
  }
}

void qv_game_render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility) {
  // Mods may call this with any cell.
  if (x < 0 || x >= QV_MAP_GRID_SIZE || z < 0 || z >= QV_MAP_GRID_SIZE) return;
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  const int i = z * QV_MAP_GRID_SIZE + x;
  const int attribute = map_cell_attribute_grid[i];
  int model;
  if (attribute >= 68 && attribute <= 70 && (player_state.illusion_staff_timer & 2) == 0) {
    model = attribute - 46;
  } else if (attribute >= 1 && attribute <= 100) {
    model = attribute - 1;
  } else {
    return;
  }
  if (visibility == QV_CELL_WINDOW_DISTANT && !qv::render_detailed_map) model += 100;
  const int orientation = map_cell_orientation_grid[i];
  // Only the four quarter turns have a matrix.
  if (orientation < 1 || orientation > 4) return;
  // A cell of a frame whose faces go nowhere is not placed; its model is checked all the same.
  // (The projected model it would leave behind is read only by drawing that projects first.)
  if (!qv::host_faces_shown()) {
    select_and_check(model);
    return;
  }
  SVECTOR offset{static_cast<std::int16_t>(x * 2000 - rs.view_position.vx),
                 static_cast<std::int16_t>(map_floor_height_grid[i] * -100 - rs.view_position.vy),
                 static_cast<std::int16_t>(z * 2000 - rs.view_position.vz), 0};
  if (orientation == 2 || orientation == 3) offset.vz = static_cast<std::int16_t>(offset.vz + 2000);
  if (orientation == 3 || orientation == 4) offset.vx = static_cast<std::int16_t>(offset.vx + 2000);
  const MATRIX& quadrant = rs.quadrant_matrices[orientation - 1];
  MATRIX matrix{};
  qv::render_place_model(matrix, rs.view_matrix, offset);
  qv::matrix_multiply_rotation(rs.view_matrix, quadrant, matrix);
  const QvTmdContext context = render_tmd_context();
  tmd_select_object_vertices(context, static_cast<std::uint32_t>(model));
  const QvPreciseMap precise{&rs.view_matrix, &quadrant, offset};
  render_precise_map = &precise;
  render_enqueue_map(static_cast<std::uint16_t>(model), &g.light_quadrant_matrices[orientation - 1], &matrix,
                     &rs.projection);
  render_precise_map = nullptr;
}

void render_map_cells_reset_module_state() { qv::restore_initial_value(render_fixed_cell_window); }
