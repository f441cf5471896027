// port/ext/output/console.cpp: the console store: the last 8000 captured lines with their serials.
#include "port/ext/output/console.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace qv::ext {
namespace {
// Captured output ends up here as numbered lines: the capture's reader feeds each stream to its
// own splitter, and every finished line enters the store under one mutex, which pushes out the
// oldest past the limit. Readers pass back the last serial they got and receive what came after
// it. Printing goes to standard output and returns through that same capture.
constexpr std::size_t STORE_LIMIT = 8000;

struct Store {
  std::mutex mutex;
  std::deque<ConsoleLine> lines;
  unsigned long long next_serial = 1;
};

Store& store() {
  // Never destroyed: the reader thread may still store lines while the process exits.
  static Store* s_store = new Store;
  return *s_store;
}
}  // namespace

void console_line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void console_store(std::string text) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.lines.push_back(ConsoleLine{std::move(text), s.next_serial++});
  while (s.lines.size() > STORE_LIMIT) s.lines.pop_front();
}

unsigned long long console_copy(unsigned long long after, std::vector<ConsoleLine>& out) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  for (const ConsoleLine& line : s.lines) {
    if (line.serial > after) out.push_back(line);
  }
  // The last serial given out, even if that line was since dropped or cleared, so the next call
  // starts after it.
  return s.next_serial - 1;
}

void console_clear() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
}

void console_pump() {}

std::string ConsoleLineSplitter::finish() {
  std::string line = std::move(m_partial);
  m_partial.clear();
  // A carriage return past the kept bytes was only counted, so it comes off the count instead.
  if (m_carriage_return) {
    if (m_cut > 0)
      --m_cut;
    else
      line.pop_back();
  }
  m_carriage_return = false;
  if (line.size() > CONSOLE_LINE_LIMIT) {
    std::size_t keep = CONSOLE_LINE_LIMIT;
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
    // 5000 ASCII bytes leave 4097 in line and 903 in m_cut; keep is 4096, so cut is 904.
    const std::uint64_t cut = m_cut + (line.size() - keep);
    line.resize(keep);
    line += " ... (" + std::to_string(cut) + " bytes cut)";
  }
  m_cut = 0;
  return line;
}

ConsoleLogCap::ConsoleLogCap(std::uint64_t limit)
    : m_limit(limit),
      m_last_line("[log] qv.log is full (" + std::to_string(limit) +
                  " bytes); the rest of this run's output is not written to it\n") {}
}  // namespace qv::ext
