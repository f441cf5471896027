// tests/support/fake_clock.h: an injected tick source whose sleeps move time on exactly.
#pragma once
#include <cstdint>
#include <functional>

namespace qvtest {
// Installs itself as the host clock's tick source for its lifetime.
class FakeClock {
 public:
  explicit FakeClock(std::uint64_t start_ns = 1'000'000'000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::uint64_t now() const;
  void advance(std::uint64_t span_ns);
  int sleeps() const;  // sleeps taken since construction
  // Runs after every sleep (e.g. to end a pause after some sleeps).
  void on_sleep(std::function<void(int sleeps)> hook);
};
}  // namespace qvtest
