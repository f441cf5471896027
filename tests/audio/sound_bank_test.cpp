// tests/audio/sound_bank_test.cpp: VAB validation and decoding, ADPCM blocks and sample scans.
#include "src/audio/sound_bank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/audio/sound_engine.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
using qvtest::VabFile;

// VAB banks are built in memory, decoded intact or damaged, and checked at three depths: header
// tables turned into QvAudioBankData, single 16-byte ADPCM blocks turned into 28 samples, and
// whole banks loaded into the running engine. The decoding tests work on local data only. The last
// two tests create a SoundHarness first, because loading and releasing a bank changes the global
// qv::sound. The non-empty banks start from two_program_shape, and the byte offsets used for
// damage hold only for that shape.
Bytes bytes_of(const std::string& text) {
  return Bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs the call and returns the codec error's text, or an empty string when it succeeds, so one
// comparison covers both acceptance and the exact refusal.
template <class F>
std::string error_of(F&& call) {
  try {
    call();
  } catch (const qv::codec::Error& error) {
    return error.message;
  }
  return "";
}

// Programs 0 and 3 leave a gap in the numbering, which tells apart a program's number and the
// position of its tone block. The samples differ in length, 16 and 32 bytes, so a mixed-up index
// shows in the decoded offsets and sizes. Changing the number of programs or their order moves the
// offsets that the damage table uses.
qvtest::VabSpec two_program_shape() {
  qvtest::VabSpec shape;
  qvtest::VabProgram first;
  first.number = 0;
  first.tones.resize(2);
  // Sample numbers in the file count from 1, so this names the second sample and decodes to index
  // 1.
  first.tones[1].sample = 2;
  first.tones[1].mode = 4;
  qvtest::VabProgram second;
  second.number = 3;
  second.volume = 100;
  second.priority = 9;
  second.pan = 10;
  second.tones.resize(1);
  second.tones[0].adsr1 = 0x8A5F;
  second.tones[0].adsr2 = 0x5FE5;
  second.tones[0].note_min = 40;
  second.tones[0].note_max = 80;
  second.tones[0].fine = 12;
  second.tones[0].sample = 2;
  shape.programs = {first, second};
  shape.samples = {qvtest::adpcm_tone_sample(1, 1), qvtest::adpcm_tone_sample(2, 3)};
  return shape;
}

// Tones start after a 32-byte header and 128 program entries of 16 bytes: 32 + 2048 = 2080. A tone
// block is 16 tones of 32 bytes, 512 in total, and only programs with tones have one, so program 3
// owns the second block. The sample size table follows both blocks.
constexpr std::size_t TONE0 = 2080;          // program 0, tone 0
constexpr std::size_t TONE_P3 = 2080 + 512;  // program 3's tone block
constexpr std::size_t SIZES = 2080 + 1024;

TEST(SoundBank, DecodesProgramsTonesAndSamples) {
  const VabFile vab = qvtest::make_vab(two_program_shape());
  QvAudioBankData data;
  qv_audio_bank_decode(bytes_of(vab.header), bytes_of(vab.body), data);
  EXPECT_EQ(data.sample_count, 2);
  EXPECT_EQ(data.programs[0].tone_count, 2);
  EXPECT_EQ(data.programs[1].tone_count, 0);
  const QvAudioProgram& p3 = data.programs[3];
  EXPECT_EQ(p3.tone_count, 1);
  EXPECT_EQ(p3.volume, 100);
  EXPECT_EQ(p3.priority, 9);
  EXPECT_EQ(p3.pan, 10);
  const QvAudioTone& t = p3.tones[0];
  EXPECT_EQ(t.note_min, 40);
  EXPECT_EQ(t.fine, 12);
  EXPECT_EQ(t.sample, 1);
  // The envelope fields are cut from 0x8A5F: bit 15 gives exponential attack, bits 14 to 10 the
  // shift 2, bits 9 and 8 the step 2, bits 7 to 4 the decay shift 5. The low nibble 15 gives a
  // sustain level of (15 + 1) * 2048 = 32768, held to 32767 so that it fits 16 signed bits.
  EXPECT_EQ(t.attack_exponential, 1);
  EXPECT_EQ(t.attack_shift, 2);
  EXPECT_EQ(t.attack_step, 2);
  EXPECT_EQ(t.decay_shift, 5);
  EXPECT_EQ(t.sustain_level, 32767);
  // From 0x5FE5: bit 15 clear is linear sustain, bit 14 set is decreasing, bits 12 to 8 give shift
  // 31, bits 7 and 6 give step 3. Bit 5 set is exponential release and the low five bits are its
  // shift, 5.
  EXPECT_EQ(t.sustain_exponential, 0);
  EXPECT_EQ(t.sustain_decreasing, 1);
  EXPECT_EQ(t.sustain_shift, 31);
  EXPECT_EQ(t.sustain_step, 3);
  EXPECT_EQ(t.release_exponential, 1);
  EXPECT_EQ(t.release_shift, 5);
  // The 4 put in the tone's mode is the reverb flag; the damage table shows that a mode of 2 is
  // refused.
  EXPECT_EQ(data.programs[0].tones[1].reverb, 1);
  EXPECT_EQ(data.programs[0].tones[0].sustain_level, 32767);
  EXPECT_EQ(data.samples[0].offset, 0u);
  EXPECT_EQ(data.samples[0].size, 16u);
  EXPECT_EQ(data.samples[1].offset, 16u);
  EXPECT_EQ(data.samples[1].size, 32u);
}

TEST(SoundBank, AnEmptyBankHasTheSmallestHeader) {
  const VabFile vab = qvtest::make_vab(qvtest::VabSpec{});
  // 2080 bytes of header and program entries plus a size table of 256 two-byte entries make 2592.
  // The table has its full length even with no samples.
  EXPECT_EQ(vab.header.size(), 2592u);
  QvAudioBankData data;
  EXPECT_EQ(error_of([&] { qv_audio_bank_decode(bytes_of(vab.header), bytes_of(""), data); }), "");
  EXPECT_EQ(error_of([&] { qv_audio_bank_decode(bytes_of(vab.header), bytes_of("x"), data); }),
            "VAB file size mismatch");
}

TEST(SoundBank, RefusesEveryFaultWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(VabFile&)> damage;
    const char* message;
  };
  // Several values sit one step past a limit: 129 programs, 33 tones where two programs hold 2 *
  // 16, and 0x80 where 127 is the top. The first size entry must be zero, which leaves 255 of the
  // 256 for samples. "Extra program" gives tones to a third program while the header counts two;
  // "missing program" clears program 3, so only one is found. "Note range" raises the minimum to
  // 81 above a maximum of 80.
  const Case cases[] = {
      {"magic", [](VabFile& v) { v.header[0] = 'X'; }, "invalid VAB magic"},
      {"short header", [](VabFile& v) { v.header.resize(20); },
       "truncated input at 20: need 2 bytes, have 0"},
      {"programs", [](VabFile& v) { qvtest::put_u16(v.header, 18, 129); }, "invalid VAB counts"},
      {"tones", [](VabFile& v) { qvtest::put_u16(v.header, 20, 33); }, "invalid VAB counts"},
      {"samples", [](VabFile& v) { qvtest::put_u16(v.header, 22, 256); }, "invalid VAB counts"},
      {"header size", [](VabFile& v) { v.header.push_back('\0'); }, "VAB header size mismatch"},
      {"total size", [](VabFile& v) { qvtest::put_u32(v.header, 12, 100); },
       "VAB file size mismatch"},
      {"body size", [](VabFile& v) { v.body.push_back('\0'); }, "VAB file size mismatch"},
      {"master volume", [](VabFile& v) { v.header[24] = '\x80'; }, "invalid VAB volume or pan"},
      {"master pan", [](VabFile& v) { v.header[25] = '\x80'; }, "invalid VAB volume or pan"},
      {"program tones", [](VabFile& v) { v.header[32] = 17; }, "invalid VAB program"},
      {"program volume", [](VabFile& v) { v.header[33] = '\x80'; }, "invalid VAB program"},
      {"program pan", [](VabFile& v) { v.header[36] = '\x80'; }, "invalid VAB program"},
      {"extra program", [](VabFile& v) { v.header[32 + 16 * 5] = 1; }, "invalid VAB program"},
      {"tone mode", [](VabFile& v) { v.header[TONE0 + 1] = 2; }, "unknown VAB tone flags"},
      {"tone program", [](VabFile& v) { qvtest::put_u16(v.header, TONE_P3 + 20, 0); },
       "invalid VAB tone"},
      {"sample 0", [](VabFile& v) { qvtest::put_u16(v.header, TONE0 + 22, 0); },
       "invalid VAB tone"},
      {"sample past", [](VabFile& v) { qvtest::put_u16(v.header, TONE0 + 22, 3); },
       "invalid VAB tone"},
      {"sample negative", [](VabFile& v) { qvtest::put_u16(v.header, TONE0 + 22, 0xFFFF); },
       "invalid VAB tone"},
      {"tone volume", [](VabFile& v) { v.header[TONE0 + 2] = '\x80'; }, "invalid VAB tone"},
      {"tone fine", [](VabFile& v) { v.header[TONE0 + 5] = '\x80'; }, "invalid VAB tone"},
      {"note max", [](VabFile& v) { v.header[TONE0 + 7] = '\x80'; }, "invalid VAB tone"},
      {"note range", [](VabFile& v) { v.header[TONE_P3 + 6] = 81; }, "invalid VAB tone"},
      {"missing program", [](VabFile& v) { v.header[32 + 16 * 3] = 0; },
       "VAB program count mismatch"},
      {"first offset", [](VabFile& v) { qvtest::put_u16(v.header, SIZES, 1); },
       "invalid VAB first sample offset"},
      {"sample sizes", [](VabFile& v) { qvtest::put_u16(v.header, SIZES + 2, 3); },
       "VAB body size mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so one fault cannot hide behind another that an earlier case
    // left.
    VabFile vab = qvtest::make_vab(two_program_shape());
    c.damage(vab);
    QvAudioBankData data;
    EXPECT_EQ(
        error_of([&] { qv_audio_bank_decode(bytes_of(vab.header), bytes_of(vab.body), data); }),
        c.message);
  }
}

TEST(SoundBank, DecodesAdpcmBlocksWithEveryFilter) {
  struct Case {
    const char* what;
    int filter, shift;
    std::vector<int> nibbles;
    QvAudioPredictor before;
    std::vector<std::int16_t> first;
  };
  // A code is a signed nibble times 4096, shifted right: 7 at shift 9 is 28672 >> 9 = 56. Filters
  // add a prediction in 64ths, rounded by 32: filter 1 gives (1000 * 60 + 32) >> 6 = 938, then
  // (938 * 60 + 32) >> 6 = 879. Filter 2 also uses the older sample: (1000 * 115 - 500 * 52 + 32)
  // >> 6 = 1391. In the clamp cases the prediction alone is 61000 or -61000.
  const Case cases[] = {
      {"raw codes", 0, 0, {7, 8, 1, 15}, {0, 0}, {28672, -32768, 4096, -4096}},
      {"shift 15 is 9", 0, 15, {7, 15}, {0, 0}, {56, -8}},
      {"shift 12", 0, 12, {7, 9}, {0, 0}, {7, -7}},
      {"filter 1", 1, 0, {0, 0}, {1000, 0}, {938, 879}},
      {"filter 2", 2, 0, {0, 0}, {1000, 500}, {1391, 1687}},
      {"filter 3", 3, 0, {0}, {-2000, 0}, {-3062}},
      {"filter 4 clamps high", 4, 0, {7}, {32000, 0}, {32767}},
      {"filter 4 clamps low", 4, 0, {8}, {-32000, 0}, {-32768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> nibbles = c.nibbles;
    // A 16-byte block holds two header bytes and 28 nibbles; the codes a case does not give are
    // zero.
    nibbles.resize(28, 0);
    const std::string block = qvtest::adpcm_block(c.filter, c.shift, 0, nibbles);
    QvAudioPredictor predictor = c.before;
    std::int16_t out[28] = {};
    qv_audio_decode_block(bytes_of(block), predictor, out);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(out[i], c.first[i]) << i;
    // The predictor carries the last two outputs into the next block; swapping or dropping them
    // would bend the wave at each block border.
    EXPECT_EQ(predictor.last, out[27]);
    EXPECT_EQ(predictor.before_last, out[26]);
  }
}

TEST(SoundBank, RefusesBadBlocksBeforeWritingAnything) {
  const std::string good = qvtest::adpcm_block(0, 0, 0, std::vector<int>(28, 1));
  std::int16_t out[28] = {};
  QvAudioPredictor zero{};
  QvAudioPredictor wild{40000, 0};
  EXPECT_EQ(error_of([&] { qv_audio_decode_block(bytes_of(good), wild, out); }),
            "invalid ADPCM predictor");
  // The good block's first sample would be 4096, so a zero here shows that the predictor was
  // checked before any output was written.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(error_of([&] { qv_audio_decode_block(bytes_of(good.substr(0, 15)), zero, out); }),
            "invalid ADPCM block size");
  // A block needs room for 28 samples, and one too few is refused.
  EXPECT_EQ(error_of([&] { qv_audio_decode_block(bytes_of(good), zero, std::span(out, 27)); }),
            "codec output is full");
  EXPECT_EQ(error_of([&] {
              qv_audio_decode_block(bytes_of(qvtest::adpcm_block(0, 0, 8, {})), zero, out);
            }),
            "unknown ADPCM flags");
  EXPECT_EQ(error_of([&] {
              qv_audio_decode_block(bytes_of(qvtest::adpcm_block(5, 0, 0, {})), zero, out);
            }),
            "invalid ADPCM filter");
}

TEST(SoundBank, ScansSampleLengthAndLoop) {
  auto sample = [](std::vector<int> flags) {
    std::string out;
    for (int f : flags) out += qvtest::adpcm_block(0, 0, f, {});
    return out;
  };
  struct Case {
    std::vector<int> flags;
    QvAudioSampleInfo info;
  };
  // Each block counts 28 samples. In the first case flag 4 on block 1 starts the loop at 28, and
  // flag 3 on block 3 ends it at 4 * 28 = 112. Flag 1 ends the sample without a loop, so both loop
  // fields stay zero.
  const Case cases[] = {
      {{0, 4, 0, 3}, {112, 28, 112}},
      {{0, 0, 1}, {84, 0, 0}},
      {{0, 1, 7}, {56, 0, 0}},  // blocks after the end are not looked at
      {{4, 0}, {56, 0, 0}},     // no end: no loop
  };
  for (const Case& c : cases) {
    const QvAudioSampleInfo info = qv_audio_sample_info(bytes_of(sample(c.flags)));
    EXPECT_EQ(info.count, c.info.count);
    EXPECT_EQ(info.loop_start, c.info.loop_start);
    EXPECT_EQ(info.loop_end, c.info.loop_end);
  }
  EXPECT_EQ(error_of([] { qv_audio_sample_info(bytes_of("")); }), "invalid ADPCM size");
  EXPECT_EQ(error_of([] { qv_audio_sample_info(bytes_of(std::string(24, '\0'))); }),
            "invalid ADPCM size");
}

TEST(SoundBank, LoadRefusesAnUnscannableSampleAndKeepsNothing) {
  qvtest::SoundHarness harness;
  qvtest::VabSpec shape = two_program_shape();
  // 24 bytes fit the size table, which counts in units of 8, but are not whole 16-byte blocks. The
  // bank therefore decodes, and the fault appears only in the later sample scan.
  shape.samples[0] = std::string(24, '\0');
  const VabFile vab = qvtest::make_vab(shape);
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size()),
      nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(": invalid ADPCM size\n"),
            std::string::npos);
  EXPECT_EQ(qv::sound.banks, nullptr);
}

TEST(SoundBank, ReleaseCountsReferencesAndSilencesVoices) {
  qvtest::SoundHarness harness;
  const VabFile vab = qvtest::make_vab(two_program_shape());
  qv::SoundBank* bank =
      qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(qv::sound.banks, bank);
  // The second sample has two blocks and loops to its end: 2 * 28 = 56.
  EXPECT_EQ(bank->sample_info[1].loop_end, 56u);
  ASSERT_NE(qv::sound_voice_play(bank, 0, 0, 60, 127, 127), 0u);
  // Loading gives one reference and this adds a second. The first release below therefore keeps
  // the bank in the list yet still silences its voices; the second removes the bank, after which
  // the pointer must not be used.
  ++bank->references;
  qv::sound_bank_release(bank);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, 0);
  EXPECT_EQ(qv::sound.banks, bank);
  qv::sound_bank_release(bank);
  EXPECT_EQ(qv::sound.banks, nullptr);
  qv::sound_bank_release(nullptr);
}
}  // namespace
