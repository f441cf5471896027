// tests/libquenlor/mods/wav_test.cpp: WAV files decoded for the mods' sounds, and the ones refused.
#include "libquenlor/src/mods/wav.h"

#include <gtest/gtest.h>

#include "tests/support/wav_builder.h"

namespace {
// Builds small WAV files in memory and checks which ones quenlor::wav_decode accepts and what
// samples it returns. A refusal is an empty optional, so the table test only asks whether a value
// came back, and the sample checks follow for the accepted files. Where chunk order, padding or a
// wrong size matters, the file is put together chunk by chunk.
std::optional<quenlor::Pcm> decode(const std::string& file) {
  return quenlor::wav_decode({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
}

// A file of the given chunks after "WAVE".
std::string riff(const std::string& chunks) { return qvtest::wav_chunk("RIFF", "WAVE" + chunks); }

// The body starts at byte 20: 12 bytes of RIFF, size and WAVE, then 8 bytes for the chunk's name
// and size.
std::string format(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  // The fmt chunk's body: the first 24 bytes of a file's fmt chunk made by the builder, after its
  // header.
  return qvtest::wav_file(rate, channels, bits, "xx").substr(20, 16);
}

TEST(Wav, DecodesPcmAndRefusesWhatTheMixerCannotPlay) {
  struct Case {
    const char* what;
    std::string file;
    bool decoded;
  };
  const std::string stereo = qvtest::wav_samples({1, -2, 300, -32768});
  // The sample checks below pick the first two entries by position, so those two must stay in
  // front.
  const Case cases[] = {
      {"16-bit stereo", qvtest::wav_file(44100, 2, 16, stereo), true},
      {"8-bit mono", qvtest::wav_file(8000, 1, 8, std::string("\x80\x00\xff", 3)), true},
      {"24-bit", qvtest::wav_file(44100, 1, 24, "abc"), false},
      {"3 channels", qvtest::wav_file(44100, 3, 16, "abcdef"), false},
      {"7999 Hz", qvtest::wav_file(7999, 1, 16, "ab"), false},
      {"96001 Hz", qvtest::wav_file(96001, 1, 16, "ab"), false},
      {"not PCM", qvtest::wav_file(44100, 1, 16, "ab", 3), false},
      {"no data", qvtest::wav_file(44100, 1, 16, ""), false},
      {"half a block", qvtest::wav_file(44100, 2, 16, "abc"), false},
      {"no RIFF", "RIFX" + qvtest::wav_file(44100, 1, 16, "ab").substr(4), false},
      {"a chunk past the end",
       riff(qvtest::wav_chunk("fmt ", format(1, 44100, 16)) + "data\x09\x00\x00\x00ab"), false},
      {"no fmt", riff(qvtest::wav_chunk("data", "ab")), false},
      {"odd chunk padded",
       riff(qvtest::wav_chunk("LIST", "abc") + std::string(1, '\0') +
            qvtest::wav_chunk("fmt ", format(1, 8000, 16)) + qvtest::wav_chunk("data", "ab")),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.file).has_value(), c.decoded) << c.what;

  const std::optional<quenlor::Pcm> pcm = decode(cases[0].file);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->sample_rate, 44100u);
  EXPECT_EQ(pcm->channels, 2);
  EXPECT_EQ(pcm->samples, (std::vector<std::int16_t>{1, -2, 300, -32768}));
  const std::optional<quenlor::Pcm> bytes = decode(cases[1].file);
  ASSERT_TRUE(bytes);
  // 8-bit samples are unsigned around 128 and widen as (byte - 128) * 256: 0x80 gives 0, 0x00
  // gives -32768 and 0xff gives 127 * 256 = 32512.
  EXPECT_EQ(bytes->samples, (std::vector<std::int16_t>{0, -32768, 32512}));
}

TEST(Wav, TheFirstFmtAndDataChunksCount) {
  // The second fmt and data chunks differ from the first in rate, channels, width and samples, so
  // taking either one changes a value checked below.
  const std::string file = riff(qvtest::wav_chunk("fmt ", format(1, 8000, 16)) +
                                qvtest::wav_chunk("fmt ", format(2, 44100, 8)) +
                                qvtest::wav_chunk("data", qvtest::wav_samples({7})) +
                                qvtest::wav_chunk("data", qvtest::wav_samples({8, 9})));
  const std::optional<quenlor::Pcm> pcm = decode(file);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->sample_rate, 8000u);
  EXPECT_EQ(pcm->channels, 1);
  EXPECT_EQ(pcm->samples, (std::vector<std::int16_t>{7}));
}
}  // namespace
