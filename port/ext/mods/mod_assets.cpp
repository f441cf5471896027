// port/ext/mods/mod_assets.cpp: the kinds of game file a mod may replace, and the checks they pass.
#include "port/ext/mods/mod_assets.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "port/platform/files/data_files.h"
#include "port/renderer/tim.h"
#include "src/audio/seq_decode.h"
#include "src/lib/codec.h"

namespace qv::ext {
namespace {
// Offsets in an object's entry count from the end of the 12-byte header, so they are compared with
// the file size less 12.
constexpr std::uint64_t TMD_HEADER = 12, TMD_OBJECT = 28, TMD_VERTEX = 8;
constexpr std::uint32_t MOST_VERTICES = 1000;

// The polygon primitives the walk checks, by mode with bit 1 cleared.
struct FaceLayout {
  // Compared with the primitive's mode after bit 1 is cleared, so 0x24 here also serves 0x26.
  std::uint8_t mode;
  std::uint8_t before;  // body bytes before the indices
  std::uint8_t corners;
  bool shaded;          // a normal per corner
};
constexpr FaceLayout FACES[] = {
    {0x20, 4, 3, false},  {0x24, 12, 3, false}, {0x28, 4, 4, false},  {0x2C, 16, 4, false},
    {0x30, 4, 3, true},   {0x34, 12, 3, true},  {0x38, 4, 4, true},   {0x3C, 16, 4, true},
};

// A null result is not an error: the walk steps over such a primitive by its length and leaves its
// indices unchecked.
const FaceLayout* face_layout(std::uint8_t mode) {
  for (const FaceLayout& face : FACES)
    if (face.mode == (mode & ~0x02)) return &face;
  return nullptr;
}

// Like half below, this reads without a range check, so callers prove the range first.
std::uint32_t word(std::span<const std::uint8_t> bytes, std::uint64_t at) { return codec::load_u32(bytes.data() + at); }
std::uint16_t half(std::span<const std::uint8_t> bytes, std::uint64_t at) { return codec::load_u16(bytes.data() + at); }

// Whether `count` entries of `size` bytes fit from `offset` within `rest` bytes.
bool table_fits(std::uint64_t offset, std::uint64_t count, std::uint64_t size, std::uint64_t rest) {
  // Dividing the space left avoids a product that could overflow, and testing the offset first
  // keeps the subtraction from wrapping. With 140 bytes and an offset of 100, 40 / 8 = 5 entries
  // fit and 6 do not. The size must not be 0.
  return offset <= rest && count <= (rest - offset) / size;
}

// One object's primitives; `list` counts from the file's start.
std::optional<std::string> primitives_refusal(std::span<const std::uint8_t> bytes, std::uint64_t list,
                                              std::uint32_t count, std::uint32_t vertices, std::uint32_t normals) {
  std::uint64_t start = list;
  for (std::uint32_t p = 0; p < count; ++p) {
    // A start past the end counts as nothing left, so it is refused and the subtraction cannot
    // wrap.
    const std::uint64_t left = start <= bytes.size() ? bytes.size() - start : 0;
    if (left < 4) return "a primitive header runs past the end of the file";
    // Byte 1 of the header is the body's length in 4-byte words, and byte 3 is the mode.
    const std::uint64_t body = 4ull * bytes[start + 1];
    if (left < 4 + body) return "a primitive body runs past the end of the file";
    if (const FaceLayout* face = face_layout(bytes[start + 3])) {
      // A shaded face has a normal and a vertex for each corner, 4 bytes a pair; a flat one has a
      // single normal and then its vertices. Mode 0x24 needs 12 + 2 + 6 = 20 bytes, mode 0x3C
      // needs 16 + 16 = 32.
      const std::uint64_t index_bytes = face->shaded ? 4ull * face->corners : 2ull + 2ull * face->corners;
      if (body < face->before + index_bytes) return "a face is shorter than its layout";
      const std::uint64_t at = start + 4 + face->before;
      for (std::uint32_t corner = 0; corner < face->corners; ++corner) {
        const std::uint16_t vertex = face->shaded ? half(bytes, at + 4ull * corner + 2) : half(bytes, at + 2 + 2ull * corner);
        // A flat face's one normal is checked at the first corner, and the later corners use 0,
        // which passes once the first has. An object with no normals fails here on any face in the
        // layout list.
        const std::uint16_t normal = face->shaded ? half(bytes, at + 4ull * corner) : corner == 0 ? half(bytes, at) : 0;
        if (vertex >= vertices) return "a face names a vertex its object does not have";
        if (normal >= normals) return "a face names a normal its object does not have";
      }
    }
    // The step uses the stated length and not the layout's, so extra bytes in a body are skipped.
    start += 4 + body;
  }
  return std::nullopt;
}

// A game decoder's failure as a reason: its own text, or one of the fallbacks.
template <typename Decode>
std::optional<std::string> decoder_refusal(Decode decode) {
  // What the decoder produces is dropped; only whether it throws matters. The last handler takes
  // everything else, so no exception leaves this function.
  try {
    decode();
    return std::nullopt;
  } catch (const codec::Error& error) {
    return error.message;
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  } catch (const std::runtime_error& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("the decoder failed");
  }
}

// An empty string stands for a file that passed, so the prefix is added only when there is a
// reason.
std::string prefixed(const char* prefix, const std::optional<std::string>& reason) {
  return reason ? prefix + *reason : std::string();
}
}  // namespace

std::optional<std::string> mod_tim_refusal(std::span<const std::uint8_t> bytes) {
  const auto reason = decoder_refusal([&] {
    // A scratch picture of the PlayStation's video memory, 1024 by 512 pixels of 16 bits. It is
    // made inside the lambda so that a failed allocation also becomes a reason.
    std::vector<std::uint16_t> video(1024 * 512);
    qv_tim_compose(bytes, video);
  });
  if (!reason) return std::nullopt;
  return "is not a TIM the game can load: " + *reason;
}

std::optional<std::string> mod_seq_refusal(std::span<const std::uint8_t> bytes) {
  const auto reason = decoder_refusal([&] {
    std::vector<QvMusicEvent> events;
    QvMusicInfo info{};
    qv_music_decode(Bytes{bytes.data(), bytes.size()}, events, info);
  });
  if (!reason) return std::nullopt;
  return "is not a SEQ the game can load: " + *reason;
}

// The reasons have no subject, as each caller puts its own words in front. A TMD passes only when
// every object's tables and every listed face stay within the file and the object.
std::optional<std::string> mod_tmd_refusal(std::span<const std::uint8_t> bytes) {
  // Must come first: the object count is read at byte 8, and the size less the header would wrap
  // for a shorter file.
  if (bytes.size() < TMD_HEADER) return "is shorter than a TMD header";
  const std::uint32_t objects = word(bytes, 8);
  if (objects == 0) return "has no object to draw";
  const std::uint64_t rest = bytes.size() - TMD_HEADER;
  if (!table_fits(0, objects, TMD_OBJECT, rest)) return "its object table runs past the end of the file";
  for (std::uint32_t o = 0; o < objects; ++o) {
    // Entries are 28 bytes each after the header, so object 2 starts at 12 + 56 = 68.
    const std::uint64_t entry = TMD_HEADER + TMD_OBJECT * o;
    const std::uint32_t vertex_at = word(bytes, entry), vertices = word(bytes, entry + 4);
    const std::uint32_t normal_at = word(bytes, entry + 8), normals = word(bytes, entry + 12);
    const std::uint32_t list_at = word(bytes, entry + 16), primitives = word(bytes, entry + 20);
    if (!table_fits(vertex_at, vertices, TMD_VERTEX, rest)) return "its vertices run past the end of the file";
    if (vertex_at % 2 != 0) return "its vertices are not aligned";
    if (vertices > MOST_VERTICES) return "an object has more vertices than the game projects";
    // With no normals the offset is unused and may hold anything. The same goes for the list
    // offset of an object without primitives.
    if (normals != 0 && !table_fits(normal_at, normals, TMD_VERTEX, rest))
      return "its normals run past the end of the file";
    if (primitives == 0) continue;
    // Each primitive takes at least its 4-byte header, so this refuses an impossible count before
    // the walk begins.
    if (!table_fits(list_at, primitives, 4, rest)) return "its primitives run past the end of the file";
    // The walk counts from the file's start, so the header's size is added to the list offset
    // here.
    if (auto refusal = primitives_refusal(bytes, TMD_HEADER + list_at, primitives, vertices, normals)) return refusal;
  }
  return std::nullopt;
}

std::vector<quenlor::ModAssetKind> mod_asset_kinds() {
  // An empty text accepts the file. The TIM and SEQ reasons are already full phrases, while the
  // TMD reasons are bare and get their prefix here.
  return {
      {".TIM", [](std::span<const std::uint8_t> bytes) { return mod_tim_refusal(bytes).value_or(""); }},
      {".SEQ", [](std::span<const std::uint8_t> bytes) { return mod_seq_refusal(bytes).value_or(""); }},
      {".TMD",
       [](std::span<const std::uint8_t> bytes) {
         return prefixed("is not a TMD the game can draw: ", mod_tmd_refusal(bytes));
       }},
  };
}

std::optional<std::uint64_t> mod_disc_file_size(std::string_view path) {
  // c_str ends at the first NUL, so a path with one inside would open a different, shorter name.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  // The disc's own file only: the checked open refuses absolute paths, ".." and anything that is
  // not a plain path under the data root, and never answers with a mod's replacement.
  DataFile file;
  // Every failure to open gives the same answer, none, and only a file that did open is closed.
  if (data_file_open_disc(&file, std::string(path).c_str()) != FileResult::Ok) return std::nullopt;
  const std::uint64_t size = file.size;
  data_file_close(&file);
  return size;
}
}  // namespace qv::ext
