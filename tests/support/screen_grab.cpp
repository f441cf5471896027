// tests/support/screen_grab.cpp: a private X server of its own for runs of the real program with a
// window, and the pixels of its screen as the player would see them.
#include "tests/support/screen_grab.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <signal.h>

#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

// Last, as Xlib's macros (None among them) would clash with the game's names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace qvtest {
namespace {
// Starts an Xvfb process, takes its display name from its output, and lets tests read pixels, move
// the focus and look for windows there, each call over a short-lived Xlib connection of its own.
// An empty m_name marks a server that did not start, and the calls then do nothing or give an
// empty or false result. A process's window is found through its _NET_WM_PID property. The rest
// sets up runs of the program, reads the BMP a run saves into the same 0xRRGGBB form as the screen
// grabs, and compares such pictures.
constexpr const char* XVFB = "/usr/bin/Xvfb";
}  // namespace

PrivateDisplay::PrivateDisplay() {
  if (!std::filesystem::exists(XVFB)) {
    m_skip_reason = "no Xvfb";
    return;
  }
  // Xvfb picks a free display and names it on the descriptor given: here its standard output.
  m_server =
      std::make_unique<Child>(XVFB, std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                                             "1280x1024x24", "-nolisten", "tcp"});
  // The newline ends the display number, so waiting for it keeps a half-written number from being
  // used.
  m_server->wait_for_output("\n", std::chrono::seconds(20));
  const std::string& out = m_server->out();
  const std::size_t end = out.find('\n');
  // No newline means no complete answer in time. With "12\n" on the output, end is 2 and the name
  // becomes ":12".
  if (end == std::string::npos || end == 0) {
    m_skip_reason = "Xvfb did not start: " + m_server->err();
    return;
  }
  m_name = ":" + out.substr(0, end);
}

PrivateDisplay::~PrivateDisplay() {
  // There is no server when the Xvfb binary was not found.
  if (!m_server) return;
  m_server->signal(SIGTERM);
  m_server->finish(std::chrono::seconds(10));
}

namespace {
// The rectangle of the root window at (x, y) of that size, as the screen shows it.
ScreenPicture read_screen(Display* display, int x, int y, int width, int height) {
  ScreenPicture picture;
  // Reading the root window rather than a client window includes whatever covers that window. The
  // rectangle must lie within the screen: otherwise the X server answers with an error, and Xlib's
  // default handler ends the process.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.reserve(std::size_t(width) * std::size_t(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // The mask keeps the three colour bytes, so these pixels compare directly with those of
      // read_capture.
      picture.pixels.push_back(std::uint32_t(XGetPixel(image, column, row)) & 0xFFFFFFu);
    }
  }
  // Frees the pixel data along with the image structure.
  XDestroyImage(image);
  return picture;
}
}  // namespace

ScreenPicture PrivateDisplay::grab(int width, int height) const {
  if (m_name.empty()) return {};
  Display* display = XOpenDisplay(m_name.c_str());
  if (display == nullptr) return {};
  ScreenPicture picture = read_screen(display, 0, 0, width, height);
  XCloseDisplay(display);
  return picture;
}

namespace {
// The first shown window under `window` (itself included) whose _NET_WM_PID is `pid`; 0 when none.
Window window_of(Display* display, Window window, Atom pid_atom, int pid) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item. A window without the property still gives Success, but with null
    // data, hence the second test.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      // Xlib hands over format 32 items as longs, even where a long has 64 bits, so the data is
      // read as unsigned long and then narrowed.
      const bool ours = format == 32 && count == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
      if (ours) return window;
    }
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int child_count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &child_count)) {
    // Stops at the first match, as the result is a single window.
    for (unsigned int i = 0; i < child_count && found == 0; ++i) {
      found = window_of(display, children[i], pid_atom, pid);
    }
    if (children != nullptr) XFree(children);
  }
  return found;
}
}  // namespace

bool PrivateDisplay::focus_window_of(int pid) const {
  if (m_name.empty()) return false;
  Display* display = XOpenDisplay(m_name.c_str());
  if (display == nullptr) return false;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const Window window = window_of(display, DefaultRootWindow(display), pid_atom, pid);
  if (window != 0) {
    XRaiseWindow(display, window);
    // The X server refuses the focus to a window that is not viewable; window_of returns viewable
    // ones only. Should the window vanish later, the focus falls back to the pointer root.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    // Waits until the server has handled both requests, so the focus has been dealt with before
    // the caller goes on.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

void PrivateDisplay::focus_nothing() const {
  if (m_name.empty()) return;
  Display* display = XOpenDisplay(m_name.c_str());
  if (display == nullptr) return;
  // With None as the focus window, the server discards key presses until a new focus is set.
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

bool PrivateDisplay::shows_a_window() const {
  if (m_name.empty()) return false;
  Display* display = XOpenDisplay(m_name.c_str());
  if (display == nullptr) return false;
  bool shown = false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int child_count = 0;
  // Looks at the root's direct children only, which is enough: a nested window is viewable only if
  // its ancestors are.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &child_count)) {
    for (unsigned int i = 0; i < child_count && !shown; ++i) {
      XWindowAttributes attributes;
      shown = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return shown;
}

ScreenPicture PrivateDisplay::grab_window_of(int pid) const {
  if (m_name.empty()) return {};
  Display* display = XOpenDisplay(m_name.c_str());
  if (display == nullptr) return {};
  ScreenPicture picture;
  const Window window =
      window_of(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), pid);
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = 0;
  // Translating the window's own (0, 0) gives its place on the root window, even when it is nested
  // in another window, where attributes.x would be relative to the parent.
  if (window != 0 && XGetWindowAttributes(display, window, &attributes) &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    // Cuts off what reaches past the right or bottom edge, to keep read_screen within the screen:
    // a window 800 wide at x = 600 on a 1280 wide screen gives min(800, 680) = 680.
    const int width = std::min(attributes.width, WidthOfScreen(attributes.screen) - x);
    const int height = std::min(attributes.height, HeightOfScreen(attributes.screen) - y);
    // A window that starts left of or above the screen is not cut but gives an empty picture.
    if (x >= 0 && y >= 0 && width > 0 && height > 0) picture = read_screen(display, x, y, width, height);
  }
  XCloseDisplay(display);
  return picture;
}

ScreenPicture PrivateDisplay::grab_window_after(AgentClient& client, int pid, long long frames) const {
  // The present count is read first, so the wait is for frames presented after this call began.
  wait_frames(client, frames_presented(client), frames);
  return grab_window_of(pid);
}

// Both pictures must have the same size, since the index computed from the first is used in the
// second as well.
NoticeDifference notice_difference(const ScreenPicture& shown, const ScreenPicture& gone) {
  NoticeDifference out;
  // Start values beyond either end, so the first differing row sets both.
  int top = shown.height, bottom = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::size_t i = std::size_t(y) * shown.width + x;
      if (shown.pixels[i] == gone.pixels[i]) continue;
      // The left three quarters of the upper half: in a 1280 by 960 picture, x below 960 and y
      // below 480.
      const bool upper_left = x < shown.width * 3 / 4 && y < shown.height / 2;
      ++(upper_left ? out.upper_left : out.elsewhere);
      if (upper_left) top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // The distance between the first and last differing row, so rows 10 to 17 give 7. It is negative
  // when nothing differs in the upper left part.
  out.rows = bottom - top;
  // Whole-number scales multiplied: 1280 by 960 gives 4 * 4 = 16 screen pixels.
  out.game_pixel = std::size_t(shown.width / 320) * std::size_t(shown.height / 240);
  return out;
}

ProcessOptions windowed_options(const TempDir& dir, const PrivateDisplay& display, int port) {
  ProcessOptions options = isolated_options(dir);
  options.env["DISPLAY"] = display.name();
  options.env["SDL_VIDEO_DRIVER"] = "x11";
  options.env["SDL_AUDIO_DRIVER"] = "dummy";
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_CRASH_WINDOW"] = "0";
  skip_leak_checks(options);
  // Appends to the list isolated_options may have filled, where an assignment would drop its
  // entries.
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_CAPTURE", "QV_TEST_SETTINGS",
                                             "QV_TEST_LANGUAGE_TASK", "WAYLAND_DISPLAY"});
  options.limit = std::chrono::seconds(180);
  return options;
}

// The options must come from capture_run_options with the same `dir` and `file`, as the picture is
// read from where QV_CAPTURE told the program to save it.
WorldCapture capture_world(const TempDir& dir, const std::string& file, const ProcessOptions& options) {
  WorldCapture out;
  out.result = run_quenlor({"--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  // Checked before the picture is read, so that a machine without a suitable device is reported as
  // skipped and not as an empty picture.
  if (out.result.err.find("none suitable") != std::string::npos) {
    out.skipped = "no Vulkan device: " + out.result.err;
    return out;
  }
  out.picture = read_capture(dir / file);
  return out;
}

ProcessOptions capture_run_options(const TempDir& dir, const std::string& file, int frame) {
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"SDL_VIDEO_DRIVER", "x11"},
                 {"SDL_AUDIO_DRIVER", "dummy"},
                 {"QV_CRASH_WINDOW", "0"},
                 {"QV_TEST_NO_PAUSE", "1"},
                 {"QV_CAPTURE", (dir / file).string()},
                 {"QV_CAPTURE_FRAME", std::to_string(frame)}};
  skip_leak_checks(options);
  // Variables removed from the run's environment, so that settings of the calling shell don't
  // change the picture.
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_VK_DEVICE", "QV_VK_VALIDATION", "QV_AGENT", "QV_TRACE"};
  options.working_directory = dir.path().string();
  options.limit = std::chrono::minutes(4);  // lavapipe under a sanitizer on a busy machine
  return options;
}

std::vector<unsigned char> capture_bytes(const std::filesystem::path& path) {
  const std::string bytes = read_file(path);
  // A BMP's 14-byte file header and 40-byte info header make 54 bytes; a file of just that size
  // gives an empty result too.
  if (bytes.size() < 54) return {};
  return std::vector<unsigned char>(bytes.begin() + 54, bytes.end());
}

ScreenPicture read_capture(const std::filesystem::path& path) {
  const std::string bytes = read_file(path);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    // Little-endian, highest byte first into the value: the bytes 00 05 00 00 give 0x500 = 1280.
    // It does no bounds check, so it may be called only after the size test below.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
  };
  ScreenPicture picture;
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return picture;
  // A BMP marks top-down rows with a negative height, so the sign is turned. A bottom-up file ends
  // up negative here and is refused below.
  const int width = static_cast<int>(u32(18)), height = -static_cast<std::int32_t>(u32(22));
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4
  // = 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  if (width <= 0 || height <= 0 || bytes.size() < 54 + stride * height) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 54 + y * stride + x * 3;
      // The file stores blue, green, red, so the third byte becomes the top one of 0xRRGGBB.
      picture.pixels.push_back(static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
                               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
                               static_cast<std::uint8_t>(bytes[at]));
    }
  }
  return picture;
}

std::size_t pixels_differing(const ScreenPicture& a, const ScreenPicture& b) {
  // Pictures with different pixel counts count as wholly different, so an empty one against 640 by
  // 480 gives 307200. Two empty ones give 0.
  if (a.pixels.size() != b.pixels.size()) return std::max(a.pixels.size(), b.pixels.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

std::size_t colours_in(const ScreenPicture& picture, std::size_t enough) {
  std::set<std::uint32_t> seen;
  for (const std::uint32_t pixel : picture.pixels) {
    seen.insert(pixel);
    // Ends the scan early, as callers only need to know whether there are `enough` colours.
    if (seen.size() >= enough) break;
  }
  return seen.size();
}

// The folder is declared before the child, so it is made first and outlives the child on
// destruction.
WindowedRun::WindowedRun(const std::string& program, const PrivateDisplay& display, bool first_run)
    : port(free_loopback_port()) {
  make_world_tree(dir / "tree", TreeLanguage::English);
  const ProcessOptions options = windowed_options(dir, display, port);
  // Must come before the child starts, as the program would otherwise already be running without
  // it.
  if (!first_run) skip_first_run_setup(dir);
  child = std::make_unique<Child>(program, std::vector<std::string>{"--skip-intro", "--data", (dir / "tree").string()},
                                  options);
}

bool WindowedRun::connect() { return client.connect(port, std::chrono::seconds(90)); }
}  // namespace qvtest
