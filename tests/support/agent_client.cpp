// tests/support/agent_client.cpp: the agent shell's line client over POSIX sockets.
#include "tests/support/agent_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace qvtest {
namespace {
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Rounds toward zero and turns negative once the deadline has passed. Callers must stop at zero or
// below, since poll() takes a negative timeout as waiting without end.
int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(left.count());
}

// Whether a socket of `type` can be bound to 127.0.0.1:`port` now.
bool bindable(int type, int port) {
  const int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return false;
  const sockaddr_in address = loopback(port);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}
}  // namespace

// Chosen below the kernel's range of ephemeral ports (32768 and up): a port the kernel handed out
// could be taken again, between this choice and the program's bind, by any outgoing connection of
// the tests running beside this one.
int free_loopback_port() {
  constexpr int LOWEST = 20000, HIGHEST = 32767;
  // Seeded once per process; the process ID is mixed in so that tests running side by side draw
  // different ports even if random_device repeats itself.
  static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> ports(LOWEST, HIGHEST);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int port = ports(pick);
    // The port must be free for both TCP and UDP; after 1000 failed draws the result is 0.
    if (bindable(SOCK_STREAM, port) && bindable(SOCK_DGRAM, port)) return port;
  }
  return 0;
}

AgentClient::~AgentClient() { close(); }

void AgentClient::close() {
  // Harmless when nothing is open. The buffer and end mark go too, so that a new connection does
  // not start with the old one's leftovers.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_buffer.clear();
  m_eof = false;
}

bool AgentClient::connect(int port, std::chrono::milliseconds limit) {
  close();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const sockaddr_in address = loopback(port);
  for (;;) {
    // Each attempt needs a new socket, because POSIX leaves a socket's state unspecified after a
    // failed connect.
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    ::close(m_fd);
    m_fd = -1;
    // Tested after the attempt, so even a limit of zero tries once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool AgentClient::send_text(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // send() may take only part of the text, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return; otherwise SIGPIPE would end the test process.
    const ssize_t sent = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

std::optional<std::string> AgentClient::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The buffer is searched before the end mark and the deadline, so lines already received are
    // still handed out. After "a\nb\nc" arrives, two calls return a and b without another recv(),
    // and c waits for its line end.
    const std::size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    if (m_eof || m_fd < 0) return std::nullopt;
    const int left = milliseconds_until(deadline);
    if (left <= 0) return std::nullopt;
    pollfd entry{m_fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline decides.
    if (::poll(&entry, 1, left) <= 0) continue;
    char data[4096];
    const ssize_t count = ::recv(m_fd, data, sizeof data, 0);
    if (count <= 0) {
      m_eof = true;
    } else {
      m_buffer.append(data, static_cast<std::size_t>(count));
    }
  }
}

std::string AgentClient::command(const std::string& line, std::chrono::milliseconds limit) {
  if (!send_line(line)) return "";
  // Takes the next line, whichever it is: a reply left unread by an earlier send would be returned
  // here in place of this one's.
  return read_line(limit).value_or("");
}

bool AgentClient::closed_by_peer(std::chrono::milliseconds limit) {
  // The lines are read and dropped, since read_line() notices the end only when it runs out of
  // data. A timeout leaves m_eof false.
  while (read_line(limit)) {
  }
  return m_eof;
}

bool AgentClient::hung_up(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (m_fd >= 0) {
    const int left = milliseconds_until(deadline);
    if (left <= 0) return false;
    // POLLIN is left out, so unread data does not wake the poll; POLLHUP and POLLERR are reported
    // without being asked for.
    pollfd entry{m_fd, POLLRDHUP, 0};
    if (::poll(&entry, 1, left) > 0 &&
        (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return true;
    }
  }
  return false;
}

int AgentClient::local_port() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

std::optional<long> loopback_unsent_bytes(int from_port, int to_port) {
  std::ifstream table("/proc/net/tcp");
  char local[16], remote[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(from_port));
  std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(to_port));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues;
    if (!(fields >> slot >> from >> to >> state >> queues)) continue;
    // Both ends of a loopback connection have a row, and the order of the ports picks the
    // sender's. The send queue stands before the colon in hex: "00000010:00000000" gives 16.
    if (from == local && to == remote) return std::stol(queues.substr(0, queues.find(':')), nullptr, 16);
  }
  return std::nullopt;
}
}  // namespace qvtest
