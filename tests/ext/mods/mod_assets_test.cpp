// tests/ext/mods/mod_assets_test.cpp: the disc file sizes that mod replacements are measured against, and
// the TIM, SEQ and TMD checks a replacement passes.
#include "port/ext/mods/mod_assets.h"

#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "tests/support/mod_folder.h"
#include "tests/support/seq_builder.h"
#include "tests/support/tim_builder.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/temp_dir.h"

namespace {
std::vector<std::uint8_t> s_replacement{1, 2, 3};
qv::ReplacementBytes replace_all(const std::string&) {
  // Answers for every path, even one with no file behind it. The size lookup therefore has to look
  // past the replacer to the disc.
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
  // The path with a zero byte is 16 long: 14 characters, the zero and an x. Code that stopped at
  // the zero would find the real file and answer 5.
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

TEST(ModAssets, ModsReplaceOnlyFilesOfTheDiscTree) {
  qvtest::ModBench bench;
  qvtest::write_file(bench.dir / "data" / "QV" / "B0" / "SND0.SEQ", "12345");
  qvtest::write_file(bench.dir / "OUT.SEQ", "1234567");
  ASSERT_TRUE(qv::data_files_set_root((bench.dir / "data").c_str()));
  bench.config.asset_kinds = {
      {".SEQ", [](std::span<const std::uint8_t>) { return std::string(); }}};
  bench.config.disc_file_size = qv::ext::mod_disc_file_size;
  const std::string absolute = (bench.dir / "OUT.SEQ").string();
  // The bad paths go through pcall, so each refusal is caught and its wording checked inside the
  // script, and the mod lives on to set the one good path.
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
  // The host serves the mod's bytes under the disc path, while the path that was refused has no
  // override at all.
  const auto bytes = bench.host->asset_override("QV/B0/SND0.SEQ");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 3u);
  EXPECT_FALSE(bench.host->asset_override("../OUT.SEQ"));
}

namespace {
// A view without a copy, so the string must outlive it. A temporary passed in a call lasts until
// the full expression ends, which is enough for the checks below.
std::span<const std::uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// One object with `vertex_count` vertices and one normal, drawn by the given packets.
std::string one_object(std::size_t vertex_count, std::vector<std::string> packets, std::size_t normals = 1) {
  qvtest::TmdObjectSpec object;
  object.vertices.resize(vertex_count);
  object.normals.resize(normals);
  object.packets = std::move(packets);
  return qvtest::make_tmd({object});
}

// Only the first corner names `vertex`; the others name the one before it. With 999 the corners
// are 999, 998, 998 and 998, so a single corner is enough to reach past the end. `vertex` must be
// at least 1, or the others wrap round to 65535.
std::string face(std::uint8_t mode, std::uint16_t vertex, std::uint16_t normal = 0) {
  qvtest::TmdFaceSpec quad{};
  quad.mode = mode;
  for (int i = 0; i < 4; ++i) quad.vertices[i] = static_cast<std::uint16_t>(vertex - (i == 0 ? 0 : 1));
  quad.normals[0] = quad.normals[1] = quad.normals[2] = quad.normals[3] = normal;
  return qvtest::tmd_face_packet(quad);
}
}  // namespace

// Each case departs from a well-formed file in one respect, and the cases on either side of a
// limit pin it exactly. An empty optional means the file is accepted.
TEST(ModAssets, TheTmdWalkRefusesWhatTheGameCouldNotDraw) {
  std::string no_objects = one_object(3, {face(0x20, 2)});
  // Byte 8 is the low byte of the object count in the TMD header.
  no_objects[8] = 0;
  std::string table_cut = one_object(3, {face(0x20, 2)});
  table_cut[8] = 2;
  // Two objects are claimed, which takes 12 bytes of header and two entries of 28, 68 in all, but
  // only 52 are left.
  table_cut.resize(12 + 40);
  qvtest::TmdObjectSpec odd;
  odd.vertices.resize(3);
  odd.normals.resize(1);
  // An odd offset, so the vertices cannot start on a word boundary.
  odd.vertex_offset = 29;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> refusal;
  };
  // Indices count from zero: with 999 vertices 998 is the last good one and 999 is refused. The
  // file with 1001 vertices has a face that stays in range, so its count alone is at fault. With
  // no normals even normal 0 is out of range. The 0x7f bytes in the line primitive would be
  // indices far too large if read as a face, so acceptance shows that its body is stepped over.
  const Case cases[] = {
      {"eleven bytes", std::string(11, '\0'), "is shorter than a TMD header"},
      {"no object", no_objects, "has no object to draw"},
      {"object table cut", table_cut, "its object table runs past the end of the file"},
      {"odd vertex table", qvtest::make_tmd({odd}), "its vertices are not aligned"},
      {"1000 vertices", one_object(1000, {face(0x20, 999)}), std::nullopt},
      {"1001 vertices", one_object(1001, {face(0x20, 2)}), "an object has more vertices than the game projects"},
      {"vertex 998 of 999", one_object(999, {face(0x3C, 998, 0)}), std::nullopt},
      {"vertex 999 of 999", one_object(999, {face(0x28, 999)}), "a face names a vertex its object does not have"},
      {"normal 1 of 1", one_object(3, {face(0x30, 2, 1)}), "a face names a normal its object does not have"},
      {"flat face without normals", one_object(3, {face(0x22, 2)}, 0), "a face names a normal its object does not have"},
      {"flat triangle of two words", one_object(3, {qvtest::tmd_packet(0x20, std::string(8, '\0'))}),
       "a face is shorter than its layout"},
      {"line primitive skipped", one_object(3, {qvtest::tmd_packet(0x40, std::string(8, '\x7f')), face(0x24, 2)}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qv::ext::mod_tmd_refusal(span_of(c.bytes)), c.refusal);
  }
  // A skipped primitive must still lie inside the file, as must a header.
  std::string long_body = one_object(3, {qvtest::tmd_packet(0x40, std::string(8, '\0'))});
  // Cuts four bytes from the end of the file, so the primitive's header still promises eight bytes
  // of body that are no longer all there.
  long_body.resize(long_body.size() - 4);
  EXPECT_EQ(qv::ext::mod_tmd_refusal(span_of(long_body)), "a primitive body runs past the end of the file");
  std::string two = one_object(3, {face(0x20, 2)});
  // 12 steps over the header, and 20 is where the primitive count sits in the first object's
  // entry.
  two[12 + 20] = 5;  // five primitives listed, one there
  EXPECT_EQ(qv::ext::mod_tmd_refusal(span_of(two)), "its primitives run past the end of the file");
}

// The kinds are taken by position, so their order is checked before any of them is used. An empty
// string from a check means the file passed; a refusal is the kind's prefix followed by the
// reason.
TEST(ModAssets, TheKindsAreTimSeqAndTmdEachWithItsPrefix) {
  const std::vector<quenlor::ModAssetKind> kinds = qv::ext::mod_asset_kinds();
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].extension, ".TIM");
  EXPECT_EQ(kinds[1].extension, ".SEQ");
  EXPECT_EQ(kinds[2].extension, ".TMD");
  const std::vector<std::uint8_t> tim = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(0, 0, 4, 4, 0x1234));
  EXPECT_EQ(kinds[0].check(tim), "");
  // The same block moved to 1024, just past the edge of video memory, which is 1024 pixels wide.
  std::vector<std::uint8_t> outside = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(1024, 0, 4, 4, 0x1234));
  EXPECT_TRUE(kinds[0].check(outside).starts_with("is not a TIM the game can load: ")) << kinds[0].check(outside);
  EXPECT_EQ(kinds[0].check(outside), "is not a TIM the game can load: invalid texture rectangle");
  const std::string seq = qvtest::tiny_seq();
  EXPECT_EQ(kinds[1].check(span_of(seq)), "");
  // Nine bytes cut the file off early. Only the prefix is compared, which leaves the wording of
  // the reason free.
  EXPECT_TRUE(kinds[1].check(span_of(seq.substr(0, 9))).starts_with("is not a SEQ the game can load: "));
  EXPECT_EQ(kinds[2].check(span_of(one_object(3, {face(0x20, 2)}))), "");
  EXPECT_EQ(kinds[2].check(span_of("short")), "is not a TMD the game can draw: is shorter than a TMD header");
}

// Neither mod has any script: a file under a mod's assets folder replaces the disc file with the
// same path below it. One mod passes and one fails, and each must get its own result.
TEST(ModAssets, AnAssetsFolderReplacesDiscFilesThatPassTheirKindsChecks) {
  qvtest::ModBench bench;
  const std::string seq = qvtest::tiny_seq();
  // The disc's copy has 16 more bytes than the mod's, so the comparison below can tell the two
  // apart.
  qvtest::write_file(bench.dir / "data" / "QV" / "B0" / "SND0.SEQ", seq + std::string(16, '\0'));
  // The disc file has to exist, or the broken mod would be refused for its path before its
  // contents were looked at.
  qvtest::write_file(bench.dir / "data" / "QV" / "B0" / "MIX.TMD", std::string(64, '\0'));
  ASSERT_TRUE(qv::data_files_set_root((bench.dir / "data").c_str()));
  bench.config.asset_kinds = qv::ext::mod_asset_kinds();
  bench.config.disc_file_size = qv::ext::mod_disc_file_size;
  qvtest::write_mod(bench.mods_dir(), "good", "", R"({"default_enabled": true})");
  qvtest::write_file(bench.mods_dir() / "good" / "assets" / "QV" / "B0" / "SND0.SEQ", seq);
  qvtest::write_mod(bench.mods_dir(), "broken", "", R"({"default_enabled": true})");
  // Eight bytes are fewer than the 12 of a TMD header, so the check stops at its first rule.
  qvtest::write_file(bench.mods_dir() / "broken" / "assets" / "QV" / "B0" / "MIX.TMD", std::string(8, '\0'));
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("good").error, "");
  const auto bytes = bench.host->asset_override("QV/B0/SND0.SEQ");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), seq);
  EXPECT_EQ(bench.info("broken").error,
            "assets/QV/B0/MIX.TMD is not a TMD the game can draw: is shorter than a TMD header");
  // A file that fails its check must not be served, so the game goes on reading the disc's own.
  EXPECT_FALSE(bench.host->asset_override("QV/B0/MIX.TMD"));
}
