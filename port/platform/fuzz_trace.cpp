// port/platform/fuzz_trace.cpp: the game's state trace: its regions, opening QV_TRACE, a line per world update, and the comparison entry.
#include "port/platform/fuzz_trace.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "libquenlor/src/agent_server.h"
#include "port/platform/agent.h"
#include "port/platform/clock.h"
#include "src/game/player.h"
#include "src/lib/random.h"

namespace qv {
namespace {
// Records the random state and chosen player fields once per update into a trace file, and
// compares two such files. fuzz_trace_start opens the file named by QV_TRACE and hands it the
// regions, whose append functions supply the bytes; until that succeeds, fuzz_trace_record does
// nothing. The comparison works on paths alone and does not touch the open trace.
std::optional<quenlor::StateTrace> trace;

using quenlor::trace_append;
using Bytes = std::vector<std::uint8_t>;

void append_random(Bytes& out) {
  const std::uint32_t state = random_peek();
  // Shifting the bytes out, low one first, makes the result independent of the host's byte order.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(state >> shift));
}

// Field by field, so that the record's alignment gaps never reach the hash.
void append_player(Bytes& out) {
  const QvPlayerState& p = player_state;
  // The order of these calls is the layout of the region, so moving, adding or removing one
  // changes the bytes for an unchanged state.
  trace_append(out, p.vitals.maximum_hp);
  trace_append(out, p.vitals.current_hp);
  trace_append(out, p.vitals.maximum_mp);
  trace_append(out, p.vitals.current_mp);
  trace_append(out, p.attack_charge_state);
  trace_append(out, p.magic_charge);
  trace_append(out, p.status_effect_flags);
  trace_append(out, p.progress_state.level);
  trace_append(out, p.progress_state.unknown_01);
  trace_append(out, p.progress_state.current_floor);
  trace_append(out, p.progress_state.highest_floor);
  trace_append(out, p.audio_effects_enabled);
  trace_append(out, p.audio_music_enabled);
  trace_append(out, p.hud_gauges_enabled);
  trace_append(out, p.compass_enabled);
  trace_append(out, p.camera_position);
}
}  // namespace

// For now: the records built so far; "actors", "effects", "map_events", "map_objects" and "items"
// join with their records.
std::vector<quenlor::TraceRegion> trace_regions() {
  return {{"random", append_random}, {"player", append_player}};
}

void fuzz_trace_start() {
  const char* path = std::getenv("QV_TRACE");
  if (path == nullptr || *path == '\0') return;
  // A failed create leaves trace empty, so the game runs on untraced after the message.
  trace = quenlor::StateTrace::create(path, trace_regions());
  if (!trace) std::fprintf(stderr, "[QV1] trace: cannot write %s\n", path);
}

void fuzz_trace_record(std::uint64_t update) {
  if (trace) trace->record(update, host_clock_tick());
}

int fuzz_compare_traces(const char* a, const char* b) {
  const std::optional<quenlor::TraceComparison> result = quenlor::trace_compare(a, b);
  // Unreadable files and differing regions share one message and the code 2, which keeps 1 for a
  // real difference.
  if (!result) {
    std::puts("{\"ok\":false,\"error\":\"cannot read both traces, or their regions differ\"}");
    return 2;
  }
  // Cast because %llu needs exactly this type.
  const auto updates = static_cast<unsigned long long>(result->updates);
  if (!result->difference) {
    std::printf("{\"ok\":true,\"equal\":true,\"updates\":%llu}\n", updates);
    return 0;
  }
  // Refers into result, which must outlive the print below.
  const quenlor::TraceDifference& d = *result->difference;
  std::printf("{\"ok\":true,\"equal\":false,\"updates\":%llu,\"update\":%llu,\"tickA\":%llu,\"tickB\":%llu,"
              "\"region\":%s}\n",
              updates, static_cast<unsigned long long>(d.update), static_cast<unsigned long long>(d.tick_a),
              static_cast<unsigned long long>(d.tick_b), quenlor::json_quote(d.region).c_str());
  return 1;
}
}  // namespace qv
