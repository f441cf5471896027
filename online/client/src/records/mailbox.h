// online/client/src/records/mailbox.h: what the network threads report to a session, queued under a mutex
// with a bound, and taken whole by the session's own thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qo {
struct Happening {
  enum Kind : int {
    SERVICE_TEXT = 0,
    SERVICE_CLOSED = 1,
    SERVICE_ERROR = 2,
    LOCAL_DESCRIPTION = 3,
    LOCAL_CANDIDATE = 4,
    PEER_STATE = 5,
    CHANNEL_OPEN = 6,
    CHANNEL_CLOSED = 7,
    CHANNEL_TEXT = 8,
    CHANNEL_BINARY = 9,
  };
  Kind kind = SERVICE_TEXT;
  std::uint64_t peer = 0;
  std::uint32_t generation = 0;
  std::uint32_t channel = 0;
  std::string first{}, second{};
  int state = 0;
  std::vector<std::byte> bytes{};
};

// The bound on what each sender (the service, or one peer) may have waiting in a mailbox while its
// session is not polled (a game that is loading or held): its messages beyond it are dropped and
// the sender marked, so a quiet peer is never dropped for a noisy one.
constexpr std::size_t MAILBOX_BYTES = 8u << 20;

class Mailbox {
 public:
  explicit Mailbox(std::size_t bound = MAILBOX_BYTES) : m_bound(bound) {}
  void post(Happening happening);

  struct Taken {
    std::vector<Happening> happenings;
    std::set<std::uint64_t> flooded_peers;  // peers whose messages went over the bound
    bool service_flooded = false;
  };
  Taken take();

 private:
  std::mutex m_mutex;
  std::size_t m_bound;
  std::map<std::uint64_t, std::size_t> m_bytes;  // by sender; the service is 0
  Taken m_queue;
};

// Posts when the mailbox still exists; a callback that outlives its session posts nothing.
void post(const std::weak_ptr<Mailbox>& mailbox, Happening happening);
}  // namespace qo
