// libquenlor/src/mods/wav.h: WAV files decoded to 16-bit samples for the mods' sounds.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quenlor {
// One decoded sound; shared and never changed once made.
struct Pcm {
  std::uint32_t sample_rate = 0;      // Hz
  std::uint8_t channels = 0;          // 1 or 2
  std::vector<std::int16_t> samples;  // channels interleaved
};

// PCM at 8 or 16 bits, 1 or 2 channels, 8000 to 96000 Hz; none for anything else or a damaged file.
std::optional<Pcm> wav_decode(std::span<const std::uint8_t> bytes);
}  // namespace quenlor
