// tests/renderer/texture_layers_test.cpp: texture pages held as least-recently-used layers, and mip chains.
#include "port/renderer/texture_layers.h"

#include <gtest/gtest.h>

namespace {
// Exercises the assignment of texture pages to 256 layers and the building of mip chains. An
// update begins with begin_update, then layer_for gives each requested page a layer, and
// take_uploads hands over the pages that still have to be filled in. The helper here makes a
// distinct page from each number used: 256 becomes x 0, y 0, colour table x 8, the same area as
// page 0 with another table, which must count as a separate page.
qv::TextureSource page(int n) {
  return {static_cast<std::uint16_t>((n % 16) * 64), static_cast<std::uint16_t>((n / 16) % 2 * 256),
          static_cast<std::uint16_t>(n / 32), 480, 0};
}

TEST(TextureLayers, EvictsTheLeastRecentlyUsedOncePagesOutnumberLayers) {
  qv::TextureLayers layers;
  layers.begin_update();
  for (int n = 0; n < 256; ++n) ASSERT_EQ(layers.layer_for(page(n)), std::optional<std::uint8_t>(n));
  EXPECT_FALSE(layers.layer_for(page(256)));  // every layer serves this frame
  // The refused page 256 has left no upload behind.
  EXPECT_EQ(layers.take_uploads().size(), 256u);

  layers.begin_update();
  // Asking for page 10 again marks it as used in this update, so it can't be evicted for the new
  // pages.
  EXPECT_EQ(layers.layer_for(page(10)), std::optional<std::uint8_t>(10));  // kept, no upload
  EXPECT_EQ(layers.layer_for(page(256)), std::optional<std::uint8_t>(0));   // oldest, lowest first
  EXPECT_EQ(layers.layer_for(page(257)), std::optional<std::uint8_t>(1));
  const std::vector<qv::LayerUpload> uploads = layers.take_uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].layer, 0);
  EXPECT_EQ(uploads[0].source.page_x, page(256).page_x);
  // Taking the uploads empties the list, so a page isn't uploaded twice.
  EXPECT_TRUE(layers.take_uploads().empty());
}

TEST(TextureLayers, DirectColourPagesIgnoreTheColourTable) {
  qv::TextureLayers layers;
  layers.begin_update();
  EXPECT_EQ(layers.layer_for({128, 0, 16, 300, 2}), std::optional<std::uint8_t>(0));
  EXPECT_EQ(layers.layer_for({128, 0, 48, 7, 2}), std::optional<std::uint8_t>(0));
  const auto uploads = layers.take_uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // The colour-table position is stored as 0,0, which makes the two requests compare equal.
  EXPECT_EQ(uploads[0].source.clut_x, 0);
  EXPECT_EQ(uploads[0].source.clut_y, 0);

  layers.invalidate();
  // Layer 0 was used in this same update, yet it is free again because invalidate forgets all
  // pages.
  EXPECT_EQ(layers.layer_for({512, 0, 0, 0, 1}), std::optional<std::uint8_t>(0));
  EXPECT_EQ(layers.take_uploads().size(), 1u);
}

TEST(TextureLayers, MipChainHalvesAndKeepsSemiTransparentTexels) {
  qv::Image image;
  image.width = image.height = 256;
  image.pixels.assign(262144, 0);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = static_cast<std::uint8_t>((i / 4) % 2 ? 10 : 1);  // alternating columns
    image.pixels[i + 3] = 128;
  }
  const std::vector<qv::Image> chain = qv::texture_mip_chain(image);
  // From 256 down to 1 by halves makes nine levels, the full size included.
  ASSERT_EQ(chain.size(), 9u);
  for (std::size_t level = 0; level < chain.size(); ++level) {
    EXPECT_EQ(chain[level].width, 256u >> level);
    // Alpha 128 becomes 254 from the first level on, and averaging keeps it: (4 * 254 + 2) >> 2 =
    // 254. That stays distinct from the opaque 255.
    EXPECT_EQ(chain[level].pixels[3], 254);
  }
  EXPECT_EQ(chain[1].pixels[0], 6);  // (1 + 10 + 1 + 10 + 2) >> 2

  image.width = 128;
  // Only a 256 by 256 image gets a chain; others return an empty one.
  EXPECT_TRUE(qv::texture_mip_chain(image).empty());
}
}  // namespace
