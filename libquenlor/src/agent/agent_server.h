// libquenlor/src/agent/agent_server.h: the automation shell's line server on the loopback port, its beacon and its JSON helpers.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
struct AgentConfig {
  std::string tag = "QV1";                // printed in the log lines
  int port = 0;                           // 0: no server
  bool beacon = false;                    // "beacon on" at start and the periodic snapshot lines
  std::function<std::string()> snapshot;  // the beacon's JSON object; may be empty
  // Limits of the server (the defaults are the shell's own; tests shorten them).
  int reply_timeout_ms = 5000;     // how long a connection waits for the game thread's reply
  // Connections open at once; a further client takes the slot of the one idle longest, and is
  // refused with a reply line only when every connection waits for a reply.
  int max_connections = 8;
  int idle_limit_ms = 600'000;     // a connection that sends nothing for this long is closed
  // A client that takes no byte of a reply for this long does not read, and is dropped.
  int send_timeout_ms = 10'000;
};

struct AgentCommand {
  std::string name;  // compared with the lower-cased first word of a line
  std::string help;  // listed by the built-in "help"
  std::function<std::string(std::span<const std::string>)> handler;  // the whole JSON reply
};

// Keeps the configuration and the table, sets the active flag and starts the server when a port
// is set. False only when the server cannot listen. A second start stops the first server.
bool agent_start(AgentConfig config, std::vector<AgentCommand> commands);
// On the game thread: runs every queued command in arrival order, then a beacon line when due.
void agent_poll();
bool agent_active();
void agent_note(std::string_view text);  // a beacon line with the text when the beacon is on
// Stops the server's threads, drops queued commands unanswered and makes the agent inactive.
void agent_stop();
std::size_t agent_queue_length();  // commands waiting for the game thread

bool agent_switch_from(const char* text);
int agent_port_from(const char* text, int default_port);
// True when `agent_port_from` gives no port because the text is none of its words or ports (not
// because it is absent or says off).
bool agent_port_unreadable(const char* text);

std::string json_quote(std::string_view text);
std::string json_ok(std::string_view cmd, std::string_view extra);
std::string json_error(std::string_view message);
}  // namespace quenlor
