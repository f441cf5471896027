// tests/ext/mod_assets_test.cpp: the disc file sizes that mod replacements are measured against.
#include "port/ext/mod_assets.h"

#include <gtest/gtest.h>

#include "port/platform/data_files.h"
#include "tests/support/temp_dir.h"

namespace {
std::vector<std::uint8_t> s_replacement{1, 2, 3};
qv::ReplacementBytes replace_all(const std::string&) {
  return std::make_shared<const std::vector<std::uint8_t>>(s_replacement);
}
}  // namespace

TEST(ModAssets, DiscSizesAreOnlyForPlainPathsUnderTheDataRoot) {
  qvtest::TempDir dir;
  qvtest::write_file(dir / "data" / "QV" / "B0" / "SND0.SEQ", "12345");
  qvtest::write_file(dir / "OUT.SEQ", "1234567");
  ASSERT_TRUE(qv::data_files_set_root((dir / "data").c_str()));
  qv::data_files_set_replacer(replace_all);
  struct Case {
    std::string path;
    std::optional<std::uint64_t> size;
  };
  const std::string absolute = (dir / "OUT.SEQ").string();
  const Case cases[] = {
      {"QV/B0/SND0.SEQ", 5},
      {"QV/B0/NONE.SEQ", std::nullopt},  // replaced by a mod, but not on the disc
      {absolute, std::nullopt},
      {"../OUT.SEQ", std::nullopt},
      {"QV/../../OUT.SEQ", std::nullopt},
      {"QV\\B0\\SND0.SEQ", std::nullopt},
      {"C:/OUT.SEQ", std::nullopt},
      {std::string("QV/B0/SND0.SEQ\0x", 16), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(qv::ext::mod_disc_file_size(c.path), c.size);
  }
  qv::data_files_set_replacer(nullptr);
}
