// port/platform/host/quit_signal.cpp: SIGTERM and SIGINT. While the game runs, the event pump takes
// them for an orderly quit, and while the program ends with a status it has already given they leave
// it to end so; at any other time they end the program at once.
#include "port/platform/host/quit_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <SDL3/SDL.h>

namespace qv {
namespace {
constexpr unsigned ORDERLY_LIMIT_S = 30;
constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT};

std::atomic<bool> s_orderly{false};
std::atomic<bool> s_pending{false};
std::atomic<bool> s_ending{false};
std::atomic<void (*)()> s_before_abrupt_end{nullptr};

// Ends the process as the signal's default action does: the signal is blocked while this handler
// runs and is delivered again when it returns.
void end_with_default(int number) {
  if (void (*const work)() = s_before_abrupt_end.load(); work != nullptr) work();
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(number, &plain, nullptr);
  raise(number);
}

void on_quit_signal(int number) {
  const int saved_errno = errno;
  if (s_ending.load()) {
    // The end under way answers this signal and any after it; an end that hangs is still cut short.
    if (!s_pending.exchange(true)) alarm(ORDERLY_LIMIT_S);
  } else if (s_orderly.load() && !s_pending.exchange(true)) {
    // A wait that never reaches the pump still ends, by SIGALRM's default action.
    alarm(ORDERLY_LIMIT_S);
  } else {
    end_with_default(number);
  }
  errno = saved_errno;
}

#ifdef __linux__
pid_t s_forking = 0;

void before_fork() { s_forking = getpid(); }

// A library's child of its own (SDL shows its message boxes from one) ends with the program, so a
// signal that ends the program leaves no box behind. The program's own children are spawned
// without these handlers.
void in_forked_child() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != s_forking) _exit(1);  // the program ended before the line above
}
#endif
}  // namespace

void quit_signals_start() {
#ifdef __linux__
  pthread_atfork(before_fork, nullptr, in_forked_child);
#endif
  // SDL would turn the signals into a quit event that a box or a dialog never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (const int number : QUIT_SIGNALS) {
    struct sigaction quit = {};
    quit.sa_handler = on_quit_signal;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    sigaction(number, &quit, nullptr);
  }
}

void quit_signals_orderly(bool on) { s_orderly.store(on); }

bool quit_signal_pending() { return s_pending.load(std::memory_order_relaxed); }

void quit_signals_ending() { s_ending.store(true); }

void quit_signals_exiting() {
  if (s_pending.load()) alarm(0);
}
void quit_signals_before_abrupt_end(void (*work)()) { s_before_abrupt_end.store(work); }
}  // namespace qv
