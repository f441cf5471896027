// port/ext/setup/setup_overlay.h: the first-run setup drawn as one Dear ImGui window over the game, turning
// what the player does in it into actions that run on the setup after the frame is drawn.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "libquenlor/src/setup/setup.h"

namespace qv::ext {
using SetupAction = std::function<void(quenlor::Setup&)>;

class SetupOverlayScreen final : public quenlor::SetupScreen {
 public:
  ~SetupOverlayScreen() override {}
  void show(const quenlor::SetupPageView& shown) override;
  void close() override;
  // Draws this frame's setup window (inside a Dear ImGui frame) and appends the player's actions.
  void draw(std::vector<SetupAction>& actions);

  const std::optional<quenlor::SetupPageView>& shown() const { return view; }
  bool page_changed_now() const { return page_changed; }

 private:
  std::optional<quenlor::SetupPageView> view;
  bool page_changed = false;  // a new step or page; no control has taken the keyboard focus yet
  bool pad = false;           // the last input came from a gamepad
  bool held = false;          // a control was active or a list open last frame: shortcuts wait
};
}  // namespace qv::ext
