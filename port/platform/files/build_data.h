// port/platform/files/build_data.h: values that only the genuine disc, the real patch or an earlier
// release can give. They live here, in one place; tests pass their own.
#pragma once

namespace qv {
// The earlier edition of the program kept its per-user files under this organisation and name.
inline constexpr const char* EARLIER_EDITION_ORGANISATION = "Qerenvald";
inline constexpr const char* EARLIER_EDITION_APPLICATION = "SQXT09412";
inline constexpr const char* EARLIER_EDITION_PRODUCT_NAME = "the earlier Qerenvald port";

// The player's sounds in the floors' sound banks as (program, tone, note): the swing, the death and
// the level-up. They come with the genuine game; all zero is no sound.
inline constexpr unsigned char PLAYER_SOUND_REFS[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
}  // namespace qv
