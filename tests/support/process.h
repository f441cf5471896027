// tests/support/process.h: runs the real program as a child process and reads what it prints.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qvtest {
class TempDir;

struct ProcessResult {
  int exit_code = -1;  // -1 when the child did not exit by itself
  int signal = 0;      // the signal that ended it, if one did
  std::string out, err;
};

struct ProcessOptions {
  std::map<std::string, std::string> env;  // set on top of the test's own environment
  std::vector<std::string> unset;          // removed from the environment
  std::string working_directory;
  std::chrono::milliseconds limit{60'000};
  // When above 0, the child's limits (soft and hard): of open files, and of the size of a file it
  // writes, in bytes.
  int open_files = 0;
  long long file_bytes = 0;
};

// Options for a run in its own user folder and working directory, with no language chosen and no
// release check.
ProcessOptions isolated_options(const TempDir& dir);
// For a run of the program with a real window: the window system's libraries are closed before
// the program ends, so what they leak would be reported from unknown modules; such a run checks
// no leaks (the headless runs check the program's own).
void skip_leak_checks(ProcessOptions& options);
// Writes the settings file of a run whose user folder is `dir`/user as one that has finished the
// first-run setup, so a windowed run goes straight into play instead of opening the setup.
void skip_first_run_setup(const TempDir& dir);

// Runs `program` with `args` to its end (killed after the limit).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});
// The program under test.
ProcessResult run_quenlor(const std::vector<std::string>& args, const ProcessOptions& options = {});

// A child that keeps running while the test watches its output.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const ProcessOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads output until standard output holds `text` or the deadline passes.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit);
  // Reads what the child has written so far, waiting at most `limit` for more.
  void read_output(std::chrono::milliseconds limit) { pump(static_cast<int>(limit.count())); }
  void signal(int number);
  ProcessResult finish(std::chrono::milliseconds limit);  // waits, then kills after the limit
  const std::string& out() const { return m_result.out; }
  const std::string& err() const { return m_result.err; }
  // What the child has written to standard error so far, read for up to a second more: for a
  // failure message when the child is still running.
  const std::string& err_now();
  int pid() const { return m_pid; }

 private:
  void pump(int timeout_ms);
  int m_pid = -1;
  int m_out = -1, m_err = -1;
  bool m_done = false;
  ProcessResult m_result;
};
}  // namespace qvtest
