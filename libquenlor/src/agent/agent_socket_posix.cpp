// libquenlor/src/agent/agent_socket_posix.cpp: the agent server's socket calls over POSIX sockets.
#include "libquenlor/src/agent/agent_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>

namespace quenlor {
namespace {
// Wraps the POSIX socket calls so that a blocked wait can be ended from another thread. Waits for
// input, and for room to send, poll the socket together with the read end of one shared pipe.
// agent_socket_wake_all puts a byte in that pipe and the waits leave it there, so a single byte
// wakes every thread until agent_socket_wake_reset drains it. agent_socket_startup has to create
// the pipe first; without it the waits end only on socket events or timeouts.
int s_wake[2] = {-1, -1};  // a pipe: readable while the waits are told to return
}  // namespace

bool agent_socket_startup() {
  // A second call keeps the existing pipe. Non-blocking ends let the reset stop reading when the
  // pipe is empty and keep the wake-up from hanging when it is full.
  return s_wake[0] >= 0 || ::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) == 0;
}

void agent_socket_wake_all() {
  const char byte = 1;
  if (s_wake[1] >= 0) (void)!::write(s_wake[1], &byte, 1);
}

void agent_socket_wake_reset() {
  char bytes[64];
  if (s_wake[0] >= 0) {
    while (::read(s_wake[0], bytes, sizeof bytes) > 0) {
    }
  }
}

AgentSocket agent_socket_listen_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return AGENT_NO_SOCKET;
  // Lets a restarted server bind the port while old connections on it are still in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return AGENT_NO_SOCKET;
  }
  return fd;
}

int agent_socket_wait_readable(AgentSocket socket, int timeout_ms) {
  pollfd entries[2] = {{static_cast<int>(socket), POLLIN, 0}, {s_wake[0], POLLIN, 0}};
  const int result = ::poll(entries, s_wake[0] >= 0 ? 2 : 1, timeout_ms);
  // A signal counts as "not yet", so callers simply go round their loop again.
  if (result < 0) return errno == EINTR ? 0 : -1;
  // The wake-up wins over waiting data, so a stopping thread takes no further input.
  if (result == 0 || (entries[1].revents & POLLIN) != 0) return 0;
  // A hang-up or error counts as ready, because the receive that follows then reports it.
  return (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : -1;
}

AgentSocket agent_socket_accept(AgentSocket listener) {
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? AGENT_NO_SOCKET : fd;
}

long agent_socket_receive(AgentSocket socket, char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = ::recv(static_cast<int>(socket), data, size, 0);
    if (count < 0 && errno == EINTR) continue;
    return count < 0 ? -1 : static_cast<long>(count);
  }
}

bool agent_socket_send_all(AgentSocket socket, const char* data, std::size_t size, int timeout_ms) {
  const int fd = static_cast<int>(socket);
  while (size > 0) {
    // MSG_DONTWAIT makes a full buffer return an error instead of blocking, which leads to the
    // poll below.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // The peer's buffers are full: wait for room, for the wake-up, or for the time limit.
    pollfd entries[2] = {{fd, POLLOUT, 0}, {s_wake[0], POLLIN, 0}};
    const int result = ::poll(entries, s_wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (result < 0 && errno == EINTR) continue;
    // The limit starts afresh after each partial send, so it bounds a stall and not the whole
    // transfer. If there is room, sending goes on even while the wake-up is set.
    if (result <= 0 || (entries[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return false;
  }
  return true;
}

void agent_socket_close(AgentSocket socket) {
  if (socket != AGENT_NO_SOCKET) ::close(static_cast<int>(socket));
}

void agent_socket_abort(AgentSocket socket) {
  if (socket == AGENT_NO_SOCKET) return;
  // Lingering switched on with a time of 0 makes the close drop unsent data and reset the
  // connection.
  const linger reset{1, 0};
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(static_cast<int>(socket));
}
}  // namespace quenlor
