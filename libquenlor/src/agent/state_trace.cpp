// libquenlor/src/agent/state_trace.cpp: writing state traces line by line, and reading two of them side by side.
#include "libquenlor/src/agent/state_trace.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quenlor {
// Records the state of named memory regions as one text line of hashes per update, and finds the
// first point where two such recordings differ. StateTrace writes a version line, a line of region
// names and then the update, the tick and one hash per region, taken with 64-bit FNV-1a.
// TraceReader reads the same layout back, and trace_compare walks two readers in step. Writer and
// reader must agree on the header texts, the region order and the hexadecimal hashes, so a format
// change has to be made on both sides.
std::uint64_t trace_hash(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

void StateTrace::Closer::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

StateTrace::StateTrace(std::FILE* file, std::vector<TraceRegion> regions, std::string path)
    : m_file(file), m_regions(std::move(regions)), m_path(std::move(path)) {}

std::optional<StateTrace> StateTrace::create(const std::string& path, std::vector<TraceRegion> regions) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return std::nullopt;
  // The reader refuses a header without names, so no trace is made without regions. The file has
  // already been opened for writing by then and stays behind empty.
  if (regions.empty()) {
    std::fclose(file);
    return std::nullopt;
  }
  std::fputs("# quenlor-trace 1\nregions", file);
  // Names are split at blanks when read back, so a name must not contain one: "a b" would count as
  // two regions and no line with its single hash would match.
  for (const TraceRegion& region : regions) std::fprintf(file, " %s", region.name.c_str());
  std::fputc('\n', file);
  return StateTrace(file, std::move(regions), path);
}

void StateTrace::record(std::uint64_t update, std::uint64_t tick) {
  std::FILE* file = m_file.get();
  bool ok = std::fprintf(file, "%llu %llu", static_cast<unsigned long long>(update),
                         static_cast<unsigned long long>(tick)) > 0;
  for (const TraceRegion& region : m_regions) {
    // The buffer is reused for each region, and has to be emptied or the hash would include the
    // bytes of the region before.
    m_scratch.clear();
    region.append(m_scratch);
    // The write stands before "&& ok", so it still happens after an earlier failure.
    ok = std::fprintf(file, " %016llx", static_cast<unsigned long long>(trace_hash(m_scratch))) > 0 && ok;
  }
  ok = std::fputc('\n', file) != EOF && ok;
  // Flushed on every record, so the lines written so far survive if the program ends abruptly.
  ok = std::fflush(file) == 0 && ok;
  // The failure is reported once per trace, not on every update.
  if (!ok && !m_write_failed) {
    m_write_failed = true;
    std::fprintf(stderr, "[QV1] trace: cannot write %s\n", m_path.c_str());
  }
}

namespace {
struct TraceLine {
  std::uint64_t update = 0, tick = 0;
  std::vector<std::uint64_t> hashes;
};

bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // Drops the carriage return of a file with Windows line ends, which would otherwise break the
  // header comparison.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

struct TraceReader {
  std::ifstream in;
  std::vector<std::string> regions;

  bool open(const std::string& path) {
    in.open(path);
    std::string line;
    if (!in || !read_line(in, line) || line != "# quenlor-trace 1") return false;
    if (!read_line(in, line) || line.rfind("regions", 0) != 0) return false;
    std::istringstream names(line.substr(7));
    for (std::string name; names >> name;) regions.push_back(name);
    return !regions.empty();
  }

  // Gives nothing at the end of the file and also for a line whose numbers do not parse or whose
  // hash count differs from the header, such as a line cut short.
  std::optional<TraceLine> next() {
    std::string text;
    if (!read_line(in, text)) return std::nullopt;
    std::istringstream words(text);
    TraceLine line;
    if (!(words >> line.update >> line.tick)) return std::nullopt;
    for (std::string word; words >> word;) line.hashes.push_back(std::strtoull(word.c_str(), nullptr, 16));
    if (line.hashes.size() != regions.size()) return std::nullopt;
    return line;
  }

  // The lines left, up to the first that cannot be read.
  std::uint64_t count_rest() {
    std::uint64_t count = 0;
    while (next()) ++count;
    return count;
  }
};
}  // namespace

std::optional<TraceComparison> trace_compare(const std::string& a, const std::string& b) {
  TraceReader first, second;
  if (!first.open(a) || !second.open(b)) return std::nullopt;
  if (first.regions != second.regions) return std::nullopt;
  TraceComparison result;
  // Each trace's lines are counted to its end (or its first unreadable line), so a trace that
  // stops early shows beside an equal start. `read` says whether the trace's line that ended the
  // comparison was read; the pairs compared are counted already.
  auto counted = [&](TraceReader& reader, bool read, bool paired) {
    // Say one trace has 5 lines and the other the first 3 of them. The fourth round reads a line
    // only from the longer, giving 3 + 1 + 1 = 5, and the shorter gives 3. After a difference the
    // pair is already in updates, so only the rest is added.
    if (!read) return result.updates;
    return result.updates + (paired ? 0 : 1) + reader.count_rest();
  };
  auto finish = [&](bool read_a, bool read_b, bool paired) {
    result.updates_a = counted(first, read_a, paired);
    result.updates_b = counted(second, read_b, paired);
    return result;
  };
  for (;;) {
    const std::optional<TraceLine> left = first.next();
    const std::optional<TraceLine> right = second.next();
    // One trace ending first is not a difference: the result then shows it only through the two
    // counts.
    if (!left || !right) return finish(left.has_value(), right.has_value(), false);
    ++result.updates;
    for (std::size_t i = 0; i < left->hashes.size(); ++i) {
      // Hashes are compared before the counters, so the first differing region is named even when
      // the tick differs too.
      if (left->hashes[i] != right->hashes[i]) {
        result.difference = TraceDifference{left->update, left->tick, right->tick, first.regions[i]};
        return finish(true, true, true);
      }
    }
    if (left->update != right->update || left->tick != right->tick) {
      // The name "tick" also covers a differing update number, and the update kept is that of the
      // first trace.
      result.difference = TraceDifference{left->update, left->tick, right->tick, "tick"};
      return finish(true, true, true);
    }
  }
}
}  // namespace quenlor
