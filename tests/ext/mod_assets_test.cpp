// tests/ext/mod_assets_test.cpp: the disc file sizes that mod replacements are measured against.
#include "port/ext/mod_assets.h"

#include <gtest/gtest.h>

#include "port/platform/data_files.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
// Three bytes, a length that neither file on the disk has, so a size taken from the replacement
// would show up as 3.
std::vector<std::uint8_t> s_replacement{1, 2, 3};
qv::ReplacementBytes replace_all(const std::string&) {
  return std::make_shared<const std::vector<std::uint8_t>>(s_replacement);
}
}  // namespace

TEST(ModAssets, DiscSizesAreOnlyForPlainPathsUnderTheDataRoot) {
  qvtest::TempDir dir;
  // Five bytes inside the data root and seven beside it: the lengths differ, so a wrong answer
  // tells which file was measured.
  qvtest::write_file(dir / "data" / "QV" / "B0" / "SND0.SEQ", "12345");
  qvtest::write_file(dir / "OUT.SEQ", "1234567");
  ASSERT_TRUE(qv::data_files_set_root((dir / "data").c_str()));
  qv::data_files_set_replacer(replace_all);
  struct Case {
    std::string path;
    std::optional<std::uint64_t> size;
  };
  // This file does exist, so its empty answer comes from the form of the path and not from a
  // missing file.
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
  // The replacer is shared by the whole process and would otherwise answer reads in later tests.
  qv::data_files_set_replacer(nullptr);
}

TEST(ModAssets, ModsReplaceOnlyFilesOfTheDiscTree) {
  qvtest::ModBench bench;
  qvtest::write_file(bench.dir / "data" / "QV" / "B0" / "SND0.SEQ", "12345");
  qvtest::write_file(bench.dir / "OUT.SEQ", "1234567");
  ASSERT_TRUE(qv::data_files_set_root((bench.dir / "data").c_str()));
  // This check passes any content, so "abc" will do as a SEQ and only the path rules can refuse.
  bench.config.asset_kinds = {
      {".SEQ", [](std::span<const std::uint8_t>) { return std::string(); }}};
  bench.config.disc_file_size = qv::ext::mod_disc_file_size;
  const std::string absolute = (bench.dir / "OUT.SEQ").string();
  // The script does its own asserts while it loads. One that fails ends up as the mod's error, so
  // the empty error below means that all three paths were refused with the expected words.
  qvtest::write_mod(bench.mods_dir(), "m",
                    "for _, path in ipairs({'../OUT.SEQ', '" + absolute +
                        "', 'QV/B0/../../OUT.SEQ'}) do\n"
                        "  local ok, e = pcall(mod.assets.set, path, 'a.seq')\n"
                        "  assert(not ok and e:find('is not a file on the disc'), e)\n"
                        "end\n"
                        "mod.assets.set('QV/B0/SND0.SEQ', 'a.seq')\n",
                    R"({"default_enabled": true})");
  qvtest::write_file(bench.mods_dir() / "m" / "a.seq", "abc");
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").error, "");
  const auto bytes = bench.host->asset_override("QV/B0/SND0.SEQ");
  ASSERT_TRUE(bytes);
  // Three bytes are the mod's "abc"; the disc's own file has five.
  EXPECT_EQ(bytes->size(), 3u);
  EXPECT_FALSE(bench.host->asset_override("../OUT.SEQ"));
}
