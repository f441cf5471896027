// tests/support/fake_steady_clock.h: a steady clock for the online client's timing rules that
// moves only when the test moves it.
#pragma once
#include <atomic>
#include <chrono>

#include "online/client/src/service/session.h"

namespace qvtest {
class FakeSteadyClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  TimePoint now() const { return TimePoint(std::chrono::nanoseconds(m_ns.load())); }
  void advance(std::chrono::nanoseconds span) { m_ns += span.count(); }
  // The clock as a session's time source; the clock outlives the sessions that use it.
  qo::SteadyNow source() {
    return [this] { return now(); };
  }

 private:
  std::atomic<std::int64_t> m_ns{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
};
}  // namespace qvtest
