// tests/renderer/vulkan_backend_test.cpp: the Vulkan backend drawing real frames on Mesa's software
// driver: blend modes, the 15-bit path, capture and restore, swapchain fits and failed submits.
#include "port/renderer/vulkan/vulkan_backend.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/support/temp_dir.h"
#include "tests/support/vulkan_window.h"

namespace {
using Pixel = std::array<int, 4>;

// Widens a five-bit channel to eight bits by repeating its top bits at the bottom, so that 0 stays
// 0 and 31 becomes 255. For example 13 gives 104 | 3 = 107.
int expand5(int c5) { return c5 << 3 | c5 >> 2; }

// Pixels are four bytes each, row after row without padding. There is no range check, so x and y
// must lie inside the image.
Pixel pixel_at(const qv::Image& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t(y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Fields not set here stay zero: depth, camera position, part and page layer. A test that needs
// one of them writes it into the vertices after the quad is made.
qv::GpuVertex corner(float x, float y, std::array<std::uint8_t, 3> color, std::uint8_t texturing,
                     std::uint8_t dither, float u, float v) {
  qv::GpuVertex vertex{};
  vertex.in_screen[0] = x;
  vertex.in_screen[1] = y;
  vertex.in_uv[0] = u;
  vertex.in_uv[1] = v;
  vertex.in_uv_bounds[2] = 256;
  vertex.in_uv_bounds[3] = 256;
  vertex.in_color[0] = color[0];
  vertex.in_color[1] = color[1];
  vertex.in_color[2] = color[2];
  vertex.in_color[3] = 255;
  vertex.in_flags[1] = texturing;
  vertex.in_flags[2] = dither;
  return vertex;
}

// Two triangles (0, 1, 2) and (1, 3, 2) covering the rectangle, in game pixels.
void add_quad(std::vector<qv::GpuVertex>& out, float x0, float y0, float x1, float y1,
              std::array<std::uint8_t, 3> color, std::uint8_t texturing = 0,
              std::uint8_t dither = 0) {
  // The uv runs from 0 to 1 across the quad whatever its size, so a textured quad shows its whole
  // page once.
  const qv::GpuVertex c[4] = {corner(x0, y0, color, texturing, dither, 0, 0),
                              corner(x1, y0, color, texturing, dither, 1, 0),
                              corner(x0, y1, color, texturing, dither, 0, 1),
                              corner(x1, y1, color, texturing, dither, 1, 1)};
  // Six vertices are appended per quad, so the second quad in a list starts at vertex 6 and the
  // third at 12. Draw runs and the loops that patch vertices count on this.
  for (int i : {0, 1, 2, 1, 3, 2}) out.push_back(c[i]);
}

// Clear colours are fractions of 1, and the last two numbers are the size of the game picture.
qv::FrameStyle style_clearing(float r, float g, float b) {
  return qv::FrameStyle{0, 1, r, g, b, 0, 0, 320, 240};
}

// Gives each test its own window, cache directory and running backend. A machine without a window
// or a suitable device skips the tests, while any other start error fails them.
class VulkanBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    // A device name left in the environment would steer the choice of device, or fail the start as
    // the named device test below shows.
    unsetenv("QV_VK_DEVICE");
    m_window = std::make_unique<qvtest::VulkanWindow>(320, 240);
    if (!m_window->window()) GTEST_SKIP() << m_window->skip_reason();
    qv::VulkanBackendResult made = qv::make_vulkan_backend(m_window->window(), cache_path());
    // Just this one error means that the machine has no usable device. Other errors fall through
    // to the assertion, so a broken start is not hidden as a skip.
    if (!made.backend && made.error.find("none suitable") != std::string::npos) {
      GTEST_SKIP() << "no Vulkan device: " << made.error;
    }
    ASSERT_TRUE(made.backend) << made.error;
    // The tests call members of the concrete class, such as device() and pipelines(). The release
    // and reset hand ownership over, so the backend still has one owner.
    m_backend.reset(static_cast<qv::VulkanBackend*>(made.backend.release()));
  }

  // SetUp and the cache test share this path, so a second backend looks for the file that the
  // first one left.
  std::filesystem::path cache_path() const { return m_dir / "vulkan-pipelines.bin"; }

  // Uploads the frame, presents it once into the 320 x 240 window and reads the picture back.
  qv::Image draw(const std::vector<qv::GpuVertex>& vertices, const std::vector<qv::DrawRun>& runs,
                 const qv::FrameStyle& style) {
    // The order matters: the upload supplies what present draws, and capture reads the picture
    // that present made. A failed capture is recorded as a test failure and gives an empty image,
    // because a fatal assertion cannot return from a function with a result. Some callers
    // therefore check the width before they read pixels.
    m_backend->upload_frame(vertices, runs, style, qv::DepthCue{});
    m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
    std::optional<qv::Image> image = m_backend->capture();
    EXPECT_TRUE(image.has_value());
    return image.value_or(qv::Image{});
  }

  // True colour with ambient occlusion of `occlusion` strength (none at 0) at Medium.
  void use_occlusion(float occlusion) {
    qv::PictureOptions options;
    // True colour stays on at strength 0 as well, so two pictures taken with and without occlusion
    // differ in nothing but the occlusion.
    options.true_color = 1;
    options.ambient_occlusion = occlusion;
    options.ao_quality = 1;
    m_backend->set_options(m_backend->drawable(options));
  }

  // Members are destroyed in reverse order: first the backend, which writes its cache file while
  // the directory still exists and lets go of the window while that is still open, then the
  // window, then the directory.
  qvtest::TempDir m_dir;
  std::unique_ptr<qvtest::VulkanWindow> m_window;
  std::unique_ptr<qv::VulkanBackend> m_backend;
};

TEST_F(VulkanBackendTest, BlendModesOverKnownBackground) {
  // The expected values below are five-bit ones, so they hold just for the 15-bit target.
  ASSERT_FALSE(m_backend->true_color_target()) << "this driver lacks the 15-bit target";
  // Background clear 120/255 is 15 in five bits; the face's 200, 104, 40 shade is 25, 13, 5.
  const int bg = 15;
  struct Case {
    std::uint8_t blend;
    std::array<int, 3> expected5;
  };
  // Worked for red, with 15 behind and 25 in front: mode 1 gives (15 + 25) / 2 = 20, mode 2 gives
  // 40 held at 31, mode 3 gives -10 held at 0, and mode 4 gives 15 + 25 / 4 = 21 with the fraction
  // dropped.
  const Case cases[] = {
      {0, {25, 13, 5}},   // opaque
      {1, {20, 14, 10}},  // half background plus half face
      {2, {31, 28, 20}},  // background plus face, saturating
      {3, {0, 2, 10}},    // background minus face (two passes)
      {4, {21, 18, 16}},  // background plus a quarter of the face
      {5, {bg, bg, bg}},  // unknown mode: nothing drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend " << int(c.blend));
    std::vector<qv::GpuVertex> vertices;
    add_quad(vertices, 80, 60, 240, 180, {200, 104, 40});
    // The first number of a run is the blend mode and the last two are its first vertex and its
    // vertex count.
    const std::vector<qv::DrawRun> runs = {{c.blend, 0, 0, 0, 6}};
    const qv::Image image =
        draw(vertices, runs, style_clearing(120 / 255.f, 120 / 255.f, 120 / 255.f));
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    EXPECT_EQ(pixel_at(image, 160, 120), (Pixel{expand5(c.expected5[0]), expand5(c.expected5[1]),
                                                expand5(c.expected5[2]), 255}));
    // This pixel lies outside the quad, so it must keep the cleared background in each mode.
    EXPECT_EQ(pixel_at(image, 10, 10), (Pixel{expand5(bg), expand5(bg), expand5(bg), 255}));
  }
}

TEST_F(VulkanBackendTest, FifteenBitClearTexelAndDither) {
  ASSERT_FALSE(m_backend->true_color_target());
  // A white page: a white texel under shade 128 stays full white.
  qv::Image white{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 255)};
  m_backend->upload_layer(0, white);
  std::vector<qv::GpuVertex> vertices;
  // Texturing 1 multiplies the texel by the shade, with 128 as the neutral value: 255 x 128 / 128
  // = 255. The quad reads layer 0 because its layer flag stays zero.
  add_quad(vertices, 0, 0, 100, 100, {128, 128, 128}, 1);
  add_quad(vertices, 100, 0, 200, 100, {102, 102, 102}, 0, 1);
  const std::vector<qv::DrawRun> runs = {{0, 0, 0, 0, 12}};
  const qv::Image image = draw(vertices, runs, style_clearing(0.5f, 0.25f, 1.0f));
  // The clear colour is cut to five bits: 0.5 -> 128 -> 16, 0.25 -> 64 -> 8, 1 -> 31.
  EXPECT_EQ(pixel_at(image, 300, 200), (Pixel{expand5(16), expand5(8), 255, 255}));
  EXPECT_EQ(pixel_at(image, 50, 50), (Pixel{255, 255, 255, 255}));
  // Shade 102 plus the dither matrix reaches 13 only where the matrix adds 2 or 3.
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "dither cell " << x << "," << y);
      // Shade 102 is 12 in five bits and 13 starts at 104, so a cell must add at least 2 to lift
      // it. Those cells sit on odd rows at even columns.
      const bool up = (y & 1) == 1 && (x & 1) == 0;
      const int c = expand5(up ? 13 : 12);
      // The offsets 100 and 4 are multiples of four, so x and y are also the position within the
      // dither cell.
      EXPECT_EQ(pixel_at(image, 100 + x, 4 + y), (Pixel{c, c, c, 255}));
    }
  }
}

TEST_F(VulkanBackendTest, TexturedFacesBlendOnlyWhereTheTexelIsSemiTransparent) {
  ASSERT_FALSE(m_backend->true_color_target());
  // Texel colour 80 is 10 in five bits; the right half of the page carries the console's
  // semi-transparency bit (alpha below full).
  qv::Image page{256, 256, {}};
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      page.pixels.insert(page.pixels.end(), {80, 80, 80, std::uint8_t(x < 128 ? 255 : 254)});
    }
  }
  m_backend->upload_layer(3, page);
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 320, 240, {128, 128, 128}, 2);
  // The layer flag has to match the layer number given to upload_layer above.
  for (qv::GpuVertex& vertex : vertices) vertex.in_flags[0] = 3;
  const qv::Image image =
      draw(vertices, {{2, 0, 0, 0, 6}}, style_clearing(120 / 255.f, 120 / 255.f, 120 / 255.f));
  // The page is stretched over 320 pixels, so x 80 reads texel 64 in the opaque half and x 240
  // reads texel 192 in the semi-transparent half. The left shows the texel's 10 alone, and the
  // right adds it to the background: 15 + 10 = 25.
  EXPECT_EQ(pixel_at(image, 80, 120), (Pixel{expand5(10), expand5(10), expand5(10), 255}));
  EXPECT_EQ(pixel_at(image, 240, 120), (Pixel{expand5(25), expand5(25), expand5(25), 255}));
}

TEST_F(VulkanBackendTest, DitherFollowsGamePixelsAtScale) {
  // The game picture keeps 320 columns and each game pixel becomes 2 x 2 target pixels, hence the
  // width of 640.
  ASSERT_TRUE(m_backend->set_target(320, 2));
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 100, 100, {102, 102, 102}, 0, 1);
  const qv::Image image = draw(vertices, {{0, 0, 0, 0, 6}}, style_clearing(0, 0, 0));
  ASSERT_EQ(image.width, 640u);
  // Game pixel (0, 1) is target pixels (0..1, 2..3); game pixel (1, 1) is (2..3, 2..3).
  for (std::uint32_t y : {2u, 3u}) {
    // Target pixel 1 is in an odd column and target row 2 is an even row. Dithering by target
    // pixels would give 12 at both, so 13 here proves that game pixels are used.
    EXPECT_EQ(pixel_at(image, 0, y)[0], expand5(13));
    EXPECT_EQ(pixel_at(image, 1, y)[0], expand5(13));
    EXPECT_EQ(pixel_at(image, 2, y)[0], expand5(12));
  }
}

TEST_F(VulkanBackendTest, DepthTestKeepsTheNearerFace) {
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 200, 200, {248, 0, 0});      // near, drawn first
  add_quad(vertices, 100, 100, 300, 240, {0, 248, 0});  // far, drawn over it
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // The first six vertices are the red quad at depth 50, and the rest are the green one at 100.
    // Screen and camera depth are set alike so that they agree.
    const float w = i < 6 ? 50.0f : 100.0f;
    vertices[i].in_screen[2] = w;
    vertices[i].in_camera[2] = w;
  }
  const qv::Image image = draw(vertices, {{0, 1, 1, 0, 12}}, style_clearing(0, 0, 0));
  // Both quads cover (150, 150). Without the depth test the green one, drawn later, would win
  // there; (250, 220) is covered by green alone.
  EXPECT_EQ(pixel_at(image, 150, 150), (Pixel{expand5(31), 0, 0, 255}));
  EXPECT_EQ(pixel_at(image, 250, 220), (Pixel{0, expand5(31), 0, 255}));
}

TEST_F(VulkanBackendTest, CarriedPartsMoveWithTheirMotions) {
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 50, 50, {248, 248, 248});
  // The part number is an index into the view's motions, so these vertices follow motions[1] and
  // not the identity at index 0.
  for (qv::GpuVertex& vertex : vertices) vertex.in_part[0] = 1;
  m_backend->upload_frame(vertices, std::vector<qv::DrawRun>{{0, 0, 0, 0, 6}},
                          style_clearing(0, 0, 0), qv::DepthCue{});
  // Each motion is three rows of four, with the offset in the last column of each row. The second
  // one moves by 100 across and 20 down.
  const qv::Motion motions[2] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
                                 {{1, 0, 0, 100, 0, 1, 0, 20, 0, 0, 1, 0}}};
  qv::FrameView view;
  view.motions = motions;
  view.carrying = 1;
  m_backend->present(view, {}, 320, 240, nullptr);
  const std::optional<qv::Image> image = m_backend->capture();
  ASSERT_TRUE(image);
  // The quad moves from 0..50 by 0..50 to 100..150 by 20..70, so its centre is now here. The next
  // check makes sure that nothing stays behind at the old place.
  EXPECT_EQ(pixel_at(*image, 125, 45), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixel_at(*image, 25, 10), (Pixel{0, 0, 0, 255}));
}

TEST_F(VulkanBackendTest, PerPixelFogByDepth) {
  qv::PictureOptions options;
  options.fog = 1;
  m_backend->set_options(m_backend->drawable(options));
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 320, 240, {0, 0, 0});
  for (qv::GpuVertex& vertex : vertices) {
    vertex.in_screen[2] = 100;
    vertex.in_camera[2] = 100;
    vertex.in_clear[3] = 4;  // the whole per-pixel fog amount
  }
  // (16 x 200 x -96 / 100 + 5120) / 4096 = 0.5: halfway from black to the fog's 248.
  qv::DepthCue cue{1, -96.0f, 200.0f, 248.0f, 0.0f, 0.0f};
  m_backend->upload_frame(vertices, std::vector<qv::DrawRun>{{0, 0, 0, 0, 6}},
                          style_clearing(0, 0, 0), cue);
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  const std::optional<qv::Image> image = m_backend->capture();
  ASSERT_TRUE(image);
  // Half of 248 is 124, which is 15 in five bits once the remainder is dropped.
  EXPECT_EQ(pixel_at(*image, 160, 120), (Pixel{expand5(15), 0, 0, 255}));
}

TEST_F(VulkanBackendTest, TrueColorKeepsEightBits) {
  qv::PictureOptions options;
  options.true_color = 1;
  m_backend->set_options(m_backend->drawable(options));
  ASSERT_TRUE(m_backend->true_color_target());
  std::vector<qv::GpuVertex> vertices;
  // None of these values survives a five-bit target: 201, for instance, would come back as 206. An
  // exact match therefore needs eight bits per channel.
  add_quad(vertices, 0, 0, 320, 240, {201, 77, 3});
  const qv::Image image = draw(vertices, {{0, 0, 0, 0, 6}}, style_clearing(0, 0, 0));
  EXPECT_EQ(pixel_at(image, 160, 120), (Pixel{201, 77, 3, 255}));
}

TEST_F(VulkanBackendTest, CaptureAndRestoreRoundTrip) {
  ASSERT_FALSE(m_backend->true_color_target());
  qv::Image picture{320, 240, {}};
  for (std::uint32_t i = 0; i < 320 * 240; ++i) {
    // Alpha goes in as 0 and is expected back as 255, so the round trip keeps colour but not
    // alpha.
    picture.pixels.insert(picture.pixels.end(), {200, 100, 50, 0});
  }
  picture.pixels[0] = 255;  // pure red in the corner
  picture.pixels[1] = 0;
  picture.pixels[2] = 0;
  ASSERT_TRUE(m_backend->restore(picture));
  const std::uint64_t drawn = m_backend->worlds_drawn();
  // A present after a restore shows the restored picture, not a redrawn world.
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  // An unchanged count shows that the present reused the restored picture.
  EXPECT_EQ(m_backend->worlds_drawn(), drawn);
  std::optional<qv::Image> back = m_backend->capture();
  ASSERT_TRUE(back);
  EXPECT_EQ(pixel_at(*back, 0, 0), (Pixel{255, 0, 0, 255}));
  // The restored picture is cut to five bits too: 200 becomes 25 and reads back as 206, 100
  // becomes 12 and 99, 50 becomes 6 and 49.
  EXPECT_EQ(pixel_at(*back, 17, 33), (Pixel{206, 99, 49, 255}));

  // Restore refuses a picture whose width differs from the target's, and one whose pixel data is
  // shorter than its size calls for: 10 bytes here where 320 x 240 x 4 = 307200 are needed.
  qv::Image narrow{319, 240, std::vector<std::uint8_t>(319 * 240 * 4, 0)};
  EXPECT_FALSE(m_backend->restore(narrow));
  qv::Image short_pixels{320, 240, std::vector<std::uint8_t>(10, 0)};
  EXPECT_FALSE(m_backend->restore(short_pixels));
  // A refused restore must leave the earlier picture as it was.
  EXPECT_EQ(pixel_at(*m_backend->capture(), 17, 33), (Pixel{206, 99, 49, 255}));
}

TEST_F(VulkanBackendTest, KeptFrameIsDrawnOnceAndEmptyWindowDrawsNothing) {
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 10, 10, {255, 255, 255});
  qv::FrameStyle keep = style_clearing(0, 0, 0);
  keep.keep = 1;
  m_backend->upload_frame(vertices, std::vector<qv::DrawRun>{{0, 0, 0, 0, 6}}, keep,
                          qv::DepthCue{});
  const std::uint64_t frames = m_backend->frame_count();
  // A window of zero width, as when it is minimised, gets no frame, and the frame count stays
  // where it was.
  m_backend->present(qv::FrameView{}, {}, 0, 240, nullptr);
  EXPECT_EQ(m_backend->frame_count(), frames);
  // Read after the empty present, so the count going up by one below also shows that the empty
  // present did not use up the kept frame's single drawing.
  const std::uint64_t drawn = m_backend->worlds_drawn();
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  // The first present draws the world and the second shows the same picture again, so two frames
  // are counted for one world drawn.
  EXPECT_EQ(m_backend->worlds_drawn(), drawn + 1);
  EXPECT_EQ(m_backend->frame_count(), frames + 2);
}

TEST_F(VulkanBackendTest, FailedSubmitDoesNotFreezeTheNextPresent) {
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  const std::uint64_t frames = m_backend->frame_count();
  m_backend->fail_next_submit();
  // Capturing starts before the failing present, since its message is part of what is checked.
  testing::internal::CaptureStderr();
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[vulkan] submit failed\n");
  // A frame whose submit failed is not counted.
  EXPECT_EQ(m_backend->frame_count(), frames);
  // A wait for work that was never submitted would not end, and it may come a few frames after the
  // failure. Several presents give it the chance to show up.
  for (int i = 0; i < 3; ++i) m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  EXPECT_EQ(m_backend->frame_count(), frames + 3);
  EXPECT_FALSE(m_backend->device().lost());
}

TEST_F(VulkanBackendTest, ResizeRemakesTheSwapchainOnce) {
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  // Taken after a first present, so that whatever the start itself made is not counted against the
  // resize.
  const std::uint64_t made = m_backend->swapchain().remade();
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  EXPECT_EQ(m_backend->swapchain().remade(), made);
  ASSERT_TRUE(m_window->resize(400, 300));
  m_backend->present(qv::FrameView{}, {}, 400, 300, nullptr);
  m_backend->present(qv::FrameView{}, {}, 400, 300, nullptr);
  // Two presents at the new size raise the count by one: the first remakes the swapchain and the
  // second finds that it fits.
  EXPECT_EQ(m_backend->swapchain().remade(), made + 1);
  EXPECT_EQ(m_backend->swapchain().extent().width, 400u);
}

TEST_F(VulkanBackendTest, ReleasedWindowSurfaceIsMadeAgain) {
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  const std::uint64_t frames = m_backend->frame_count();
  testing::internal::CaptureStdout();
  m_backend->release_window();
  // The present after a release makes the surface again by itself and still shows its frame, so a
  // caller needs no extra step in between.
  m_backend->present(qv::FrameView{}, {}, 320, 240, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[vulkan] window surface released\n[vulkan] window surface made again\n");
  EXPECT_EQ(m_backend->frame_count(), frames + 1);
}

TEST_F(VulkanBackendTest, PipelinesAreMadeOncePerKey) {
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 10, 10, {255, 0, 0});
  add_quad(vertices, 0, 0, 10, 10, {255, 0, 0});
  add_quad(vertices, 0, 0, 10, 10, {255, 0, 0});
  // The first and third runs agree in everything but their vertices, and the middle one differs in
  // its third number. Three runs therefore need two pipelines, and where a run's vertices start
  // plays no part in the key.
  const std::vector<qv::DrawRun> runs = {{1, 1, 0, 0, 6}, {1, 1, 1, 6, 6}, {1, 1, 0, 12, 6}};
  draw(vertices, runs, style_clearing(0, 0, 0));
  ASSERT_TRUE(m_backend->pipelines());
  EXPECT_EQ(m_backend->pipelines()->built_count(), 2u);
}

TEST_F(VulkanBackendTest, PipelineCacheIsKeptAtShutdownAndReadAtTheNextStart) {
  std::vector<qv::GpuVertex> vertices;
  add_quad(vertices, 0, 0, 10, 10, {255, 0, 0});
  draw(vertices, {{0, 0, 0, 0, 6}}, style_clearing(0, 0, 0));
  // The properties are read while the backend lives, because its device handle is gone after the
  // reset below. They are needed afterwards to read the cache file for this device.
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(m_backend->device().physical_device(), &properties);
  // Destroying the backend is what writes the cache file.
  m_backend.reset();
  EXPECT_TRUE(std::filesystem::exists(cache_path()));
  // No partial file may stay beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(cache_path().string() + ".partial"));
  EXPECT_FALSE(qv::read_pipeline_cache(cache_path(), properties).empty());
  qv::VulkanBackendResult again = qv::make_vulkan_backend(m_window->window(), cache_path());
  EXPECT_TRUE(again.backend) << again.error;
}

TEST_F(VulkanBackendTest, OverlayStartsOnceAndDrawsOnTop) {
  // Starting needs a current ImGui context; without one it returns false and can be tried again
  // later.
  EXPECT_FALSE(m_backend->start_overlay());  // no overlay context yet
  ImGui::CreateContext();
  EXPECT_TRUE(m_backend->start_overlay());
  // A second start is harmless and reports success again.
  EXPECT_TRUE(m_backend->start_overlay());
  ImGuiIO& io = ImGui::GetIO();
  // ImGui needs a valid display size before NewFrame, and no window layer sets it in this test.
  io.DisplaySize = ImVec2(320, 240);
  for (int frame = 0; frame < 2; ++frame) {  // a new window shows from its second frame
    ImGui::NewFrame();
    ImGui::Begin("overlay");
    ImGui::TextUnformatted("text over the picture");
    ImGui::End();
    ImGui::Render();
  }
  // Without vertices the present below would pass without having drawn an overlay.
  ASSERT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  const std::uint64_t frames = m_backend->frame_count();
  m_backend->present(qv::FrameView{}, {}, 320, 240, ImGui::GetDrawData());
  EXPECT_EQ(m_backend->frame_count(), frames + 1);
  m_backend->stop_overlay();
  // Draw data may still be handed over after the overlay has stopped; the frame is shown all the
  // same. The context is destroyed last because GetDrawData needs it.
  m_backend->present(qv::FrameView{}, {}, 320, 240, ImGui::GetDrawData());
  EXPECT_EQ(m_backend->frame_count(), frames + 2);
  ImGui::DestroyContext();
}

TEST_F(VulkanBackendTest, NamedDeviceThatIsNotThereFailsTheStart) {
  // The fixture's backend goes first, so that the window is free for the new start.
  m_backend.reset();
  setenv("QV_VK_DEVICE", "no such GPU anywhere", 1);
  qv::VulkanBackendResult made = qv::make_vulkan_backend(m_window->window(), cache_path());
  // Cleared before the checks so that the name does not stay in the environment of this process.
  unsetenv("QV_VK_DEVICE");
  EXPECT_FALSE(made.backend);
  // A named device that is missing is an error that repeats the name, even though SetUp has just
  // found a usable device on the same machine.
  EXPECT_EQ(made.error, "Vulkan: GPU: none named like no such GPU anywhere");
}
// A camera-space quad (corners top left, top right, bottom left, bottom right) projected at the
// view's distance 200 round the centre (160, 120), untextured.
void add_camera_quad(std::vector<qv::GpuVertex>& out, const std::array<std::array<float, 3>, 4>& corners,
                     std::array<std::uint8_t, 3> color) {
  // The depth p[2] is a divisor and must not be zero. Depth and camera position are stored beside
  // the projected point, since the depth test and ambient occlusion work from them.
  qv::GpuVertex c[4];
  for (int i = 0; i < 4; ++i) {
    const auto& p = corners[i];
    c[i] = corner(p[0] * 200 / p[2] + 160, p[1] * 200 / p[2] + 120, color, 0, 0, 0, 0);
    c[i].in_screen[2] = p[2];
    for (int k = 0; k < 3; ++k) c[i].in_camera[k] = p[k];
  }
  for (int i : {0, 1, 2, 1, 3, 2}) out.push_back(c[i]);
}

// The floor 400 below the eye from 300 to 4000 ahead; the wall across it at 1500 (its foot at
// screen y 173).
const std::array<std::array<float, 3>, 4> FLOOR = {{{-3000, 400, 4000}, {3000, 400, 4000}, {-3000, 400, 300}, {3000, 400, 300}}};
// Projected, the wall reaches beyond the top and both sides of the picture, its top edge landing
// near y -147. It therefore fills everything above its foot and hides the floor behind it.
const std::array<std::array<float, 3>, 4> WALL = {{{-3000, -2000, 1500}, {3000, -2000, 1500}, {-3000, 400, 1500}, {3000, 400, 1500}}};

// Ambient occlusion darkens the floor where it meets a wall, and leaves an open floor and the
// middle of the wall as they are without it.
TEST_F(VulkanBackendTest, AmbientOcclusionDarkensACreaseOnly) {
  // Options and geometry are set afresh on each call, so the four pictures can be compared pixel
  // by pixel.
  const auto picture = [&](bool with_wall, float occlusion) {
    use_occlusion(occlusion);
    std::vector<qv::GpuVertex> vertices;
    add_camera_quad(vertices, FLOOR, {200, 200, 200});
    if (with_wall) add_camera_quad(vertices, WALL, {200, 200, 200});
    // The vertex count is 6 without the wall and 12 with it. Depth is on so that the wall covers
    // the far floor.
    const std::vector<qv::DrawRun> runs = {{0, 1, 1, 0, std::uint32_t(vertices.size())}};
    return draw(vertices, runs, style_clearing(0, 0, 0));
  };
  const qv::Image open_plain = picture(false, 0);
  const qv::Image open_occluded = picture(false, 1);
  const qv::Image crease_plain = picture(true, 0);
  const qv::Image crease_occluded = picture(true, 1);
  ASSERT_EQ(crease_occluded.width, 320u);
  EXPECT_GT(pixel_at(open_plain, 160, 178)[0], 100);  // not a blank picture
  // Row 178 shows the floor at depth 400 x 200 / 58, about 1379, which is some 120 in front of the
  // wall. Without a wall the pixel must match exactly; with one it must lose more than a tenth of
  // its brightness.
  EXPECT_EQ(pixel_at(open_occluded, 160, 178), pixel_at(open_plain, 160, 178));
  EXPECT_EQ(pixel_at(crease_occluded, 160, 90), pixel_at(crease_plain, 160, 90));
  EXPECT_LT(pixel_at(crease_occluded, 160, 178)[0], 0.9 * pixel_at(crease_plain, 160, 178)[0]);
}

// A textured wall occludes the floor where its texels are solid, and not where they are
// see-through, even when only part of its page is see-through.
TEST_F(VulkanBackendTest, AmbientOcclusionLooksThroughSeeThroughTexels) {
  // Layer 0 all solid; layer 1 see-through but for its top left 8 by 8 texels.
  qv::Image solid{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 200)};
  // The solid page has 200 in each byte, alpha included, so a texel need not have full alpha to
  // count as solid.
  qv::Image holed = solid;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      // The solid 8 x 8 corner keeps the page from being see-through throughout. On the wall it
      // falls beyond the picture's top left, so the compared pixels see just holes.
      if (x >= 8 || y >= 8) holed.pixels[(y * 256 + x) * 4 + 3] = 0;
    }
  }
  m_backend->upload_layer(0, solid);
  m_backend->upload_layer(1, holed);
  const auto picture = [&](int wall_layer, float occlusion) {
    use_occlusion(occlusion);
    std::vector<qv::GpuVertex> vertices;
    add_camera_quad(vertices, FLOOR, {200, 200, 200});
    // A negative layer means no wall, which gives the open floor to compare with.
    if (wall_layer >= 0) {
      add_camera_quad(vertices, WALL, {128, 128, 128});
      const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      const int corners[6] = {0, 1, 2, 1, 3, 2};
      // Vertices 0 to 5 are the floor. The wall's uv values are filled in here because
      // add_camera_quad leaves them at zero, and they must follow its corner order 0, 1, 2, 1, 3,
      // 2.
      for (std::size_t i = 6; i < 12; ++i) {
        vertices[i].in_flags[0] = std::uint8_t(wall_layer);
        vertices[i].in_flags[1] = 2;  // the texel's own colour
        vertices[i].in_uv[0] = uv[corners[i - 6]][0];
        vertices[i].in_uv[1] = uv[corners[i - 6]][1];
      }
    }
    const std::vector<qv::DrawRun> runs = {{0, 1, 1, 0, std::uint32_t(vertices.size())}};
    return draw(vertices, runs, style_clearing(0, 0, 0));
  };
  const qv::Image open_plain = picture(-1, 0);
  const qv::Image solid_plain = picture(0, 0);
  const qv::Image solid_occluded = picture(0, 1);
  const qv::Image holed_occluded = picture(1, 1);
  ASSERT_EQ(holed_occluded.width, 320u);
  EXPECT_GT(pixel_at(open_plain, 160, 178)[0], 100);  // not a blank picture
  EXPECT_LT(pixel_at(solid_occluded, 160, 178)[0], 0.9 * pixel_at(solid_plain, 160, 178)[0]);
  // The see-through wall must leave no trace: the floor is as bright as with no wall and no
  // occlusion, and the pixel at row 90 shows what lies behind the wall.
  EXPECT_EQ(pixel_at(holed_occluded, 160, 178), pixel_at(open_plain, 160, 178));
  EXPECT_EQ(pixel_at(holed_occluded, 160, 90), pixel_at(open_plain, 160, 90));
}
}  // namespace
