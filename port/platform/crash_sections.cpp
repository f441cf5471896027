// port/platform/crash_sections.cpp: the game's report sections: host, player, actor, effect,
// environment.
#include "libquenlor/src/crash_writer.h"
#include "port/platform/clock.h"
#include "port/platform/crash.h"
#include "port/platform/host.h"
#include "port/platform/language.h"
#include "port/platform/pad_word.h"
#include "src/game/player.h"

extern char** environ;

namespace qv {
namespace {
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Writes `value` with the user and password of every "scheme://user:password@host" masked.
void write_masked_addresses(quenlor::CrashWriter& out, std::string_view value) {
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t scheme_end = value.find("://", at);
    if (scheme_end == std::string_view::npos) break;
    const std::size_t authority = scheme_end + 3;
    std::size_t end = authority;
    while (end < value.size() &&
           std::string_view("/?# ").find(value[end]) == std::string_view::npos) {
      ++end;
    }
    const std::size_t user_end = value.substr(authority, end - authority).rfind('@');
    out.text(value.substr(at, authority - at));
    if (user_end != std::string_view::npos) {
      out.text("***");
      at = authority + user_end;
    } else {
      at = authority;
    }
  }
  out.text(value.substr(at));
}
}  // namespace

const char* crash_context_name(unsigned context) {
  switch (context) {
    case 0:
      return "opening";
    case 1:
      return "gameplay";
    case 2:
      return "menu";
    case 3:
      return "scripted";
    default:
      return "unknown";
  }
}

void crash_write_game(quenlor::CrashWriter& out) {
  out.line("context", crash_context_name(static_cast<unsigned>(host_input_context())));
  out.line("language", language_name(game_language()));
  out.line("frames presented", static_cast<std::int64_t>(host_frames_presented()));
  out.line("clock ms", static_cast<std::int64_t>(host_clock_ns() / 1'000'000));
}

void crash_write_player(quenlor::CrashWriter& out) {
  const QvPlayerState& p = player_state;
  out.line("hp", p.vitals.current_hp);
  out.line("max hp", p.vitals.maximum_hp);
  out.line("mp", p.vitals.current_mp);
  out.line("max mp", p.vitals.maximum_mp);
  out.line("level", p.progress_state.level);
  out.line("gold", static_cast<std::int64_t>(p.gold));
  out.line("floor", p.progress_state.current_floor);
  out.triple("position", p.camera_position.vx, p.camera_position.vy, p.camera_position.vz);
  out.triple("rotation", p.camera_rotation.vx, p.camera_rotation.vy, p.camera_rotation.vz);
}

// For now: the actor pool is not built, so no actor is ever being updated.
void crash_write_actor(quenlor::CrashWriter& out) {
  out.text("(none: no actor was being updated)\n");
}

// For now: the effect pool is not built, so no effect was updated yet.
void crash_write_effect(quenlor::CrashWriter& out) { out.text("(none yet)\n"); }

void crash_write_environment_entry(quenlor::CrashWriter& out, std::string_view entry) {
  const std::size_t equals = entry.find('=');
  const std::string_view name = entry.substr(0, equals);
  if (equals == std::string_view::npos) {
    out.text(entry);
    out.text("\n");
    return;
  }
  out.text(name);
  out.text("=");
  const std::string_view value = entry.substr(equals + 1);
  if (contains(name, "KEY") || contains(name, "TOKEN") || contains(name, "SECRET") ||
      contains(name, "PASS")) {
    if (!value.empty()) out.text("***");
  } else {
    write_masked_addresses(out, value);
  }
  out.text("\n");
}

void crash_write_environment(quenlor::CrashWriter& out) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("QV_")) crash_write_environment_entry(out, text);
  }
}
}  // namespace qv
