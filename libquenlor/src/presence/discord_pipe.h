// libquenlor/src/presence/discord_pipe.h: the chat app's local IPC socket, found by its number, with the few
// calls the presence publisher makes on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace quenlor {
class DiscordPipe {
 public:
  // Connects to the app's socket of that number (0 to 9); none when no app listens there.
  static std::unique_ptr<DiscordPipe> open(int number);
  ~DiscordPipe();
  DiscordPipe(const DiscordPipe&) = delete;
  DiscordPipe& operator=(const DiscordPipe&) = delete;

  // Bytes waiting to be read without blocking; -1 when the connection failed or the app closed it
  // with nothing left to read.
  long available();
  // Reads up to `size` bytes; 0 or less is a failure.
  long read(std::uint8_t* data, std::size_t size);
  // Writes some of the bytes, never raising a signal when the app has gone; 0 or less is a failure
  // (also when the app takes nothing for two seconds).
  long write(const std::uint8_t* data, std::size_t size);

 private:
  explicit DiscordPipe(int handle) : m_handle(handle) {}
  int m_handle;
};

// Where the socket of that number lies: "discord-ipc-N" in the runtime folder the app uses (the
// first of XDG_RUNTIME_DIR, TMPDIR, TMP and TEMP that is set, else "/tmp").
std::filesystem::path discord_pipe_path(int number);
std::int64_t discord_process_id();
}  // namespace quenlor
