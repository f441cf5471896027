// tests/support/wav_builder.cpp: small WAV files for the mod sound tests.
#include "tests/support/wav_builder.h"

namespace qvtest {
namespace {
// Writes numbers low byte first and nests chunks to form a WAV file: the format and data chunks
// are built, joined after the "WAVE" mark and wrapped as the body of the outer one.
void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
}  // namespace

std::string wav_chunk(const char* id, const std::string& body) {
  std::string chunk(id, 4);
  put(chunk, static_cast<std::uint32_t>(body.size()), 4);
  return chunk + body;
}

std::string wav_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                     const std::string& data, std::uint16_t format_tag) {
  std::string format;
  put(format, format_tag, 2);
  put(format, channels, 2);
  put(format, rate, 4);
  // Multiplied before dividing: 44100 * 2 * 16 / 8 = 176400 bytes a second.
  put(format, rate * channels * bits / 8, 4);
  put(format, channels * bits / 8, 2);
  put(format, bits, 2);
  const std::string body = "WAVE" + wav_chunk("fmt ", format) + wav_chunk("data", data);
  return wav_chunk("RIFF", body);
}

std::string wav_samples(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (const std::int16_t sample : samples) put(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}
}  // namespace qvtest
