// benchmarks/sound_benchmark.cpp: the mixer's speed against real time, and ADPCM decoding against
// a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "port/platform/host/sound_output_capture.h"
#include "src/audio/sound_bank.h"
#include "src/audio/sound_engine.h"

namespace {
std::uint64_t s_game_ns = 0;
std::uint64_t game_ns() { return s_game_ns; }
std::uint64_t real_ns() { return s_game_ns; }

void put16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// 64 blocks of varied filters and codes, looping at the end.
std::string busy_sample() {
  std::string sample;
  for (int b = 0; b < 64; ++b) {
    std::string block(16, '\0');
    block[0] = static_cast<char>(((b % 5) << 4) | 6);
    block[1] = static_cast<char>(b == 63 ? 3 : 0);
    for (int i = 0; i < 14; ++i) block[2 + i] = static_cast<char>((b * 7 + i * 13) & 0xFF);
    sample += block;
  }
  return sample;
}

// One program of one reverb tone on one sample.
void make_bank(const std::string& sample, std::string& header) {
  header.assign(2592 + 512, '\0');
  header.replace(0, 4, "pBAV");
  put16(header, 18, 1);
  put16(header, 20, 1);
  put16(header, 22, 1);
  header[24] = 127;
  header[25] = 64;
  header[32] = 1;    // tones
  header[33] = 127;  // volume
  header[36] = 64;   // pan
  const std::size_t tone = 2080;
  header[tone + 1] = 4;  // reverb
  header[tone + 2] = 127;
  header[tone + 3] = 64;
  header[tone + 4] = 60;
  header[tone + 7] = 127;
  put16(header, tone + 16, 0x00FF);
  put16(header, tone + 18, 0x1FC0);
  put16(header, tone + 22, 1);
  put16(header, 2080 + 512 + 2, static_cast<std::uint16_t>(sample.size() / 8));
  const std::uint32_t total = static_cast<std::uint32_t>(header.size() + sample.size());
  for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
}

// Seconds of 24-voice music mixed per second of CPU: the "x_realtime" rate. The argument is the
// reverb depth: 48 as in the goal, 0 as the game's floors mostly play.
void mixer_realtime(benchmark::State& state) {
  qv::CaptureSoundDevice device;
  device.keep_samples = false;
  const qv::SoundClocks clocks{game_ns, real_ns};
  qv::sound_output_inject(&device, &clocks);
  s_game_ns = 0;
  qv::sound_start();
  const std::string sample = busy_sample();
  std::string header;
  make_bank(sample, header);
  const short depth = static_cast<short>(state.range(0));
  qv::sound_reset(qv::ReverbPreset::Large, depth, depth);
  qv::SoundBank* bank =
      qv::sound_bank_load(header.data(), header.size(), sample.data(), sample.size());
  for (int v = 0; v < qv::SOUND_VOICE_COUNT; ++v) {
    qv::sound_voice_play(bank, 0, 0, static_cast<short>(48 + v), 100, 100);
  }
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {  // one second in steps of 100 ms
      s_game_ns += 100'000'000;
      qv::sound_poll();
      device.drain_all();
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  qv::sound_shutdown();
  qv::sound_output_inject(nullptr, nullptr);
}
BENCHMARK(mixer_realtime)->Arg(48)->Arg(0)->Unit(benchmark::kMillisecond);

std::string adpcm_stream() {
  std::string out;
  for (int b = 0; b < 65536; ++b) {
    std::string block(16, '\0');
    block[0] = static_cast<char>(((b % 5) << 4) | (b % 13));
    for (int i = 0; i < 14; ++i) block[2 + i] = static_cast<char>((b + i * 37) & 0xFF);
    out += block;
  }
  return out;
}

// Compare the bytes a second of this with those of memcpy_same_bytes.
void adpcm_decode(benchmark::State& state) {
  const std::string blocks = adpcm_stream();
  const auto* data = reinterpret_cast<const std::uint8_t*>(blocks.data());
  std::int16_t out[28];
  for (auto _ : state) {
    QvAudioPredictor predictor{};
    for (std::size_t at = 0; at < blocks.size(); at += 16) {
      qv_audio_decode_block(Bytes{data + at, 16}, predictor, out);
      benchmark::DoNotOptimize(out);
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
