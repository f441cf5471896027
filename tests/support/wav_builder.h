// tests/support/wav_builder.h: small WAV files for the mod sound tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
// A RIFF WAVE file with one "fmt " chunk (PCM unless `format_tag` says otherwise) and one "data"
// chunk of `data` as given; block align is bits * channels / 8.
std::string wav_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                     const std::string& data, std::uint16_t format_tag = 1);
// 16-bit little-endian samples as data bytes.
std::string wav_samples(const std::vector<std::int16_t>& samples);
// One chunk: id, little-endian size, body (and no pad byte).
std::string wav_chunk(const char* id, const std::string& body);
}  // namespace qvtest
