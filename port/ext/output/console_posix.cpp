// port/ext/output/console_posix.cpp: standard output and error through pipes into "qv.log" and the store.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "port/ext/output/console.h"
#include "port/ext/settings/settings.h"
#include "port/platform/files/user_folder.h"

namespace qv::ext {
namespace {
// Plain data only: the reader thread outlives the program's static destructors.
struct Capture {
  bool started = false;
  std::FILE* log_file = nullptr;
  int saved[2] = {-1, -1};  // the streams before capture, kept for the exit and the children
  std::atomic<int> echo[2] = {-1, -1};  // -1 after an echo failed
  int read_end[2] = {-1, -1};
  std::atomic<bool> busy{false};
  std::atomic<bool> running{false};
};
Capture s_capture;
std::string s_log_path;
thread_local bool t_reader = false;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Each stream keeps its own partial line and its own earlier destination.
void reader() {
  t_reader = true;
  ConsoleLineSplitter splitters[2];
  ConsoleLogCap log_cap;
  char buffer[4096];
  pollfd fds[2] = {{s_capture.read_end[0], POLLIN, 0}, {s_capture.read_end[1], POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      s_capture.busy.store(true);
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) {
          s_capture.busy.store(false);
          continue;
        }
        fds[i].fd = -1;
        s_capture.busy.store(false);
        continue;
      }
      const std::size_t size = static_cast<std::size_t>(got);
      // The log first: whoever sees a line on the original stream may rely on the log holding it
      // (a crash report copies the log at once).
      if (s_capture.log_file != nullptr) {
        log_cap.feed({buffer, size}, [](std::string_view bytes) {
          std::fwrite(bytes.data(), 1, bytes.size(), s_capture.log_file);
        });
        std::fflush(s_capture.log_file);
      }
      const int echo = s_capture.echo[i].load();
      if (echo >= 0 && !write_all(echo, buffer, size)) s_capture.echo[i].store(-1);
      splitters[i].feed({buffer, size}, [](std::string line) { console_store(std::move(line)); });
      s_capture.busy.store(false);
    }
  }
  s_capture.running.store(false);
}

int pending_bytes(int fd) {
  int pending = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &pending) != 0) return 0;
  return pending;
}

void wait_for_reader(int limit_ms) {
  for (int waited = 0; waited < limit_ms && s_capture.running.load(); ++waited) {
    if (pending_bytes(s_capture.read_end[0]) == 0 && pending_bytes(s_capture.read_end[1]) == 0 &&
        !s_capture.busy.load()) {
      return;
    }
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

// At exit the streams go back to where they were, and what is still in the pipes is delivered.
void finish_capture() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int stream = 0; stream < 2; ++stream) {
    if (s_capture.saved[stream] >= 0) dup2(s_capture.saved[stream], stream + 1);
  }
  wait_for_reader(2000);
}

// A sanitizer's report has just gone into the pipe and the process is about to end without its
// exit handlers: deliver it as at exit. The reader cannot wait for itself (a report on its own thread).
void finish_before_death() {
  if (!t_reader) finish_capture();
}

// A sanitizer runtime calls its death callback just before it ends the process after a report.
// Each runtime the program loaded keeps its own (a build with two sanitizers has two), so every
// loaded object that offers the setter is given the callback.
int give_death_callback(dl_phdr_info* info, std::size_t, void*) {
  const char* name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : nullptr;
  void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return 0;
  using Setter = void (*)(void (*)());
  if (void* setter = dlsym(handle, "__sanitizer_set_death_callback")) {
    reinterpret_cast<Setter>(setter)(finish_before_death);
  }
  dlclose(handle);
  return 0;
}

std::FILE* open_log(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}
}  // namespace

void console_start() {
  if (s_capture.started) return;
  s_capture.started = true;

  const std::filesystem::path folder = user_dir();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  s_capture.log_file = open_log(folder / "qv.log");
  if (s_capture.log_file != nullptr) {
    const std::u8string path = (folder / "qv.log").u8string();
    s_log_path.assign(path.begin(), path.end());
  }

  int pipes[2][2];
  if (pipe2(pipes[0], O_CLOEXEC) != 0) return;
  if (pipe2(pipes[1], O_CLOEXEC) != 0) {
    close(pipes[0][0]);
    close(pipes[0][1]);
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* streams[2] = {stdout, stderr};
  for (int stream = 0; stream < 2; ++stream) {
    fcntl(pipes[stream][1], F_SETPIPE_SZ, 65536);
    // A program started without the stream gets the null device in its place first.
    if (fcntl(stream + 1, F_GETFD) < 0) {
      if (std::freopen("/dev/null", "w", streams[stream]) == nullptr) continue;
    }
    s_capture.saved[stream] = fcntl(stream + 1, F_DUPFD_CLOEXEC, 3);
    s_capture.echo[stream].store(s_capture.saved[stream]);
    s_capture.read_end[stream] = pipes[stream][0];
    dup2(pipes[stream][1], stream + 1);
    close(pipes[stream][1]);
    std::setvbuf(streams[stream], nullptr, _IONBF, 0);
  }
  s_capture.running.store(true);
  std::thread(reader).detach();
  std::atexit(finish_capture);
  dl_iterate_phdr(give_death_callback, nullptr);

  const std::string& note = user_folder_note();
  if (!note.empty()) std::printf("%s\n", note.c_str());
}

void console_flush() {
  // The reader cannot wait for itself (a fault on its own thread).
  if (s_capture.running.load() && !t_reader) wait_for_reader(1000);
}

const std::string& console_log_path() { return s_log_path; }

int console_original_stdout() { return s_capture.saved[0]; }
int console_original_stderr() { return s_capture.saved[1]; }
}  // namespace qv::ext
