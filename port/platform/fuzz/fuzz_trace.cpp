// port/platform/fuzz/fuzz_trace.cpp: the game's state traces (QV_TRACE, QV_FLOOR_TRACE), the floor dump
// (QV_FLOOR_DUMP) and hand-over (QV_FLOOR_HANDOVER), a line per world update, and the comparison entry.
#include "port/platform/fuzz/fuzz_trace.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/regular_file.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/host/clock.h"
#include "port/platform/fuzz/floor_handover.h"
#include "port/platform/fuzz/trace_regions.h"

namespace qv {
namespace {
// Appends a line of state to one or two trace files for each recorded update and, at two chosen
// update numbers, dumps the floor regions to files or runs the floor hand-over. fuzz_trace_start
// reads the settings and must run before fuzz_trace_record, which does nothing for a trace that
// was not opened. The comparison entry shares none of that state: it takes two trace paths, prints
// one JSON line and returns 0 for equal, 1 for different and 2 for an error.
std::optional<quenlor::StateTrace> trace;
std::optional<quenlor::StateTrace> floor_trace;
std::uint64_t floor_dump = 0;      // the update whose floor regions are written to files; 0 none
std::uint64_t floor_handover = 0;  // the update at which the floor hand-over test runs; 0 none
std::string floor_base = "floor";  // the dump files' base name

// An empty variable counts as unset, so callers need to test only for null.
const char* set_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A whole decimal number of at least 1, else 0.
std::uint64_t update_number(const char* name) {
  const char* value = set_value(name);
  // strtoull would accept leading blanks and signs, and "-1" would wrap to a huge number, so the
  // first character must be a digit.
  if (value == nullptr || *value < '0' || *value > '9') return 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value, &end, 10);
  // Trailing text rejects the whole value: "120" gives 120, "120x" gives 0.
  return *end == '\0' ? number : 0;
}

// Writes one file per region, such as floor.120.player for update 120; a file that cannot be
// opened does not stop the others.
void write_floor_dump(std::uint64_t update) {
  std::vector<std::uint8_t> bytes;
  for (const quenlor::TraceRegion& region : floor_trace_regions()) {
    const std::string name = floor_base + "." + std::to_string(update) + "." + region.name;
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) continue;
    // The buffer is shared by all regions and append adds to its end, so it is emptied first.
    bytes.clear();
    region.append(bytes);
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose flushes what is still buffered, so a full disk may show only here and not in the
    // count from fwrite.
    const bool closed = std::fclose(file) == 0;
    if (written < bytes.size() || !closed) std::fprintf(stderr, "[QV1] floor dump: cannot write %s\n", name.c_str());
  }
}
}  // namespace

void fuzz_trace_start() {
  if (const char* path = set_value("QV_FLOOR_TRACE")) {
    // The dump files take this path as their base name even when the trace itself cannot be
    // created.
    floor_base = path;
    floor_trace = quenlor::StateTrace::create(path, floor_trace_regions());
    if (!floor_trace) std::fprintf(stderr, "[QV1] floor trace: cannot write %s\n", path);
  }
  floor_handover = update_number("QV_FLOOR_HANDOVER");
  floor_dump = update_number("QV_FLOOR_DUMP");
  if (const char* path = set_value("QV_TRACE")) {
    trace = quenlor::StateTrace::create(path, trace_regions());
    if (!trace) std::fprintf(stderr, "[QV1] trace: cannot write %s\n", path);
  }
}

void fuzz_trace_record(std::uint64_t update) {
  if (trace) trace->record(update, host_clock_tick());
  if (floor_trace) floor_trace->record(update, host_clock_tick());
  if (update == floor_dump) write_floor_dump(update);
  // Runs last, so the trace lines and the dump of this update are taken before the hand-over
  // starts.
  if (update == floor_handover) floor_handover_run(update);
}

int fuzz_compare_traces(const char* a, const char* b) {
  for (const char* path : {a, b}) {
    if (quenlor::exists_not_regular(path)) {
      // json_quote supplies the quotation marks, so the format leaves %s bare.
      std::printf("{\"ok\":false,\"error\":%s}\n",
                  quenlor::json_quote(std::string(path) + " is not a regular file").c_str());
      return 2;
    }
  }
  const std::optional<quenlor::TraceComparison> result = quenlor::trace_compare(a, b);
  if (!result) {
    std::puts("{\"ok\":false,\"error\":\"cannot read both traces, or their regions differ\"}");
    return 2;
  }
  // printf converts nothing by itself, so the counts are cast to the exact type that %llu expects.
  const auto updates = static_cast<unsigned long long>(result->updates);
  const auto updates_a = static_cast<unsigned long long>(result->updates_a);
  const auto updates_b = static_cast<unsigned long long>(result->updates_b);
  if (!result->difference) {
    std::printf("{\"ok\":true,\"equal\":true,\"updates\":%llu,\"updatesA\":%llu,\"updatesB\":%llu}\n", updates,
                updates_a, updates_b);
    return 0;
  }
  const quenlor::TraceDifference& d = *result->difference;
  std::printf("{\"ok\":true,\"equal\":false,\"updates\":%llu,\"updatesA\":%llu,\"updatesB\":%llu,\"update\":%llu,"
              "\"tickA\":%llu,\"tickB\":%llu,\"region\":%s}\n",
              updates, updates_a, updates_b, static_cast<unsigned long long>(d.update),
              static_cast<unsigned long long>(d.tick_a), static_cast<unsigned long long>(d.tick_b),
              quenlor::json_quote(d.region).c_str());
  return 1;
}
}  // namespace qv
