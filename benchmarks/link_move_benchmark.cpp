// benchmarks/link_move_benchmark.cpp: two room sessions on the real transport on loopback through
// the stand-in service: the time from opening the second to both reporting the other here, and the
// largest gap in "control" delivery while the link moves to a new connection, as a ratio to the
// steady gap between arrivals (with every message checked to arrive once and in order).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/client/src/service/session.h"
#include "tests/support/fake_steady_clock.h"
#include "tests/support/standin_service.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Two sessions in one room; the second offers. The sessions' timers run on a fake clock so that a
// renewal (and so a move) comes when the benchmark moves it; everything else is real.
struct Pair {
  explicit Pair(qvtest::StandinService& serving) : service(serving) {}
  qvtest::StandinService& service;
  qvtest::FakeSteadyClock clock;
  qo::SessionHandle first, second;
  std::uint64_t first_id = 0, second_id = 0;

  qo::SessionHandle open(const std::string& room) {
    qo::SessionDeps deps;
    deps.local_addresses = {"127.0.0.1"};
    deps.now = clock.source();
    const std::string base = service.base();
    const qo_config config{base.c_str(), "qv1", "bench", room.c_str(), nullptr};
    return qo::SessionHandle(qo::open_room(&config, std::move(deps)));
  }

  // Polls one session; the ids of peers reported here go to `here`, control packets to `packets`.
  static void poll(qo_session* session, std::uint64_t& here, std::vector<std::uint64_t>* packets) {
    qo_event event;
    while (qo_poll(session, &event) == 1) {
      if (event.kind == QO_EVENT_PEER_HERE) here = event.peer;
      if (event.kind == QO_EVENT_PACKET && event.channel == QO_CHANNEL_CONTROL && packets &&
          event.size == 8) {
        std::uint64_t number = 0;
        std::memcpy(&number, event.data, 8);
        packets->push_back(number);
      }
      if (event.kind == QO_EVENT_ERROR) throw std::runtime_error(event.text ? event.text : "error");
    }
  }

  // Seconds from opening the second session to both reporting the other here.
  double meet(const std::string& room) {
    first = open(room);
    std::uint64_t ignored = 0;
    for (int i = 0; i < 100; ++i) {
      poll(first.get(), ignored, nullptr);
      std::this_thread::sleep_for(1ms);
    }
    const Clock::time_point start = Clock::now();
    second = open(room);
    const Clock::time_point deadline = start + 10s;
    while ((first_id == 0 || second_id == 0) && Clock::now() < deadline) {
      poll(first.get(), second_id, nullptr);
      poll(second.get(), first_id, nullptr);
      std::this_thread::sleep_for(100us);
    }
    if (first_id == 0 || second_id == 0) throw std::runtime_error("the peers did not meet");
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void BM_JoinToPeerHere(benchmark::State& state) {
  qvtest::StandinService service;
  int room = 0;
  for (auto _ : state) {
    Pair pair(service);
    state.SetIterationTime(pair.meet("join" + std::to_string(room++)));
  }
}
BENCHMARK(BM_JoinToPeerHere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration: the second session sends a numbered control message every 2 ms; after a steady
// stretch the relay credentials are renewed, the link moves, and the stream goes on for a while.
void BM_ControlGapDuringMove(benchmark::State& state) {
  // The first session (the answering side) keeps its credentials, so the offering side alone
  // starts each move when its own renewal comes.
  qvtest::StandinService service({.turn_seconds = 600, .first_turn_seconds = 3600});
  Pair pair(service);
  pair.meet("moves");
  std::uint64_t sent = 0;
  std::vector<std::uint64_t> arrived;
  double worst_ratio = 0, worst_gap = 0, steady = 0;
  for (auto _ : state) {
    std::vector<Clock::time_point> times;
    auto run = [&](Clock::duration span) {
      const Clock::time_point end = Clock::now() + span;
      while (Clock::now() < end) {
        std::uint64_t number = sent;
        if (qo_send(pair.second.get(), pair.first_id, QO_CHANNEL_CONTROL, &number, 8) == 1) ++sent;
        const std::size_t before = arrived.size();
        std::uint64_t ignored = 0;
        Pair::poll(pair.first.get(), ignored, &arrived);
        Pair::poll(pair.second.get(), ignored, nullptr);
        for (std::size_t i = before; i < arrived.size(); ++i) times.push_back(Clock::now());
        std::this_thread::sleep_for(2ms);
      }
    };
    run(300ms);
    const std::size_t steady_end = times.size();
    pair.clock.advance(301s);  // past the renewal of the 600-second credentials
    run(1500ms);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(ms(times[i] - times[i - 1]));
    std::vector<double> steady_gaps(gaps.begin(),
                                    gaps.begin() + (steady_end > 1 ? steady_end - 1 : 0));
    std::sort(steady_gaps.begin(), steady_gaps.end());
    steady = steady_gaps.empty() ? 0 : steady_gaps[steady_gaps.size() / 2];
    const double largest =
        *std::max_element(gaps.begin() + (steady_end > 1 ? steady_end - 1 : 0), gaps.end());
    worst_gap = std::max(worst_gap, largest);
    if (steady > 0) worst_ratio = std::max(worst_ratio, largest / steady);
  }
  for (std::size_t i = 0; i < arrived.size(); ++i) {
    if (arrived[i] != i) {
      state.SkipWithError("a control message was lost or reordered");
      return;
    }
  }
  state.counters["gap_ratio"] = worst_ratio;
  state.counters["largest_gap_ms"] = worst_gap;
  state.counters["steady_gap_ms"] = steady;
  state.counters["messages"] = static_cast<double>(arrived.size());
}
BENCHMARK(BM_ControlGapDuringMove)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
