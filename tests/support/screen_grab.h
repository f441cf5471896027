// tests/support/screen_grab.h: a private X server of its own for runs of the real program with a
// window, and the pixels of its screen as the player would see them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
// Pixels as 0xRRGGBB, row by row from the top-left corner.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Runs Xvfb on a free display for as long as it lives, so no other test's window covers ours.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return m_name; }  // such as ":12"; empty when it did not start
  const std::string& skip_reason() const { return m_skip_reason; }
  // The screen's top-left rectangle; empty pixels when it cannot be read.
  ScreenPicture grab(int width, int height) const;
  // The part of the screen the shown window of process `pid` covers, as the player sees it; empty
  // pixels when that process shows no window.
  ScreenPicture grab_window_of(int pid) const;
  // The same once `frames` more pictures have been presented, however long a busy machine takes to
  // present them (a test failure when they never come); `client` is the agent shell of process
  // `pid`.
  ScreenPicture grab_window_after(AgentClient& client, int pid, long long frames) const;
  // Raises the shown window of process `pid` and gives it the keyboard focus, as a player clicking
  // on it would; false when that process shows no window yet.
  bool focus_window_of(int pid) const;
  // Takes the keyboard focus from every window, as a player clicking outside them would.
  void focus_nothing() const;
  // Whether any window is shown on the screen, whoever shows it (a message box has no process id).
  bool shows_a_window() const;

 private:
  std::unique_ptr<Child> m_server;
  std::string m_name;
  std::string m_skip_reason;
};

// Options for a run of the program in a window on `display` in its own user folder, with the agent
// shell on `port`: no crash window, no leak checks (skip_leak_checks), no capture, no beacon and
// no test switch that opens a window of its own.
ProcessOptions windowed_options(const TempDir& dir, const PrivateDisplay& display, int port);

// Options for a run of the program in a window on the test's own display (DISPLAY) in its own user
// folder, until it saves picture number `frame` as `file` in that folder: no crash window, no leak
// checks, no pause when the window loses the focus, a four-minute limit.
ProcessOptions capture_run_options(const TempDir& dir, const std::string& file, int frame);

// A run of the program on the synthetic world at `dir`/tree (from the start, past the intro, at full
// speed) with `options` from capture_run_options, and the picture it saved as `file` in `dir`;
// `skipped` tells why when the machine has no Vulkan device.
struct WorldCapture {
  ProcessResult result;
  ScreenPicture picture;
  std::string skipped;
};
WorldCapture capture_world(const TempDir& dir, const std::string& file, const ProcessOptions& options);

// The program started on the synthetic world in a window on `display`, in a folder of its own (with
// the first-run setup still to come when `first_run`), and a client of its agent shell.
struct WindowedRun {
  WindowedRun(const std::string& program, const PrivateDisplay& display, bool first_run);
  bool connect();  // waits up to 90 s for the shell
  TempDir dir;
  int port = 0;
  std::unique_ptr<Child> child;
  AgentClient client;
};

// A picture the program's capture saved (a 24-bit top-down BMP); empty pixels when it is not one.
ScreenPicture read_capture(const std::filesystem::path& path);
// The bytes of a picture the program's capture saved, after its BMP header; empty when the file is
// shorter than the header.
std::vector<unsigned char> capture_bytes(const std::filesystem::path& path);
// How many pixels two pictures of one size differ in.
std::size_t pixels_differing(const ScreenPicture& a, const ScreenPicture& b);
// Where two pictures of one size differ, for a notice line the game draws in the upper left part of
// the picture: the pixels that differ there and their rows' span, the pixels that differ elsewhere,
// and the screen pixels a game pixel (of the 320 by 240 picture) covers.
struct NoticeDifference {
  std::size_t upper_left = 0, elsewhere = 0;
  int rows = 0;
  std::size_t game_pixel = 1;
};
NoticeDifference notice_difference(const ScreenPicture& shown, const ScreenPicture& gone);
// How many different colours a picture holds, counted up to `enough`.
std::size_t colours_in(const ScreenPicture& picture, std::size_t enough);
}  // namespace qvtest
