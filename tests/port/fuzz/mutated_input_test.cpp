// tests/port/fuzz/mutated_input_test.cpp: every decoder of outside files fed a few hundred mutations of
// a good input (disc images, CUE sheets, CHD track metadata, settings.json, save cards and explored
// map files); under the sanitizers any overflow, leak or crash fails the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "libquenlor/src/disc/disc_image.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/automap.h"
#include "port/platform/disc/disc_cue.h"
#include "port/platform/disc/disc_import.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/saves/save_system.h"
#include "tests/support/chd_builder.h"
#include "tests/support/disc_release.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr int CASES = 300;

// Mutations of one good input: flipped bits, bytes set to edge values, cut or grown tails and
// copied runs, a few at a time; `hot` bytes at the start take most of them (the headers).
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : m_random(seed) {}
  std::string operator()(const std::string& good, std::size_t hot) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(m_random() % 4);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
      const std::size_t span = (m_random() % 4 != 0 && hot > 0) ? std::min(hot, bytes.size()) : bytes.size();
      const std::size_t at = m_random() % span;
      switch (m_random() % 6) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (m_random() % 8))); break;
        case 1: {
          static const unsigned char edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '"', ',', '{', '\n'};
          bytes[at] = static_cast<char>(edges[m_random() % sizeof edges]);
          break;
        }
        case 2: bytes.resize(at); break;
        case 3: bytes.append(m_random() % 64, static_cast<char>(m_random())); break;
        case 4: {
          const std::size_t from = m_random() % bytes.size();
          const std::size_t length = std::min<std::size_t>(m_random() % 16 + 1, bytes.size() - std::max(at, from));
          bytes.replace(at, length, bytes, from, length);
          break;
        }
        default: bytes[at] = static_cast<char>(m_random()); break;
      }
    }
    return bytes;
  }

 private:
  std::mt19937 m_random;
};

TEST(MutatedInput, DiscImagesImportOrRefuse) {
  qvtest::SyntheticRelease release;
  const std::string good = release.iso().cooked;
  Mutator mutate(1);
  int imported = 0;
  for (int i = 0; i < CASES; ++i) {
    // The volume descriptors and directories lie in the first blocks; the files follow them.
    const std::string image = mutate(good, 2048 * 40);
    auto importer = std::make_unique<qv::DiscImporter>();
    qv::disc_import_start(*importer, image.size(), qv::Language::Japanese);
    importer->any_release = true;
    while (qv::disc_import_waiting(*importer)) {
      const std::uint64_t end = importer->request_offset + importer->request_length;
      if (end > image.size()) {
        qv::disc_import_fail(*importer, "Cannot read the selected disc image.");
        break;
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
      qv::disc_import_supply(*importer, {bytes + importer->request_offset, importer->request_length});
    }
    imported += importer->state == qv::QV_DISC_IMPORT_DONE;
    EXPECT_FALSE(qv::disc_import_waiting(*importer)) << i;
  }
  EXPECT_GT(imported, 0);  // some mutations only touch file contents
}

TEST(MutatedInput, CueSheetsNameOneBinOrRefuse) {
  const std::string good = qvtest::cue_sheet("game.bin");
  Mutator mutate(2);
  for (int i = 0; i < CASES * 3; ++i) {
    const std::string text = mutate(good, good.size());
    char name[1024];
    if (qv::disc_cue_image(text.c_str(), name)) {
      EXPECT_LT(std::strlen(name), sizeof name);
    }
  }
}

TEST(MutatedInput, ChdTrackMetadataOpensOrRefuses) {
  qvtest::SyntheticRelease release(2);
  const std::string raw = release.raw().substr(0, 2352 * 4);
  const std::string good = qvtest::chd_track_metadata("MODE2_RAW", 4);
  qvtest::TempDir dir;
  Mutator mutate(3);
  for (int i = 0; i < CASES; ++i) {
    qvtest::ChdOptions options;
    options.metadata = mutate(good, good.size());
    const std::string path = (dir / ("m" + std::to_string(i) + ".chd")).string();
    qvtest::write_file(path, qvtest::build_chd(raw, 2352, 0, options));
    const quenlor::DiscImageOpened opened = quenlor::open_disc_image(path, 1 << 20);
    if (!opened.image) {
      for (char c : opened.error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << opened.error;
    }
  }
}

TEST(MutatedInput, SettingsFilesLoadOrAreKeptAside) {
  qvtest::TempDir dir;
  qv::ext::settings_use_user_dir(dir.path());
  const std::string good = R"({"display": {"fullscreen": true, "resolution": 2, "aspect": "16:9"},)"
                           R"( "audio": {"volume": 40}, "analog": {"sticks": "tank", "look_curve": 1.5},)"
                           R"( "mods": {"lamps": {"enabled": true, "list": [1, 2.5, "x"]}}})";
  Mutator mutate(4);
  for (int i = 0; i < CASES; ++i) {
    qv::ext::settings_forget();
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    qvtest::write_file(dir / "settings.json", mutate(good, good.size()));
    testing::internal::CaptureStdout();
    qv::ext::settings_load();
    qv::ext::settings_save();
    testing::internal::GetCapturedStdout();
    // Whatever was read, the saved file is valid settings and the player's text is kept.
    qv::ext::settings_forget();
    testing::internal::CaptureStdout();
    qv::ext::settings_load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << i;
  }
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir({});
}

TEST(MutatedInput, SaveCardsAndMapFilesLoadOrAreRefused) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  const std::vector<std::uint8_t> card = qvtest::card_image({{1, qvtest::valid_saved_game()}, {3, qvtest::valid_saved_game(9)}});
  const std::string good_card(card.begin(), card.end());
  std::string good_map = "QVAM";
  good_map += '\1';
  good_map.resize(qv::AUTOMAP_FILE_BYTES, '\x5a');
  Mutator mutate(5);
  for (int i = 0; i < CASES; ++i) {
    // The header, the directory and the first records.
    std::string bytes = mutate(good_card, 8192 * 2);
    bytes.resize(qv::SAVE_CARD_BYTES, '\0');  // the size check alone would refuse the rest
    qvtest::write_file(dir / qv::save_card_name(qv::SaveCard::Main), bytes);
    QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
    testing::internal::CaptureStderr();
    save_system_read_catalog(summaries);
    testing::internal::GetCapturedStderr();
    for (const QvSaveSlotSummary& summary : summaries) EXPECT_LE(summary.status, 3) << i;

    qvtest::write_file(qv::side_path(qv::SAVE_SLOT_QUICK, ".map"), mutate(good_map, 16));
    testing::internal::CaptureStdout();
    qv::automap_load(qv::SAVE_SLOT_QUICK);
    testing::internal::GetCapturedStdout();
  }
  qv::save_storage_shutdown();
}
}  // namespace
