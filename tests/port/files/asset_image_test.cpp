// tests/port/files/asset_image_test.cpp: TIM pictures of the game files decoded to RGBA images.
#include "port/platform/files/asset_image.h"

#include <gtest/gtest.h>

#include "tests/support/tim_builder.h"

namespace {
TEST(AssetImage, DecodesAtAnOffsetAndRefusesNonTims) {
  // Eight filler bytes come first, so the picture starts at offset 8 and the decoder has to honour
  // the offset it is given.
  std::vector<std::uint8_t> bytes(8, 0xAB);
  qvtest::append_bytes(bytes, qvtest::tim_file(2, std::nullopt, qvtest::tim_block(0, 0, 3, 2, qvtest::vram_pixel(31, 0, 0))));
  qv::Image image;
  ASSERT_TRUE(qv::image_decode_tim(image, bytes.data(), bytes.size(), 8, 0));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  ASSERT_EQ(image.pixels.size(), 3u * 2 * 4);
  // Red 31 is the highest 5-bit value and must widen to 255, not to 248 as a plain shift by three
  // would give.
  EXPECT_EQ(image.pixels[0], 255);
  EXPECT_EQ(image.pixels[1], 0);

  EXPECT_FALSE(qv::image_decode_tim(image, bytes.data(), bytes.size(), 0, 0));
  testing::internal::CaptureStderr();
  // Cuts the last four bytes, two 16-bit pixels, so the header is intact but the picture data runs
  // short.
  EXPECT_FALSE(qv::image_decode_tim(image, bytes.data(), bytes.size() - 4, 8, 0));
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("qv-codec: "));
}
}  // namespace
