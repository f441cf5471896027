// libquenlor/src/presence/discord_ipc.cpp: the chat app's rich presence, published by one background thread
// over the app's local IPC socket: hello, spaced updates, pings, back-off and a clear at exit.
#include "libquenlor/src/presence/discord_ipc.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/presence/discord_pipe.h"

namespace quenlor {
namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The first header field of a frame; write_frame and read_frame carry it as a plain 32-bit number,
// so a reply may hold a value outside this list.
enum Op : std::uint32_t { OP_HANDSHAKE = 0, OP_FRAME = 1, OP_CLOSE = 2, OP_PING = 3, OP_PONG = 4 };

// Bounds the buffer read_frame allocates from a length the other side sent; a longer frame counts
// as a failed read.
constexpr std::uint32_t MAX_PAYLOAD = 65536;
constexpr int PIPE_NUMBERS = 10;
// The longest nap between rounds. Wishes held back by spacing and reconnects that fall due are
// picked up by this tick, as neither wakes the thread.
constexpr milliseconds ROUND{50};
constexpr milliseconds REPLY_WAIT{2000};
constexpr milliseconds READ_NAP{5};
constexpr milliseconds CLEAR_SPACING{1500};
constexpr milliseconds DETAILS_SPACING{50};
constexpr milliseconds OTHER_SPACING{250};
constexpr milliseconds RETRY_AFTER_DROP{2000};
constexpr std::chrono::seconds LONGEST_BACK_OFF{30};
constexpr std::size_t CLIPPED_CODE_POINTS = 127;

// Two empty wishes are equal; the dereferences are reached only when both hold a value.
bool same(const std::optional<DiscordActivity>& a, const std::optional<DiscordActivity>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Absent fields are left out rather than sent empty: a start below 1, empty texts, and the whole
// assets object when there is no large image, even if large_text is set.
std::string activity_json(const DiscordActivity& activity) {
  std::string out = R"({"instance":false)";
  if (activity.start >= 1)
    out += R"(,"timestamps":{"start":)" + std::to_string(activity.start) + "}";
  const std::string details = discord_clip(activity.details), state = discord_clip(activity.state);
  if (!details.empty()) out += R"(,"details":)" + json_quote(details);
  if (!state.empty()) out += R"(,"state":)" + json_quote(state);
  if (!activity.large_image.empty()) {
    out += R"(,"assets":{"large_image":)" + json_quote(activity.large_image);
    const std::string large_text = discord_clip(activity.large_text);
    if (!large_text.empty()) out += R"(,"large_text":)" + json_quote(large_text);
    out += "}";
  }
  return out + "}";
}

// Without an activity the "activity" key is missing from args, and that form is what clears the
// presence. The nonce is written as a JSON string.
std::string set_activity_json(const std::optional<DiscordActivity>& activity, std::uint64_t nonce) {
  std::string out =
      R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(discord_process_id());
  if (activity) out += R"(,"activity":)" + activity_json(*activity);
  return out + R"(},"nonce":")" + std::to_string(nonce) + R"("})";
}

// The publisher shared by the game thread and its own thread.
struct Publisher {
  // Touched only by discord_start and discord_stop, without the mutex, so those two must not run
  // concurrently. It has to be joined before the program ends, since destroying a joinable
  // std::thread terminates the process.
  std::thread thread;
  // Guards stop, wanted and generation.
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::optional<DiscordActivity> wanted;
  // Raised on each change of wanted, so the thread detects a new wish by comparing numbers instead
  // of activities.
  std::uint64_t generation = 0;
};
Publisher s_publisher;

void want(std::optional<DiscordActivity> wish) {
  {
    const std::lock_guard lock(s_publisher.mutex);
    // Repeating the current wish neither raises the generation nor wakes the thread, so callers
    // may repeat it freely.
    if (same(wish, s_publisher.wanted)) return;
    s_publisher.wanted = std::move(wish);
    ++s_publisher.generation;
  }
  s_publisher.wake.notify_one();
}

// Thread body. It copies the wish under the lock and works on the copy, keeping only the latest:
// wishes replaced during a slow round are never sent.
void publish(DiscordConfig config) {
  DiscordLink link(std::move(config), discord_steady_clock());
  std::uint64_t seen = 0;
  while (true) {
    std::optional<DiscordActivity> wanted;
    {
      std::unique_lock lock(s_publisher.mutex);
      const Clock::time_point began = Clock::now();
      if (s_publisher.stop) break;
      if (s_publisher.generation == seen) {
        // Returns on stop, on a new generation or after ROUND. A timeout still goes on to
        // link.round, which needs regular calls to reconnect and to send delayed wishes.
        s_publisher.wake.wait_until(lock, began + ROUND, [&] {
          return s_publisher.stop || s_publisher.generation != seen;
        });
        if (s_publisher.stop) break;
      }
      seen = s_publisher.generation;
      wanted = s_publisher.wanted;
    }
    // Runs outside the lock, because connecting and waiting for replies can take seconds and would
    // block discord_show meanwhile.
    link.round(wanted);
  }
  link.finish();
}
}  // namespace

bool discord_start(const DiscordConfig& config) {
  // While a thread exists, a second start keeps the old configuration and ignores the new one.
  if (s_publisher.thread.joinable()) return true;
  if (config.application_id.empty()) return false;
  s_publisher.thread = std::thread(publish, config);
  return true;
}

void discord_show(const DiscordActivity& activity) { want(activity); }
void discord_clear() { want(std::nullopt); }

std::optional<DiscordActivity> discord_wanted() {
  const std::lock_guard lock(s_publisher.mutex);
  return s_publisher.wanted;
}

void discord_stop() {
  if (!s_publisher.thread.joinable()) return;
  {
    const std::lock_guard lock(s_publisher.mutex);
    s_publisher.stop = true;
  }
  s_publisher.wake.notify_one();
  // Joined with the mutex released, as the thread must take it to see stop.
  s_publisher.thread.join();
  const std::lock_guard lock(s_publisher.mutex);
  // Resets the state for a later start, so that a new thread does not exit at once or show the
  // previous run's activity.
  s_publisher.stop = false;
  s_publisher.wanted.reset();
  ++s_publisher.generation;
}

DiscordClock discord_steady_clock() {
  return {[] { return Clock::now(); },
          [](milliseconds span) { std::this_thread::sleep_for(span); }};
}

std::string discord_clip(std::string_view text) {
  std::size_t code_points = 0, cut = text.size();
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 code point, so only lead bytes are counted and a
    // cut never splits a character.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // Remembers where the 128th code point begins, but cuts there only once a 129th turns up. So
    // 128 code points come back whole, while 129 become 127 plus the ellipsis.
    if (code_points == CLIPPED_CODE_POINTS) cut = at;
    if (++code_points > CLIPPED_CODE_POINTS + 1) return std::string(text.substr(0, cut)) + "\u2026";
  }
  return std::string(text);
}

DiscordLink::DiscordLink(DiscordConfig config, DiscordClock clock)
    : m_config(std::move(config)), m_clock(std::move(clock)) {}

// Defined here, where DiscordPipe is a complete type, as the unique_ptr member needs that to
// delete it.
DiscordLink::~DiscordLink() = default;

void DiscordLink::log(const std::string& text) const {
  std::printf("[%s] discord: %s\n", m_config.tag.c_str(), text.c_str());
  std::fflush(stdout);
}

void DiscordLink::round(const std::optional<DiscordActivity>& wanted) {
  const Clock::time_point now = m_clock.now();
  if (!m_pipe) {
    // No connection is opened just to show nothing.
    if (!wanted || now < m_next_attempt) return;
    connect(now);
    if (!m_pipe) return;
  }
  // On a fresh connection m_sent is empty, so any activity counts as new and an empty wish as
  // already done.
  if (same(wanted, m_sent)) return;
  // Changed details or a first activity go out soonest, other changes wait longer, and a clear
  // waits longest. A wish that is too early is simply tried again next round.
  milliseconds spacing = OTHER_SPACING;
  if (!wanted)
    spacing = CLEAR_SPACING;
  else if (!m_sent || m_sent->details != wanted->details)
    spacing = DETAILS_SPACING;
  if (now - m_last_send < spacing) return;
  // Set before sending, so a failed attempt counts towards the spacing too.
  m_last_send = now;
  send(wanted);
}

void DiscordLink::connect(Clock::time_point now) {
  const std::string hello = R"({"v":1,"client_id":)" + json_quote(m_config.application_id) + "}";
  // Tries each socket number in turn and keeps the first that answers the hello with a READY
  // frame; a socket that opens but answers otherwise is closed and the search goes on.
  for (int number = 0; number < PIPE_NUMBERS && !m_pipe; ++number) {
    m_pipe = DiscordPipe::open(number);
    if (!m_pipe) continue;
    std::optional<Frame> reply;
    if (write_frame(OP_HANDSHAKE, hello)) reply = read_frame();
    if (!reply || reply->op != OP_FRAME || reply->payload.find("\"READY\"") == std::string::npos) {
      m_pipe.reset();
    }
  }
  if (!m_pipe) {
    // Waits double with each failure: 2, 4, 8 and 16 s, then 32 s capped to 30. Limiting the
    // doublings to 5 also keeps the shift small.
    const int doublings = std::min(m_failures + 1, 5);
    m_next_attempt =
        now + std::min<Clock::duration>(std::chrono::seconds(1 << doublings), LONGEST_BACK_OFF);
    ++m_failures;
    // Logged once per absence; a successful connect arms it again.
    if (!m_absence_logged) log("Discord not found; will keep trying");
    m_absence_logged = true;
    return;
  }
  log("connected");
  m_failures = 0;
  m_absence_logged = false;
  m_sent.reset();
}

// Sends and then blocks until a data frame answers, replying to pings on the way. Each read_frame
// call has its own deadline, so a ping extends the wait.
void DiscordLink::send(const std::optional<DiscordActivity>& wanted) {
  if (!write_frame(OP_FRAME, set_activity_json(wanted, ++m_nonce))) {
    drop("cannot write");
    return;
  }
  while (true) {
    const std::optional<Frame> frame = read_frame();
    if (!frame) {
      drop("no reply");
      return;
    }
    switch (frame->op) {
      case OP_FRAME:
        if (frame->payload.find(R"("evt":"ERROR")") != std::string::npos) {
          log("Discord refused the activity: " + frame->payload);
        }
        // Recorded even after a refusal; otherwise the same activity would be sent again in every
        // spaced round.
        m_sent = wanted;
        return;
      case OP_PING:
        if (!write_frame(OP_PONG, frame->payload)) {
          drop("no reply");
          return;
        }
        break;
      case OP_CLOSE:
        drop(frame->payload.empty() ? "no reply" : frame->payload);
        return;
      default:
        break;
    }
  }
}

void DiscordLink::drop(const std::string& reason) {
  log("connection lost: " + reason);
  m_pipe.reset();
  m_sent.reset();
  // Starting at 1 rather than 0 means that if the retry 2 s after a drop fails, the next wait is 4
  // s.
  m_failures = 1;
  m_next_attempt = m_clock.now() + RETRY_AFTER_DROP;
}

void DiscordLink::finish() {
  if (m_pipe && m_sent) {
    const Clock::time_point due = m_last_send + CLEAR_SPACING;
    const Clock::time_point now = m_clock.now();
    // Rounded up to whole milliseconds, so the sleep does not end before the clear is due: 1499.2
    // ms becomes 1500.
    if (now < due) m_clock.sleep(std::chrono::ceil<milliseconds>(due - now));
    if (!write_frame(OP_FRAME, set_activity_json(std::nullopt, ++m_nonce))) {
      log("cannot clear the presence on exit");
    }
  }
  m_pipe.reset();
}

// Frames are an 8-byte header, op then payload length, both little-endian, followed by the
// payload. Op 1 with 300 bytes starts 01 00 00 00 2C 01 00 00.
bool DiscordLink::write_frame(std::uint32_t op, std::string_view payload) {
  std::vector<std::uint8_t> bytes(8 + payload.size());
  const std::uint32_t header[2] = {op, static_cast<std::uint32_t>(payload.size())};
  for (int field = 0; field < 2; ++field) {
    for (int i = 0; i < 4; ++i)
      bytes[field * 4 + i] = static_cast<std::uint8_t>(header[field] >> (8 * i));
  }
  std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
  // The pipe may take only part of the bytes, so writing goes on from where it stopped.
  for (std::size_t at = 0; at < bytes.size();) {
    const long written = m_pipe->write(bytes.data() + at, bytes.size() - at);
    if (written <= 0) return false;
    at += static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<DiscordLink::Frame> DiscordLink::read_frame() {
  // One deadline covers header and payload together.
  const Clock::time_point deadline = m_clock.now() + REPLY_WAIT;
  std::uint8_t header[8];
  if (!read_exactly(header, sizeof header, deadline)) return std::nullopt;
  const auto field = [&](int at) {
    return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
           std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
  };
  Frame frame{field(0), {}};
  const std::uint32_t length = field(4);
  if (length > MAX_PAYLOAD) return std::nullopt;
  frame.payload.resize(length);
  if (!read_exactly(reinterpret_cast<std::uint8_t*>(frame.payload.data()), length, deadline)) {
    return std::nullopt;
  }
  return frame;
}

// Polls instead of blocking, so the deadline holds even when the app goes silent. A size of 0
// succeeds at once, which lets frames without payload through.
bool DiscordLink::read_exactly(std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    const long waiting = m_pipe->available();
    if (waiting < 0) return false;
    if (waiting == 0) {
      if (m_clock.now() >= deadline) return false;
      m_clock.sleep(READ_NAP);
      continue;
    }
    // Asking for no more than is waiting keeps the read from blocking.
    const long read =
        m_pipe->read(data + got, std::min(size - got, static_cast<std::size_t>(waiting)));
    if (read <= 0) return false;
    got += static_cast<std::size_t>(read);
  }
  return true;
}
}  // namespace quenlor
