// libquenlor/src/agent/agent_server.cpp: the agent's line server: accept and connection threads, the command queue and the beacon.
#include "libquenlor/src/agent/agent_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "libquenlor/src/agent/agent_socket.h"

namespace quenlor {
namespace {
// Serves text commands over loopback TCP while running them on the thread that calls agent_poll.
// An accept thread starts one thread per client; that thread cuts the bytes into lines, queues
// each command with a promise and waits on its future. agent_poll empties the queue, runs the
// handlers and fulfils the promises, and the client's thread sends the reply. The queue is shared
// under queue_mutex, while the flags that threads read from each other are atomic. The
// configuration and command table have no lock, so agent_start replaces them only after agent_stop
// has joined the threads.
constexpr std::size_t MAX_LINE_BYTES = 256;
constexpr std::size_t QUEUE_MAX = 16;
constexpr int WAKE_MS = 100;  // how often waiting threads look at the stop flag

// Shared by the waiting connection and the queue. Destroying it unanswered breaks the promise,
// which the waiting side sees as a future_error.
struct Pending {
  std::vector<std::string> words;
  std::promise<std::string> reply;
};

// One client's slot. Its own thread sets done, waiting and last_heard, and the accept thread reads
// them to reap finished slots and choose one to evict.
struct Connection {
  std::thread thread;
  std::atomic<bool> done{false};
  std::atomic<bool> evicted{false};   // set by the accept thread: give the slot to a new client
  std::atomic<bool> waiting{false};   // a command of this client is with the game thread
  std::atomic<std::uint64_t> last_heard{0};
};

struct Agent {
  AgentConfig config;
  std::vector<AgentCommand> commands;
  std::mutex queue_mutex;
  std::deque<std::shared_ptr<Pending>> queue;
  AgentSocket listener = AGENT_NO_SOCKET;
  std::uint64_t last_beacon = 0;
  bool active = false;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;
  std::list<Connection> connections;  // touched by the accept thread, and by agent_stop after it ends

  ~Agent() { agent_stop(); }
};

Agent agent;

// A monotonic clock, so changing the system time neither closes idle clients nor delays the
// beacon.
std::uint64_t steady_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void print_beacon(std::string_view text) {
  // The precision limits the print to the view's length, as a string_view need not end in a zero
  // byte.
  std::printf("[%s-AGENT] %.*s\n", agent.config.tag.c_str(), static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

// A first line that a web browser sends: a method word, a target and the protocol version.
bool looks_like_http(const std::string& line) {
  static const char* const methods[] = {"GET ",    "POST ",    "PUT ",     "HEAD ",  "OPTIONS ",
                                        "DELETE ", "PATCH ",   "CONNECT ", "TRACE "};
  for (const char* method : methods) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind(method, 0) == 0) return true;
  }
  return line.find(" HTTP/") != std::string::npos;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Queues the command for the game thread and waits for its reply.
std::string hand_over(std::vector<std::string> words) {
  auto pending = std::make_shared<Pending>();
  pending->words = std::move(words);
  std::future<std::string> reply = pending->reply.get_future();
  {
    std::lock_guard<std::mutex> lock(agent.queue_mutex);
    if (agent.queue.size() >= QUEUE_MAX) return json_error("too many queued commands (16 max)");
    agent.queue.push_back(pending);
  }
  // Leaves the queue, or agent_poll once it has taken the entry, as the owner of the promise. When
  // that owner drops it unanswered, the future becomes ready at once instead of running to the
  // deadline.
  pending.reset();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(agent.config.reply_timeout_ms);
  while (!agent.stopping.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // Waits in slices of at most 100 ms so that the stop flag is seen soon, with the last slice
    // cut to end on the deadline.
    const auto step = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                    std::chrono::milliseconds(WAKE_MS));
    if (reply.wait_for(step) == std::future_status::ready) {
      try {
        return reply.get();
      } catch (const std::future_error&) {
        return "";  // dropped unanswered as the agent stops
      }
    }
  }
  // A reply given as the agent began to stop still goes out: the quit command's own.
  if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      return reply.get();
    } catch (const std::future_error&) {
      return "";
    }
  }
  // The command is not withdrawn from the queue: a later agent_poll still runs it, and its late
  // reply reaches nobody.
  return json_error("timed out after 5s: the game thread is not polling");
}

// False when the client has gone or does not read (its buffers stay full), or the agent stops
// while it takes nothing.
bool send_line(AgentSocket socket, std::string line) {
  line.push_back('\n');
  return agent_socket_send_all(socket, line.data(), line.size(), agent.config.send_timeout_ms);
}

// Runs on the client's own thread until the peer leaves, the slot is evicted, the idle limit
// passes or the agent stops. The line and its flags live outside the receive loop because a
// command may arrive in several pieces, or several commands in one.
void serve(AgentSocket socket, Connection& connection) {
  std::string line;
  bool too_long = false;
  bool first_line = true;
  char buffer[MAX_LINE_BYTES];
  // The default of 600000 ms is 600000000000 ns, more than 32 bits hold, so the product is taken
  // in 64 bits.
  const std::uint64_t idle_ns = static_cast<std::uint64_t>(agent.config.idle_limit_ms) * 1'000'000ull;
  while (!agent.stopping.load()) {
    if (connection.evicted.load()) {
      send_line(socket, json_error("closed: all " + std::to_string(agent.config.max_connections) +
                                   " connections were taken and this one was idle longest"));
      break;
    }
    const int ready = agent_socket_wait_readable(socket, WAKE_MS);
    if (ready < 0) break;
    if (ready == 0) {
      if (steady_ns() - connection.last_heard.load() >= idle_ns) {
        send_line(socket, json_error("closed: nothing was sent for " +
                                     std::to_string(agent.config.idle_limit_ms / 1000) + "s"));
        break;
      }
      continue;
    }
    const long count = agent_socket_receive(socket, buffer, sizeof buffer);
    if (count <= 0) break;
    connection.last_heard.store(steady_ns());
    bool hang_up = false;
    for (long i = 0; i < count && !hang_up && !agent.stopping.load(); ++i) {
      const char c = buffer[i];
      if (c != '\r' && c != '\n') {
        // A line of exactly 256 bytes is accepted. The next byte sets too_long, and the rest is
        // skipped up to the line end, where one error answers the whole line.
        if (!too_long && line.size() < MAX_LINE_BYTES) {
          line.push_back(c);
        } else {
          too_long = true;
        }
        continue;
      }
      // Stays empty for a blank line, which then gets no answer. This also lets "\r\n" end a line:
      // the '\n' merely closes a second, empty one.
      std::string reply;
      if (too_long) {
        reply = json_error("line too long (256 max)");
      } else {
        std::vector<std::string> words = split_words(line);
        if (!words.empty()) {
          // Only the first line with words is tested, and a match closes the connection without a
          // reply. A later command may contain " HTTP/" freely.
          if (first_line && looks_like_http(line)) {
            hang_up = true;
            break;
          }
          first_line = false;
          for (char& ch : words[0]) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          // While this is set, make_room does not pick the connection for eviction, however long
          // the game thread takes.
          connection.waiting.store(true);
          reply = hand_over(std::move(words));
          connection.waiting.store(false);
          // Restarts the idle clock, so time spent waiting for the game thread does not count as
          // the client's silence.
          connection.last_heard.store(steady_ns());
        }
      }
      // A client that does not take its replies is dropped, with what it left unread.
      if (!reply.empty() && !send_line(socket, std::move(reply))) {
        // The abort already closes the descriptor, so the function returns here instead of
        // reaching the close at its end.
        agent_socket_abort(socket);
        return;
      }
      line.clear();
      too_long = false;
    }
    if (hang_up) break;
  }
  agent_socket_close(socket);
}

void reap_connections(bool all) {
  for (auto it = agent.connections.begin(); it != agent.connections.end();) {
    if (all || it->done.load()) {
      // A std::thread must be joined before it is destroyed, or the program terminates. With all
      // set this can wait on running threads, so agent_stop raises the stop flag first.
      if (it->thread.joinable()) it->thread.join();
      it = agent.connections.erase(it);
    } else {
      ++it;
    }
  }
}

// When every slot is taken, the connection idle longest (not one waiting for a reply) is told to
// give its slot away, so idle clients can never lock the shell. False when all are busy.
bool make_room() {
  int open = 0;
  Connection* idlest = nullptr;
  for (Connection& connection : agent.connections) {
    // Finished and already evicted connections count as free slots. With 8 allowed and 8 open, one
    // is evicted and the new client is taken at once, so the list can hold 9 entries until the old
    // thread ends.
    if (connection.done.load() || connection.evicted.load()) continue;
    ++open;
    // Counted as open above, but never a candidate for eviction.
    if (connection.waiting.load()) continue;
    if (idlest == nullptr || connection.last_heard.load() < idlest->last_heard.load()) idlest = &connection;
  }
  if (open < agent.config.max_connections) return true;
  if (idlest == nullptr) return false;
  idlest->evicted.store(true);
  return true;
}

void accept_loop(AgentSocket listener) {
  int failures = 0;
  while (!agent.stopping.load()) {
    // Joins finished threads on every round, which comes at least about every 100 ms while no
    // client arrives and no failure is being waited out.
    reap_connections(false);
    const int ready = agent_socket_wait_readable(listener, WAKE_MS);
    if (ready == 0) continue;
    const AgentSocket socket = ready > 0 ? agent_socket_accept(listener) : AGENT_NO_SOCKET;
    if (socket == AGENT_NO_SOCKET) {
      // Back off after failures instead of spinning, up to a second between tries.
      failures = std::min(failures + 1, 10);
      // The first failure waits 100 ms, the second 200 ms, and from the tenth on each waits 1000
      // ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(failures * WAKE_MS));
      continue;
    }
    failures = 0;
    if (!make_room()) {
      send_line(socket, json_error("too many connections (" + std::to_string(agent.config.max_connections) +
                                   " max), all of them busy"));
      agent_socket_close(socket);
      continue;
    }
    // The thread keeps a reference to this entry. A std::list does not move its elements when
    // others are added or erased, so the reference holds until the entry is reaped.
    Connection& connection = agent.connections.emplace_back();
    // Set before the thread starts; a value of 0 would look like a very long silence and close the
    // client at its first quiet wait.
    connection.last_heard.store(steady_ns());
    connection.thread = std::thread([socket, &connection] {
      serve(socket, connection);
      // Stored last, so a reaper that sees it joins a thread with nothing left to do.
      connection.done.store(true);
    });
  }
}

std::string run_command(const std::vector<std::string>& words) {
  // The words are never empty, as serve queues only lines with a word, and it has already
  // lower-cased this one.
  const std::string& name = words[0];
  if (name == "help") {
    std::string list = ",\"commands\":[";
    // Each entry adds its own comma and the built-in one closes the list, so the array is valid
    // even with an empty table.
    for (const AgentCommand& command : agent.commands) list += json_quote(command.help) + ",";
    list += json_quote("help - this list") + "]";
    return json_ok("help", list);
  }
  for (const AgentCommand& command : agent.commands) {
    if (command.name != name) continue;
    // An exception becomes an error reply, so it neither escapes into the game thread nor leaves
    // the client without an answer.
    try {
      return command.handler(std::span<const std::string>(words).subspan(1));
    } catch (const std::exception& error) {
      return json_error(error.what());
    } catch (...) {
      return json_error("the command failed");
    }
  }
  return json_error("unknown command '" + name + "'; try help");
}
}  // namespace

bool agent_start(AgentConfig config, std::vector<AgentCommand> commands) {
  agent_stop();
  agent.config = std::move(config);
  agent.commands = std::move(commands);
  agent.last_beacon = 0;
  agent.active = agent.config.port != 0 || agent.config.beacon;
  if (agent.config.beacon) print_beacon("beacon on");
  if (agent.config.port == 0) return true;
  const int port = agent.config.port;
  if (agent_socket_startup()) agent.listener = agent_socket_listen_loopback(port);
  if (agent.listener == AGENT_NO_SOCKET) {
    std::fprintf(stderr, "[%s] agent server: cannot listen on port %d\n", agent.config.tag.c_str(), port);
    return false;
  }
  agent.accept_thread = std::thread(accept_loop, agent.listener);
  std::printf("[%s] agent server: listening on 127.0.0.1:%d\n", agent.config.tag.c_str(), port);
  std::fflush(stdout);
  return true;
}

void agent_poll() {
  if (!agent.active) return;
  for (;;) {
    std::shared_ptr<Pending> pending;
    {
      // The lock covers only the removal. Handlers run without it, so clients can queue more
      // meanwhile and a handler may ask for agent_queue_length.
      std::lock_guard<std::mutex> lock(agent.queue_mutex);
      if (agent.queue.empty()) break;
      pending = std::move(agent.queue.front());
      agent.queue.pop_front();
    }
    pending->reply.set_value(run_command(pending->words));
  }
  if (agent.config.beacon && agent.config.snapshot) {
    const std::uint64_t now = steady_ns();
    // Zero means no beacon since the start, so the first poll prints one at once; later ones come
    // at least 1000000000 ns, one second, apart.
    if (agent.last_beacon == 0 || now - agent.last_beacon >= 1'000'000'000ull) {
      agent.last_beacon = now;
      print_beacon(agent.config.snapshot());
    }
  }
}

bool agent_active() { return agent.active; }

void agent_note(std::string_view text) {
  if (agent.config.beacon) print_beacon(text);
}

// The order matters. The flag is raised before the wake-up, so a woken thread sees it. The accept
// thread is joined before the connections are reaped, as it also changes their list. The wake-up
// is reset and the listener closed only when no thread uses them. Calling this on an agent that
// was never started is harmless, since each step accepts the empty state.
void agent_stop() {
  agent.stopping.store(true);
  agent_socket_wake_all();
  if (agent.accept_thread.joinable()) agent.accept_thread.join();
  reap_connections(true);
  agent_socket_wake_reset();
  agent_socket_close(agent.listener);
  agent.listener = AGENT_NO_SOCKET;
  {
    std::lock_guard<std::mutex> lock(agent.queue_mutex);
    agent.queue.clear();
  }
  agent.active = false;
  // Lowered again so that threads of a later agent_start do not end at once.
  agent.stopping.store(false);
}

std::size_t agent_queue_length() {
  std::lock_guard<std::mutex> lock(agent.queue_mutex);
  return agent.queue.size();
}
}  // namespace quenlor
