// tests/renderer/vulkan_rules_test.cpp: the Vulkan backend's rules that need no GPU: the pipeline
// cache header check and size limit, scissors, the shown rectangle, present modes and switches.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "port/renderer/vulkan/vulkan_backend.h"
#include "tests/support/temp_dir.h"

namespace {
// Checks the backend's decisions as plain functions, with hand-made inputs and no Vulkan device.
// The cache tests describe an invented GPU, let cache_bytes() build a file image whose header
// matches it, and then spoil a single field, the size or the GPU to see the image refused. The
// remaining tests feed draw areas, window sizes, surface limits and formats to the rules and
// compare the results with worked numbers.
VkPhysicalDeviceProperties gpu_properties() {
  VkPhysicalDeviceProperties properties{};
  properties.vendorID = 0x10005;
  properties.deviceID = 0x1234;
  for (std::uint32_t i = 0; i < VK_UUID_SIZE; ++i)
    properties.pipelineCacheUUID[i] = std::uint8_t(i * 7);
  return properties;
}

// Writes the value lowest byte first: 0x10005 becomes 05 00 01 00. Nothing checks the range, so
// the caller must have at + 4 bytes in the vector.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (8 * i));
}

// Lays out the 32-byte header: its length at 0, version at 4, vendor at 8, device at 12 and the
// cache UUID from 16 to 31. The vector holds at least 32 bytes while these are written and is cut
// to `size` only afterwards, so a 31-byte image is a good header without its last UUID byte.
std::vector<std::uint8_t> cache_bytes(std::size_t size, const VkPhysicalDeviceProperties& gpu) {
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, 32), 0xAB);
  put_u32(bytes, 0, 32);
  put_u32(bytes, 4, 1);
  put_u32(bytes, 8, gpu.vendorID);
  put_u32(bytes, 12, gpu.deviceID);
  std::memcpy(bytes.data() + 16, gpu.pipelineCacheUUID, VK_UUID_SIZE);
  bytes.resize(size);
  return bytes;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Opening the stream truncates an existing file, so each call replaces the earlier contents, and
  // its destructor flushes them before the caller reads the file back.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(VulkanPipelineCache, HeaderMustMatchThisGpu) {
  const VkPhysicalDeviceProperties gpu = gpu_properties();
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t at;  // byte to change, or SIZE_MAX
    std::uint32_t value;
    bool fits;
  };
  // The length field may run from the header's own 32 up to the file's size: for 40 bytes, 40
  // passes while 31 and 41 do not. Offset 20 falls inside the UUID, so that case changes only UUID
  // bytes.
  const Case cases[] = {
      {"whole header", 40, SIZE_MAX, 0, true},
      {"31 bytes", 31, SIZE_MAX, 0, false},
      {"header length 31", 40, 0, 31, false},
      {"header length beyond the file", 40, 0, 41, false},
      {"header length equal to the file", 40, 0, 40, true},
      {"version 2", 40, 4, 2, false},
      {"other vendor", 40, 8, 0x10006, false},
      {"other device", 40, 12, 0x1235, false},
      {"other cache UUID", 40, 20, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = cache_bytes(c.size, gpu);
    // SIZE_MAX has to be ruled out first, because SIZE_MAX + 4 wraps to 3 and would pass the size
    // test.
    if (c.at != SIZE_MAX && c.at + 4 <= bytes.size()) put_u32(bytes, c.at, c.value);
    EXPECT_EQ(qv::pipeline_cache_fits(bytes, gpu), c.fits);
  }
}

TEST(VulkanPipelineCache, FileIsReadUpToTheSizeLimit) {
  const VkPhysicalDeviceProperties gpu = gpu_properties();
  qvtest::TempDir dir;
  const std::filesystem::path path = dir / "vulkan-pipelines.bin";
  EXPECT_TRUE(qv::read_pipeline_cache(path, gpu).empty());  // missing
  write_bytes(path, cache_bytes(qv::PIPELINE_CACHE_LIMIT, gpu));
  EXPECT_EQ(qv::read_pipeline_cache(path, gpu).size(), qv::PIPELINE_CACHE_LIMIT);
  // One byte over the limit gives an empty result, not the file cut down to the limit.
  write_bytes(path, cache_bytes(qv::PIPELINE_CACHE_LIMIT + 1, gpu));
  EXPECT_TRUE(qv::read_pipeline_cache(path, gpu).empty());
  VkPhysicalDeviceProperties other = gpu;
  // Only the device ID differs, so the refusal comes from the header's match with the GPU.
  other.deviceID += 1;
  write_bytes(path, cache_bytes(100, gpu));
  EXPECT_TRUE(qv::read_pipeline_cache(path, other).empty());
}

TEST(VulkanSwitches, ValidationIsOnUnlessExactlyZero) {
  // A null pointer means off, like "0", whereas an empty text means on.
  EXPECT_FALSE(qv::validation_requested(nullptr));
  EXPECT_FALSE(qv::validation_requested("0"));
  for (const char* on : {"", "00", "false", "1"}) {
    EXPECT_TRUE(qv::validation_requested(on)) << '"' << on << '"';
  }
}

TEST(VulkanFrameRules, ScissorFollowsTheDrawArea) {
  struct Case {
    qv::FrameStyle style;
    int columns, scale;
    VkRect2D expected;
  };
  // The last four style numbers are the area's x, y, width and height in a 320x240 picture. A
  // full-width area grows to all columns (426 * 3 = 1278), but a smaller one keeps its width and
  // moves by half the extra columns: 10 + (426 - 320) / 2 = 63. Bottom edges stop at 240, so 200 +
  // 100 leaves a height of 40.
  const Case cases[] = {
      {{0, 1, 0, 0, 0, 0, 0, 320, 240}, 320, 3, {{0, 0}, {960, 720}}},
      {{0, 1, 0, 0, 0, 0, 0, 320, 240}, 426, 3, {{0, 0}, {1278, 720}}},  // spans the wide target
      {{0, 1, 0, 0, 0, 10, 20, 100, 50}, 426, 1, {{63, 20}, {100, 50}}},
      {{0, 1, 0, 0, 0, 10, 200, 100, 100}, 320, 1, {{10, 200}, {100, 40}}},  // cut at the bottom
      {{0, 1, 0, 0, 0, 50, 20, -5, 10}, 320, 2, {{100, 40}, {0, 20}}},       // negative width
  };
  for (const Case& c : cases) {
    const VkRect2D got = qv::world_scissor(c.style, c.columns, c.scale);
    // Compared field by field, since VkRect2D is a C struct without an equality operator.
    EXPECT_EQ(got.offset.x, c.expected.offset.x);
    EXPECT_EQ(got.offset.y, c.expected.offset.y);
    EXPECT_EQ(got.extent.width, c.expected.extent.width);
    EXPECT_EQ(got.extent.height, c.expected.extent.height);
  }
}

TEST(VulkanFrameRules, PictureKeepsTheDisplayAspect) {
  // The picture is `columns` by 240, fitted into the window and centred: 1080 * 426 / 240 = 1917
  // wide, and the margin (1920 - 1917) / 2 is cut to 1.
  const VkRect2D wide = qv::shown_rect(426, 1920, 1080);
  EXPECT_EQ(wide.offset.x, 1);
  EXPECT_EQ(wide.offset.y, 0);
  EXPECT_EQ(wide.extent.width, 1917u);
  EXPECT_EQ(wide.extent.height, 1080u);
  const VkRect2D narrow = qv::shown_rect(320, 1920, 1080);
  EXPECT_EQ(narrow.offset.x, 240);
  EXPECT_EQ(narrow.extent.width, 1440u);
  // Here the width is the limit: 640 * 240 / 320 = 480 high, with (1000 - 480) / 2 = 260 above.
  const VkRect2D tall = qv::shown_rect(320, 640, 1000);
  EXPECT_EQ(tall.offset.y, 260);
  EXPECT_EQ(tall.extent.height, 480u);
}

TEST(VulkanFrameRules, ClearColourInFifteenBitPrecision) {
  EXPECT_FLOAT_EQ(qv::quantize_15bit(1.0f), 1.0f);
  // Five bits give 31 steps: 0.5 * 31 = 15.5 rounds up to 16. Inputs outside 0 to 1 are clamped.
  EXPECT_FLOAT_EQ(qv::quantize_15bit(0.5f), 16.0f / 31.0f);
  EXPECT_FLOAT_EQ(qv::quantize_15bit(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(qv::quantize_15bit(2.0f), 1.0f);
}

TEST(VulkanSwapchainRules, PresentModeAndImageCount) {
  using M = std::vector<VkPresentModeKHR>;
  // Synced pacing gives FIFO even when the list lacks it, as Vulkan requires every surface to
  // support it. Unsynced pacing prefers mailbox to immediate whatever their order in the list, and
  // falls back to FIFO.
  EXPECT_EQ(qv::choose_present_mode(qv::PresentPacing::Synced, M{VK_PRESENT_MODE_MAILBOX_KHR}),
            VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_EQ(qv::choose_present_mode(qv::PresentPacing::Unsynced,
                                    M{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}),
            VK_PRESENT_MODE_IMMEDIATE_KHR);
  EXPECT_EQ(qv::choose_present_mode(qv::PresentPacing::Unsynced,
                                    M{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR,
                                      VK_PRESENT_MODE_MAILBOX_KHR}),
            VK_PRESENT_MODE_MAILBOX_KHR);
  EXPECT_EQ(qv::choose_present_mode(qv::PresentPacing::Unsynced, M{}), VK_PRESENT_MODE_FIFO_KHR);
  VkSurfaceCapabilitiesKHR caps{};
  caps.minImageCount = 2;
  // The choice is one image above the minimum, held to the maximum: 2 + 1 is cut to 2 here. A
  // maximum of 0 means no limit in Vulkan, which leaves 3.
  caps.maxImageCount = 2;
  EXPECT_EQ(qv::choose_image_count(caps), 2u);
  caps.maxImageCount = 0;
  EXPECT_EQ(qv::choose_image_count(caps), 3u);
}

TEST(VulkanPasses, ClearValuesFollowTheAttachments) {
  // An undefined depth format means no depth attachment, so only the colour needs a clear value.
  EXPECT_EQ(qv::pass_clear_count({VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_UNDEFINED, 0}), 1u);
  EXPECT_EQ(qv::pass_clear_count({VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT, 0}), 2u);
}
}  // namespace
