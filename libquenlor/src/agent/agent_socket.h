// libquenlor/src/agent/agent_socket.h: the few loopback TCP socket calls the agent server needs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quenlor {
using AgentSocket = std::intptr_t;
constexpr AgentSocket AGENT_NO_SOCKET = -1;

bool agent_socket_startup();  // once per process; true when sockets can be used
// A stream socket bound to 127.0.0.1:port and listening with a backlog of 4, or AGENT_NO_SOCKET.
AgentSocket agent_socket_listen_loopback(int port);
// Waits up to `timeout_ms` for the socket to become readable: 1 ready, 0 not yet (or woken),
// -1 failure.
int agent_socket_wait_readable(AgentSocket socket, int timeout_ms);
// Makes every wait return 0 at once, until the reset: a stopping server wakes its threads.
void agent_socket_wake_all();
void agent_socket_wake_reset();
AgentSocket agent_socket_accept(AgentSocket listener);  // AGENT_NO_SOCKET on failure
// Receives up to `size` bytes: the count, 0 when the peer closed, -1 on failure.
long agent_socket_receive(AgentSocket socket, char* data, std::size_t size);
// Sends every byte; never raises a signal when the peer has gone. False when a send fails, when
// the peer takes no byte for `timeout_ms` (it does not read), or when the waits are told to
// return while the peer takes nothing: a client that does not read never holds a thread.
bool agent_socket_send_all(AgentSocket socket, const char* data, std::size_t size, int timeout_ms);
void agent_socket_close(AgentSocket socket);
// Closes at once, throwing away what the peer has not taken: a reset instead of an orderly end.
void agent_socket_abort(AgentSocket socket);
}  // namespace quenlor
