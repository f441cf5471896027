// tests/tools/online_standin.cpp: runs the stand-in online service on 127.0.0.1 by hand, for
// trying the title's room pages against it with QV_ONLINE_SERVICE.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "tests/support/standin_service.h"

namespace {
volatile std::sig_atomic_t s_stop = 0;
// The handler does nothing but set the flag; its return also wakes `pause` in `main`, which then
// looks at the flag again.
void stop(int) { s_stop = 1; }

int usage() {
  std::fprintf(
      stderr,
      "usage: quenlor_online_standin [--port N] [--turn-seconds N] [--first-turn-seconds N] "
      "[--ice URL USER PASSWORD]... [--room CODE HOST FLOOR PLAYERS MOST]...\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  qvtest::StandinOptions options;
  for (int i = 1; i < argc; ++i) {
    // Each branch also checks that all its values are there, so an option cut short falls through
    // to the usage text.
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--turn-seconds") == 0 && i + 1 < argc) {
      options.turn_seconds = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--first-turn-seconds") == 0 && i + 1 < argc) {
      options.first_turn_seconds = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--ice") == 0 && i + 3 < argc) {
      options.ice_servers.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
      // Leaves `i` on the last value for the loop to step past: with `--ice` at 3 the values are 4
      // to 6, and the next option is read at 7.
      i += 3;
    } else if (std::strcmp(argv[i], "--room") == 0 && i + 5 < argc) {
      options.rooms.push_back({argv[i + 1], argv[i + 2], std::atoi(argv[i + 3]),
                               std::atoi(argv[i + 4]), std::atoi(argv[i + 5])});
      i += 5;
    } else {
      return usage();
    }
  }
  // Set before the service starts, so a signal during its start also leads to a normal return from
  // `main`.
  std::signal(SIGINT, stop);
  std::signal(SIGTERM, stop);
  qvtest::StandinService service(options);
  std::printf("[standin] serving on %s\n", service.base().c_str());
  // Into a pipe the line would otherwise sit in the buffer while the loop below waits.
  std::fflush(stdout);
  while (s_stop == 0) pause();
  return 0;
}
