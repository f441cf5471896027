// libquenlor/src/presence/discord_pipe_posix.cpp: the chat app's local IPC socket as a Unix stream socket in
// the runtime folder.
#include "libquenlor/src/presence/discord_pipe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quenlor {
std::filesystem::path discord_pipe_path(int number) {
  std::filesystem::path folder = "/tmp";
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      folder = value;
      break;
    }
  }
  return folder / ("discord-ipc-" + std::to_string(number));
}

std::int64_t discord_process_id() { return getpid(); }

std::unique_ptr<DiscordPipe> DiscordPipe::open(int number) {
  const std::string path = discord_pipe_path(number).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return nullptr;
  // An app that stops reading must not hold the publisher in a write for ever.
  const timeval limit{2, 0};
  setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(handle);
    return nullptr;
  }
  return std::unique_ptr<DiscordPipe>(new DiscordPipe(handle));
}

DiscordPipe::~DiscordPipe() { close(m_handle); }

long DiscordPipe::available() {
  pollfd watched{m_handle, POLLIN, 0};
  if (poll(&watched, 1, 0) < 0) return -1;
  int waiting = 0;
  if (ioctl(m_handle, FIONREAD, &waiting) != 0) return -1;
  if (waiting > 0) return waiting;
  // Readable with nothing to read: the app closed its end.
  if ((watched.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
  return 0;
}

long DiscordPipe::read(std::uint8_t* data, std::size_t size) {
  return static_cast<long>(recv(m_handle, data, size, 0));
}

long DiscordPipe::write(const std::uint8_t* data, std::size_t size) {
  return static_cast<long>(send(m_handle, data, size, MSG_NOSIGNAL));
}
}  // namespace quenlor
