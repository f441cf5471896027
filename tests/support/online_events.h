// tests/support/online_events.h: online client sessions as the tests hold them, and their events
// copied out of qo_poll.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/client/src/qo.h"

namespace qvtest {
using Session = qo::SessionHandle;
using Lobby = qo::LobbyHandle;

struct PolledEvent {
  qo_event_kind kind = QO_EVENT_JOINED;
  std::uint64_t peer = 0;
  qo_channel channel = QO_CHANNEL_CONTROL;
  qo_error error = QO_ERROR_NONE;
  std::uint32_t offered = 0;
  bool has_text = false;
  std::string text;
  std::vector<std::uint8_t> data;
  std::uint64_t first_peer = 0;
};

// Every event qo_poll gives now, until it gives none.
std::vector<PolledEvent> drain(qo_session* session);
// Polls (every millisecond) until an event of `kind` arrives or the limit passes; every event
// polled meanwhile is appended to `seen`. True when one arrived.
bool poll_for(qo_session* session, qo_event_kind kind, std::vector<PolledEvent>& seen,
              std::chrono::milliseconds limit = std::chrono::seconds(10));
}  // namespace qvtest
