// port/platform/crash/crash_sections.cpp: the game's report sections: host, player, actor, effect,
// environment.
#include "libquenlor/src/crash/crash_writer.h"
#include "port/platform/host/clock.h"
#include "port/platform/crash/crash.h"
#include "port/platform/host/host.h"
#include "port/platform/files/language.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/player/player.h"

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

namespace {
const char* actor_action_name(std::uint8_t action) {
  switch (action) {
    case QV_ACTOR_ACTION_IDLE: return "idle";
    case QV_ACTOR_ACTION_WANDER: return "wander";
    case QV_ACTOR_ACTION_PURSUE: return "pursue";
    case QV_ACTOR_ACTION_RETREAT: return "retreat";
    case QV_ACTOR_ACTION_MELEE_ATTACK: return "melee attack";
    case QV_ACTOR_ACTION_HIT_REACTION: return "hit reaction";
    case QV_ACTOR_ACTION_DYING: return "dying";
    case QV_ACTOR_ACTION_JUMP_ATTACK: return "jump attack";
    case QV_ACTOR_ACTION_SPECIAL_ATTACK: return "special attack";
    case QV_ACTOR_ACTION_DRIFT: return "drift";
    case QV_ACTOR_ACTION_EFFECT0: return "effect 0";
    case QV_ACTOR_ACTION_EFFECT1: return "effect 1";
    case QV_ACTOR_ACTION_EFFECT2: return "effect 2";
    case QV_ACTOR_ACTION_MULTI_HIT_ATTACK: return "multi-hit attack";
    case QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT: return "exit blocked placement";
    case QV_ACTOR_ACTION_RETURN_HOME: return "return home";
    case QV_ACTOR_ACTION_POST_DEATH: return "post death";
    case QV_ACTOR_ACTION_NONE: return "none";
    default: return nullptr;
  }
}

// The slot a record pointer starts, or -1 when it points anywhere else (it is not followed then).
template <typename Record, std::size_t N>
int crash_slot_of(const Record* record, const Record (&table)[N]) {
  const auto at = reinterpret_cast<std::uintptr_t>(record);
  const auto first = reinterpret_cast<std::uintptr_t>(table);
  if (at < first || at - first >= N * sizeof(Record) || (at - first) % sizeof(Record) != 0) return -1;
  return static_cast<int>((at - first) / sizeof(Record));
}
}  // namespace

void crash_write_actor(quenlor::CrashWriter& out) {
  const QvActor* current = actor_state.current_actor;
  if (current == nullptr) {
    out.text("(none: no actor was being updated)\n");
    return;
  }
  const int slot = crash_slot_of(current, actor_state.actors);
  if (slot < 0) {
    out.hex("damaged pointer", reinterpret_cast<std::uintptr_t>(current));
    return;
  }
  const QvActor& a = actor_state.actors[slot];
  out.line("slot", slot);
  out.line("definition", a.definition_id);
  out.line("slot state", a.slot_state);
  out.line("lifecycle", a.lifecycle);
  if (const char* name = actor_action_name(a.action)) {
    out.line("action", name);
  } else {
    out.line("action", a.action);
  }
  out.line("action progress", a.action_progress);
  out.line("health", a.health);
  out.triple("position", a.position.vx, a.position.vy, a.position.vz);
  out.triple("rotation", a.rotation.vx, a.rotation.vy, a.rotation.vz);
  out.line("cell x", a.cell_x);
  out.line("cell z", a.cell_z);
  out.line("animation clip", a.animation_clip);
  out.line("animation phase", a.animation_phase);
  out.line("vertical state", a.vertical_state);
}

void crash_write_effect(quenlor::CrashWriter& out) {
  const QvEffectRecord* current = effect_state.current_record;
  if (current == nullptr) {
    out.text("(none yet)\n");
    return;
  }
  const int slot = crash_slot_of(current, effect_state.records);
  if (slot < 0) {
    out.hex("damaged pointer", reinterpret_cast<std::uintptr_t>(current));
    return;
  }
  const QvEffectRecord& e = effect_state.records[slot];
  out.line("slot", slot);
  out.hex("type", e.type);
  out.line("kind", e.kind);
  out.line("id", e.id);
  out.line("phase", e.phase);
  out.line("animation phase", e.animation_phase);
  out.line("frames remaining", e.frames_remaining);
  out.triple("position", e.position.vx, e.position.vy, e.position.vz);
}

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
