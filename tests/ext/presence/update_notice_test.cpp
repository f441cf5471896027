// tests/ext/presence/update_notice_test.cpp: the update notice in the overlay against a local release feed:
// told once, only on the title and over no other surface; its buttons by keyboard: the download
// page handed to the system's link opener as the one argument, later, and skipping for good.
#include "port/ext/presence/update_notice.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "libquenlor/src/presence/update_check.h"
#include "port/ext/extensions.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/title/title.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

SDL_Event key(SDL_Window* window, SDL_EventType type, SDL_Keycode code) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = SDL_GetWindowID(window);
  event.key.key = code;
  event.key.down = type == SDL_EVENT_KEY_DOWN;
  return event;
}

class UpdateNotice : public qvtest::OverlayFixture {
 protected:
  void before_start() override {
    qvtest::write_file(folder / "settings.json",
                       R"({"overlay": {"setup_seen": 2}, "discord": {"enabled": false}})");
    // The page address carries shell syntax: a link opener run through a shell would make the file.
    page = "https://releases.example/quenlor1/v0.3.0?from=notice&x=$(touch${IFS}" +
           (folder / "opened-by-a-shell").string() + ")";
    qvtest::write_file(folder / "latest.json",
                       R"({"tag_name": "v0.3.0", "html_url": ")" + page + R"("})");
    // The system's link opener of this test: writes how many arguments it had and each one.
    std::filesystem::create_directory(folder / "bin");
    opener_record = folder / "bin" / "xdg-open.args";
    qvtest::write_file(folder / "bin" / "xdg-open",
                       "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\" && "
                       "mv \"$0.args.tmp\" \"$0.args\"\n");
    chmod((folder / "bin" / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    setenv("PATH", ((folder / "bin").string() + ":" + (path != nullptr ? path : "")).c_str(), 1);
    setenv("QV_UPDATE_CHECK", "force", 1);
    setenv("QV_TEST_UPDATE_URL", ("file://" + (folder / "latest.json").string()).c_str(), 1);
  }
  void start_again() {
    qv::ext::shutdown();
    testing::internal::CaptureStdout();
    started = qv::ext::start(shown, qv::ext::Overlay::On);
    printed += testing::internal::GetCapturedStdout();
  }
  // Polls, keeping what it and the check's thread print meanwhile.
  void poll() {
    testing::internal::CaptureStdout();
    qv::ext::poll();
    std::this_thread::sleep_for(5ms);
    printed += testing::internal::GetCapturedStdout();
  }
  // Polls until the check's answer is taken (the settings note names the release).
  bool release_known() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (qv::ext::update_notice_setting_note().empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      poll();
    }
    return true;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) qv::ext::build_overlay(640, 480);
  }
  // A key pressed and let go over a few overlay frames.
  void press(SDL_Keycode code) {
    qv::ext::process_event(key(shown, SDL_EVENT_KEY_DOWN, code));
    frames(2);
    qv::ext::process_event(key(shown, SDL_EVENT_KEY_UP, code));
    frames(2);
  }
  std::string page;
  std::filesystem::path opener_record;
};

TEST_F(UpdateNotice, ToldOnceOnTheTitleOverNoOtherSurfaceAndOpensOnlyTheReleasePage) {
  ASSERT_TRUE(started);
  ASSERT_TRUE(release_known()) << printed;
  EXPECT_EQ(qv::ext::update_notice_setting_note(), "Quenlor1 0.3.0 is available.");
  EXPECT_FALSE(qv::ext::update_notice_open()) << "not on the title yet";
  qv::title_open();
  qv::ext::overlay_set_open(true);
  poll();
  EXPECT_FALSE(qv::ext::update_notice_open()) << "the overlay is open";
  qv::ext::overlay_set_open(false);
  poll();
  ASSERT_TRUE(qv::ext::update_notice_open());
  EXPECT_NE(printed.find("[update] telling the player about v0.3.0\n"), std::string::npos);
  EXPECT_TRUE(qv::ext::pause_requested());
  EXPECT_TRUE(qv::ext::overlay_captures_input());

  frames(2);
  press(SDLK_SPACE);  // the download page's button has the keyboard focus
  EXPECT_FALSE(qv::ext::update_notice_open());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(opener_record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(qvtest::read_file(opener_record), "1\n" + page + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "opened-by-a-shell"));

  poll();
  EXPECT_FALSE(qv::ext::update_notice_open()) << "told once a run";
  EXPECT_GT(qv::ext::update_notice_badge_width_px(), 0.0f);
  EXPECT_EQ(qv::ext::update_notice_setting_note(), "Quenlor1 0.3.0 is available.");
}

TEST_F(UpdateNotice, LaterKeepsTheBadgeAndSkippingHidesTheReleaseForGood) {
  ASSERT_TRUE(started);
  qv::title_open();
  ASSERT_TRUE(release_known()) << printed;
  poll();
  ASSERT_TRUE(qv::ext::update_notice_open());
  frames(2);
  press(SDLK_ESCAPE);  // as "Later"
  EXPECT_FALSE(qv::ext::update_notice_open());
  EXPECT_FALSE(std::filesystem::exists(opener_record));
  EXPECT_GT(qv::ext::update_notice_badge_width_px(), 0.0f);
  EXPECT_EQ(quenlor::update_state_load(folder / "update.json").skipped, "");

  // The next start, forced to read the feed again: the notice once more, then skipped.
  start_again();
  ASSERT_TRUE(started);
  ASSERT_TRUE(release_known()) << printed;
  poll();
  ASSERT_TRUE(qv::ext::update_notice_open());
  frames(2);
  press(SDLK_RIGHT);
  press(SDLK_SPACE);  // "Skip this version"
  EXPECT_FALSE(qv::ext::update_notice_open());
  EXPECT_FALSE(std::filesystem::exists(opener_record));
  EXPECT_EQ(quenlor::update_state_load(folder / "update.json").skipped, "v0.3.0");
  EXPECT_EQ(qv::ext::update_notice_badge_width_px(), 0.0f);
  EXPECT_EQ(qv::ext::update_notice_setting_note(), "");
}
}  // namespace
