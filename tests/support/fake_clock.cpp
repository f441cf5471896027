// tests/support/fake_clock.cpp: an injected tick source whose sleeps move time on exactly.
#include "tests/support/fake_clock.h"

#include "port/platform/host/clock.h"

namespace qvtest {
namespace {
// Kept at file scope because the tick source is a pair of plain functions with no object to reach.
// Two FakeClocks alive at once would therefore share time, count and hook.
std::uint64_t s_now = 0;
int s_sleeps = 0;
std::function<void(int)> s_hook;

std::uint64_t fake_now() { return s_now; }
void fake_sleep(std::uint64_t span) {
  s_now += span;
  ++s_sleeps;
  // Runs after time and count have moved, so the first sleep passes 1.
  if (s_hook) s_hook(s_sleeps);
}
constexpr qv::TickSource s_source = {fake_now, fake_sleep};
}  // namespace

FakeClock::FakeClock(std::uint64_t start_ns) {
  s_now = start_ns;
  s_sleeps = 0;
  s_hook = nullptr;
  qv::clock_set_tick_source(&s_source);
}

FakeClock::~FakeClock() {
  qv::clock_set_tick_source(nullptr);
  s_hook = nullptr;
}

std::uint64_t FakeClock::now() const { return s_now; }
void FakeClock::advance(std::uint64_t span_ns) { s_now += span_ns; }
int FakeClock::sleeps() const { return s_sleeps; }
void FakeClock::on_sleep(std::function<void(int)> hook) { s_hook = std::move(hook); }
}  // namespace qvtest
