// tests/support/menu_host.cpp: a headless host for the game's menus in module tests: SDL events, a fake
// clock, recorded frames, the memory arena and synthetic worlds with their menu resources ready.
#include "tests/support/menu_host.h"

#include <cstdio>
#include <cstdlib>

#include <SDL3/SDL.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/render/display.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/render.h"
#include "src/lib/memory_arena.h"
#include "tests/support/host_state.h"
#include "tests/support/language_folders.h"

namespace qvtest {
MenuHost::MenuHost(std::vector<qv::Language> languages, qv::Language language) {
  SDL_Init(SDL_INIT_EVENTS);
  reset_host_state();
  qv::host.clock_start = m_clock.now();
  // A menu that misses its presses would wait for ever: stop the run instead.
  m_clock.on_sleep([](int sleeps) {
    if (sleeps > 20000) {
      std::fprintf(stderr, "the menu is still waiting for a press\n");
      std::abort();
    }
  });
  m_recorder.emplace();
  render_reset_module_state();
  game_language_reset_module_state();
  item_reset_module_state();
  menu_runtime_reset_module_state();
  menu_panels_reset_module_state();
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  display_initialize();
  for (const qv::Language each : languages) use_menu_world(folder(each), each);
  qv::game_set_language(language);
}

MenuHost::~MenuHost() {
  unsetenv("QV_TEST_INPUT");
  qv::pad_word_reset_switches();
  qv::game_set_language(qv::Language::Japanese);
  menu_runtime_reset_module_state();
  menu_panels_reset_module_state();
  game_language_reset_module_state();
  item_reset_module_state();
  forget_language_folders();
  memory_destroy_arena(&memory_arena);
  m_recorder.reset();
  reset_host_state();
  SDL_Quit();
}

std::vector<qv::DrawFace> MenuHost::faces_of(const std::function<void()>& draw) {
  qv::host_begin_frame();
  draw();
  qv::host_present_frame(qv::FrameStyle{});
  return m_recorder->frames().back().faces;
}

std::filesystem::path MenuHost::folder(qv::Language language) const {
  return m_dir / qv::language_code(language);
}

void MenuHost::script(const char* input) {
  setenv("QV_TEST_INPUT", input, 1);
  qv::pad_word_reset_switches();
}
}  // namespace qvtest
