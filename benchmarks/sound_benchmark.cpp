// benchmarks/sound_benchmark.cpp: the mixer's speed against real time, and ADPCM decoding against
// a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/audio/sound_bank.h"
#include "src/audio/sound_engine.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
// Seconds of 24-voice music with reverb mixed per second of CPU: the "x_realtime" rate.
void mixer_realtime(benchmark::State& state) {
  qvtest::SoundHarness harness(false);
  qvtest::VabSpec spec;
  qvtest::VabProgram program;
  qvtest::VabTone tone;
  tone.mode = 4;  // every voice feeds the reverb
  program.tones.push_back(tone);
  spec.programs.push_back(program);
  std::string sample;
  for (int b = 0; b < 64; ++b) {
    std::vector<int> codes(28);
    for (int i = 0; i < 28; ++i) codes[i] = (b * 7 + i * 3) & 15;
    sample += qvtest::adpcm_block(b % 5, 6, b == 63 ? 3 : 0, codes);
  }
  spec.samples.push_back(sample);
  const qvtest::VabFile vab = qvtest::make_vab(spec);
  qv::sound_reset(qv::ReverbPreset::Large, 48, 48);
  qv::SoundBank* bank =
      qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
  for (int v = 0; v < qv::SOUND_VOICE_COUNT; ++v) {
    qv::sound_voice_play(bank, 0, 0, static_cast<short>(48 + v), 100, 100);
  }
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      harness.advance_frames(4410);
      harness.device.drain_all();
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  qv::sound_bank_release(bank);
}
BENCHMARK(mixer_realtime)->Unit(benchmark::kMillisecond);

std::string adpcm_stream() {
  std::string out;
  for (int b = 0; b < 65536; ++b) {
    std::vector<int> codes(28);
    for (int i = 0; i < 28; ++i) codes[i] = (b + i * 5) & 15;
    out += qvtest::adpcm_block(b % 5, b % 13, 0, codes);
  }
  return out;
}

// Compare the bytes a second of this with those of memcpy_same_bytes.
void adpcm_decode(benchmark::State& state) {
  const std::string blocks = adpcm_stream();
  const auto* data = reinterpret_cast<const std::uint8_t*>(blocks.data());
  std::vector<std::int16_t> out(28);
  for (auto _ : state) {
    QvAudioPredictor predictor{};
    for (std::size_t at = 0; at < blocks.size(); at += 16) {
      qv_audio_decode_block(Bytes{data + at, 16}, predictor, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(adpcm_decode)->Unit(benchmark::kMillisecond);

void memcpy_same_bytes(benchmark::State& state) {
  const std::string blocks = adpcm_stream();
  std::vector<char> out(blocks.size());
  for (auto _ : state) {
    std::memcpy(out.data(), blocks.data(), blocks.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(memcpy_same_bytes)->Unit(benchmark::kMillisecond);
}  // namespace
