// port/platform/files/build_data_disc.cpp: the disc's file layout, the release digests and the English
// patch archive, as only the genuine disc and the real patch can give them.
//
// The table below holds the rows known so far. Complete it, and the digests, from a genuine disc
// with the developer tool: `quenlor_disc_layout IMAGE` prints every row and both digests of the
// disc (and of the English set when given the patch). Until then no disc is accepted as a release.
#include "port/platform/files/build_data_disc.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {
constexpr DiscLayoutRow SQXT09412_ROWS[] = {
    {"COPY.TXT", 37, 81},
    {"E0.", 257, 32832},
    {"GAME.EXE", 40, 288768},
    {"PSX.EXE", 38, 4096},
    {"QV/COM/COM.DAT", 7192, 7380},
    {"QV/COM/MIX.TIM", 7196, 331488},
};

// Placeholders: no file set has these digests.
constexpr const char* UNKNOWN_DIGEST =
    "0000000000000000000000000000000000000000000000000000000000000000";
}  // namespace

std::span<const DiscLayoutRow> sqxt09412_layout = SQXT09412_ROWS;

ReleaseDigests release_digests = {UNKNOWN_DIGEST, UNKNOWN_DIGEST, UNKNOWN_DIGEST};

// Not known yet either: with no address, asking for the patch contacts no one and fails at once
// ("The download failed. ..."), so a patch file is the only way to the English files.
PatchArchive patch_archive = {"", UNKNOWN_DIGEST};

namespace {
// The end-to-end tests run the program on a synthetic disc: `QV_TEST_DISC_DATA` names a file in
// the developer tool's format ("row NAME BLOCK SIZE" lines, then "japanese", "english" and
// "english-without-game-exe" digest lines) that replaces the tables above for that run.
struct TestDiscData {
  std::vector<std::string> names;
  std::vector<DiscLayoutRow> rows;
  std::string digests[3];

  TestDiscData() {
    const char* path = std::getenv("QV_TEST_DISC_DATA");
    if (path == nullptr || *path == '\0') return;
    std::ifstream in(path);
    std::string line;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string kind, value;
      words >> kind >> value;
      if (kind == "row") {
        std::uint32_t block = 0, size = 0;
        words >> block >> size;
        names.push_back(value);
        places.emplace_back(block, size);
      } else if (kind == "japanese") {
        digests[0] = value;
      } else if (kind == "english") {
        digests[1] = value;
      } else if (kind == "english-without-game-exe") {
        digests[2] = value;
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      rows.push_back(DiscLayoutRow{names[i].c_str(), places[i].first, places[i].second});
    }
    sqxt09412_layout = rows;
    release_digests = {digests[0].c_str(), digests[1].c_str(), digests[2].c_str()};
  }
};
const TestDiscData s_test_disc_data;
}  // namespace
}  // namespace qv
