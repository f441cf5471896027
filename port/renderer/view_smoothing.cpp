// port/renderer/view_smoothing.cpp: the view of each picture between two game updates.
#include "port/renderer/view_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/lib/fixed_math.h"

namespace qv {
namespace {
// Works out the camera and the part motions for a picture shown between two game updates.
// take_update stores the last two camera poses and splits each carried part into pieces that can
// be blended. view_at then finds how far the clock is through the interval, interpolates the eye
// and angles, and passes them to seen_from, which builds the motions. The motion list holds the
// camera's motion first, then one for each part in the order received. view_exact shows the newest
// update unblended, and view_as_drawn leaves the motions as identities.
constexpr std::uint64_t SNAP_GAP_NS = 100'000'000;
constexpr std::uint64_t SNAP_DURATION_NS = 50'000'000;
constexpr std::uint64_t SHORTEST_DURATION_NS = 16'000'000;
constexpr double TINY_SCALE = 0.000001;
// A full turn is 4096 units, so 1024 is a quarter turn.
constexpr double UNITS_TO_RADIANS = 2 * std::numbers::pi / 4096;

// Brings an angle difference into -2048..2047, the short way round: from 4090 to 10 the difference
// is -4080, which becomes 16.
int wrap12(int difference) { return ((difference + 2048) & 4095) - 2048; }

// The product of the turns about x, y and z in that order, so a column vector is turned about z
// first. The angles need not be wrapped.
Matrix3 rotation_of(const double a[3]) {
  const double cx = std::cos(a[0] * UNITS_TO_RADIANS), sx = std::sin(a[0] * UNITS_TO_RADIANS);
  const double cy = std::cos(a[1] * UNITS_TO_RADIANS), sy = std::sin(a[1] * UNITS_TO_RADIANS);
  const double cz = std::cos(a[2] * UNITS_TO_RADIANS), sz = std::sin(a[2] * UNITS_TO_RADIANS);
  return {cy * cz, -cy * sz, sy, cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy,
          sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy};
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

double determinant(const Matrix3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Adjugate over determinant. The determinant must not be zero; the caller passes a rotation
// matrix, whose determinant is close to 1.
Matrix3 inverse(const Matrix3& m) {
  const double det = determinant(m);
  const Matrix3 adjugate = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  Matrix3 r{};
  for (int i = 0; i < 9; ++i) r[i] = adjugate[i] / det;
  return r;
}

// R · [M | t]: a 3x4 motion.
Motion motion_of(const Matrix3& r, const Matrix3& m, const double t[3]) {
  const Matrix3 rm = multiply(r, m);
  Motion motion{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) motion.m[i * 4 + j] = static_cast<float>(rm[i * 3 + j]);
    // Only r acts on t, so t must be given in the space that m maps into.
    motion.m[i * 4 + 3] = static_cast<float>(r[i * 3] * t[0] + r[i * 3 + 1] * t[1] + r[i * 3 + 2] * t[2]);
  }
  return motion;
}

void normalise(double q[4]) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

// Puts the view back to its defaults with no motions, keeping the motion list's memory.
void reset_view(SmoothedView& view) {
  std::vector<Motion> kept = std::move(view.motions);
  kept.clear();
  view = SmoothedView{};
  view.motions = std::move(kept);
}

void no_camera_view(std::size_t part_count, SmoothedView& view) {
  reset_view(view);
  // One more than the parts, because entry 0 is the camera's motion.
  view.motions.assign(part_count + 1, Motion{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
}

void set_camera(SmoothedView& view, const CameraPose& pose, const Matrix3& r, const double eye[3]) {
  view.has_camera = true;
  view.projection_distance = pose.projection.distance;
  view.center[0] = static_cast<float>(pose.projection.center_x);
  view.center[1] = static_cast<float>(pose.projection.center_y);
  // Turns the row-by-row matrix into column-by-column storage: row 0, column 2 moves from index 2
  // to index 6. world_to_picture reads it in that layout.
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) view.rotation[c * 3 + row] = static_cast<float>(r[row * 3 + c]);
  for (int i = 0; i < 3; ++i) view.eye[i] = static_cast<float>(eye[i]);
}

void position_of(const CameraPose& pose, double out[3]) {
  out[0] = pose.position.vx;
  out[1] = pose.position.vy;
  out[2] = pose.position.vz;
}

void angles_of(SVECTOR rotation, std::int32_t out[3]) {
  out[0] = rotation.vx;
  out[1] = rotation.vy;
  out[2] = rotation.vz;
}
}  // namespace

Matrix3 exact_view_rotation(SVECTOR angles) {
  const double a[3] = {double(angles.vx), double(angles.vy), double(angles.vz)};
  return rotation_of(a);
}

// Inverts the fixed-point matrix that the game's own routine builds, not the exact rotation. Its
// entries are rounded to 1/4096, so a transpose or the exact inverse would leave a small error
// behind.
Matrix3 game_view_inverse(SVECTOR angles) {
  MATRIX game{};
  matrix_set_rotation_xyz(angles, game);
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i * 3 + j] = game.m[i][j] / 4096.0;
  return inverse(m);
}

// Splits a 3x4 matrix into translation, scale by column and a unit quaternion stored as w, x, y,
// z. Blending these separately avoids the shrinking that comes from averaging rotation matrices.
ModelTransform split_transform(std::span<const double, 12> m) {
  ModelTransform out{};
  double columns[3][3];
  int tiny = 0;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) columns[c][r] = m[r * 4 + c];
    out.scale[c] = std::sqrt(columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] +
                             columns[c][2] * columns[c][2]);
    // Here c serves as a row number: the translation sits at indices 3, 7 and 11.
    out.translation[c] = m[c * 4 + 3];
    if (out.scale[c] < TINY_SCALE) ++tiny;
  }
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // r[column][row]
  // With two or more columns near zero the rotation cannot be determined, so the identity is kept.
  if (tiny < 2) {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) r[c][k] = out.scale[c] < TINY_SCALE ? 0 : columns[c][k] / out.scale[c];
    for (int c = 0; c < 3; ++c) {
      if (out.scale[c] >= TINY_SCALE) continue;
      // A single flattened column is rebuilt as the cross product of the other two. Taking them in
      // cyclic order keeps the axes right-handed.
      const double* a = r[(c + 1) % 3];
      const double* b = r[(c + 2) % 3];
      r[c][0] = a[1] * b[2] - a[2] * b[1];
      r[c][1] = a[2] * b[0] - a[0] * b[2];
      r[c][2] = a[0] * b[1] - a[1] * b[0];
    }
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[1][0] * (r[0][1] * r[2][2] - r[0][2] * r[2][1]) +
                       r[2][0] * (r[0][1] * r[1][2] - r[0][2] * r[1][1]);
    // A quaternion cannot hold a mirroring. Negating the first column together with its scale
    // keeps their product: a matrix with diagonal -1, 1, 1 becomes scale -1, 1, 1 with no
    // rotation.
    if (det < 0) {
      out.scale[0] = -out.scale[0];
      for (double& v : r[0]) v = -v;
    }
  }
  // m(row, column) = r[column][row].
  const double m00 = r[0][0], m11 = r[1][1], m22 = r[2][2];
  const double trace = m00 + m11 + m22;
  double* q = out.rotation;
  // The branches choose a component that is well away from zero, since s is four times that
  // component and divides the others. For the identity the trace is 3, s is 4 and w is 1.
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q[0] = 0.25 * s;
    q[1] = (r[1][2] - r[2][1]) / s;
    q[2] = (r[2][0] - r[0][2]) / s;
    q[3] = (r[0][1] - r[1][0]) / s;
  } else if (m00 > m11 && m00 > m22) {
    // A half turn about x has diagonal 1, -1, -1 and trace -1. Here s is 4 and x is 1, where the
    // first branch would have divided by zero.
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
    q[0] = (r[1][2] - r[2][1]) / s;
    q[1] = 0.25 * s;
    q[2] = (r[1][0] + r[0][1]) / s;
    q[3] = (r[2][0] + r[0][2]) / s;
  } else if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
    q[0] = (r[2][0] - r[0][2]) / s;
    q[1] = (r[1][0] + r[0][1]) / s;
    q[2] = 0.25 * s;
    q[3] = (r[2][1] + r[1][2]) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
    q[0] = (r[0][1] - r[1][0]) / s;
    q[1] = (r[2][0] + r[0][2]) / s;
    q[2] = (r[2][1] + r[1][2]) / s;
    q[3] = 0.25 * s;
  }
  normalise(q);
  return out;
}

// Rotation follows the arc between the two quaternions, while scale and translation change
// linearly. t runs from 0, which gives a, to 1, which gives b.
Matrix34 blend_transforms(const ModelTransform& a, const ModelTransform& b, double t) {
  double qb[4];
  double d = 0;
  for (int i = 0; i < 4; ++i) d += a.rotation[i] * b.rotation[i];
  // q and -q are the same rotation; flipping b when the dot product is negative takes the shorter
  // way round.
  for (int i = 0; i < 4; ++i) qb[i] = d < 0 ? -b.rotation[i] : b.rotation[i];
  double wa = 1 - t, wb = t;
  // For nearly equal rotations sin(theta) approaches zero, so the plain weights 1 - t and t are
  // kept. The limit is a theta of about 1.8 degrees, which is a turn of about 3.6 degrees.
  if (std::abs(d) < 0.9995) {
    const double theta = std::acos(std::abs(d));
    wa = std::sin((1 - t) * theta) / std::sin(theta);
    wb = std::sin(t * theta) / std::sin(theta);
  }
  double q[4];
  for (int i = 0; i < 4; ++i) q[i] = wa * a.rotation[i] + wb * qb[i];
  // The plain weights give a quaternion slightly shorter than 1, and the matrix formula below
  // needs unit length.
  normalise(q);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  Matrix34 out{};
  for (int r = 0; r < 3; ++r) {
    // Scale multiplies whole columns, the reverse of how split_transform took it out.
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = rot[r][c] * (a.scale[c] + (b.scale[c] - a.scale[c]) * t);
    out[r * 4 + 3] = a.translation[r] + (b.translation[r] - a.translation[r]) * t;
  }
  return out;
}

// The dot product is the cosine of half the turn, hence the doubling. The absolute value treats q
// and -q alike, and the minimum keeps a rounded 1.0000000002 within the range of acos. The result
// lies between 0 and pi.
double turn_between(const ModelTransform& a, const ModelTransform& b) {
  double d = 0;
  for (int i = 0; i < 4; ++i) d += a.rotation[i] * b.rotation[i];
  return 2 * std::acos(std::min(1.0, std::abs(d)));
}

std::optional<std::array<double, 2>> world_to_picture(const PictureCamera& camera,
                                                      const std::array<double, 3>& point) {
  if (!camera.present) return std::nullopt;
  const double d[3] = {point[0] - camera.eye[0], point[1] - camera.eye[1], point[2] - camera.eye[2]};
  // Row r of the rotation stored column after column is (rot[r], rot[r + 3], rot[r + 6]).
  auto row = [&](int r) {
    return camera.rotation[r] * d[0] + camera.rotation[r + 3] * d[1] + camera.rotation[r + 6] * d[2];
  };
  const double depth = row(2);
  // Points level with the eye or behind it have no place in the picture, and a depth of 0 would
  // divide by zero.
  if (depth <= 0) return std::nullopt;
  // With a projection distance of 300 and a depth of 600, k is 0.5, so a point 100 to the side
  // lands 50 from the centre.
  const double k = camera.projection_distance / depth;
  return std::array<double, 2>{camera.center[0] + k * row(0), camera.center[1] + k * row(1)};
}

void ViewSmoothing::take_update(const std::optional<CameraPose>& pose, SVECTOR look,
                                std::span<const CarriedPart> parts, std::uint64_t clock_ns) {
  // Also true for the first pose after an update without one, because m_to is then empty. The
  // short-circuit order lets the block below read both poses.
  bool snap = !pose || !m_to || clock_ns > m_clock + SNAP_GAP_NS;
  if (!snap) {
    const VECTOR& a = m_to->position;
    const VECTOR& b = pose->position;
    // A jump of more than 4000 on one axis, or more than a quarter turn about x or y, is treated
    // as a cut. The differences are taken in 64 bits so that distant positions cannot overflow.
    snap = std::abs(std::int64_t{b.vx} - a.vx) > 4000 || std::abs(std::int64_t{b.vy} - a.vy) > 4000 ||
           std::abs(std::int64_t{b.vz} - a.vz) > 4000 ||
           std::abs(wrap12(pose->rotation.vx - m_to->rotation.vx)) > 1024 ||
           std::abs(wrap12(pose->rotation.vy - m_to->rotation.vy)) > 1024;
  }
  if (snap) {
    // With both ends at the new pose, view_at shows that pose for the whole interval, and m_smooth
    // being false keeps the parts unblended.
    m_from = pose;
    m_duration = SNAP_DURATION_NS;
    m_look = SVECTOR{};
    m_smooth = false;
  } else {
    // Must come before m_to is replaced below.
    m_from = m_to;
    // The gap just measured serves as the length of the next blend: updates 33 ms apart blend over
    // 33 ms. A clock that stood still or went back gives 0, and the minimum keeps view_at from
    // dividing by it.
    m_duration = std::max(clock_ns > m_clock ? clock_ns - m_clock : 0, SHORTEST_DURATION_NS);
    m_look = look;
    m_smooth = true;
  }
  m_to = pose;
  m_clock = clock_ns;
  // One step is added for each part in the same order, so part numbers stay valid as indices into
  // the motions.
  m_steps.clear();
  for (const CarriedPart& part : parts) {
    if (const DialTurn* dial = std::get_if<DialTurn>(&part)) {
      m_steps.emplace_back(*dial);
      continue;
    }
    const ModelMove& move = std::get<ModelMove>(part);
    ModelStep step{};
    Matrix34 previous{};
    for (int i = 0; i < 12; ++i) {
      previous[i] = move.previous[i];
      step.current_matrix[i] = move.current[i];
    }
    step.previous = split_transform(previous);
    // A part standing still splits the same at both ends.
    const bool still = std::memcmp(move.previous, move.current, sizeof move.previous) == 0;
    step.current = still ? step.previous : split_transform(step.current_matrix);
    m_steps.emplace_back(step);
  }
}

SmoothedView ViewSmoothing::view_at(std::uint64_t clock_ns, SVECTOR look) const {
  SmoothedView view;
  view_at(clock_ns, look, view);
  return view;
}

SmoothedView ViewSmoothing::view_exact() const {
  SmoothedView view;
  view_exact(view);
  return view;
}

SmoothedView ViewSmoothing::view_as_drawn() const {
  SmoothedView view;
  view_as_drawn(view);
  return view;
}

// The view runs from the older pose at the time of the update to the newest one a full interval
// later. With either pose missing it falls back to view_as_drawn.
void ViewSmoothing::view_at(std::uint64_t clock_ns, SVECTOR look, SmoothedView& out) const {
  if (!m_to || !m_from) {
    view_as_drawn(out);
    return;
  }
  // The comparison keeps the unsigned subtraction from wrapping when the clock is before the
  // update.
  double x = clock_ns < m_clock ? 0.0 : static_cast<double>(clock_ns - m_clock) / static_cast<double>(m_duration);
  // When the next update is late the view rests at the newest pose and does not run past it.
  x = std::min(x, 1.0);
  double from[3], to[3], eye[3];
  position_of(*m_from, from);
  position_of(*m_to, to);
  // Rounded to float here so that the motions are built from the same eye that set_camera stores
  // as floats.
  for (int i = 0; i < 3; ++i) eye[i] = static_cast<float>(from[i] + (to[i] - from[i]) * x);
  std::int32_t a_from[3], a_to[3];
  angles_of(m_from->rotation, a_from);
  angles_of(m_to->rotation, a_to);
  const std::int32_t now[3] = {look.vx, look.vy, look.vz};
  const std::int32_t kept[3] = {m_look.vx, m_look.vy, m_look.vz};
  std::int32_t angles[3];
  for (int i = 0; i < 3; ++i) {
    // The current look counts in full. The look stored at the update fades out as the pose's own
    // turn comes in. With no look, from 4090 to 10 at x = 0.5 this adds 8 and gives 4098, which
    // needs no wrapping because it only feeds sines, cosines and wrap12.
    const double turned = now[i] + wrap12(a_to[i] - a_from[i]) * x + kept[i] * (1 - x);
    angles[i] = a_from[i] + static_cast<std::int32_t>(std::lround(turned));
  }
  seen_from(*m_to, eye, angles, x, out);
}

void ViewSmoothing::view_exact(SmoothedView& out) const {
  if (!m_to) {
    view_as_drawn(out);
    return;
  }
  double eye[3];
  position_of(*m_to, eye);
  std::int32_t angles[3];
  angles_of(m_to->rotation, angles);
  // x = 1 switches blending off, so the parts stand at their current placements.
  seen_from(*m_to, eye, angles, 1.0, out);
}

// Sets the camera from the newest pose if there is one, but leaves the motions as identities and
// the carry fields at their defaults.
void ViewSmoothing::view_as_drawn(SmoothedView& view) const {
  no_camera_view(m_steps.size(), view);
  if (!m_to) return;
  double eye[3];
  position_of(*m_to, eye);
  set_camera(view, *m_to, exact_view_rotation(m_to->rotation), eye);
}

// Builds the motions for a given eye and angles; pose is the game camera whose rotation must be
// undone. x is the progress through the interval, and the parts are blended only below 1 and when
// the update was not a cut.
void ViewSmoothing::seen_from(const CameraPose& pose, const double eye[3],
                              const std::int32_t angles[3], double x, SmoothedView& view) const {
  const double a[3] = {double(angles[0]), double(angles[1]), double(angles[2])};
  const Matrix3 r = rotation_of(a);
  const Matrix3 g_inverse = game_view_inverse(pose.rotation);
  const bool blend = x < 1 && m_smooth;
  // Must come before the fields and motions are filled in, since it puts the whole view back to
  // defaults.
  reset_view(view);
  // VertexCarry stores differences as previous minus current, so the share that belongs to x is 1
  // - x: at a quarter of the way it is 0.75.
  view.carry = blend ? static_cast<float>(1 - x) : 0.0f;
  view.carrying = true;
  double position[3];
  position_of(pose, position);
  // The game's matrix is undone without its translation, which leaves points relative to the
  // game's camera; this offset makes them relative to the new eye.
  const double offset[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
  view.motions.push_back(motion_of(r, g_inverse, offset));
  for (const auto& step : m_steps) {
    if (const DialTurn* dial = std::get_if<DialTurn>(&step)) {
      // The dial turns against the heading by however far the shown angle differs from the pose's.
      const double theta = -wrap12(angles[1] - pose.rotation.vy) * UNITS_TO_RADIANS;
      const double c = std::cos(theta), s = std::sin(theta);
      const double px = dial->x, py = dial->y;
      // A turn in the picture plane about the dial's own point. The translation terms cancel the
      // turn there, so (px, py) maps to itself.
      view.motions.push_back(Motion{{static_cast<float>(c), static_cast<float>(-s), 0,
                                     static_cast<float>(px - c * px + s * py), static_cast<float>(s),
                                     static_cast<float>(c), 0, static_cast<float>(py - s * px - c * py), 0, 0,
                                     1, 0}});
      continue;
    }
    const ModelStep& model = std::get<ModelStep>(step);
    // These placements are already in world space, so the game's camera does not have to be undone
    // as it is for motion 0.
    const Matrix34 b = blend ? blend_transforms(model.previous, model.current, x) : model.current_matrix;
    const Matrix3 b3 = {b[0], b[1], b[2], b[4], b[5], b[6], b[8], b[9], b[10]};
    // The eye is subtracted first because motion_of turns this offset by the view rotation.
    const double t[3] = {b[3] - eye[0], b[7] - eye[1], b[11] - eye[2]};
    view.motions.push_back(motion_of(r, b3, t));
  }
  set_camera(view, pose, r, eye);
}
}  // namespace qv
