// port/platform/build_data_disc.cpp: the disc's file layout, the release digests and the English
// patch archive, as only the genuine disc and the real patch can give them.
//
// The table below holds the rows known so far. Complete it, and the digests, from a genuine disc
// with the developer tool: `quenlor_disc_layout IMAGE` prints every row and both digests of the
// disc (and of the English set when given the patch). Until then no disc is accepted as a release.
#include "port/platform/build_data_disc.h"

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

PatchArchive patch_archive = {
    "https://web.archive.org/web/2/https://example.invalid/qv-jap-to-eng-v1.0.rar",
    UNKNOWN_DIGEST,
};
}  // namespace qv
