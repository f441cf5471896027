// tests/port/disc/disc_import_test.cpp: the ISO 9660 importer over synthetic and tool-made images.
#include "port/platform/disc/disc_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/disc_release.h"
#include "tests/support/iso_builder.h"
#include "tests/support/temp_dir.h"

namespace {
// Plays the part of the importer's driver: the importer names an offset and a length, the helper
// supplies those bytes from an image held in memory, and this repeats until the importer stops
// waiting. The outcome, message, files and progress readings are gathered into one value that the
// tests compare. Images come from a synthetic release, from variants of it with one thing altered,
// and from an external tool when that is installed. One test drives the importer by hand to reach
// short reads and an outside stop.
struct Imported {
  qv::DiscImportState state;
  std::string message;
  qv::AssetList assets;
  std::vector<double> progress;
};

// The release check is relaxed after the start and before the first bytes are supplied. A reading
// of the progress is taken before each supply and once more at the end, so the list has one entry
// more than there were requests.
Imported import_bytes(const std::string& image, bool any_release,
                      qv::Language language = qv::Language::Japanese) {
  auto importer = std::make_unique<qv::DiscImporter>();
  qv::disc_import_start(*importer, image.size(), language);
  importer->any_release = any_release;
  Imported out;
  while (qv::disc_import_waiting(*importer)) {
    out.progress.push_back(qv::disc_import_progress(*importer));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    // The request is used as a plain offset into the image with no bounds check here, so the
    // importer must never ask for bytes past the size it was given at the start.
    qv::disc_import_supply(*importer, {bytes + importer->request_offset, importer->request_length});
  }
  out.state = importer->state;
  out.message = importer->message;
  out.progress.push_back(qv::disc_import_progress(*importer));
  out.assets = std::move(importer->assets);
  return out;
}

// Sorts by name, so two lists compare equal whatever order the files were imported in.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents(const qv::AssetList& list) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  for (const qv::Asset& asset : list) out.emplace_back(asset.name, asset.data);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DiscImport, CookedAndRawImagesGiveTheSameFiles) {
  qvtest::SyntheticRelease release;
  const Imported cooked = import_bytes(release.iso().cooked, false);
  ASSERT_EQ(cooked.state, qv::QV_DISC_IMPORT_DONE) << cooked.message;
  EXPECT_EQ(cooked.message, "Imported 12 resource files.");
  // Raw sectors are 2352 bytes with the 2048 data bytes inside, so equal contents show that the
  // framing was stripped correctly.
  const Imported raw = import_bytes(release.raw(), false);
  ASSERT_EQ(raw.state, qv::QV_DISC_IMPORT_DONE) << raw.message;
  EXPECT_EQ(contents(cooked.assets), contents(raw.assets));
  EXPECT_EQ(contents(cooked.assets), contents(release.japanese()));
  // A file without an extension keeps its trailing dot in the list. The const is cast away for the
  // call, and the result is only compared with null.
  ASSERT_NE(qv::assets_find(const_cast<qv::AssetList&>(raw.assets), "E0."), nullptr);

  // Directories are walked at 0.1, then the files raise it to 1.
  EXPECT_EQ(raw.progress.front(), 0.1);
  EXPECT_EQ(raw.progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(raw.progress.begin(), raw.progress.end()));
  // More than two readings at exactly 0.1 show that the directory walk took several requests
  // without moving the bar.
  EXPECT_GT(std::count(raw.progress.begin(), raw.progress.end(), 0.1), 2);
}

TEST(DiscImport, LanguageAndReleaseChecks) {
  qvtest::SyntheticRelease release;
  // An untouched Japanese disc is fine in itself; asking for English is what fails, with a message
  // of its own and no files handed over.
  const Imported english_wanted = import_bytes(release.iso().cooked, false, qv::Language::English);
  EXPECT_EQ(english_wanted.state, qv::QV_DISC_IMPORT_FAILED);
  EXPECT_EQ(english_wanted.message,
            "English translation data is not included in this build. Japanese remains available.");
  EXPECT_TRUE(english_wanted.assets.empty());

  const qvtest::IsoImage english = qvtest::build_iso(release.english_files());
  EXPECT_EQ(import_bytes(english.cooked, false, qv::Language::English).state, qv::QV_DISC_IMPORT_DONE);
  EXPECT_EQ(import_bytes(english.cooked, false, qv::Language::Japanese).message,
            "Resources do not match the supported Japanese SQXT-09412 disc or selected language.");

  std::vector<qvtest::IsoFile> other = release.japanese_files();
  // Flips one bit in the fifth file. With any release allowed this becomes a printed notice
  // instead of a failure, and the output is captured to check its beginning.
  other[4].data[0] ^= 1;
  testing::internal::CaptureStdout();
  const Imported different = import_bytes(qvtest::build_iso(other).cooked, true);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Disc files differ"));
  EXPECT_EQ(different.state, qv::QV_DISC_IMPORT_DONE);

  // Allowing any release forgives changed contents but not a missing file, so the list one file
  // shorter is refused as another disc.
  other.pop_back();
  const Imported fewer = import_bytes(qvtest::build_iso(other).cooked, true);
  EXPECT_EQ(fewer.message, "This disc image is not Qerenvald (Japan, SQXT-09412).");
}

TEST(DiscImport, Refusals) {
  qvtest::SyntheticRelease release;
  const std::vector<qvtest::IsoFile> files = release.japanese_files();
  const std::string directory = "Invalid ISO9660 directory.";
  const std::string volume = "Unsupported ISO9660 volume; Japanese SQXT-09412 is required.";
  const std::string sector = "Invalid data sector or allocation failure.";
  // Each set of options departs from a good image in a single point, so the message can be put
  // down to that point.
  qvtest::IsoOptions loop;
  loop.loop_name = "LOOP";
  qvtest::IsoOptions version2;
  version2.file_version = ";2";
  qvtest::IsoOptions directory_version;
  directory_version.directory_version = ";1";
  qvtest::IsoOptions nul_padded;
  nul_padded.volume_pad = '\0';
  qvtest::IsoOptions other_volume;
  other_volume.volume_id = "SQXT-09413";
  std::vector<qvtest::IsoFile> case_twins = files;
  case_twins.push_back({"game.exe", "twin"});
  const qvtest::IsoImage plain = release.iso();
  // The damaged sectors are aimed at the first block of a file, so the volume and directories read
  // well and the failure arises while file data is read.
  const std::uint32_t file_block = release.extent("QV/COM/COM.DAT").block;
  std::string short_raw = release.raw();
  // One byte less leaves the last 2352-byte sector incomplete.
  short_raw.resize(short_raw.size() - 1);

  struct Case {
    std::string name;
    std::string image;
    std::string message;
  };
  // 0x8800 is 34,816 bytes, or 17 sectors of 2048: the 16 reserved ones and the volume descriptor.
  // One byte less fails on size alone, while exactly that many zeros get as far as the volume
  // check. Cutting 2048 bytes from a good image leaves its descriptor claiming more blocks than
  // there are.
  const Case cases[] = {
      {"self-listing directory", qvtest::build_iso(files, loop).cooked, directory},
      {"version 2", qvtest::build_iso(files, version2).cooked, directory},
      {"directory with a version", qvtest::build_iso(files, directory_version).cooked, directory},
      {"volume padded with NUL", qvtest::build_iso(files, nul_padded).cooked, volume},
      {"another volume", qvtest::build_iso(files, other_volume).cooked, volume},
      {"names differ only in case", qvtest::build_iso(case_twins).cooked,
       "Duplicate resource name or allocation failure."},
      {"form 2 sector in a file", qvtest::raw_sectors(plain.cooked, {{file_block, qvtest::RawSector::Form2}}), sector},
      {"mode 1 sector in a file", qvtest::raw_sectors(plain.cooked, {{file_block, qvtest::RawSector::Mode1}}), sector},
      {"incomplete raw sector", short_raw, "Image has an incomplete data sector."},
      {"one byte too small", std::string(0x8800 - 1, '\0'),
       "Expected an SQXT-09412 ISO or BIN image (up to 128 MiB)."},
      {"smallest size reaches the volume", std::string(0x8800, '\0'), volume},
      {"volume larger than the image", plain.cooked.substr(0, plain.cooked.size() - 2048), volume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported result = import_bytes(c.image, false);
    EXPECT_EQ(result.state, qv::QV_DISC_IMPORT_FAILED);
    EXPECT_EQ(result.message, c.message);
    // A failed import hands over nothing, even when the fault appears partway through the files.
    EXPECT_TRUE(result.assets.empty());
  }
}

TEST(DiscImport, DriverShortReadAndStop) {
  qvtest::SyntheticRelease release;
  auto importer = std::make_unique<qv::DiscImporter>();
  qv::disc_import_start(*importer, release.iso().cooked.size(), qv::Language::Japanese);
  EXPECT_EQ(std::string(importer->message), "Verifying Japanese SQXT-09412 disc...");
  // The first request is one raw sector long even though the size given is that of a cooked image.
  EXPECT_EQ(importer->request_length, 2352u);
  // 100 bytes against the 2352 asked for.
  const std::vector<std::uint8_t> short_read(100);
  qv::disc_import_supply(*importer, short_read);
  EXPECT_EQ(importer->state, qv::QV_DISC_IMPORT_FAILED);
  EXPECT_EQ(std::string(importer->message), "Disc read was incomplete.");
  qv::disc_import_supply(*importer, short_read);  // ignored once failed
  EXPECT_EQ(std::string(importer->message), "Disc read was incomplete.");

  // A failed importer can be started again without building a new one.
  qv::disc_import_start(*importer, release.iso().cooked.size(), qv::Language::English);
  qv::disc_import_fail(*importer, "Stopped by the driver.");
  EXPECT_FALSE(qv::disc_import_waiting(*importer));
  // Stopping also withdraws the pending request, so a driver that looks at the length finds
  // nothing to read.
  EXPECT_EQ(importer->request_length, 0u);
  EXPECT_EQ(std::string(importer->message), "Stopped by the driver.");
}

// An image that xorriso wrote imports the same files as the project's own builder.
TEST(DiscImport, XorrisoImage) {
  // The shell's lookup returns non-zero when the tool is absent, and the test is then skipped, not
  // failed.
  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso is not installed";
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  for (const qvtest::IsoFile& file : release.japanese_files()) qvtest::write_file(dir / "tree" / file.path, file.data);
  const std::string iso = (dir / "x.iso").string();
  // The volume name has to be given, because the importer refuses a disc with another one. The
  // quotes keep each path a single argument for the shell.
  const std::string command = "xorriso -as mkisofs -quiet -V SQXT-09412 -o '" + iso + "' '" +
                              (dir / "tree").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string image = qvtest::read_file(iso);
  const Imported cooked = import_bytes(image, false);
  ASSERT_EQ(cooked.state, qv::QV_DISC_IMPORT_DONE) << cooked.message;
  EXPECT_EQ(contents(cooked.assets), contents(release.japanese()));
  const Imported raw = import_bytes(qvtest::raw_sectors(image), false);
  // Wrapping the same image in raw sectors checks the raw path against a layout the project's
  // builder did not choose.
  EXPECT_EQ(contents(raw.assets), contents(cooked.assets));
}
}  // namespace
