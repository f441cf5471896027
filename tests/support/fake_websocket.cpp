// tests/support/fake_websocket.cpp: an in-process stand-in for the service connection, driven by
// the test's own thread: what the client sent is recorded, and the test delivers frames and
// endings.
#include "tests/support/fake_websocket.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace qvtest {
// Owned jointly by the service, its factories and the sockets, so it lives until the last of them
// is gone. The mutex guards every other field.
struct FakeWebSocketService::State {
  std::mutex mutex;
  std::string url;
  qo::WebSocketCallbacks callbacks;
  std::vector<std::string> sent;
  bool open = false, closed_by_client = false;
};

namespace {
class FakeSocket final : public qo::WebSocket {
 public:
  explicit FakeSocket(std::shared_ptr<FakeWebSocketService::State> state)
      : m_state(std::move(state)) {}
  bool is_open() const override {
    std::lock_guard lock(m_state->mutex);
    return m_state->open;
  }
  void send_text(std::string text) override {
    std::lock_guard lock(m_state->mutex);
    // Sending on a closed connection throws and records nothing.
    if (!m_state->open) throw std::runtime_error("the connection is not open");
    m_state->sent.push_back(std::move(text));
  }
  void close() override {
    std::lock_guard lock(m_state->mutex);
    m_state->open = false;
    m_state->closed_by_client = true;
    // Dropping the callbacks is what silences the service side: a later deliver(),
    // close_from_service() or fail() finds nothing to call.
    m_state->callbacks = {};
  }

 private:
  std::shared_ptr<FakeWebSocketService::State> m_state;
};
}  // namespace

FakeWebSocketService::FakeWebSocketService() : m_state(std::make_shared<State>()) {}
FakeWebSocketService::~FakeWebSocketService() = default;

qo::WebSocketFactory FakeWebSocketService::factory() {
  // Captures the state and not `this`, so the factory still works after the service object is
  // destroyed. A new connection leaves `sent` alone, so frames not yet taken stay in the list.
  return [state = m_state](std::string_view url, qo::WebSocketCallbacks callbacks) {
    std::lock_guard lock(state->mutex);
    state->url = std::string(url);
    state->callbacks = std::move(callbacks);
    state->open = true;
    state->closed_by_client = false;
    return std::make_shared<FakeSocket>(state);
  };
}

std::string FakeWebSocketService::url() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->url;
}

bool FakeWebSocketService::closed_by_client() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->closed_by_client;
}

std::vector<std::string> FakeWebSocketService::take_sent() {
  std::lock_guard lock(m_state->mutex);
  return std::exchange(m_state->sent, {});
}

// Empties the whole list, so frames of other types are lost to later calls. The match is on exact
// text such as "type":"turn", with no space after the colon.
std::vector<std::string> FakeWebSocketService::take_sent(const std::string& type) {
  std::vector<std::string> found;
  for (std::string& frame : take_sent()) {
    if (frame.find("\"type\":\"" + type + "\"") != std::string::npos) {
      found.push_back(std::move(frame));
    }
  }
  return found;
}

void FakeWebSocketService::deliver(const std::string& frame) {
  std::lock_guard lock(m_state->mutex);
  // A frame delivered while the connection is closed is dropped without an error.
  if (m_state->open && m_state->callbacks.on_text) m_state->callbacks.on_text(frame);
}

void FakeWebSocketService::close_from_service() {
  std::lock_guard lock(m_state->mutex);
  m_state->open = false;
  // Tests the callback and not `open`, so an ending is still reported after fail() has closed the
  // connection, and the other way round.
  if (m_state->callbacks.on_closed) m_state->callbacks.on_closed();
}

void FakeWebSocketService::fail(const std::string& error) {
  std::lock_guard lock(m_state->mutex);
  m_state->open = false;
  if (m_state->callbacks.on_error) m_state->callbacks.on_error(error);
}
}  // namespace qvtest
