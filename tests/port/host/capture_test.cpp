// Tests of the picture capture: BMP bytes and how a capture run ends.
#include "port/platform/host/capture.h"

#include <cstdlib>
#include <memory>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/event_pump.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"
#include "tests/support/temp_dir.h"

namespace {
// Puts four bytes together, lowest first. The last byte is made unsigned before the shift because
// 0xFF << 24 does not fit a signed int, and the height of -2 read below has just that top byte.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Gives all 18 colour bytes a different value, pixel i holding 10i + 1, 10i + 2 and 10i + 3, so
// swapped channels, pixels or rows show. Three pixels take 9 bytes, which is no multiple of four
// and forces padding.
qv::Image odd_picture() {
  qv::Image image;
  image.width = 3;
  image.height = 2;
  for (std::uint8_t i = 0; i < 6; ++i) {
    image.pixels.insert(image.pixels.end(), {std::uint8_t(10 * i + 1), std::uint8_t(10 * i + 2),
                                             std::uint8_t(10 * i + 3), 255});
  }
  return image;
}

TEST(Capture, BmpOfAnOddWidthPadsEachRow) {
  const std::vector<std::uint8_t> bytes = qv::bmp_bytes(odd_picture());
  // A row of 9 bytes is padded to 12. Two rows make 24, and with the 54 bytes of headers the file
  // has 78.
  ASSERT_EQ(bytes.size(), 54u + 12 * 2);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(u32_at(bytes, 2), 78u);
  EXPECT_EQ(u32_at(bytes, 6), 0u);
  EXPECT_EQ(u32_at(bytes, 10), 54u);
  EXPECT_EQ(u32_at(bytes, 14), 40u);
  EXPECT_EQ(u32_at(bytes, 18), 3u);
  EXPECT_EQ(static_cast<std::int32_t>(u32_at(bytes, 22)), -2);  // rows top to bottom
  EXPECT_EQ(bytes[26] | bytes[27] << 8, 1);
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
  EXPECT_EQ(u32_at(bytes, 30), 0u);
  EXPECT_EQ(u32_at(bytes, 34), 24u);
  for (std::size_t at = 38; at < 54; ++at) EXPECT_EQ(bytes[at], 0) << at;
  // The first pixel 1, 2, 3 is stored as 3, 2, 1, since BMP puts blue first. Three zeros then fill
  // each row from 9 to 12 bytes.
  const std::vector<std::uint8_t> rows = {3,  2,  1,  13, 12, 11, 23, 22, 21, 0, 0, 0,
                                          33, 32, 31, 43, 42, 41, 53, 52, 51, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.end()), rows);
}

// The runs end the process, so the tests call run_capture inside EXPECT_EXIT, which runs it in a
// child process. The parent then sees the exit code, the text on stderr and the file left on disk.
class CaptureRun : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    // The picture the recording backend hands out when it is asked for a capture.
    setup.capture = odd_picture();
  }
  void TearDown() override {
    unsetenv("QV_CAPTURE");
    unsetenv("QV_CAPTURE_FRAME");
    qvtest::reset_host_state();
  }
  // Presents pictures until the capture ends the program; with `exposures`, the program has a
  // window, which the window system finds uncovered that many times before each picture.
  void run_capture(const std::string& path, const char* frame, int exposures = 0) {
    setenv("QV_CAPTURE", path.c_str(), 1);
    if (frame != nullptr) setenv("QV_CAPTURE_FRAME", frame, 1);
    // Has to come after the setenv calls, so that the switches are taken from the variables just
    // set.
    qv::capture_reset_switches();
    SDL_Init(exposures > 0 ? SDL_INIT_VIDEO : SDL_INIT_EVENTS);
    if (exposures > 0) qv::host.window = SDL_CreateWindow("capture", 320, 240, 0);
    if (with_backend) qv::renderer_start(qvtest::make_render_recorder(log, setup));
    // The limit keeps a run whose capture never comes from hanging. It then ends with code 9,
    // which no test here expects.
    for (int i = 1; i <= 1000; ++i) {
      for (int e = 0; e < exposures; ++e) {
        SDL_Event exposed{};
        exposed.type = SDL_EVENT_WINDOW_EXPOSED;
        exposed.window.windowID = SDL_GetWindowID(qv::host.window);
        SDL_PushEvent(&exposed);
        qv::host_poll();
      }
      qv::frontend_present(0);
      // Printed only when the present returns, so the last number on stderr is one less than the
      // captured picture's.
      std::fprintf(stderr, "presented %d\n", i);
    }
    std::exit(9);
  }

  std::shared_ptr<qvtest::RenderRecording> log = std::make_shared<qvtest::RenderRecording>();
  qvtest::RecordingBackendSetup setup;
  bool with_backend = true;
  qvtest::TempDir dir;
};

TEST_F(CaptureRun, WritesTheHundredthPictureAndEndsWithZero) {
  const std::string path = (dir / "shot.bmp").string();
  // The hundredth present ends the program before its line is printed. The $ pins "presented 99"
  // to the end of the output, so a later capture fails the match too.
  EXPECT_EXIT(run_capture(path, nullptr), testing::ExitedWithCode(0), "presented 99\n$");
  EXPECT_EQ(qvtest::read_file(path).size(), 78u);
}

TEST_F(CaptureRun, TheChosenFrameIsCaptured) {
  const std::string path = (dir / "third.bmp").string();
  EXPECT_EXIT(run_capture(path, "3"), testing::ExitedWithCode(0), "presented 2\n$");
}

// The window system's redraws are not counted: how many come depends on the other windows on
// the screen, so counting them would capture another moment of play.
TEST_F(CaptureRun, RedrawsOfAnUncoveredWindowAreNotCounted) {
  const std::string path = (dir / "third.bmp").string();
  // Two redraws come before each present. If they counted, the third picture would fall in the
  // first round and no "presented" line would appear at all.
  EXPECT_EXIT(run_capture(path, "3", 2), testing::ExitedWithCode(0), "presented 2\n$");
}

TEST_F(CaptureRun, AFileThatCannotBeWrittenFailsTheRun) {
  // Nothing creates the directory "missing", so the file cannot be opened for writing.
  const std::string path = (dir / "missing" / "shot.bmp").string();
  EXPECT_EXIT(run_capture(path, "1"), testing::ExitedWithCode(1), "\\[capture\\] cannot write");
}

TEST_F(CaptureRun, NoPictureToCaptureIsFatal) {
  // Makes run_capture skip renderer_start.
  with_backend = false;  // the renderer then has no picture to give
  EXPECT_EXIT(run_capture((dir / "none.bmp").string(), "1"), testing::ExitedWithCode(1),
              "Cannot capture the picture.");
}
}  // namespace
