// benchmarks/disc_import_benchmark.cpp: importing a 100 MiB raw disc image (reading, checking every
// sector and the SHA-256 digest of its files), in the program and from its command line, against
// sha256sum of the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/disc_tree.h"
#include "tests/support/iso_builder.h"
#include "tests/support/process.h"

namespace {
// QUENLOR_BENCHMARK_QUICK (the test suite's single runs) makes a disc of a few small files.
bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

struct BigDisc {
  std::filesystem::path dir;
  std::string image;
  std::string disc_data;  // the layout and digest for the program's command line
  qvtest::IsoImage iso;
  std::vector<qv::DiscLayoutRow> rows;
  std::string digest;

  BigDisc() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenlor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    std::vector<qvtest::IsoFile> files;
    qv::AssetList list;
    // 14 files of 6.2 MiB: about 87 MiB of data, 100 MiB as raw sectors.
    const int count = quick() ? 3 : 14;
    const std::size_t size = quick() ? 200000 : 6500000;
    for (int i = 0; i < count; ++i) {
      std::string data(size, '\0');
      for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 31 + i) >> 3);
      const std::string name = "QV/DATA/F" + std::to_string(i) + ".DAT";
      qv::assets_append(list, name, std::vector<std::uint8_t>(data.begin(), data.end()));
      files.push_back({name, std::move(data)});
    }
    iso = qvtest::build_iso(files);
    image = (dir / "big.bin").string();
    const std::string raw = qvtest::raw_sectors(iso.cooked);
    std::ofstream(image, std::ios::binary).write(raw.data(), static_cast<std::streamsize>(raw.size()));
    std::string layout;
    for (const qvtest::IsoExtent& e : iso.files) {
      rows.push_back({e.name.c_str(), e.block, e.size});
      layout += "row " + e.name + " " + std::to_string(e.block) + " " + std::to_string(e.size) + "\n";
    }
    qv::sqxt09412_layout = rows;
    char full[65], partial[65];
    qv::assets_digests(list, full, partial);
    digest = full;
    qv::release_digests.japanese_full = digest.c_str();
    disc_data = (dir / "disc-data.txt").string();
    std::ofstream(disc_data) << layout << "japanese " << digest << "\n";
  }
  ~BigDisc() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

BigDisc& big_disc() {
  static BigDisc disc;
  return disc;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `work` and sha256sum of the image in turns; the reported time is the work's alone.
template <typename Work>
void against_sha256sum(benchmark::State& state, Work work) {
  BigDisc& disc = big_disc();
  const double bytes = static_cast<double>(std::filesystem::file_size(disc.image));
  const std::string command = "sha256sum '" + disc.image + "' > /dev/null";
  double work_total = 0, sum_total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!work(disc)) {
      state.SkipWithError("the import failed");
      return;
    }
    const double work_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha256sum failed");
      return;
    }
    const double sum_seconds = seconds_since(start);
    work_total += work_seconds;
    sum_total += sum_seconds;
    state.SetIterationTime(work_seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["sha256sum_MiB_per_s"] = bytes * state.iterations() / sum_total / (1 << 20);
  // At least 0.5 is wanted: the import runs at half of sha256sum's speed or better.
  state.counters["ratio_to_sha256sum"] = sum_total / work_total;
}

void BM_ImportAgainstSha256sum(benchmark::State& state) {
  against_sha256sum(state, [](const BigDisc& disc) {
    qv::AssetList list;
    return qv::import_image(disc.image, qv::Language::Japanese, false, list);
  });
}
BENCHMARK(BM_ImportAgainstSha256sum)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(quick() ? 1 : 5);

// The player's way: the program extracts the image to a new tree and ends.
void BM_ExtractCommandLineAgainstSha256sum(benchmark::State& state) {
  int run = 0;
  against_sha256sum(state, [&run](const BigDisc& disc) {
    const std::filesystem::path tree = disc.dir / ("tree" + std::to_string(run++));
    qvtest::ProcessOptions options;
    options.env = {{"QV_TEST_DISC_DATA", disc.disc_data},
                   {"XDG_DATA_HOME", (disc.dir / "user").string()},
                   {"HOME", disc.dir.string()}};
    options.unset = {"QV_LANGUAGE", "APPIMAGE"};
    options.working_directory = disc.dir.string();
    const qvtest::ProcessResult result = qvtest::run_quenlor(
        {"--disc", disc.image, "--extract-to", tree.string(), "--extract-only", "--language", "ja"},
        options);
    std::error_code ignored;
    std::filesystem::remove_all(tree, ignored);
    return result.exit_code == 0;
  });
}
BENCHMARK(BM_ExtractCommandLineAgainstSha256sum)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(quick() ? 1 : 5);
}  // namespace
