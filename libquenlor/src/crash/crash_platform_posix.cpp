// libquenlor/src/crash/crash_platform_posix.cpp: fault signals, thread capture, stack walking and
// children.
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "libquenlor/src/crash/crash_internal.h"

// Two signal paths meet here. A fault signal runs on_fault, which gathers registers and frames in
// static memory, has the report written and then lets the signal's default action end the process.
// The hang watch instead sends a real-time signal to the remembered game thread, whose handler
// fills the watch's state and waits to be released; s_capture_phase hands control between the two
// threads. Handlers must be installed and the game thread remembered before a capture can work.
// The remaining functions wrap system calls for the report writer and start its child processes.
extern char** environ;

namespace quenlor::crash_detail {
namespace {
thread_local bool t_game_thread = false;
// Per thread, so that a second fault inside the handler can be told from a fault on another
// thread.
thread_local bool t_in_fault_handler = false;
std::atomic<bool> s_have_game_thread{false};
// Not atomic: written before s_have_game_thread is set and read only after that flag is seen.
pthread_t s_game_thread;

constexpr std::size_t ALT_STACK_BYTES = 256 * 1024;  // room for the handler after an overflow
alignas(64) char s_alt_stack[ALT_STACK_BYTES];
// SIGTRAP too: libraries such as GLib raise it on their fatal errors.
const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

MachineState s_crash_machine;
// The longest text is 27 characters of kind, 8 of "code: 0x" and 8 hex digits, 43 in all; no
// terminating zero is stored.
char s_fault_message[64];
char s_exe_path[1024];
PathText s_child_argument, s_child_extra;

// The hang watch's capture: 0 idle, 1 asked, 2 capturing, 3 captured, 4 released.
std::atomic<int> s_capture_phase{0};
// Set before the phase becomes 1; the handler reads it only after moving the phase from 1 to 2.
MachineState* s_capture_target = nullptr;

void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

void read_registers(const ucontext_t* context, MachineState& out) {
  const greg_t* r = context->uc_mcontext.gregs;
  const RegisterValue values[17] = {
      {"rax", static_cast<std::uint64_t>(r[REG_RAX])},
      {"rbx", static_cast<std::uint64_t>(r[REG_RBX])},
      {"rcx", static_cast<std::uint64_t>(r[REG_RCX])},
      {"rdx", static_cast<std::uint64_t>(r[REG_RDX])},
      {"rsi", static_cast<std::uint64_t>(r[REG_RSI])},
      {"rdi", static_cast<std::uint64_t>(r[REG_RDI])},
      {"rbp", static_cast<std::uint64_t>(r[REG_RBP])},
      {"rsp", static_cast<std::uint64_t>(r[REG_RSP])},
      {"r8", static_cast<std::uint64_t>(r[REG_R8])},
      {"r9", static_cast<std::uint64_t>(r[REG_R9])},
      {"r10", static_cast<std::uint64_t>(r[REG_R10])},
      {"r11", static_cast<std::uint64_t>(r[REG_R11])},
      {"r12", static_cast<std::uint64_t>(r[REG_R12])},
      {"r13", static_cast<std::uint64_t>(r[REG_R13])},
      {"r14", static_cast<std::uint64_t>(r[REG_R14])},
      {"r15", static_cast<std::uint64_t>(r[REG_R15])},
      {"rip", static_cast<std::uint64_t>(r[REG_RIP])},
  };
  for (int i = 0; i < 17; ++i) out.registers[i] = values[i];
  out.has_registers = true;
}

// A walk starts recording either at the frame whose address is start_ip or, when that is 0, after
// `skip` frames.
struct Walk {
  std::uint64_t* frames;
  std::size_t capacity, count;
  std::uint64_t start_ip;  // 0: record from the first frame after `skip`
  bool started;
  std::size_t skip;
};

_Unwind_Reason_Code walk_frame(_Unwind_Context* context, void* argument) {
  Walk& walk = *static_cast<Walk*>(argument);
  int before_instruction = 0;
  const std::uint64_t ip = _Unwind_GetIPInfo(context, &before_instruction);
  if (ip == 0) return _URC_END_OF_STACK;
  if (!walk.started) {
    if (walk.start_ip != 0) {
      // The handler's own frames come first; they are passed over until the interrupted
      // instruction turns up.
      if (ip != walk.start_ip) return _URC_NO_REASON;
      walk.started = true;
      walk.frames[walk.count++] = ip;  // the interrupted instruction itself
      return walk.count >= walk.capacity ? _URC_END_OF_STACK : _URC_NO_REASON;
    }
    if (walk.skip > 0) {
      --walk.skip;
      return _URC_NO_REASON;
    }
    walk.started = true;
  }
  // A return address points after the call; one less points into it.
  walk.frames[walk.count++] = before_instruction ? ip : ip - 1;
  // The frame is stored before the count is checked, so the capacity must be at least 1.
  return walk.count >= walk.capacity ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The frames of the thread a signal interrupted, walked from inside its handler.
void walk_interrupted(const ucontext_t* context, MachineState& out) {
  const std::uint64_t rip = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
  Walk walk{out.frames, MAX_FRAMES, 0, rip, false, 0};
  // A rip of 0, as after a call through a null function pointer, cannot serve as start_ip, where 0
  // means unset; the frame count then stays 0.
  if (rip != 0) _Unwind_Backtrace(walk_frame, &walk);
  if (walk.count == 0 && rip != 0) {
    // The unwinder could not cross the signal frame: the faulting instruction alone.
    out.frames[0] = rip;
    walk.count = 1;
  }
  out.frame_count = walk.count;
}

// Fills the digits from the back, lowest first, and returns how many it copied: 0x2f gives "2f"
// and 2, and 0 still gives "0". `out` needs room for 16 characters and gets no terminating zero.
std::size_t append_hex(char* out, std::uint64_t value) {
  char digits[16];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  std::memcpy(out, digits + at, sizeof digits - at);
  return sizeof digits - at;
}

const char* signal_kind(int number, const siginfo_t* info, const ucontext_t* context) {
  switch (number) {
    case SIGSEGV: {
      // A fault within a page below the stack pointer is the stack running out.
      const std::uint64_t sp = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
      const std::uint64_t at = reinterpret_cast<std::uint64_t>(info->si_addr);
      // The range runs from 65536 bytes below the stack pointer to 4096 above it. With sp at
      // 0x7ffe00010000, a fault at 0x7ffe0000fff8 counts as an overflow, while one at address 0
      // lies far below and is an access violation.
      if (at <= sp + 4096 && at + 65536 >= sp) return "stack overflow (SIGSEGV) ";
      return "access violation (SIGSEGV) ";
    }
    case SIGBUS:
      return "exception (SIGBUS) ";
    case SIGILL:
      return "exception (SIGILL) ";
    case SIGFPE:
      return "exception (SIGFPE) ";
    case SIGTRAP:
      return "exception (SIGTRAP) ";
    default:
      return "exception ";
  }
}

// Ending by the original signal, not by an exit code, lets the parent process see what killed this
// one.
void end_with_default(int number) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(number, &plain, nullptr);
  // Blocked while the handler runs: delivered, with the default action, when it returns.
  raise(number);
}

void on_fault(int number, siginfo_t* info, void* raw_context) {
  const int saved_errno = errno;
  const ucontext_t* context = static_cast<const ucontext_t*>(raw_context);
  // The first fault takes the flag and never gives it back, so the static buffers of this handler
  // have a single user.
  if (state().handling.exchange(true)) {
    if (t_in_fault_handler) {
      end_with_default(number);  // a fault inside the handler itself
      errno = saved_errno;
      return;
    }
    // Another thread writes the report and then ends the process.
    for (;;) sleep_ms(1000);
  }
  t_in_fault_handler = true;
  Fault fault;
  fault.prefix = crash_prefix;
  fault.unseen = true;
  if (number == SIGABRT) {
    fault.message = "abort";
  } else {
    std::size_t length = 0;
    const char* kind = signal_kind(number, info, context);
    const std::size_t kind_length = std::strlen(kind);
    std::memcpy(s_fault_message, kind, kind_length);
    length += kind_length;
    std::memcpy(s_fault_message + length, "code: 0x", 8);
    length += 8;
    // Narrowed to 32 bits first, so that a negative code takes 8 digits, not 16: -6 is written as
    // fffffffa.
    length += append_hex(s_fault_message + length, static_cast<std::uint32_t>(info->si_code));
    fault.message = {s_fault_message, length};
    // Only a fault the processor raised has an address; a signal sent by kill has none.
    if ((number == SIGSEGV || number == SIGBUS) && info->si_code > 0) {
      fault.address = reinterpret_cast<std::uint64_t>(info->si_addr);
      fault.has_address = true;
    }
  }
  read_registers(context, s_crash_machine);
  walk_interrupted(context, s_crash_machine);
  report_and_tell(fault, s_crash_machine);
  end_with_default(number);
  errno = saved_errno;
}

// A function because SIGRTMIN is not a compile-time constant in glibc.
int capture_signal() { return SIGRTMIN + 5; }

void on_capture(int, siginfo_t*, void* raw_context) {
  // The game thread goes on after this handler, perhaps between a failed call and its look at
  // errno, so the value must survive.
  const int saved_errno = errno;
  int expected = 1;
  // Fails when the watch has already withdrawn its request; a late signal then returns without
  // touching the target.
  if (!s_capture_phase.compare_exchange_strong(expected, 2)) return;
  const ucontext_t* context = static_cast<const ucontext_t*>(raw_context);
  read_registers(context, *s_capture_target);
  walk_interrupted(context, *s_capture_target);
  s_capture_phase.store(3);
  // Held here, as if suspended, until the watch has written the report (or gives up on it).
  for (int waited = 0; s_capture_phase.load() == 3 && waited < 120'000; ++waited) sleep_ms(1);
  // Reached by release or by timeout; without the return to 0, no later capture could begin.
  s_capture_phase.store(0);
  errno = saved_errno;
}

struct ModuleQuery {
  std::uint64_t address;
  bool found;
  std::uint64_t start;
  const char* path;
};

int find_module(dl_phdr_info* info, std::size_t, void* argument) {
  ModuleQuery& query = *static_cast<ModuleQuery*>(argument);
  bool inside = false;
  std::uint64_t lowest = ~0ull;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    // The loop visits every loadable segment even after a match, because the module's start needs
    // the lowest address of them all.
    if (header.p_type != PT_LOAD) continue;
    const std::uint64_t begin = info->dlpi_addr + header.p_vaddr;
    if (query.address >= begin && query.address < begin + header.p_memsz) inside = true;
    if (header.p_vaddr < lowest) lowest = header.p_vaddr;
  }
  if (!inside) return 0;
  query.found = true;
  // For a load offset of 0 and a lowest address of 0x400000 the start is 0x400000; for a library
  // with lowest address 0 it is the load offset itself. The helper adds the lowest address back.
  query.start = info->dlpi_addr + lowest;
  query.path = info->dlpi_name;
  return 1;
}
}  // namespace

bool platform_install_handlers() {
  stack_t alternate = {};
  alternate.ss_sp = s_alt_stack;
  alternate.ss_size = ALT_STACK_BYTES;
  // An alternate stack belongs to the thread that sets it, so this one serves the installing
  // thread.
  sigaltstack(&alternate, nullptr);
  // The unwinder may load and cache its tables on first use; do that now, outside a handler.
  std::uint64_t warm[4];
  platform_stack_here(warm, 4, 0);

  struct sigaction capture = {};
  capture.sa_sigaction = on_capture;
  // SA_RESTART lets restartable system calls of the game thread carry on after a capture instead
  // of failing with EINTR.
  capture.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&capture.sa_mask);
  sigaction(capture_signal(), &capture, nullptr);

  bool ok = true;
  for (const int number : FAULT_SIGNALS) {
    struct sigaction fault = {};
    fault.sa_sigaction = on_fault;
    // After a stack overflow the normal stack has no room for a handler's frame, hence SA_ONSTACK.
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    if (sigaction(number, &fault, nullptr) != 0) ok = false;
  }
  return ok;
}

void platform_remember_game_thread() {
  t_game_thread = true;
  // The first caller stays the thread that is captured; a later caller only gets its own
  // thread-local mark.
  if (!s_have_game_thread.load()) {
    s_game_thread = pthread_self();
    s_have_game_thread.store(true);
  }
}

bool platform_on_game_thread() { return t_game_thread; }

bool platform_binary_path(PathText& out) {
  char path[1024];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return false;
  // readlink cuts a long path without saying so, so a result of 1023 bytes or more counts as cut
  // and is refused.
  if (static_cast<std::size_t>(length) >= sizeof path - 1) {
    out.overflow = true;
    return false;
  }
  out.append({path, static_cast<std::size_t>(length)});
  return out.usable();
}

std::int64_t platform_now_seconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

long platform_pid() { return static_cast<long>(getpid()); }

bool platform_make_dir(const char* path) { return mkdir(path, 0700) == 0; }

int platform_create_file(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

int platform_open_read(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

// Without O_CREAT a report that has been deleted is not made anew; the result is then -1.
int platform_open_append(const char* path) { return open(path, O_WRONLY | O_APPEND | O_CLOEXEC); }

long platform_read(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

// write may take only part: of 100 bytes it may accept 60, and the loop goes on with the other 40.
// A result of 0 counts as failure, which keeps the loop from spinning.
bool platform_write_all(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = write(fd, at, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

void platform_close(int fd) {
  if (fd >= 0) close(fd);
}

void platform_remove(const char* path) { unlink(path); }

bool platform_module_of(std::uint64_t address, std::uint64_t& module_start, const char*& path) {
  ModuleQuery query{address, false, 0, nullptr};
  dl_iterate_phdr(find_module, &query);
  if (!query.found) return false;
  module_start = query.start;
  path = query.path;
  return true;
}

int platform_start_self(std::string_view flag, std::string_view argument, std::string_view extra) {
  const ssize_t length = readlink("/proc/self/exe", s_exe_path, sizeof s_exe_path - 1);
  if (length <= 0) return -1;
  s_exe_path[length] = 0;
  s_child_argument.clear();
  s_child_argument.append(argument);
  s_child_extra.clear();
  s_child_extra.append(extra);
  if (!s_child_argument.usable() || !s_child_extra.usable()) return -1;
  // The flag is passed as it is, so it must end in a zero byte, as the literals do; the other
  // texts are copied to get one. An empty extra text ends the list early, giving the argument
  // count of 3 that crash_helper_run expects, and a filled one the 4 of crash_window_request.
  char* argv[5] = {s_exe_path, const_cast<char*>(flag.data()), s_child_argument.data,
                   extra.empty() ? nullptr : s_child_extra.data, nullptr};
  const int child_stdout = state().config.child_stdout;
  const int child_stderr = state().config.child_stderr;
  // The bare system call: the library's fork takes the allocator's locks, which a crashed thread
  // may hold, and vfork would run the child on this handler's stack.
  const pid_t pid = static_cast<pid_t>(syscall(SYS_fork));
  if (pid == 0) {
    if (child_stdout >= 0) dup2(child_stdout, 1);
    if (child_stderr >= 0) dup2(child_stderr, 2);
    sigset_t none;
    // The signal mask outlives execve, and a child started from a fault handler would otherwise
    // keep that signal blocked.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(s_exe_path, argv, environ);
    // _exit skips static destructors and stream flushing, which belong to the parent.
    _exit(127);
  }
  return pid > 0 ? static_cast<int>(pid) : -1;
}

void platform_wait_child(int pid, int limit_ms) {
  for (int waited = 0;; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Any error but an interruption also ends the wait, as when there is no such child to wait
    // for.
    if (done == pid || (done < 0 && errno != EINTR)) return;
    if (waited >= limit_ms) break;
    sleep_ms(10);
  }
  kill(pid, SIGKILL);
  // A killed child still has to be collected, or it would stay behind as a zombie.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool platform_debugger_attached() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const long got = platform_read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = 0;
  const char* field = std::strstr(text, "TracerPid:");
  if (field == nullptr) return false;
  field += 10;
  while (*field == ' ' || *field == '\t') ++field;
  // The field holds the tracer's process id, so a first digit from 1 to 9 means a debugger, and
  // "0" means none.
  return *field != '0' && *field >= '1' && *field <= '9';
}

bool platform_capture_game_thread(MachineState& out) {
  if (!s_have_game_thread.load()) return false;
  s_capture_target = &out;
  int expected = 0;
  if (!s_capture_phase.compare_exchange_strong(expected, 1)) return false;
  if (pthread_kill(s_game_thread, capture_signal()) != 0) {
    s_capture_phase.store(0);
    return false;
  }
  for (int waited = 0; waited < 2000; ++waited) {
    if (s_capture_phase.load() == 3) return true;
    sleep_ms(1);
  }
  expected = 1;
  // Taking the request back and the handler's start compete for phase 1. If this wins, a late
  // handler finds 0 and does nothing; if it loses, the handler is already capturing and gets
  // another 2 seconds or so to finish.
  if (s_capture_phase.compare_exchange_strong(expected, 0)) return false;  // never answered
  for (int waited = 0; waited < 2000; ++waited) {
    if (s_capture_phase.load() == 3) return true;
    sleep_ms(1);
  }
  return false;
}

void platform_release_game_thread() {
  int expected = 3;
  // Only a finished capture is released, so a call after the handler's own timeout changes
  // nothing.
  s_capture_phase.compare_exchange_strong(expected, 4);
}

__attribute__((noinline)) std::size_t platform_stack_here(std::uint64_t* frames,
                                                          std::size_t capacity, std::size_t skip) {
  // The extra frame is right only while this function has a frame of its own, which is why it must
  // not be inlined; with skip 0 the first entry lies in the caller.
  Walk walk{frames, capacity, 0, 0, false, skip + 1};  // and this function's own frame
  _Unwind_Backtrace(walk_frame, &walk);
  return walk.count;
}
}  // namespace quenlor::crash_detail
