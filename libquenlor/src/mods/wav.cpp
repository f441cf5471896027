// libquenlor/src/mods/wav.cpp: WAV files decoded to 16-bit samples for the mods' sounds.
#include "libquenlor/src/mods/wav.h"

#include <cstring>

namespace quenlor {
namespace {
// Decodes a WAV file in one pass over its chunks, then checks the format, then converts the
// samples. The small readers take little-endian values byte by byte, at any alignment, and check
// no bounds, so `wav_decode` must prove the length before it calls them. Format and data are
// judged only after the walk, so they may come in either order.
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool id_at(std::span<const std::uint8_t> bytes, std::size_t at, const char* id) {
  return std::memcmp(bytes.data() + at, id, 4) == 0;
}
}  // namespace

std::optional<Pcm> wav_decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 20 || !id_at(bytes, 0, "RIFF") || !id_at(bytes, 8, "WAVE"))
    return std::nullopt;
  std::optional<std::span<const std::uint8_t>> format, data;
  // `at` never passes the end, so the subtraction cannot wrap. Fewer than 8 bytes left over cannot
  // hold a chunk header and end the walk.
  for (std::size_t at = 12; bytes.size() - at >= 8;) {
    const std::uint64_t size = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body) return std::nullopt;
    const std::span<const std::uint8_t> chunk = bytes.subspan(body, static_cast<std::size_t>(size));
    if (!format && id_at(bytes, at, "fmt "))
      format = chunk;
    else if (!data && id_at(bytes, at, "data"))
      data = chunk;
    // Chunks start at even distances, so an odd size is followed by a padding byte: a 5-byte chunk
    // at 12 has its body at 20 and the next chunk at 26, not 25.
    const std::uint64_t next = body + size + (size % 2);
    if (next >= bytes.size()) break;
    at = static_cast<std::size_t>(next);
  }
  if (!format || !data || format->size() < 16) return std::nullopt;
  const std::uint16_t tag = u16(*format, 0), channels = u16(*format, 2), bits = u16(*format, 14);
  const std::uint32_t rate = u32(*format, 4);
  const std::uint16_t block = u16(*format, 12);
  if (tag != 1 || (channels != 1 && channels != 2) || rate < 8000 || rate > 96000 ||
      (bits != 8 && bits != 16) || block != bits * channels / 8)
    return std::nullopt;
  // A partial last frame is refused, so stereo samples stay in pairs.
  if (data->empty() || data->size() % block != 0) return std::nullopt;
  Pcm pcm;
  pcm.sample_rate = rate;
  pcm.channels = static_cast<std::uint8_t>(channels);
  if (bits == 16) {
    pcm.samples.resize(data->size() / 2);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
      pcm.samples[i] = static_cast<std::int16_t>(u16(*data, i * 2));
  } else {
    pcm.samples.resize(data->size());
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
      pcm.samples[i] = static_cast<std::int16_t>(((*data)[i] - 128) * 256);
  }
  return pcm;
}
}  // namespace quenlor
