// libquenlor/src/agent/state_trace.h: state trace files: per-update hashes of named regions, and their comparison.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenlor {
struct TraceRegion {
  std::string name;  // one word
  std::function<void(std::vector<std::uint8_t>&)> append;  // appends the region's current bytes
};

// 64-bit FNV-1a.
std::uint64_t trace_hash(std::span<const std::uint8_t> bytes);

class StateTrace {
 public:
  struct Closer {
    void operator()(std::FILE* file) const;
  };

  // Opens the trace and writes its header; nothing when the file cannot be made or no regions are given.
  static std::optional<StateTrace> create(const std::string& path, std::vector<TraceRegion> regions);
  // One line: the update and tick numbers and each region's hash. A failed write is reported on
  // standard error once per trace.
  void record(std::uint64_t update, std::uint64_t tick);
  const std::vector<TraceRegion>& regions() const { return m_regions; }

 private:
  StateTrace(std::FILE* file, std::vector<TraceRegion> regions, std::string path);
  std::unique_ptr<std::FILE, Closer> m_file;
  std::vector<TraceRegion> m_regions;
  std::vector<std::uint8_t> m_scratch;
  std::string m_path;
  bool m_write_failed = false;
};

struct TraceDifference {
  std::uint64_t update = 0;
  std::uint64_t tick_a = 0, tick_b = 0;
  std::string region;  // the first differing region, or "tick"
};

struct TraceComparison {
  std::uint64_t updates = 0;  // line pairs compared, the differing one included
  std::uint64_t updates_a = 0, updates_b = 0;  // the lines each trace holds, up to its first unreadable one
  std::optional<TraceDifference> difference;
};

// Nothing when either file is no readable trace or their region lists differ.
std::optional<TraceComparison> trace_compare(const std::string& a, const std::string& b);

// Helpers for regions built field by field, so that padding never reaches a hash.
template <typename T>
void trace_append(std::vector<std::uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}
}  // namespace quenlor
