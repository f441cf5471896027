// tests/port/files/asset_list_test.cpp: canonical names and the asset list's uniqueness.
#include "port/platform/files/asset_list.h"

#include <gtest/gtest.h>

namespace {
// Different spellings of a disc path are brought to one form: device prefix, leading slashes and
// version suffix removed, backslashes turned into slashes, letters in upper case. Names that would
// be ambiguous or leave the folder are refused.
TEST(AssetList, CanonicalNames) {
  struct Case {
    std::string in;
    // The entry "127" marks a long name that must be accepted but whose text is not compared.
    const char* out;  // null: refused
  };
  const Case cases[] = {
      {"cdrom:\\qv\\com\\com.dat;1", "QV/COM/COM.DAT"},
      {"CDROM:/GAME.EXE", "GAME.EXE"},
      {"//E0.;1", "E0."},
      {"qv/x;2", "QV/X"},
      {"rom:a.b", "A.B"},
      {"disk:a.b", nullptr},
      {"qv//com.dat", nullptr},
      {"qv/../com.dat", nullptr},
      {"qv/./com.dat", nullptr},
      {"qv/", nullptr},
      {"", nullptr},
      {";1", nullptr},
      {"cdrom:a:b", nullptr},
      {"a\tb", nullptr},
      {"caf\xc3\xa9", nullptr},
      {std::string(127, 'A'), "127"},
      {std::string(128, 'A'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Room for 127 characters and the closing null, which is why 127 letters pass and 128 are
    // refused.
    char out[128];
    const bool ok = qv::asset_path(out, c.in);
    EXPECT_EQ(ok, c.out != nullptr);
    if (ok && std::string(c.out) != "127") {
      EXPECT_STREQ(out, c.out);
    }
  }
}

TEST(AssetList, AppendRefusesRepeatsAndFindsByAnySpelling) {
  qv::AssetList list;
  EXPECT_TRUE(qv::assets_append(list, "qv/com/com.dat;1", {1, 2, 3}));
  // Both spellings reduce to QV/COM/COM.DAT, so this counts as a repeat. The first data stays in
  // place, as the lookup below shows.
  EXPECT_FALSE(qv::assets_append(list, "QV/COM/COM.DAT", {4}));
  EXPECT_FALSE(qv::assets_append(list, "bad//name", {4}));
  ASSERT_EQ(list.size(), 1u);
  const qv::Asset* found = qv::assets_find(list, "cdrom:\\QV\\COM\\com.dat");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(qv::assets_find(list, "QV/COM/STAT.DAT"), nullptr);
}
}  // namespace
