// tests/port/files/asset_digest_test.cpp: SHA-256, the file-set digest recipe and release classes.
#include "port/platform/files/asset_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/support/disc_release.h"

namespace {
// Hashes a text in one update and returns the digest as lower-case hex. The buffer has room for 64
// digits and the closing null.
std::string digest_of(const std::string& text) {
  qv::Sha256 state;
  qv::sha256_init(state);
  qv::sha256_update(state, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  char out[65];
  qv::sha256_finish(state, out);
  return out;
}

// Checks known digests, then finishes one state twice and goes on adding to it. Finishing must
// therefore work without altering the running state.
TEST(AssetDigest, Sha256VectorsAndRepeatedFinish) {
  EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This message is 56 bytes long. With the padding byte and the 8-byte length it comes to 65, one
  // more than a 64-byte block holds, so the padding has to spill into a second block.
  EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  qv::Sha256 state;
  qv::sha256_init(state);
  qv::sha256_update(state, {reinterpret_cast<const std::uint8_t*>("ab"), 2});
  char first[65], second[65];
  qv::sha256_finish(state, first);
  qv::sha256_finish(state, second);
  EXPECT_STREQ(first, second);
  EXPECT_EQ(std::string(first), digest_of("ab"));
  qv::sha256_update(state, {reinterpret_cast<const std::uint8_t*>("c"), 1});
  // An empty update must leave the state alone: "ab", "c" and nothing still give the digest of
  // "abc".
  qv::sha256_update(state, {});
  qv::sha256_finish(state, first);
  EXPECT_EQ(std::string(first), digest_of("abc"));
}

TEST(AssetDigest, RecipeIsOrderFreeAndSortsTheList) {
  qvtest::SyntheticRelease release;
  qv::AssetList list = release.japanese();
  // The fixed seed gives the same shuffle on each run with a given standard library, so a failure
  // can be repeated.
  std::shuffle(list.begin(), list.end(), std::mt19937(7));
  char full[65], partial[65];
  ASSERT_TRUE(qv::assets_digests(list, full, partial));
  EXPECT_STREQ(full, qv::release_digests.japanese_full);
  // The digest call sorts the caller's list in place, by byte order of the names. This is how the
  // result becomes independent of the order the files came in, and the loop below relies on it.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const qv::Asset& a, const qv::Asset& b) {
    return std::strcmp(a.name, b.name) < 0;
  }));
  // The recipe: per file, name length and size (little-endian u32), the name, the data.
  qv::Sha256 state;
  qv::sha256_init(state);
  for (const qv::Asset& asset : list) {
    // Both numbers are hashed straight from memory, which gives the little-endian form on a
    // little-endian machine. For GAME.EXE the length 8 goes in as the bytes 08 00 00 00, without
    // counting the closing null.
    const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(std::strlen(asset.name)),
                                    static_cast<std::uint32_t>(asset.data.size())};
    qv::sha256_update(state, {reinterpret_cast<const std::uint8_t*>(sizes), 8});
    qv::sha256_update(state, {reinterpret_cast<const std::uint8_t*>(asset.name), sizes[0]});
    qv::sha256_update(state, asset.data);
  }
  char by_hand[65];
  qv::sha256_finish(state, by_hand);
  EXPECT_STREQ(full, by_hand);
}

// Changes the releases step by step to show where the classes divide: a different GAME.EXE still
// counts as English, the same change to the Japanese files gives Different, and a missing or
// additional file gives Unreadable.
TEST(AssetDigest, Classification) {
  qvtest::SyntheticRelease release;
  qv::AssetList japanese = release.japanese();
  EXPECT_EQ(qv::assets_classify(japanese), qv::DiscMatch::Japanese);
  EXPECT_TRUE(qv::assets_match_language(japanese, qv::Language::Japanese));
  EXPECT_FALSE(qv::assets_match_language(japanese, qv::Language::English));

  qv::AssetList english = release.english();
  EXPECT_EQ(qv::assets_classify(english), qv::DiscMatch::EnglishV1);
  EXPECT_TRUE(qv::assets_match_language(english, qv::Language::English));
  // Only GAME.EXE differs from the translated release: still English v1.0.
  qv::assets_find(english, "GAME.EXE")->data.push_back(1);
  EXPECT_EQ(qv::assets_classify(english), qv::DiscMatch::EnglishV1);
  EXPECT_TRUE(qv::assets_match_language(english, qv::Language::English));

  // The exclusion helps only the English comparison.
  qv::assets_find(japanese, "GAME.EXE")->data.push_back(1);
  testing::internal::CaptureStdout();
  // A complete set with changed data is usable but not recognised, so it gets its own result and a
  // notice on stdout with the digest.
  EXPECT_EQ(qv::assets_classify(japanese), qv::DiscMatch::Different);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("Disc files differ from the Japanese release and the English "
                              "translation v1.0; using them as they are.\nFiles digest: "))
      << out;
  // Beyond the fixed text there must be exactly 65 characters, the 64 hex digits and a line break.
  EXPECT_EQ(out.size(), std::string("Disc files differ from the Japanese release and the English "
                                    "translation v1.0; using them as they are.\nFiles digest: ")
                                .size() + 65);

  // Removing one file makes the set incomplete. That is Unreadable and not Different, and such a
  // list does not match a language either.
  qv::AssetList short_list = release.japanese();
  short_list.pop_back();
  EXPECT_EQ(qv::assets_classify(short_list), qv::DiscMatch::Unreadable);
  EXPECT_FALSE(qv::assets_match_language(short_list, qv::Language::Japanese));
  qv::AssetList long_list = release.japanese();
  ASSERT_TRUE(qv::assets_append(long_list, "EXTRA.DAT", {1}));
  EXPECT_EQ(qv::assets_classify(long_list), qv::DiscMatch::Unreadable);

  EXPECT_STREQ(qv::assets_language_hash(qv::Language::English), qv::release_digests.english_full);
  EXPECT_STREQ(qv::assets_language_hash(qv::Language::Japanese), qv::release_digests.japanese_full);
}
}  // namespace
