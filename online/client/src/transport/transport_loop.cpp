// online/client/src/transport/transport_loop.cpp: the transport's own thread, a GLib main loop shared by
// every peer connection of the process, with a 10 ms tick for the SCTP and DTLS timers.
#include "online/client/src/transport/transport_loop.h"

#include <glib-unix.h>
#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qo {
namespace {
constexpr unsigned TICK_MS = 10;

class Loop {
 public:
  // A loop made `stopped` (the transport was stopped before its first use) starts no thread.
  explicit Loop(bool stopped) {
    // OpenSSL's own exit handler must run after this loop's thread has ended and let go of its
    // per-thread state, so OpenSSL starts first.
    OPENSSL_init_ssl(0, nullptr);
    m_context = g_main_context_new();
    GSource* tick = g_timeout_source_new(TICK_MS);
    g_source_set_callback(tick, on_tick, this, nullptr);
    g_source_attach(tick, m_context);
    g_source_unref(tick);
    // Posting only writes to this counter: the loop's sources are all made here, so no GLib
    // memory is handed from another thread to this one.
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    GSource* wake = g_unix_fd_source_new(m_wake, G_IO_IN);
    g_source_set_callback(wake, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_wake)), this, nullptr);
    g_source_attach(wake, m_context);
    g_source_unref(wake);
    m_last_tick = std::chrono::steady_clock::now();
    if (stopped) {
      m_stopped = true;
      m_ended = true;
      return;
    }
    m_thread = std::thread([this] {
      g_main_context_push_thread_default(m_context);
      // The thread runs the context itself rather than a GMainLoop, whose quit is lost when it
      // comes before the run: a stop sets the flag and then wakes the context, so it is seen by
      // the check after the iteration under way, or before the first.
      while (!stopping()) g_main_context_iteration(m_context, TRUE);
      g_main_context_pop_thread_default(m_context);
      OPENSSL_thread_stop();
      std::lock_guard lock(m_mutex);
      m_ended = true;
      m_ended_changed.notify_all();
    });
  }
  ~Loop() {
    // A loop stopped in order is gone already; one whose thread would not end is left to the
    // process's end rather than waited for.
    if (!stop(std::chrono::seconds(2))) return;
    g_main_context_unref(m_context);
    close(m_wake);
  }

  // Ends the thread: nothing posted from now on runs. Waits up to `bound` for the task or tick
  // under way; true once the thread has ended.
  bool stop(std::chrono::milliseconds bound) {
    {
      std::unique_lock lock(m_mutex);
      if (!m_stopped) {
        m_stopped = true;
        std::deque<std::function<void()>> dropped;
        dropped.swap(m_tasks);
        g_main_context_wakeup(m_context);
        // A dropped task can hold a peer's last reference, and the peer's end posts: it is let
        // go with the lock released.
        lock.unlock();
        dropped.clear();
        lock.lock();
      }
      if (!m_thread.joinable()) return m_ended;
      if (on_thread()) return false;
      if (!m_ended_changed.wait_for(lock, bound, [this] { return m_ended; })) {
        std::fprintf(stderr, "[online] the transport thread did not end within %lld ms; it is left to the exit\n",
                     static_cast<long long>(bound.count()));
        m_thread.detach();
        return false;
      }
    }
    m_thread.join();
    return true;
  }

  bool post(std::function<void()> task) {
    bool wake = false;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopped) return false;
      wake = m_tasks.empty();
      m_tasks.push_back(std::move(task));
    }
    if (wake) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
    }
    return true;
  }

  void add_ticker(std::function<void(unsigned)> ticker) {
    std::lock_guard lock(m_mutex);
    m_tickers.push_back(std::move(ticker));
  }

  GMainContext* context() const { return m_context; }
  bool on_thread() const { return std::this_thread::get_id() == m_thread.get_id(); }

 private:
  bool stopping() {
    std::lock_guard lock(m_mutex);
    return m_stopped;
  }

  static gboolean on_wake(gint fd, GIOCondition, gpointer self) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    auto* loop = static_cast<Loop*>(self);
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(loop->m_mutex);
      tasks.swap(loop->m_tasks);
    }
    for (auto& task : tasks) task();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_tick(gpointer self) {
    auto* loop = static_cast<Loop*>(self);
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - loop->m_last_tick);
    loop->m_last_tick = now;
    std::vector<std::function<void(unsigned)>> tickers;
    {
      std::lock_guard lock(loop->m_mutex);
      tickers = loop->m_tickers;
    }
    for (auto& ticker : tickers) ticker(static_cast<unsigned>(elapsed.count()));
    return G_SOURCE_CONTINUE;
  }

  GMainContext* m_context;
  int m_wake = -1;  // an event counter written once per batch of posted tasks
  std::thread m_thread;
  std::mutex m_mutex;
  bool m_stopped = false;  // no task runs any more
  bool m_ended = false;    // the thread has left the loop
  std::condition_variable m_ended_changed;
  std::deque<std::function<void()>> m_tasks;
  std::vector<std::function<void(unsigned)>> m_tickers;
  std::chrono::steady_clock::time_point m_last_tick;
};

std::mutex s_making;           // orders the loop's making against a stop that comes first
bool s_made = false;           // under s_making
bool s_stopped_early = false;  // under s_making: stopped before the loop was made

bool claim_making() {
  std::lock_guard lock(s_making);
  s_made = true;
  return s_stopped_early;
}

Loop& loop() {
  static Loop made(claim_making());  // started on first use, stopped by transport_stop or at exit
  return made;
}
}  // namespace

GMainContext* transport_context() { return loop().context(); }
bool on_transport_thread() { return loop().on_thread(); }
bool transport_post(std::function<void()> task) { return loop().post(std::move(task)); }
bool transport_stop(std::chrono::milliseconds bound) {
  {
    // A process that never used the transport has no thread to stop, and starts none now.
    std::lock_guard lock(s_making);
    if (!s_made) {
      s_stopped_early = true;
      return true;
    }
  }
  return loop().stop(bound);
}
void transport_add_ticker(std::function<void(unsigned)> ticker) {
  loop().add_ticker(std::move(ticker));
}
}  // namespace qo
