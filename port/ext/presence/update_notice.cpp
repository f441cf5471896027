// port/ext/presence/update_notice.cpp: the notice of a newer release, checked at launch at most once an
// hour: the check's thread, the window on the title screen and the menu bar's badge.
#include "port/ext/presence/update_notice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <SDL3/SDL.h>
#include <imgui.h>

#include "libquenlor/src/presence/update_check.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "port/platform/disc/patch_download.h"

namespace qv::ext {
namespace {
// Looks for a newer release on a background thread and tells the player about it once, on the
// title screen, with a badge that stays afterwards. The start call launches a detached thread,
// which leaves its answer in a mutex-guarded object. The poll copies that answer into the notice,
// and the window and the badge are drawn from there. Skipping writes the release's tag to the
// state file and hides the badge, while closing the window with Later leaves the badge in place.
constexpr const char* RUNNING = QUENLOR_VERSION;
constexpr const char* BADGE = "Update available!";

// The check's answer, shared by the check thread (which stores it once) and the notice.
struct Found {
  // Guards release, which one thread writes and the other reads.
  std::mutex mutex;
  std::optional<quenlor::UpdateRelease> release;
};

// Used by the start, poll and draw functions without a lock; the check thread never touches it.
struct Notice {
  std::optional<quenlor::UpdateRelease> release;
  bool told = false;        // the player was told this run
  bool open = false;        // the window shows
  bool focus_next = false;  // focus the window when it next appears
  bool hidden = false;      // the badge is hidden for the rest of the run
};

// Shared with the detached thread, which holds its own reference, so the object lives until both
// sides have let go of it.
std::shared_ptr<Found> s_found;
std::filesystem::path s_state_file;
Notice s_notice;

// Runs on the detached thread, so it takes its arguments by value: the caller's locals are gone by
// the time it reads them.
void check(std::shared_ptr<Found> found, std::filesystem::path state_file, quenlor::UpdatePace pace,
           std::string address) {
  quenlor::UpdateCheckRequest request;
  request.running_version = RUNNING;
  request.state_file = std::move(state_file);
  request.now_s = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  request.pace = pace;
  request.fetch = [&address]() -> std::optional<std::string> {
    std::string error;
    const std::optional<std::vector<std::uint8_t>> body = patch_archive_download(address, error);
    if (!body) {
      std::printf("[update] cannot reach the releases\n");
      return std::nullopt;
    }
    return std::string(body->begin(), body->end());
  };
  // Runs before the lock is taken, so a slow download never holds up the poll; the lock covers
  // only the handover.
  std::optional<quenlor::UpdateRelease> release = quenlor::update_check_run(request);
  if (release)
    std::printf("[update] %s is available (running %s)\n", release->tag.c_str(), RUNNING);
  const std::lock_guard lock(found->mutex);
  found->release = std::move(release);
}

// Needs a release to be present. One leading v is dropped, so a tag "v1.2" is shown as "1.2" and
// "1.2" stays as it is.
std::string shown_version() {
  const std::string& tag = s_notice.release->tag;
  return !tag.empty() && (tag[0] == 'v' || tag[0] == 'V') ? tag.substr(1) : tag;
}

std::string availability_line() { return "Quenlor1 " + shown_version() + " is available."; }

void open_page() {
  const std::string& address = s_notice.release->address;
  // SDL hands the address to the system's link opener as one argument; no shell reads it.
  if (!SDL_OpenURL(address.c_str())) {
    std::printf("[update] cannot open %s: %s\n", address.c_str(), SDL_GetError());
  }
}

void skip_release() {
  if (s_notice.release) quenlor::update_check_skip(s_state_file, s_notice.release->tag);
  // Set even without a release, so the badge goes at once; the state file is what carries the skip
  // beyond this run.
  s_notice.hidden = true;
}

// Gold buttons, for the one choice the notice is about.
void push_gold() {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.83f, 0.69f, 0.22f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.86f, 0.75f, 0.38f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.89f, 0.80f, 0.49f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.07f, 0.02f, 1.0f));
}
// The count must match the four pushes in push_gold, or the colours leak into other widgets.
void pop_gold() { ImGui::PopStyleColor(4); }

bool badge_shown() { return s_notice.release && !s_notice.hidden; }
}  // namespace

void update_notice_start() {
  const char* asked = std::getenv("QV_UPDATE_CHECK");
  const std::string_view choice = asked != nullptr ? asked : "";
  // "0" stops the check whatever the setting says, and "force" runs it even when the setting is
  // off. Other text leaves the choice to the setting.
  if (choice == "0") return;
  const bool forced = choice == "force";
  if (!forced && !settings().update_check) return;
  const std::filesystem::path folder = user_dir();
  if (folder.empty()) return;
  const char* test_address = std::getenv("QV_TEST_UPDATE_URL");
  std::string address = test_address != nullptr ? test_address : QUENLOR_RELEASE_FEED;
  s_found = std::make_shared<Found>();
  s_state_file = folder / "update.json";
  s_notice = Notice{};
  std::thread(check, s_found, s_state_file,
              forced ? quenlor::UpdatePace::Forced : quenlor::UpdatePace::Normal,
              std::move(address))
      .detach();
}

void update_notice_poll() {
  // Locks only until an answer has been copied; after that the notice's own copy is used.
  if (!s_notice.release && s_found) {
    const std::lock_guard lock(s_found->mutex);
    s_notice.release = s_found->release;
  }
  // An answer that comes during play waits here until the title is open with neither the overlay
  // nor a mod's pause in the way. Because told is set only past this test, the notice is delayed,
  // not lost.
  if (!s_notice.release || s_notice.told || !title_is_open() || overlay_open() ||
      mods_pause_requested()) {
    return;
  }
  s_notice.told = true;
  std::printf("[update] telling the player about %s\n", s_notice.release->tag.c_str());
  s_notice.open = true;
  s_notice.focus_next = true;
}

bool update_notice_open() { return s_notice.open; }

void update_notice_draw() {
  if (!s_notice.open || !s_notice.release) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A height of 0 lets ImGui fit the window to its contents; the width follows the font size.
  ImGui::SetNextWindowSize(ImVec2(26.0f * ImGui::GetFontSize(), 0.0f));
  if (s_notice.focus_next) {
    ImGui::SetNextWindowFocus();
    s_notice.focus_next = false;
  }
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  bool download = false, skip = false, later = false;
  if (ImGui::Begin("Update available", nullptr, FLAGS)) {
    ImGui::TextWrapped("%s", availability_line().c_str());
    ImGui::TextDisabled("You have %s.", RUNNING);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Three equal buttons and the two gaps between them: 416 wide with a spacing of 8 gives (416 -
    // 16) / 3, about 133 each.
    const ImVec2 size((ImGui::GetContentRegionAvail().x - 2.0f * spacing) / 3.0f, 0.0f);
    push_gold();
    // The focus call applies to the next widget, so it must stand before the button. It is made
    // only as the window appears, or the focus would be pulled back each frame.
    if (ImGui::IsWindowAppearing()) {
      ImGui::SetKeyboardFocusHere();
      ImGui::SetNavCursorVisible(true);  // so that the keyboard's activation reaches it at once
    }
    download = ImGui::Button("Download page", size);
    pop_gold();
    // Asks about the item drawn last, so it has to come before the next button.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s_notice.release->address.c_str());
    ImGui::SameLine();
    skip = ImGui::Button("Skip this version", size);
    ImGui::SameLine();
    later = ImGui::Button("Later", size);
    // False turns key repeat off, so a held key counts once.
    later = later || ImGui::IsKeyPressed(ImGuiKey_Escape, false) ||
            ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
  }
  // ImGui requires End whatever Begin returned, so it stands outside the block.
  ImGui::End();
  if (download) open_page();
  if (skip) skip_release();
  if (download || skip || later) s_notice.open = false;
}

float update_notice_badge_width_px() {
  if (!badge_shown()) return 0.0f;
  // SmallButton drops the vertical frame padding but keeps the horizontal, hence the text plus
  // padding on both sides.
  return ImGui::CalcTextSize(BADGE).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void update_notice_draw_badge() {
  if (!badge_shown()) return;
  push_gold();
  const bool clicked = ImGui::SmallButton(BADGE);
  // Popped before the popup begins, so its items keep the normal colours.
  pop_gold();
  if (clicked) ImGui::OpenPopup("##update_badge");
  // EndPopup may be called only when BeginPopup returned true, hence the early return.
  if (!ImGui::BeginPopup("##update_badge")) return;
  ImGui::TextDisabled("%s %s (you have %s)", "Quenlor1", shown_version().c_str(), RUNNING);
  ImGui::Separator();
  if (ImGui::MenuItem("Open download page")) open_page();
  if (ImGui::MenuItem("Skip this version")) skip_release();
  if (ImGui::MenuItem("Hide until next launch")) s_notice.hidden = true;
  ImGui::EndPopup();
}

std::string update_notice_setting_note() { return badge_shown() ? availability_line() : ""; }
}  // namespace qv::ext
