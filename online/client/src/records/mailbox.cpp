// online/client/src/records/mailbox.cpp: what the network threads report to a session, queued under a
// mutex with a bound, and taken whole by the session's own thread.
#include "online/client/src/records/mailbox.h"

#include <utility>

namespace qo {
namespace {
// Each happening counts its texts and bytes and a little for itself.
constexpr std::size_t HAPPENING_COST = 64;
}  // namespace

void Mailbox::post(Happening happening) {
  const bool message = happening.kind == Happening::SERVICE_TEXT ||
                       happening.kind == Happening::CHANNEL_TEXT ||
                       happening.kind == Happening::CHANNEL_BINARY;
  const std::size_t cost =
      HAPPENING_COST + happening.first.size() + happening.second.size() + happening.bytes.size();
  std::lock_guard lock(m_mutex);
  // Endings and state changes always go in: they are small and a session cannot miss them.
  if (message) {
    const bool from_service = happening.kind == Happening::SERVICE_TEXT;
    const bool flooded =
        from_service ? m_queue.service_flooded : m_queue.flooded_peers.contains(happening.peer);
    std::size_t& bytes = m_bytes[from_service ? 0 : happening.peer];
    if (flooded || bytes + cost > m_bound) {
      if (from_service) {
        m_queue.service_flooded = true;
      } else {
        m_queue.flooded_peers.insert(happening.peer);
      }
      return;
    }
    bytes += cost;
  }
  m_queue.happenings.push_back(std::move(happening));
}

Mailbox::Taken Mailbox::take() {
  std::lock_guard lock(m_mutex);
  Taken taken = std::exchange(m_queue, {});
  m_bytes.clear();
  return taken;
}

void post(const std::weak_ptr<Mailbox>& mailbox, Happening happening) {
  if (const std::shared_ptr<Mailbox> box = mailbox.lock()) box->post(std::move(happening));
}
}  // namespace qo
