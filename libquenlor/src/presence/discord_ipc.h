// libquenlor/src/presence/discord_ipc.h: the chat app's rich presence, published by one background thread
// over the app's local IPC socket: hello, spaced updates, pings, back-off and a clear at exit.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {
class DiscordPipe;

struct DiscordConfig {
  std::string application_id;  // decimal
  std::string tag = "QV1";     // printed in the log lines
};

struct DiscordActivity {
  std::string details, state, large_image, large_text;
  std::int64_t start = 0;  // seconds since 1970; 0 for none
  bool operator==(const DiscordActivity&) const = default;
};

// Starts the publisher thread; true when it runs (also when it already did), false for an empty
// application id. Start, show, clear and stop are for the game thread; they never wait on the app.
bool discord_start(const DiscordConfig& config);
void discord_show(const DiscordActivity& activity);  // wants that activity shown
void discord_clear();                                // wants nothing shown
std::optional<DiscordActivity> discord_wanted();     // the wish the thread works on
// Stops and joins the thread (which clears a shown activity first); it can be started again.
void discord_stop();

// A steady clock and a sleep of the publisher's connection; tests put in a fake one.
struct DiscordClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
DiscordClock discord_steady_clock();

// A text cut to at most 128 code points: a longer one keeps 127 and gets "…".
std::string discord_clip(std::string_view text);

// The publisher's connection, owned by its thread: finds the app's socket, says hello, and sends
// the wanted activity when it differs from the one sent and its spacing allows.
class DiscordLink {
 public:
  DiscordLink(DiscordConfig config, DiscordClock clock);
  ~DiscordLink();
  DiscordLink(const DiscordLink&) = delete;
  DiscordLink& operator=(const DiscordLink&) = delete;

  // One round: connects when due, then sends the wish when it is new and not too early.
  void round(const std::optional<DiscordActivity>& wanted);
  // At exit: clears a shown activity no sooner than 1.5 s after the last send, then closes.
  void finish();
  bool connected() const { return m_pipe != nullptr; }

 private:
  struct Frame {
    std::uint32_t op;
    std::string payload;
  };
  void log(const std::string& text) const;
  void connect(std::chrono::steady_clock::time_point now);
  void send(const std::optional<DiscordActivity>& wanted);
  void drop(const std::string& reason);
  bool write_frame(std::uint32_t op, std::string_view payload);
  std::optional<Frame> read_frame();
  bool read_exactly(std::uint8_t* data, std::size_t size,
                    std::chrono::steady_clock::time_point deadline);

  DiscordConfig m_config;
  DiscordClock m_clock;
  std::unique_ptr<DiscordPipe> m_pipe;
  std::optional<DiscordActivity> m_sent;  // on this connection
  std::chrono::steady_clock::time_point m_last_send{}, m_next_attempt{};
  std::int32_t m_failures = 0;
  bool m_absence_logged = false;
  std::uint64_t m_nonce = 0;  // never reset
};
}  // namespace quenlor
