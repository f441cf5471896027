// benchmarks/headless_turbo_benchmark.cpp: updates per second of the real program running headless
// with --turbo on the synthetic world, measured inside one run: once the game is in play, the
// updates it reaches over a timed span (read through its agent shell), per second of wall time
// ("updates_per_s_wall") and per second of the program's CPU time ("updates_per_s_cpu"), so that
// start-up is left out and a loaded machine shows in the first figure but hardly in the second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/agent_client.h"
#include "tests/support/build_paths.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// The CPU time (user and system, every thread) the process `pid` has used, in seconds; -1 when unknown.
double cpu_seconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {  // the state is the third field
    if (index == 14) user = std::stod(field);
    if (index == 15) {
      system = std::stod(field);
      return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  return -1;
}

struct Sample {
  bool in_game = false;
  long long frames = -1;
};

Sample sample(qvtest::AgentClient& client) {
  const std::string state = client.command("state");
  Sample out;
  std::smatch m;
  out.in_game = state.find("\"inGame\":true") != std::string::npos;
  if (std::regex_search(state, m, std::regex(R"("frames":(\d+))"))) out.frames = std::stoll(m[1]);
  return out;
}

// The argument is the walk: 0 stands, 1 holds forward for the whole run and turns left early on.
void BM_HeadlessTurboUpdates(benchmark::State& state) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_file(dir / "disc-data.txt", qvtest::world_disc_data());
  const std::string input = state.range(0) == 0 ? "" : "0:up:100000000,300:left:200";
  const auto span = quick() ? 100ms : 2000ms;
  double updates = 0, wall = 0, cpu = 0;
  for (auto _ : state) {
    const int port = qvtest::free_loopback_port();
    qvtest::ProcessOptions options = qvtest::isolated_options(dir);
    options.env["QV_TEST_DISC_DATA"] = (dir / "disc-data.txt").string();
    options.env["QV_TEST_INPUT"] = input;
    options.env["QV_SHELL"] = std::to_string(port);
    options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_CAPTURE", "QV_CAPTURE_FRAME"});
    qvtest::Child child(qvtest_program_file(),
                        {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
    qvtest::AgentClient client;
    if (!child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 60s) ||
        !client.connect(port)) {
      state.SkipWithError("the program did not start its agent shell");
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!sample(client).in_game && std::chrono::steady_clock::now() < deadline) {
      child.read_output(20ms);
    }
    child.read_output(quick() ? 10ms : 200ms);  // past the first updates of play
    const Sample first = sample(client);
    const double cpu_first = cpu_seconds(child.pid());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) child.read_output(20ms);
    const Sample last = sample(client);
    const double cpu_last = cpu_seconds(child.pid());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.close();
    child.signal(SIGTERM);
    child.finish(10s);
    if (!first.in_game || first.frames < 0 || last.frames <= first.frames || cpu_first < 0 || cpu_last < 0) {
      state.SkipWithError("the program did not play");
      return;
    }
    state.SetIterationTime(seconds);
    updates += static_cast<double>(last.frames - first.frames);
    wall += seconds;
    cpu += cpu_last - cpu_first;
  }
  state.counters["updates_per_s_wall"] = updates / wall;
  state.counters["updates_per_s_cpu"] = cpu > 0 ? updates / cpu : 0;
}
BENCHMARK(BM_HeadlessTurboUpdates)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(quick() ? 1 : 3);
}  // namespace
