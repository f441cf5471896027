// port/ext/coop/wire/refusals.cpp: refused peer packets, counted by kind and logged at most once a
// second per kind.
#include "port/ext/coop/wire/refusals.h"

#include <cstdio>

#include "port/platform/host/clock.h"

namespace qv::ext {
namespace {
// Counts refusals in one record per kind and prints a line once a second has passed since that
// kind's last one. Peers share the record, so a line names just the peer that triggered it.
// CoopRefusal values index both NAMES and s_refusals, so the names must keep the enum's order.
constexpr const char* NAMES[COOP_REFUSAL_KINDS] = {"message",     "frame",      "pose",
                                                   "floorWrites", "floorState", "character"};
constexpr std::uint64_t LOG_GAP_MS = 1000;

struct Refusals {
  std::uint64_t count = 0;
  std::uint64_t count_at_line = 0;
  std::uint64_t line_ms = 0;
  bool logged = false;
};
Refusals s_refusals[COOP_REFUSAL_KINDS];
}  // namespace

bool coop_refused(CoopRefusal kind, std::uint64_t peer_id, std::uint64_t now_ms) {
  Refusals& r = s_refusals[static_cast<int>(kind)];
  ++r.count;
  // The logged mark lets a first refusal through even when now_ms is below 1000, as line_ms starts
  // at 0. After a line at 5000, refusals at 5200 and 5900 are counted silently and one at 6000
  // prints 3.
  if (r.logged && now_ms - r.line_ms < LOG_GAP_MS) return false;
  std::printf("[coop] refused %s from %016llx (%llu since the last line)\n",
              NAMES[static_cast<int>(kind)], static_cast<unsigned long long>(peer_id),
              static_cast<unsigned long long>(r.count - r.count_at_line));
  r.line_ms = now_ms;
  r.count_at_line = r.count;
  r.logged = true;
  return true;
}

bool coop_refused(CoopRefusal kind, std::uint64_t peer_id) {
  return coop_refused(kind, peer_id, platform_ticks_ns() / 1'000'000);
}

std::uint64_t coop_refused_count(CoopRefusal kind) {
  return s_refusals[static_cast<int>(kind)].count;
}

std::string coop_refused_json() {
  std::string json = "\"refused\":{";
  for (int i = 0; i < COOP_REFUSAL_KINDS; ++i) {
    if (i != 0) json += ',';
    json += '"' + std::string(NAMES[i]) + "\":" + std::to_string(s_refusals[i].count);
  }
  return json + '}';
}

void coop_refused_forget() {
  // Clearing logged also makes the next refusal of a kind print at once.
  for (Refusals& r : s_refusals) r = Refusals{};
}
}  // namespace qv::ext
