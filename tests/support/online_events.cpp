// tests/support/online_events.cpp: online client sessions as the tests hold them, and their events
// copied out of qo_poll.
#include "tests/support/online_events.h"

#include <thread>

namespace qvtest {
namespace {
PolledEvent copy_event(const qo_event& event) {
  PolledEvent copy;
  copy.kind = event.kind;
  copy.peer = event.peer;
  copy.channel = event.channel;
  copy.error = event.error;
  copy.offered = event.offered;
  // A null text and an empty one both leave `text` empty; `has_text` tells them apart.
  copy.has_text = event.text != nullptr;
  if (event.text != nullptr) copy.text = event.text;
  if (event.data != nullptr) copy.data.assign(event.data, event.data + event.size);
  copy.first_peer = event.first_peer;
  return copy;
}
}  // namespace

std::vector<PolledEvent> drain(qo_session* session) {
  std::vector<PolledEvent> events;
  // One event is filled again by every poll, so each is copied before the next call overwrites it.
  qo_event event;
  while (qo_poll(session, &event) == 1) events.push_back(copy_event(event));
  return events;
}

bool poll_for(qo_session* session, qo_event_kind kind, std::vector<PolledEvent>& seen,
              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The deadline is checked only between batches, so a limit of zero returns false without
  // polling.
  while (std::chrono::steady_clock::now() < deadline) {
    qo_event event;
    while (qo_poll(session, &event) == 1) {
      seen.push_back(copy_event(event));
      // The match is the last entry in `seen`; events behind it stay queued for the next poll_for
      // or drain.
      if (event.kind == kind) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace qvtest
