// benchmarks/transport_benchmark.cpp: round trips of 16-byte messages on the control and state
// channels of a loopback peer connection pair, as a ratio to a plain UDP echo on loopback, and the
// time from the offer to both channels open on both sides.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/client/src/transport/transport.h"
#include "tests/support/transport_pair.h"

namespace {
using Clock = std::chrono::steady_clock;
using qvtest::TransportSide;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Mean round trip of a 16-byte datagram to a thread that echoes it on loopback, measured once.
double udp_round_trip_seconds() {
  // A function-local static runs its initialiser on the first call only, so both channel
  // benchmarks divide by the same figure.
  static const double measured = [] {
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0), client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, so bind picks a free one. getsockname then writes the chosen port back
    // into address, which connect needs.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    constexpr int ROUNDS = 2000;
    // The thread answers exactly as many datagrams as the client sends, and so ends by itself for
    // the join below.
    std::thread echo([server] {
      char buffer[64];
      for (int i = 0; i < ROUNDS; ++i) {
        sockaddr_in from{};
        // recvfrom overwrites the length with the sender's address size, so it is set afresh for
        // each datagram.
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        ::sendto(server, buffer, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    });
    char message[16] = {}, reply[64];
    const auto start = Clock::now();
    for (int i = 0; i < ROUNDS; ++i) {
      ::send(client, message, sizeof message, 0);
      ::recv(client, reply, sizeof reply, 0);
    }
    const double mean = seconds(Clock::now() - start) / ROUNDS;
    // The thread must be finished with the server socket before it is closed.
    echo.join();
    ::close(server);
    ::close(client);
    return mean;
  }();
  return measured;
}

// Runs as side b's message handler and answers on the channel the message came in on, so a round
// trip stays on one channel.
void echo_back(TransportSide& side, const qvtest::TransportMessage& message) {
  (message.channel == 0 ? side.control : side.state)->send(message.bytes);
}

// Side a sends, side b echoes, and the time runs from just before the send until a's received list
// has grown.
void round_trips(benchmark::State& state, bool control) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config(), echo_back);
  if (!qvtest::connect_transport(a, b)) {
    state.SkipWithError("the pair did not connect");
    return;
  }
  const std::vector<std::byte> message(16, std::byte{7});
  double total = 0;
  for (auto _ : state) {
    // Taken before the send, so even an echo that arrives at once makes the list longer than this.
    const std::size_t before = a.received_count();
    const auto start = Clock::now();
    (control ? a.control : a.state)->send(message);
    // The wait checks the list under this lock before it sleeps, so an echo that came between the
    // send and the lock is still noticed.
    std::unique_lock lock(a.mutex);
    if (!a.changed.wait_for(lock, std::chrono::seconds(1), [&] { return a.received.size() > before; })) {
      lock.unlock();
      continue;  // a lost state message: sent again in the next round
    }
    const double round = seconds(Clock::now() - start);
    state.SetIterationTime(round);
    total += round;
  }
  // Avoids dividing by zero when no round ran. A mean of 100 microseconds against a UDP mean of 20
  // gives a ratio of 5.
  if (state.iterations() > 0) {
    state.counters["ratio_to_udp"] = total / static_cast<double>(state.iterations()) / udp_round_trip_seconds();
  }
}

void ControlRoundTrip(benchmark::State& state) { round_trips(state, true); }
void StateRoundTrip(benchmark::State& state) { round_trips(state, false); }

// Each iteration needs a new pair, since a pair opens only once here. Building both sides comes
// before the clock starts and is not timed.
void OfferToOpen(benchmark::State& state) {
  for (auto _ : state) {
    TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
    TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
    const auto start = Clock::now();
    if (!qvtest::connect_transport(a, b)) {
      state.SkipWithError("the pair did not connect");
      return;
    }
    state.SetIterationTime(seconds(Clock::now() - start));
  }
}
}  // namespace

BENCHMARK(ControlRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StateRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);
// The fixed count keeps the library from choosing how many pairs to set up.
BENCHMARK(OfferToOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
