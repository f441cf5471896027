// port/ext/online/online_player_model.cpp: the knight model that remote players are drawn with, built
// into the program from boxes and flat marks, and its copies painted in each player colour.
#include "port/ext/online/online_player_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "port/ext/coop/wire/bytes.h"
#include "port/ext/coop/wire/profiles.h"

namespace {
using qv::OnlineKnightJoint;

// Builds the knight once, as a model in memory, from tables of boxes and marks, then hands out
// copies in eight colours. Each box becomes quads gathered per object, and the objects are then
// laid end to end behind a header and a table of offsets. Positions of repaintable colour words
// are noted on the way, so a new colour needs only a copy of the bytes and a few overwritten
// words. Joints are listed parent first, and the first 13 objects follow their order.
constexpr OnlineKnightJoint KNIGHT_JOINTS[qv::ONLINE_KNIGHT_JOINTS] = {
    {-1, 0, 0, -960, 0, 0},    {0, 0, 0, -1080, 0, 0},    {1, 0, 0, -1530, 0, 0},
    {1, 0, -272, -1455, 0, 0}, {3, 0, -278, -1160, 0, 0}, {1, 0, 272, -1455, 0, 0},
    {5, 0, 278, -1160, 0, 0},  {0, 0, -108, -940, 0, 0},  {7, 0, -114, -525, 0, 0},
    {0, 0, 108, -940, 0, 0},   {9, 0, 114, -525, 0, 0},   {4, 0, -278, -900, -8, 0},
    {6, 0, 278, -900, -8, 0},
};
// The same point as the pivot of joint 11, so the two have to move together.
constexpr SVECTOR RIGHT_WRIST = {-278, -900, -8, 0};
constexpr int TABARD_DEPTH_BIAS = -26;
constexpr std::uint8_t MODE_F4 = 0x28;  // flat, lit quad
constexpr std::uint8_t PAGE_PLAY = 151, PAGE_TITLE = 130;

// STEEL faces keep one fixed colour; only the positions of PAINT and INK faces are recorded for
// repainting.
enum Ink : std::uint8_t { STEEL, PAINT, INK };

// An axis-aligned box around the object's pivot (y downward); `top` colours the upward face only.
struct Box {
  std::int16_t x0, y0, z0, x1, y1, z1;
  Ink sides, top;
};
// A flat mark in the ink colour on the front and back of its object's box.
struct Mark {
  std::int16_t x0, y0, x1, y1;
};
struct KnightObject {
  std::vector<Box> boxes;
  std::vector<Mark> marks;
};

// The order is fixed by the lookups below: helmets start at object 13 and tabards at 15. Limb
// boxes run from y 0 to the next pivot, so their lengths follow the joint table: upper arm 1455 -
// 1160 = 295, thigh 940 - 525 = 415.
std::vector<KnightObject> knight_objects() {
  const Box helmet{-115, -280, -115, 115, 10, 115, STEEL, PAINT};
  const Box tabard{-170, -430, -125, 170, 250, 125, PAINT, PAINT};
  const std::vector<Mark> bar = {{-25, -380, 25, 150}};
  const std::vector<Mark> cross = {{-25, -380, 25, 150}, {-130, -260, 130, -200}};
  return {
      {{{-160, -120, -90, 160, 60, 90, STEEL, STEEL}}, {}},     // hips
      {{{-200, -450, -110, 200, 0, 110, STEEL, STEEL}}, {}},    // torso
      {{{-100, -260, -100, 100, 0, 100, STEEL, STEEL}}, {}},    // head
      {{{-60, 0, -60, 60, 295, 60, STEEL, STEEL}}, {}},         // right upper arm
      {{{-50, 0, -50, 50, 260, 50, STEEL, STEEL}}, {}},         // right forearm
      {{{-60, 0, -60, 60, 295, 60, STEEL, STEEL}}, {}},         // left upper arm
      {{{-50, 0, -50, 50, 260, 50, STEEL, STEEL}}, {}},         // left forearm
      {{{-70, 0, -70, 70, 415, 70, STEEL, STEEL}}, {}},         // right thigh
      {{{-60, 0, -60, 60, 525, 80, STEEL, STEEL}}, {}},         // right shin
      {{{-70, 0, -70, 70, 415, 70, STEEL, STEEL}}, {}},         // left thigh
      {{{-60, 0, -60, 60, 525, 80, STEEL, STEEL}}, {}},         // left shin
      {{{-40, 0, -40, 40, 120, 40, STEEL, STEEL}}, {}},         // right hand
      {{{-40, 0, -40, 40, 120, 40, STEEL, STEEL}}, {}},         // left hand
      {{helmet}, {}},                                           // open helmet
      {{helmet, {-20, -360, -120, 20, -280, 120, PAINT, PAINT}}, {}},  // crested helmet
      {{tabard}, bar},                                          // tabard, symbol 0
      {{tabard}, cross},                                        // tabard, symbol 1
      {{{-150, -200, -10, 150, 200, 10, PAINT, PAINT}},
       {{-20, -170, 20, 170}, {-120, -60, 120, -20}}},  // the badge of symbol 1
  };
}

struct Built {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> paint, ink;
};

struct ObjectData {
  std::vector<SVECTOR> vertices;
  std::vector<std::uint8_t> primitives;
  std::uint32_t primitive_count = 0;
  std::vector<std::pair<std::uint32_t, Ink>> colours;  // positions inside `primitives`
};

// The box functions pass 0 to 5 as indices into this table, so its order matters: +x, -x, down,
// up, +z, -z.
constexpr SVECTOR NORMALS[6] = {{4096, 0, 0, 0}, {-4096, 0, 0, 0}, {0, 4096, 0, 0},
                                {0, -4096, 0, 0}, {0, 0, 4096, 0}, {0, 0, -4096, 0}};
constexpr std::uint8_t STEEL_RGB[3] = {150, 150, 160};

// Appends four vertices of its own, shared with no other quad, and one 20-byte primitive. The
// corners go two along one edge, then two along the opposite edge in the same direction. An
// object's third quad starts at byte 40 and uses vertices 8 to 11.
void add_quad(ObjectData& object, const SVECTOR (&corners)[4], std::uint16_t normal, Ink ink) {
  const auto first = static_cast<std::uint16_t>(object.vertices.size());
  for (const SVECTOR& corner : corners) object.vertices.push_back(corner);
  qv::ext::CoopByteWriter out;
  out.u8(4);  // output length in words, for the console's packet header
  out.u8(4);  // body length in words: colour, normal, four vertices, pad
  out.u8(0);
  out.u8(MODE_F4);
  // The colour word follows the 4-byte header, so for a third quad this is 44. It has to be taken
  // before the new bytes are appended.
  object.colours.emplace_back(static_cast<std::uint32_t>(object.primitives.size() + 4), ink);
  out.u8(STEEL_RGB[0]);
  out.u8(STEEL_RGB[1]);
  out.u8(STEEL_RGB[2]);
  out.u8(MODE_F4);
  out.u16(normal);
  for (std::uint16_t i = 0; i < 4; ++i) out.u16(static_cast<std::uint16_t>(first + i));
  out.u16(0);
  const std::vector<std::uint8_t>& bytes = out.bytes();
  object.primitives.insert(object.primitives.end(), bytes.begin(), bytes.end());
  ++object.primitive_count;
}

SVECTOR v(int x, int y, int z) {
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z), 0};
}

// In each face, the edge to the second corner crossed with the edge to the third points against
// the normal. Swapping two corners would turn that face's winding against the others.
void add_box(ObjectData& object, const Box& b) {
  add_quad(object, {v(b.x1, b.y0, b.z0), v(b.x1, b.y0, b.z1), v(b.x1, b.y1, b.z0), v(b.x1, b.y1, b.z1)}, 0, b.sides);
  add_quad(object, {v(b.x0, b.y0, b.z1), v(b.x0, b.y0, b.z0), v(b.x0, b.y1, b.z1), v(b.x0, b.y1, b.z0)}, 1, b.sides);
  add_quad(object, {v(b.x0, b.y1, b.z0), v(b.x1, b.y1, b.z0), v(b.x0, b.y1, b.z1), v(b.x1, b.y1, b.z1)}, 2, b.sides);
  add_quad(object, {v(b.x0, b.y0, b.z1), v(b.x1, b.y0, b.z1), v(b.x0, b.y0, b.z0), v(b.x1, b.y0, b.z0)}, 3, b.top);
  add_quad(object, {v(b.x1, b.y0, b.z1), v(b.x0, b.y0, b.z1), v(b.x1, b.y1, b.z1), v(b.x0, b.y1, b.z1)}, 4, b.sides);
  add_quad(object, {v(b.x0, b.y0, b.z0), v(b.x1, b.y0, b.z0), v(b.x0, b.y1, b.z0), v(b.x1, b.y1, b.z0)}, 5, b.sides);
}

// A box whose front and back carry the marks: each of those faces is cut along the marks' edges
// into pieces of paint and of ink that do not overlap. A mark laid over the face a little in front
// of it fought the face for depth and came and went from picture to picture.
void add_marked_box(ObjectData& object, const Box& b, const std::vector<Mark>& marks) {
  add_quad(object, {v(b.x1, b.y0, b.z0), v(b.x1, b.y0, b.z1), v(b.x1, b.y1, b.z0), v(b.x1, b.y1, b.z1)}, 0, b.sides);
  add_quad(object, {v(b.x0, b.y0, b.z1), v(b.x0, b.y0, b.z0), v(b.x0, b.y1, b.z1), v(b.x0, b.y1, b.z0)}, 1, b.sides);
  add_quad(object, {v(b.x0, b.y1, b.z0), v(b.x1, b.y1, b.z0), v(b.x0, b.y1, b.z1), v(b.x1, b.y1, b.z1)}, 2, b.sides);
  add_quad(object, {v(b.x0, b.y0, b.z1), v(b.x1, b.y0, b.z1), v(b.x0, b.y0, b.z0), v(b.x1, b.y0, b.z0)}, 3, b.top);
  // For the cross tabard the x cuts become -170, -130, -25, 25, 130, 170 and the y cuts -430,
  // -380, -260, -200, 150, 250. That makes 25 cells on each face, 5 of them ink.
  std::vector<int> xs{b.x0, b.x1}, ys{b.y0, b.y1};
  for (const Mark& m : marks) {
    // Clamping stops a mark that overhangs the box from stretching the face.
    xs.insert(xs.end(), {std::clamp<int>(m.x0, b.x0, b.x1), std::clamp<int>(m.x1, b.x0, b.x1)});
    ys.insert(ys.end(), {std::clamp<int>(m.y0, b.y0, b.y1), std::clamp<int>(m.y1, b.y0, b.y1)});
  }
  for (std::vector<int>* cuts : {&xs, &ys}) {
    std::sort(cuts->begin(), cuts->end());
    // Repeated cuts would give cells of no width or height.
    cuts->erase(std::unique(cuts->begin(), cuts->end()), cuts->end());
  }
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const int x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
      bool marked = false;
      // Every mark edge inside the face is a cut, so a cell lies wholly inside a mark or wholly
      // outside it. Where two marks cross, the cell is still added once.
      for (const Mark& m : marks) marked = marked || (x0 >= m.x0 && x1 <= m.x1 && y0 >= m.y0 && y1 <= m.y1);
      const Ink ink = marked ? INK : b.sides;
      add_quad(object, {v(x1, y0, b.z1), v(x0, y0, b.z1), v(x1, y1, b.z1), v(x0, y1, b.z1)}, 4, ink);
      add_quad(object, {v(x0, y0, b.z0), v(x1, y0, b.z0), v(x0, y1, b.z0), v(x1, y1, b.z0)}, 5, ink);
    }
  }
}

// Writes the low byte first, so 0x41 becomes 41 00 00 00. It does not grow the vector: the four
// bytes must exist already.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The model painted in colour 0, with the positions of its paint and ink colour words.
Built build_knight() {
  std::vector<ObjectData> objects;
  for (const KnightObject& part : knight_objects()) {
    ObjectData object;
    for (const Box& box : part.boxes) {
      if (part.marks.empty()) {
        add_box(object, box);
      } else {
        add_marked_box(object, box, part.marks);
      }
    }
    objects.push_back(std::move(object));
  }
  Built built;
  std::vector<std::uint8_t>& out = built.bytes;
  // Room for the 12-byte header and 28 bytes of table per object comes first and is filled in as
  // data is appended. With 18 objects that is 516 bytes.
  out.resize(12 + 28 * objects.size());
  put_u32(out, 0, 0x41);
  put_u32(out, 4, 0);
  put_u32(out, 8, static_cast<std::uint32_t>(objects.size()));
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ObjectData& object = objects[i];
    const std::size_t entry = 12 + 28 * i;
    // Table offsets count from the end of the header, so the first object's vertices, at byte 516,
    // are stored as 504.
    put_u32(out, entry, static_cast<std::uint32_t>(out.size() - 12));
    put_u32(out, entry + 4, static_cast<std::uint32_t>(object.vertices.size()));
    for (const SVECTOR& vertex : object.vertices) {
      const std::size_t at = out.size();
      out.resize(at + 8);
      std::memcpy(&out[at], &vertex, 8);
    }
    put_u32(out, entry + 8, static_cast<std::uint32_t>(out.size() - 12));
    put_u32(out, entry + 12, 6);
    for (const SVECTOR& normal : NORMALS) {
      const std::size_t at = out.size();
      out.resize(at + 8);
      std::memcpy(&out[at], &normal, 8);
    }
    put_u32(out, entry + 16, static_cast<std::uint32_t>(out.size() - 12));
    put_u32(out, entry + 20, object.primitive_count);
    put_u32(out, entry + 24, 0);
    // Unlike the table's offsets, this counts from the very start, because painting indexes the
    // bytes directly. The hips' 24 vertices and 6 normals take 240 bytes, so their base is 756 and
    // their first colour word is at 760.
    const auto base = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), object.primitives.begin(), object.primitives.end());
    for (const auto& [at, ink] : object.colours) {
      if (ink == PAINT) built.paint.push_back(base + at);
      if (ink == INK) built.ink.push_back(base + at);
    }
  }
  // Has to come after the loop, when both lists are complete; until here the paint and ink faces
  // hold the steel colour.
  qv::ext::online_player_paint(out, built.paint, built.ink, 0);
  return built;
}

// Built on the first call and kept until the program ends, so spans into it stay valid.
const Built& knight() {
  static const Built built = build_knight();
  return built;
}

// Negative colours also count as 0, so the result can index the eight-entry caches.
int colour_index(int colour) { return colour >= 0 && colour < 8 ? colour : 0; }

std::vector<std::uint8_t> s_painted[8], s_painted_for_title[8];
}  // namespace

namespace qv::ext {
void online_player_paint(std::span<std::uint8_t> bytes, std::span<const std::uint32_t> colour_offsets,
                         std::span<const std::uint32_t> ink_offsets, int colour) {
  const CoopColour& c = coop_colours()[colour_index(colour)];
  const auto write = [&](std::span<const std::uint32_t> offsets, const std::array<std::uint8_t, 3>& rgb) {
    for (const std::uint32_t p : offsets) {
      // The sum is made in 64 bits so that a position near the 32-bit limit cannot wrap and pass.
      // A position that does not fit is skipped and the rest are still written.
      if (std::uint64_t(p) + 3 > bytes.size()) continue;
      // Three bytes only, because the fourth byte of the colour word is the primitive's mode.
      std::memcpy(&bytes[p], rgb.data(), 3);
    }
  };
  write(colour_offsets, c.paint);
  write(ink_offsets, c.ink);
}

void online_player_title_pages(std::span<std::uint8_t> bytes, std::span<const std::uint32_t> page_offsets) {
  for (const std::uint32_t p : page_offsets) {
    if (std::uint64_t(p) + 2 > bytes.size()) continue;
    // The low byte comes first. A word with any bit set in its high byte is left alone, even if
    // its low byte is 151.
    if (bytes[p + 1] == 0 && bytes[p] == PAGE_PLAY) bytes[p] = PAGE_TITLE;
  }
}
}  // namespace qv::ext

namespace qv {
std::span<const std::uint8_t> online_player_model_tmd() { return knight().bytes; }
std::span<const OnlineKnightJoint, ONLINE_KNIGHT_JOINTS> online_player_model_joints() { return KNIGHT_JOINTS; }
SVECTOR online_player_model_right_wrist() { return RIGHT_WRIST; }
int online_player_model_helmet_object(int helmet) { return 13 + helmet; }
int online_player_model_tabard_object(int symbol) { return 15 + symbol; }
int online_player_model_badge_object(int symbol) { return 16 + symbol; }
int online_player_model_tabard_depth_bias() { return TABARD_DEPTH_BIAS; }
std::span<const std::uint32_t> online_player_model_colour_offsets() { return knight().paint; }
std::span<const std::uint32_t> online_player_model_ink_offsets() { return knight().ink; }
// The built-in knight has no textured faces, so no page word needs moving.
std::span<const std::uint32_t> online_player_model_page_offsets() { return {}; }

std::array<std::uint8_t, 3> online_player_colour_rgb(int colour) {
  return ext::coop_colours()[colour_index(colour)].paint;
}

// An empty copy means the colour has not been asked for yet. Once filled it is not resized, so the
// returned span stays valid. Colour 9 shares the copy of colour 0.
std::span<const std::uint8_t> online_player_tmd_in(int colour) {
  std::vector<std::uint8_t>& copy = s_painted[colour_index(colour)];
  if (copy.empty()) {
    copy = knight().bytes;
    ext::online_player_paint(copy, knight().paint, knight().ink, colour_index(colour));
  }
  return copy;
}

// Has its own cache because moving pages edits the bytes, which in a shared copy would change the
// model used in play.
std::span<const std::uint8_t> online_player_title_tmd_in(int colour) {
  std::vector<std::uint8_t>& copy = s_painted_for_title[colour_index(colour)];
  if (copy.empty()) {
    copy = knight().bytes;
    ext::online_player_paint(copy, knight().paint, knight().ink, colour_index(colour));
    ext::online_player_title_pages(copy, online_player_model_page_offsets());
  }
  return copy;
}
}  // namespace qv
