// tests/renderer/texture_store_test.cpp: TIM images uploaded into the emulated video memory and pages decoded.
#include "port/renderer/texture_store.h"

#include <gtest/gtest.h>

#include "port/renderer/tim.h"
#include "tests/support/tim_builder.h"

namespace {
using qvtest::tim_block;
using qvtest::tim_file;

// Builds TIM files in memory, uploads them into a 1024-pixel-wide video memory and reads single
// pixels back through at. An upload checks the whole sequence of TIMs before it writes, raises the
// generation once on success and leaves the store untouched on failure. The later tests cover
// uploads limited to changed words, to areas or to moved rectangles, and then the way back:
// decoding a page or a TIM into RGBA.
std::uint16_t at(const qv::TextureStore& store, int x, int y) { return store.pixels[y * 1024 + x]; }

bool upload(qv::TextureStore& store, const std::vector<std::uint8_t>& bytes) {
  return qv::texture_store_upload_tim(&store, bytes.data(), bytes.size());
}

TEST(TextureStore, ComposesEveryTimUntilGarbageEndsTheSequence) {
  std::vector<std::uint8_t> bytes = tim_file(2, std::nullopt, tim_block(10, 20, 2, 2, 0x1111));
  qvtest::append_bytes(bytes, tim_file(0, tim_block(0, 480, 16, 1, 0x7FFF), tim_block(512, 0, 1, 1, 0x2222)));
  // These bytes do not begin another TIM, so the sequence ends here and the two before it still
  // count.
  qvtest::append_bytes(bytes, {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3});
  qv::TextureStore store;
  ASSERT_TRUE(upload(store, bytes));
  ASSERT_EQ(store.pixels.size(), qv::VRAM_PIXELS);
  // The generation counts uploads, not images: two TIMs in one buffer raise it by one.
  EXPECT_EQ(store.generation, 1u);
  EXPECT_EQ(at(store, 11, 21), 0x1111);
  EXPECT_EQ(at(store, 15, 480), 0x7FFF);
  EXPECT_EQ(at(store, 512, 0), 0x2222);
  // The first block is two pixels wide, columns 10 and 11, so column 12 must stay untouched.
  EXPECT_EQ(at(store, 12, 20), 0);
}

TEST(TextureStore, BlocksWrapAtTheRightEdge) {
  qv::TextureStore store;
  // 1000 + 64 is 1064, so 24 columns fit before the edge and the other 40 continue at columns 0 to
  // 39 of the same row.
  ASSERT_TRUE(upload(store, tim_file(2, std::nullopt, tim_block(1000, 5, 64, 1, 0x0123))));
  EXPECT_EQ(at(store, 1023, 5), 0x0123);
  EXPECT_EQ(at(store, 0, 5), 0x0123);
  EXPECT_EQ(at(store, 39, 5), 0x0123);
  EXPECT_EQ(at(store, 40, 5), 0);
}

TEST(TextureStore, RefusedBuffersWriteNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> second;
    const char* message;
  };
  std::vector<std::uint8_t> negative_x = tim_file(2, std::nullopt, tim_block(0, 0, 1, 1, 5));
  // x follows the 8-byte file header and the 4-byte block length, so it sits at bytes 12 and 13,
  // low byte first.
  negative_x[12] = 0xFF;  // x = -1
  negative_x[13] = 0xFF;
  std::vector<std::uint8_t> negative_clut_y =
      tim_file(0, tim_block(0, -2, 16, 1, 5), tim_block(0, 0, 1, 1, 5));
  const Case cases[] = {
      {"24-bit", tim_file(3, std::nullopt, tim_block(0, 0, 3, 1, 5)), "unsupported texture format"},
      {"negative x", negative_x, "invalid texture rectangle"},
      {"negative colour-table y", negative_clut_y, "invalid texture rectangle"},
      {"too wide", tim_file(2, std::nullopt, tim_block(0, 0, 1025, 1, 5)), "invalid texture rectangle"},
      {"bad mode", qvtest::tim_file_with_flags(0x14, std::nullopt, tim_block(0, 0, 1, 1, 5)),
       "unsupported TIM mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A valid TIM precedes each bad one. Its 0x4444 must not reach the store, which shows that
    // nothing is written until the whole buffer has passed.
    std::vector<std::uint8_t> bytes = tim_file(2, std::nullopt, tim_block(0, 0, 1, 1, 0x4444));
    qvtest::append_bytes(bytes, c.second);
    qv::TextureStore store;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(upload(store, bytes));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string(": ") + c.message), std::string::npos) << err;
    // rfind at position 0 tests that the message starts with this prefix.
    EXPECT_EQ(err.rfind("qv-codec: ", 0), 0u) << err;
    EXPECT_TRUE(store.pixels.empty());
    EXPECT_EQ(store.generation, 0u);
  }

  qv::TextureStore store;
  testing::internal::CaptureStderr();
  // A buffer that doesn't start with a TIM fails, unlike unknown bytes that follow a good one.
  EXPECT_FALSE(upload(store, {1, 2, 3, 4, 5, 6}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("texture contains no TIM images"), std::string::npos);
}

TEST(TextureStore, TranslatedWithinAndMovedUploads) {
  const auto a = tim_file(2, std::nullopt, tim_block(0, 0, 4, 1, 0x0001));
  std::vector<std::uint8_t> b = a;
  b[b.size() - 2] = 0x09;  // the last word of B differs
  qv::TextureStore store;
  // A translation replaces words in pixels already uploaded, so an empty store refuses it.
  EXPECT_FALSE(qv::texture_store_translate_tim(&store, a.data(), a.size(), b.data(), b.size()));
  // Different contents at the same place show which words the translation writes: only the last
  // one differs between a and b, so column 0 keeps 0x0700 while column 3 becomes 0x0009.
  ASSERT_TRUE(upload(store, tim_file(2, std::nullopt, tim_block(0, 0, 4, 1, 0x0700))));
  ASSERT_TRUE(qv::texture_store_translate_tim(&store, a.data(), a.size(), b.data(), b.size()));
  EXPECT_EQ(at(store, 0, 0), 0x0700);
  EXPECT_EQ(at(store, 3, 0), 0x0009);
  ASSERT_TRUE(qv::texture_store_translate_tim(&store, a.data(), a.size(), a.data(), a.size()));
  // One upload and two translations make 3; the refused call at the start did not count.
  EXPECT_EQ(store.generation, 3u);  // an identical pair still counts

  // The area covers column 1 alone, so the rest of the TIM is left out and column 0 keeps its old
  // value.
  const qv::TextureArea area{1, 0, 1, 1};
  ASSERT_TRUE(qv::texture_store_upload_tim_within(&store, a.data(), a.size(), std::span(&area, 1)));
  EXPECT_EQ(at(store, 0, 0), 0x0700);
  EXPECT_EQ(at(store, 1, 0), 0x0001);

  // Columns 2 to 5 of the source go to 1020 to 1023. The TIM is four wide, so 2 and 3 carry 0x0001
  // and the remaining two are zero.
  const qv::TextureMove move{2, 0, 8, 1, 1020, 7};  // clipped to the 4 columns left of the edge
  ASSERT_TRUE(qv::texture_store_upload_tim_moved(&store, a.data(), a.size(), std::span(&move, 1)));
  EXPECT_EQ(at(store, 1020, 7), 0x0001);
  EXPECT_EQ(at(store, 1023, 7), 0x0000);  // composed beyond the TIM: zero
}

TEST(TextureStore, DecodesFourBitPagesWrappingAtTheRightEdge) {
  std::vector<std::uint16_t> vram(qv::VRAM_PIXELS, 0);
  // Four texels share a word, lowest four bits first. The page starts at column 1020, so texels 0
  // to 15 use the last four words of the row and texel 16 comes from column 0.
  vram[5 * 1024 + 1020] = 0x3210;  // texels 0..3: indices 0, 1, 2, 3
  vram[5 * 1024 + 0] = 0x000F;     // texel 16 wraps to column 0
  const std::uint16_t clut[16] = {0, qvtest::vram_pixel(31, 0, 0), qvtest::vram_pixel(0, 31, 0, true),
                                  qvtest::vram_pixel(1, 2, 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  qvtest::vram_pixel(16, 16, 16)};
  // The colour table goes to 16,500, the position named in the source passed to texture_decode.
  for (int i = 0; i < 16; ++i) vram[500 * 1024 + 16 + i] = clut[i];
  qv::Image image;
  ASSERT_TRUE(qv::texture_decode(&image, {1020, 5, 16, 500, 0}, vram.data(), vram.size()));
  ASSERT_EQ(image.pixels.size(), 256u * 256u * 4u);
  auto texel = [&](int x) { return &image.pixels[x * 4]; };
  EXPECT_EQ(texel(0)[3], 0);  // colour 0 is transparent
  EXPECT_EQ(texel(1)[0], 255);
  EXPECT_EQ(texel(1)[3], 255);
  EXPECT_EQ(texel(2)[1], 255);
  EXPECT_EQ(texel(2)[3], 128);  // semi-transparent
  EXPECT_EQ(texel(3)[0], 8);    // 1 -> (1 << 3) | (1 >> 2)
  EXPECT_EQ(texel(3)[2], 24);
  EXPECT_EQ(texel(16)[0], 132);  // 16 -> 128 | 4

  // Refused in turn: a fourth pixel format, a page starting beyond column 1023, and a pixel buffer
  // shorter than the video memory.
  EXPECT_FALSE(qv::texture_decode(&image, {0, 0, 0, 0, 3}, vram.data(), vram.size()));
  EXPECT_FALSE(qv::texture_decode(&image, {1024, 0, 0, 0, 0}, vram.data(), vram.size()));
  EXPECT_FALSE(qv::texture_decode(&image, {0, 0, 0, 0, 0}, vram.data(), 100));
}

TEST(TimImage, DimensionsAndRgba) {
  // Ten words are 20 bytes, and 20 is not a multiple of the 3 bytes per pixel. Parsing still
  // succeeds, and the error appears only when the dimensions are asked for.
  const auto bytes = tim_file(3, std::nullopt, tim_block(0, 0, 10, 1));
  const auto tim = QvTimImage::parse(bytes, 0);
  ASSERT_TRUE(tim);
  try {
    (void)tim->dimensions();
    FAIL() << "a 24-bit TIM 10 words wide has no whole pixels";
  } catch (const qv::codec::Error& e) {
    EXPECT_EQ(e.message, "invalid TIM dimensions");
  }

  // An 8-bit image of one word holds two texels, the low byte first: indices 0 and 1. The table
  // has two rows of 256 colours, so rows 0 and 1 are valid.
  const auto paletted = tim_file(1, tim_block(0, 500, 256, 2, qvtest::vram_pixel(0, 0, 31)),
                                 tim_block(0, 0, 1, 1, 0x0100));
  const auto image = QvTimImage::parse(paletted, 0);
  ASSERT_TRUE(image);
  // 9 is pixel format 1 plus the flag 8 for a colour table.
  EXPECT_EQ(image->info().mode, 9u);
  EXPECT_EQ(image->info().clut_y, 500);
  std::vector<std::uint8_t> rgba(2 * 4);
  image->rgba(1, rgba);
  EXPECT_EQ(rgba[2], 255);  // blue from the second palette row
  EXPECT_EQ(rgba[3], 255);
  EXPECT_THROW(image->rgba(2, rgba), qv::codec::Error);  // no third row
  // Three bytes are left at this offset, too few for a TIM header, so parse returns nothing and
  // does not throw.
  EXPECT_FALSE(QvTimImage::parse(paletted, paletted.size() - 3));
}
}  // namespace
