// tests/tools/online_peer.cpp: one game instance's side of a room, as the link tests run it: joins
// the room through the service, streams state messages and numbered control messages to the other
// peer at 60 Hz for a while, and checks that every control message from it arrives once, in order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/client/src/service/session.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto TICK = std::chrono::microseconds(16667);  // 60 Hz
// In `main`, `sent` starts at 0 and goes up by one a tick, so no ordinary message number reaches
// this value.
constexpr std::uint64_t END = ~0ull;  // the last control message: the count follows

int usage() {
  std::fprintf(stderr,
               "usage: quenlor_online_peer --service URL --room CODE [--seconds N] [--linger N]\n");
  return 2;
}

// `size` must be at least 16, since both copies are made whatever it is. Bytes after the first 16
// stay zero: a 64-byte state message is two numbers and 48 zeros. The numbers go out in the
// machine's own byte order, so both peers must share it.
std::vector<std::uint8_t> numbered(std::uint64_t number, std::uint64_t extra, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), &number, 8);
  std::memcpy(bytes.data() + 8, &extra, 8);
  return bytes;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

int main(int argc, char** argv) {
  std::string service, room;
  double seconds = 10, linger = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option takes a value, so a last argument standing alone ends in the usage text and
    // `++i` below stays inside `argv`.
    if (i + 1 >= argc) return usage();
    if (arg == "--service") {
      service = argv[++i];
    } else if (arg == "--room") {
      room = argv[++i];
    } else if (arg == "--seconds") {
      // `atof` gives 0 for text that is not a number; the first tick with a peer then sends the
      // end message at once, with a count of 0.
      seconds = std::atof(argv[++i]);
    } else if (arg == "--linger") {
      linger = std::atof(argv[++i]);
    } else {
      return usage();
    }
  }
  if (service.empty() || room.empty()) return usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the tests read each line as it comes

  qo::SessionDeps deps;
  deps.local_addresses = {"127.0.0.1"};
  // `config` only points into `service` and `room`, so neither string may change while it is in
  // use.
  const qo_config config{service.c_str(), "qv1", "online-peer", room.c_str(), nullptr};
  const qo::SessionHandle session(qo::open_room(&config, std::move(deps)));
  if (!session) {
    std::printf("[peer] cannot open the room\n");
    return 1;
  }
  const Clock::time_point opened = Clock::now();
  // 0 means no peer yet. The first peer seen is kept for the whole run, and packets from any other
  // are ignored.
  std::uint64_t other = 0;
  Clock::time_point here_at{}, finished_at{};
  std::uint64_t sent = 0, expected = 0, states = 0;
  bool sent_end = false, got_end = false;
  std::vector<double> gaps;
  Clock::time_point last_control{};
  Clock::time_point next_tick = Clock::now();
  for (;;) {
    qo_event event;
    // Everything waiting is handled before this tick sends, so a burst of messages is not spread
    // over several ticks.
    while (qo_poll(session.get(), &event) == 1) {
      if (event.kind == QO_EVENT_JOINED) {
        std::printf("[peer] joined as %016llx\n", static_cast<unsigned long long>(event.peer));
      } else if (event.kind == QO_EVENT_PEER_HERE && other == 0) {
        other = event.peer;
        here_at = Clock::now();
        std::printf("[peer] %016llx here after %.1f ms\n", static_cast<unsigned long long>(other),
                    ms(here_at - opened));
      } else if (event.kind == QO_EVENT_PACKET && event.peer == other) {
        if (event.channel == QO_CHANNEL_STATE) {
          // State messages are counted but not checked, so a lost or reordered one does not fail
          // the run.
          ++states;
          continue;
        }
        std::uint64_t number = 0, extra = 0;
        // This must come before the copies, which read 16 bytes.
        if (event.size < 16) {
          std::printf("[peer] a control message of %zu bytes\n", event.size);
          return 1;
        }
        std::memcpy(&number, event.data, 8);
        std::memcpy(&extra, event.data + 8, 8);
        const Clock::time_point now = Clock::now();
        // The first control message has none before it to measure from, so n messages, the end
        // included, give n - 1 gaps.
        if (last_control != Clock::time_point{}) gaps.push_back(ms(now - last_control));
        last_control = now;
        if (number == END) {
          // The order check cannot see messages missing at the tail; the count can. After 0 to
          // 599, `expected` is 600 and the end must say 600.
          if (extra != expected) {
            std::printf("[peer] the end says %llu control messages, %llu arrived\n",
                        static_cast<unsigned long long>(extra),
                        static_cast<unsigned long long>(expected));
            return 1;
          }
          got_end = true;
        } else if (number != expected || got_end) {
          // One comparison catches loss, repeats and reordering: when 5 is due, a 4 is a repeat
          // and a 6 means 5 was skipped or overtaken.
          std::printf("[peer] control message %llu arrived when %llu was due\n",
                      static_cast<unsigned long long>(number),
                      static_cast<unsigned long long>(expected));
          return 1;
        } else {
          ++expected;
        }
      } else if ((event.kind == QO_EVENT_PEER_LEFT || event.kind == QO_EVENT_ERROR) &&
                 finished_at != Clock::time_point{}) {
        // This branch must stand before the next one, which takes the same two events as a
        // failure.
        return 0;  // the other side finished too and went
      } else if (event.kind == QO_EVENT_ERROR || event.kind == QO_EVENT_PEER_LEFT) {
        std::printf("[peer] %s: %s\n", event.kind == QO_EVENT_ERROR ? "error" : "left",
                    event.text ? event.text : "");
        return 1;
      }
    }
    const Clock::time_point now = Clock::now();
    if (other != 0 && !sent_end) {
      const std::vector<std::uint8_t> state = numbered(sent, 0, 64);
      qo_send(session.get(), other, QO_CHANNEL_STATE, state.data(), state.size());
      const bool last = now - here_at >= std::chrono::duration<double>(seconds);
      const std::vector<std::uint8_t> control =
          last ? numbered(END, sent, 16) : numbered(sent, 0, 16);
      // Unlike the state message above, whose result is ignored, a control message that cannot be
      // sent ends the run, as the other side would find a hole in the numbers.
      if (qo_send(session.get(), other, QO_CHANNEL_CONTROL, control.data(), control.size()) != 1) {
        std::printf("[peer] cannot send control message %llu\n",
                    static_cast<unsigned long long>(sent));
        return 1;
      }
      // The end message does not raise `sent`, so the count it carries covers the numbered
      // messages alone.
      if (last) {
        sent_end = true;
      } else {
        ++sent;
      }
    }
    if (sent_end && got_end && finished_at == Clock::time_point{}) {
      finished_at = now;
      std::sort(gaps.begin(), gaps.end());
      // With an even number of gaps this takes the upper middle one: of 4, the third smallest.
      const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
      const double largest = gaps.empty() ? 0 : gaps.back();
      std::printf(
          "[peer] %llu control messages arrived once and in order, %llu state messages; "
          "control gap largest %.1f ms, median %.1f ms\n",
          static_cast<unsigned long long>(expected), static_cast<unsigned long long>(states),
          largest, median);
      std::fflush(stdout);
    }
    // The other side may still be waiting for what this side sent: stay a while before closing.
    if (finished_at != Clock::time_point{} &&
        now - finished_at >= std::chrono::duration<double>(linger)) {
      return 0;
    }
    // Counted from opening the room, so waiting for the peer, sending and lingering must all fit:
    // 70 seconds by default.
    if (now - opened > std::chrono::duration<double>(seconds + 60)) {
      std::printf("[peer] not finished in time (%llu sent, %llu arrived)\n",
                  static_cast<unsigned long long>(sent), static_cast<unsigned long long>(expected));
      return 1;
    }
    // Stepping from the previous due time, not from now, keeps lateness from adding up; after a
    // slow pass the sleep returns at once until the ticks have caught up.
    next_tick += TICK;
    std::this_thread::sleep_until(next_tick);
  }
}
