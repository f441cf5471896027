// online/client/src/encoding/log_tally.cpp: log lines that the service or a peer can cause at will,
// summed by kind.
#include "online/client/src/encoding/log_tally.h"

#include <cstdio>

namespace qo {
// Prints log lines to stderr while holding repeats back by kind: line() prints or holds, and
// write_held() prints a held line with its count. There is no timer, so a held line leaves only
// when line() or flush_due() is called at least SPACING after the kind's last write, or at
// flush().
LogTally::~LogTally() { flush(); }

void LogTally::write_held(Kind& kind, std::chrono::nanoseconds now) {
  if (kind.held == 0) return;
  if (kind.held == 1) {
    std::fprintf(stderr, "%s\n", kind.last.c_str());
  } else {
    std::fprintf(stderr, "%s (%zu times)\n", kind.last.c_str(), kind.held);
  }
  kind.held = 0;
  kind.last.clear();
  kind.written = now;
}

void LogTally::line(std::string_view kind_name, std::string text, std::chrono::nanoseconds now) {
  auto found = m_kinds.find(kind_name);
  if (found == m_kinds.end()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    m_kinds.emplace(std::string(kind_name), Kind{now, 0, {}});
    return;
  }
  Kind& kind = found->second;
  if (now - kind.written < SPACING) {
    ++kind.held;
    kind.last = std::move(text);
    return;
  }
  if (kind.held > 0) {
    // The new line joins the held ones: with 3 held, this text goes out with "(4 times)".
    ++kind.held;
    kind.last = std::move(text);
    write_held(kind, now);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  kind.written = now;
}

void LogTally::flush_due(std::chrono::nanoseconds now) {
  for (auto& [name, kind] : m_kinds) {
    if (kind.held > 0 && now - kind.written >= SPACING) write_held(kind, now);
  }
}

void LogTally::flush() {
  // Passing the kind's own time keeps `written` as it was, so flushing does not restart its
  // second.
  for (auto& [name, kind] : m_kinds) write_held(kind, kind.written);
}
}  // namespace qo
