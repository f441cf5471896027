// tests/ext/coop/wire/profiles_test.cpp: the colour, helmet and symbol tables, the default profile of an
// id, and the profile's text form read line by line over a fallback.
#include "port/ext/coop/wire/profiles.h"

#include <gtest/gtest.h>

namespace {
using namespace qv::ext;

TEST(CoopProfiles, TablesStartWithTheFirstLooks) {
  const CoopColour& blue = coop_colours()[0];
  EXPECT_EQ(blue.english, "BLUE");
  EXPECT_EQ(blue.japanese, "あお");
  EXPECT_EQ(blue.paint, (std::array<std::uint8_t, 3>{60, 84, 180}));
  EXPECT_EQ(blue.ink, (std::array<std::uint8_t, 3>{232, 228, 216}));
  EXPECT_EQ(coop_colours()[4].ink, (std::array<std::uint8_t, 3>{24, 22, 20}));  // dark ink on WHITE
  EXPECT_EQ(coop_colours()[7].japanese, "オレンジ");
  EXPECT_EQ(coop_helmet_names()[0].english, "GREAT HELM");
  EXPECT_EQ(coop_helmet_names()[1].japanese, "フルーテツドヘルム");
  EXPECT_EQ(coop_symbol_names()[0].english, "NONE");
  EXPECT_EQ(coop_symbol_names()[1].english, "CROSS");
}

TEST(CoopProfiles, DefaultIsNamedAfterTheIdsLastFourDigits) {
  EXPECT_EQ(coop_profile_default(7), (CoopProfile{"PLAYER0007", 0, 0, 0}));
  EXPECT_EQ(coop_profile_default(10042).name, "PLAYER0042");
  EXPECT_EQ(coop_profile_default(123456789).name, "PLAYER6789");
  EXPECT_EQ(coop_profile_default(0xFFFFFFFFFFFFFFFFull).name, "PLAYER1615");
}

TEST(CoopProfiles, TextRoundTrips) {
  const CoopProfile knight{"KNIGHT7", 3, 1, 0};
  EXPECT_EQ(coop_profile_text(knight), "name=KNIGHT7\ncolour=3\nhelmet=1\nsymbol=0\n");
  EXPECT_EQ(coop_profile_read(coop_profile_text(knight), CoopProfile{"OTHER", 5, 0, 1}), knight);
}

TEST(CoopProfiles, ReadKeepsTheFallbackForWhatItCannotTake) {
  const CoopProfile fallback{"FALLBACK", 5, 1, 1};
  struct Case {
    const char* text;
    CoopProfile want;
  };
  const Case cases[] = {
      {"", fallback},
      {"colour=8", fallback},
      {"colour=-1", fallback},
      {"colour= 3", fallback},
      {"colour=3x", fallback},
      {"colour=", fallback},
      {"colour=+3", fallback},
      {"colour=99999999999", fallback},
      {"colour=007", {"FALLBACK", 7, 1, 1}},
      {"name=knight7", fallback},
      {"name=ABCDEFGHIJKLM", fallback},
      {"name=", fallback},
      {"hat=2\nhelmet=0", {"FALLBACK", 5, 0, 1}},
      {"helmet=2\nsymbol=2", fallback},
      {"name=A\r\ncolour=2\r\nhelmet=0\r\nsymbol=0\r\n",
       {"A", 2, 0, 0}},  // written with CR LF ends
      {"\n\nname=B\n\ncolour=1", {"B", 1, 1, 1}},
      {"colour=1\ncolour=2", {"FALLBACK", 2, 1, 1}},  // a later line wins
  };
  for (const Case& c : cases) EXPECT_EQ(coop_profile_read(c.text, fallback), c.want) << c.text;
}
}  // namespace
