// tools/disc_layout.cpp: prints the file layout and digests of a disc image, in the form the
// build data and `QV_TEST_DISC_DATA` take, so the build data can be completed from a genuine disc.
// Usage: quenlor_disc_layout IMAGE [PATCH]   (with PATCH, also the English set's digests)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "libquenlor/src/disc/disc_image.h"
#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/disc_import.h"
#include "port/platform/disc/english_patch.h"

namespace {
struct Row {
  std::string name;
  std::uint32_t block, size;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return fail("Usage: quenlor_disc_layout IMAGE [PATCH]");
  // The data goes to standard output alone; the lines the checks print go to standard error.
  std::fflush(stdout);
  std::FILE* data = fdopen(dup(STDOUT_FILENO), "w");
  dup2(STDERR_FILENO, STDOUT_FILENO);
  if (data == nullptr) return fail("Cannot write to standard output.");
  quenlor::DiscImageOpened opened = quenlor::open_disc_image(argv[1], 0x8000000);
  if (!opened.image) return fail(opened.error);

  // The importer is driven by hand: once every directory is walked, its file list becomes the
  // layout, so the set's digests can be taken whatever the build's table holds.
  auto importer = std::make_unique<qv::DiscImporter>();
  qv::disc_import_start(*importer, opened.image->size_bytes(), qv::Language::Japanese);
  importer->any_release = true;
  std::vector<Row> rows;
  std::vector<qv::DiscLayoutRow> layout;
  std::vector<std::uint8_t> buffer;
  while (qv::disc_import_waiting(*importer)) {
    if (importer->state == qv::QV_DISC_IMPORT_FILE && rows.empty()) {
      for (std::uint64_t i = 0; i < importer->file_count; ++i) {
        const qv::DiscImportEntry& f = importer->files[i];
        rows.push_back(Row{f.path, f.first_block, f.size});
      }
      std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
      for (const Row& row : rows) layout.push_back(qv::DiscLayoutRow{row.name.c_str(), row.block, row.size});
      qv::sqxt09412_layout = layout;
    }
    buffer.resize(importer->request_length);
    if (!opened.image->read(importer->request_offset, buffer)) {
      qv::disc_import_fail(*importer, "Cannot read the selected disc image.");
      break;
    }
    qv::disc_import_supply(*importer, buffer);
  }
  if (importer->state != qv::QV_DISC_IMPORT_DONE) return fail(importer->message);

  qv::AssetList list = std::move(importer->assets);
  char full[65], partial[65];
  if (!qv::assets_digests(list, full, partial)) return fail("The files hold more than 128 MiB.");
  for (const Row& row : rows) std::fprintf(data, "row %s %u %u\n", row.name.c_str(), row.block, row.size);
  std::fprintf(data, "japanese %s\n", full);
  if (argc == 3) {
    std::vector<std::uint8_t> patch;
    std::string error;
    if (!qv::translation_read_patch(argv[2], patch, error)) return fail(error);
    qv::release_digests.japanese_full = full;
    // The English digests are not known yet, so the patch's own check fails; the patched set is
    // what it made.
    qv::translation_apply_ppf(list, patch, error);
    if (!qv::assets_digests(list, full, partial)) return fail("The patched files hold more than 128 MiB.");
    std::fprintf(data, "english %s\nenglish-without-game-exe %s\n", full, partial);
  }
  return std::fclose(data) == 0 ? 0 : 1;
}
