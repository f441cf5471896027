// tests/renderer/vulkan_extra_passes_test.cpp: the supersampling downsample and ambient occlusion
// passes on Mesa's software driver: which factors fit a target, a checkerboard averaged over 2 x 2
// and 3 x 3 blocks, and the occlusion image's size at each quality.
#include "port/renderer/vulkan/extra_passes.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "port/renderer/vulkan/vulkan_device.h"
#include "tests/support/vulkan_window.h"

namespace {
// Starts a bare device without the backend, so that each pass can be created and run by itself.
class VulkanExtraPasses : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QV_VK_DEVICE");
    m_window = std::make_unique<qvtest::VulkanWindow>(64, 64);
    if (!m_window->window()) GTEST_SKIP() << m_window->skip_reason();
    qv::VulkanDeviceStart start = qv::VulkanDevice::create(m_window->window(), {});
    // Just a missing suitable device skips the test; other start errors fail at the assertion
    // below.
    if (!start.device && start.error.find("none suitable") != std::string::npos) {
      GTEST_SKIP() << "no Vulkan device: " << start.error;
    }
    ASSERT_TRUE(start.device) << start.error;
    m_device = std::move(start.device);
  }
  // The device was made for the window, so it goes first. Images and passes are locals of the test
  // bodies and are already gone by now.
  void TearDown() override {
    m_device.reset();
    m_window.reset();
  }

  // An RGBA image with the pixels, left in shader-read layout.
  qv::GpuImage sampled_image(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    qv::ImageShape shape;
    shape.width = width;
    shape.height = height;
    // The image is filled by a transfer and then sampled by the pass, and Vulkan wants both uses
    // declared when it is created.
    shape.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    qv::GpuImage image = qv::GpuImage::create(m_device->device(), m_device->allocator(), shape);
    qv::GpuBuffer staging = qv::GpuBuffer::create(m_device->allocator(), rgba.size(),
                                                  VK_BUFFER_USAGE_TRANSFER_SRC_BIT, qv::BufferAccess::Upload);
    // A function that returns a value cannot use a fatal assertion, so a failure here is recorded
    // without stopping.
    EXPECT_TRUE(image && staging);
    std::memcpy(staging.mapped(), rgba.data(), rgba.size());
    // The flush makes the written bytes visible to the device where the memory is not coherent, so
    // it has to come before the copy is submitted.
    staging.flush();
    // The staging buffer is a local, so the copy must have finished by the time run_now returns.
    EXPECT_TRUE(m_device->run_now([&](VkCommandBuffer commands) {
      // Starting from the undefined layout drops the old contents, which is fine because the copy
      // overwrites the whole image.
      qv::transition(commands, image.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      // The zeroed row length and image height tell Vulkan that the rows are tightly packed, as
      // they are in rgba.
      VkBufferImageCopy copy{};
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      copy.imageExtent = {width, height, 1};
      vkCmdCopyBufferToImage(commands, staging.buffer(), image.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                             &copy);
      qv::transition(commands, image.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }));
    return image;
  }

  std::unique_ptr<qvtest::VulkanWindow> m_window;
  std::unique_ptr<qv::VulkanDevice> m_device;
};

// A checkerboard of (200, 0, 0) and (0, 100, 40), red at the top left.
std::vector<std::uint8_t> checkerboard(int width, int height) {
  // The colour depends on whether x + y is even, so neighbours across and down always differ.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool red = ((x + y) & 1) == 0;
      rgba.insert(rgba.end(), {std::uint8_t(red ? 200 : 0), std::uint8_t(red ? 0 : 100), std::uint8_t(red ? 0 : 40), 255});
    }
  }
  return rgba;
}

TEST_F(VulkanExtraPasses, DownsampleFitsDividingFactorsAndAveragesEachBlock) {
  const qv::GpuImage six_by_four = sampled_image(6, 4, checkerboard(6, 4));
  const qv::GpuImage six_by_six = sampled_image(6, 6, checkerboard(6, 6));
  std::unique_ptr<qv::Downsample> downsample = qv::Downsample::create(*m_device);
  ASSERT_TRUE(downsample);
  // A factor of 1 leaves nothing to average and is refused.
  EXPECT_FALSE(downsample->fit(six_by_four, 1));
  EXPECT_FALSE(downsample->fit(six_by_four, 3));  // 4 rows do not divide by 3

  // Each 2 x 2 block holds two of each colour; a 3 x 3 block five of the one at its top left
  // and four of the other.
  const struct {
    const qv::GpuImage* source;
    std::uint32_t factor;
    // For 3 x 3 blocks red is 5 x 200 / 9 = 111 in the first block and 4 x 200 / 9 = 89 in the
    // second. For 2 x 2 blocks it is 2 x 200 / 4 = 100 in both.
    int first[3], second[3];  // the two blocks of the top row
  } cases[] = {{&six_by_four, 2, {100, 50, 20}, {100, 50, 20}},
               {&six_by_six, 3, {111, 44, 18}, {89, 56, 22}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor);
    // The pass has to be fitted to a source before record, and the same object is fitted again for
    // the next case.
    ASSERT_TRUE(downsample->fit(*c.source, c.factor));
    const std::uint32_t width = c.source->shape().width / c.factor,
                        height = c.source->shape().height / c.factor;
    qv::GpuBuffer readback =
        qv::GpuBuffer::create(m_device->allocator(), width * height * 4,
                              VK_BUFFER_USAGE_TRANSFER_DST_BIT, qv::BufferAccess::Readback);
    ASSERT_TRUE(readback);
    const qv::GpuImage* shown = nullptr;
    ASSERT_TRUE(m_device->run_now([&](VkCommandBuffer commands) {
      shown = downsample->record(commands);
      // A fatal assertion in here would leave just the lambda, so a null result skips the copy and
      // is checked after run_now.
      if (shown == nullptr) return;
      VkBufferImageCopy copy{};
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      copy.imageExtent = {width, height, 1};
      // The copy names the transfer source layout without a transition of its own, so it relies on
      // record leaving the image in that layout.
      vkCmdCopyImageToBuffer(commands, shown->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             readback.buffer(), 1, &copy);
    }));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->shape().width, width);
    EXPECT_EQ(shown->shape().height, height);
    // Needed before the mapped bytes are read, as the device's writes may otherwise not be visible
    // where the memory is not coherent.
    readback.invalidate();
    const auto* pixels = static_cast<const std::uint8_t*>(readback.mapped());
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const std::uint8_t* p = pixels + (y * width + x) * 4;
        // With an odd factor the corner colour changes from one block to the next: the second 3 x
        // 3 block starts at x 3, where x + y is odd. With factor 2 both columns of the table are
        // equal, so the choice makes no difference.
        const int* want = ((x + y) & 1) == 0 ? c.first : c.second;
        // One step of tolerance covers the rounding of averages such as 111.1 and 44.4.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[k], 1) << k;
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}
TEST_F(VulkanExtraPasses, OcclusionImageSizeFollowsTheQuality) {
  std::unique_ptr<qv::AmbientOcclusion> occlusion = qv::AmbientOcclusion::create(*m_device);
  ASSERT_TRUE(occlusion);
  qv::ImageShape shape;
  shape.format = VK_FORMAT_R32G32B32A32_SFLOAT;
  shape.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  // The surface keeps its default size, since the expected sizes below follow from the columns,
  // scale and quality alone.
  const qv::GpuImage surface = qv::GpuImage::create(m_device->device(), m_device->allocator(), shape);
  ASSERT_TRUE(surface);
  // Medium and Low draw at half the game's columns by its rows; Medium's earlier size (the
  // reference) was up to twice the game's resolution.
  const struct {
    // At 400 columns Medium gives 400 / 2 = 200 by 240 even at scale 4, while High at scale 3
    // gives 1200 by 720. The reference at scale 4 stops at twice the game's size, 640 by 480.
    int columns, scale;
    qv::OcclusionQuality quality;
    bool reference;
    std::uint32_t width, height;
  } cases[] = {{320, 1, qv::OcclusionQuality::Medium, false, 160, 240},
               {400, 4, qv::OcclusionQuality::Medium, false, 200, 240},
               {320, 4, qv::OcclusionQuality::Medium, true, 640, 480},
               {400, 3, qv::OcclusionQuality::High, false, 1200, 720},
               {320, 4, qv::OcclusionQuality::Low, false, 160, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x" << c.scale << " quality " << int(c.quality)
                                    << (c.reference ? " reference" : ""));
    // One object is fitted again for each case, so its images must follow each change of size.
    ASSERT_TRUE(occlusion->fit(surface, c.columns, c.scale, int(c.quality), c.reference));
    EXPECT_EQ(occlusion->occlusion_size().width, c.width);
    EXPECT_EQ(occlusion->occlusion_size().height, c.height);
    // The static calculation must agree with the size that fit really made.
    const VkExtent2D extent =
        qv::AmbientOcclusion::extent_for(c.columns, c.scale, int(c.quality), c.reference);
    EXPECT_EQ(extent.width, c.width);
    EXPECT_EQ(extent.height, c.height);
  }
  // Zero columns and an empty surface are both refused.
  EXPECT_FALSE(occlusion->fit(surface, 0, 1, 1));
  EXPECT_FALSE(occlusion->fit(qv::GpuImage{}, 320, 1, 1));
}
}  // namespace
