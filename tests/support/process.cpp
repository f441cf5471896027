// tests/support/process.cpp: runs the real program as a child process and reads what it prints.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace qvtest {
using Clock = std::chrono::steady_clock;

namespace {
// Everything the child needs, made before the fork: after it only async-signal-safe calls may run
// in the child, since another thread of the test may hold the allocator's lock at that moment.
struct PreparedStart {
  // These strings own the text that `envp` points into, so the struct must live until the child
  // has called execve.
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  std::vector<char*> argv;
};

void prepare_start(PreparedStart& start, const std::string& program, const std::vector<std::string>& args,
                   const ProcessOptions& options) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    // Inherited values that `env` replaces are left out here and added below, so each name is set
    // once. A name in both `env` and `unset` is still set, as `unset` filters only the inherited
    // ones.
    if (options.env.count(name) != 0) continue;
    if (std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end()) continue;
    start.env_strings.emplace_back(text);
  }
  for (const auto& [name, value] : options.env) start.env_strings.push_back(name + "=" + value);
  // The pointers are taken after the last string is added, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (std::string& entry : start.env_strings) start.envp.push_back(entry.data());
  start.envp.push_back(nullptr);
  start.argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) start.argv.push_back(const_cast<char*>(arg.c_str()));
  start.argv.push_back(nullptr);
}
}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const ProcessOptions& options) {
  PreparedStart start;
  prepare_start(start, program, args, options);
  const char* directory = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
  struct Limit {
    decltype(RLIMIT_NOFILE) resource;
    rlimit value;
  };
  // Negative options become 0, which means no limit is set; cast directly to the unsigned rlim_t
  // they would turn into huge limits.
  const Limit limits[] = {
      {RLIMIT_NOFILE, {static_cast<rlim_t>(std::max(options.open_files, 0)),
                       static_cast<rlim_t>(std::max(options.open_files, 0))}},
      {RLIMIT_FSIZE, {static_cast<rlim_t>(std::max(options.file_bytes, 0LL)),
                      static_cast<rlim_t>(std::max(options.file_bytes, 0LL))}},
  };
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipes' own descriptors out of the started program. The copies dup2
  // makes at 1 and 2 do not carry the flag, so they stay open there.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    // Only async-signal-safe calls from here on.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Standard input is empty, so a program that reads it gets end of file instead of waiting on
    // the test's input.
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // _exit skips the exit handlers and buffered output copied from the test process. A failed
    // setup step shows up as exit code 127, as does a failed execve.
    if (directory != nullptr && chdir(directory) != 0) _exit(127);
    for (const Limit& limit : limits) {
      if (limit.value.rlim_cur > 0 && setrlimit(limit.resource, &limit.value) != 0) _exit(127);
    }
    execve(program.c_str(), start.argv.data(), start.envp.data());
    _exit(127);
  }
  // The parent drops its write ends; while it held them, reading would never reach end of file and
  // pump would never mark a stream closed.
  close(out_pipe[1]);
  close(err_pipe[1]);
  m_out = out_pipe[0];
  m_err = err_pipe[0];
}

Child::~Child() {
  // After finish the process is already reaped and its number may belong to another, so only an
  // unfinished child is killed. The waitpid keeps it from staying a zombie.
  if (!m_done && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
  if (m_err >= 0) close(m_err);
}

void Child::pump(int timeout_ms) {
  // poll ignores negative descriptors, so a stream already closed needs no special case. Watching
  // both together keeps the child from blocking on a full pipe that nobody reads.
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  char buffer[4096];
  // POLLHUP can come without POLLIN once the child's end is closed; the read then returns 0 and
  // the stream is marked closed with -1.
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    ssize_t n = read(m_out, buffer, sizeof buffer);
    if (n > 0) m_result.out.append(buffer, static_cast<size_t>(n));
    else { close(m_out); m_out = -1; }
  }
  if (fds[1].revents & (POLLIN | POLLHUP)) {
    ssize_t n = read(m_err, buffer, sizeof buffer);
    if (n > 0) m_result.err.append(buffer, static_cast<size_t>(n));
    else { close(m_err); m_err = -1; }
  }
}

bool Child::wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The search covers all output so far, so text split over two reads is found, and text already
  // there counts even with a limit of zero.
  while (m_result.out.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || (m_out < 0 && m_err < 0)) return false;
    pump(50);
  }
  return true;
}

const std::string& Child::err_now() {
  // A child that still runs with its streams open costs the full second; otherwise this returns
  // once both are closed.
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while ((m_out >= 0 || m_err >= 0) && Clock::now() < deadline) pump(50);
  return m_result.err;
}

void Child::signal(int number) { kill(m_pid, number); }

ProcessResult Child::finish(std::chrono::milliseconds limit) {
  // Output is drained before the wait, since a child stuck on a full pipe would never exit. Both
  // loops share this one deadline.
  const auto deadline = Clock::now() + limit;
  while ((m_out >= 0 || m_err >= 0) && Clock::now() < deadline) pump(50);
  int status = 0;
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      // A child killed here is reported with `signal` SIGKILL and `exit_code` still -1.
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      break;
    }
    usleep(10'000);
  }
  m_done = true;
  if (WIFEXITED(status)) m_result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) m_result.signal = WTERMSIG(status);
  return m_result;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
  Child child(program, args, options);
  return child.finish(options.limit);
}

ProcessOptions isolated_options(const TempDir& dir) {
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_UPDATE_CHECK", "0"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE"};
  options.working_directory = dir.path().string();
  return options;
}

void skip_leak_checks(ProcessOptions& options) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // In a colon-separated ASAN_OPTIONS the later setting wins, so this overrides a detect_leaks=1
  // from the environment. The base is the test's own variable, and a value already in
  // `options.env` is replaced.
  options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
}

void skip_first_run_setup(const TempDir& dir) {
  // The path lies under the XDG_DATA_HOME that isolated_options sets, and the file has to be there
  // before the program starts.
  write_file(dir / "user" / "Quenlor" / "Quenlor1" / "settings.json", R"({"overlay": {"setup_seen": 2}})");
}

ProcessResult run_quenlor(const std::vector<std::string>& args, const ProcessOptions& options) {
  return run_process(QUENLOR_PROGRAM, args, options);
}
}  // namespace qvtest
