// benchmarks/disc_import_benchmark.cpp: importing a 100 MiB raw disc image (reading, checking every
// sector and the SHA-256 digest of its files) against sha256sum of the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "port/platform/asset_digest.h"
#include "port/platform/build_data_disc.h"
#include "port/platform/disc_tree.h"
#include "tests/support/iso_builder.h"

namespace {
struct BigDisc {
  std::filesystem::path dir;
  std::string image;
  qvtest::IsoImage iso;
  std::vector<qv::DiscLayoutRow> rows;
  std::string digest;

  BigDisc() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenlor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    std::vector<qvtest::IsoFile> files;
    qv::AssetList list;
    // 14 files of 6.2 MiB: about 87 MiB of data, 100 MiB as raw sectors.
    for (int i = 0; i < 14; ++i) {
      std::string data(6500000, '\0');
      for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 31 + i) >> 3);
      const std::string name = "QV/DATA/F" + std::to_string(i) + ".DAT";
      qv::assets_append(list, name, std::vector<std::uint8_t>(data.begin(), data.end()));
      files.push_back({name, std::move(data)});
    }
    iso = qvtest::build_iso(files);
    image = (dir / "big.bin").string();
    const std::string raw = qvtest::raw_sectors(iso.cooked);
    std::ofstream(image, std::ios::binary).write(raw.data(), static_cast<std::streamsize>(raw.size()));
    for (const qvtest::IsoExtent& e : iso.files) rows.push_back({e.name.c_str(), e.block, e.size});
    qv::sqxt09412_layout = rows;
    char full[65], partial[65];
    qv::assets_digests(list, full, partial);
    digest = full;
    qv::release_digests.japanese_full = digest.c_str();
  }
  ~BigDisc() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportAgainstSha256sum(benchmark::State& state) {
  static BigDisc disc;
  const double bytes = static_cast<double>(std::filesystem::file_size(disc.image));
  const std::string command = "sha256sum '" + disc.image + "' > /dev/null";
  double import_total = 0, sum_total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qv::AssetList list;
    if (!qv::import_image(disc.image, qv::Language::Japanese, false, list)) {
      state.SkipWithError("the import failed");
      return;
    }
    const double import_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha256sum failed");
      return;
    }
    const double sum_seconds = seconds_since(start);
    import_total += import_seconds;
    sum_total += sum_seconds;
    state.SetIterationTime(import_seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["sha256sum_MiB_per_s"] = bytes * state.iterations() / sum_total / (1 << 20);
  // At least 0.5 is wanted: the import runs at half of sha256sum's speed or better.
  state.counters["ratio_to_sha256sum"] = sum_total / import_total;
}
BENCHMARK(BM_ImportAgainstSha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
