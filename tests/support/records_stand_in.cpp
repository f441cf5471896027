// tests/support/records_stand_in.cpp: a stand-in for the online service's floor records endpoint on
// 127.0.0.1: hands each new connection the floor's records, stores posts and ratings, lists an
// author's records, and lets a test hold connections before they open, fail the next request or
// script a hostile answer.
#include "tests/support/records_stand_in.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace qvtest {
namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
}  // namespace

// Runs a WebSocket server on one background thread, whose io_context carries the acceptor and the
// sessions' handlers. A connection passes from accept_next to a Session, which reads the HTTP
// upgrade request, waits while held is set, completes the handshake, sends the floor's sample and
// then loops, reading frames and queueing the ledger's answers. The test's thread shares held and
// connections with the server, so both are touched under mutex.
struct RecordsStandIn::State {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  bool held = false;
  int connections = 0;
  RecordsLedger ledger;

  void accept_next();
};

namespace {
// Lives as long as a pending handler holds its shared_ptr. A handler that returns on an error
// starts nothing new, so the session goes once its last handler is done.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The state outlives every session: its io_context ends them when it goes.
  Session(tcp::socket socket, RecordsStandIn::State* state)
      : m_ws(std::move(socket)), m_timer(m_ws.get_executor()), m_state(state) {}

  void start() {
    // The upgrade request is read here, apart from the handshake, so that the handshake can be put
    // off and the request's target can still name the floor afterwards.
    http::async_read(m_ws.next_layer(), m_in, m_request,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->wait_release();
                     });
  }

 private:
  // Polls the flag every 5 ms rather than being woken, so hold() needs no list of waiting
  // sessions.
  void wait_release() {
    bool held;
    {
      const std::lock_guard lock(m_state->mutex);
      held = m_state->held;
    }
    if (!held) return accept();
    m_timer.expires_after(std::chrono::milliseconds(5));
    m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->wait_release();
    });
  }

  void accept() {
    m_ws.async_accept(m_request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      {
        const std::lock_guard lock(self->m_state->mutex);
        // Counted once the handshake succeeds, so a connection still held or one that failed is
        // left out.
        ++self->m_state->connections;
      }
      const auto floor = records_floor_of(std::string(self->m_request.target()));
      // Queued before the first read, so the sample goes out ahead of any answer. A target that
      // names no floor counts as floor 0.
      self->send(self->m_state->ledger.sample(floor.value_or(0)));
      self->read_next();
    });
  }

  void read_next() {
    m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const std::string text = beast::buffers_to_string(self->m_in.data());
      // Without this the next frame would be appended to the one just handled.
      self->m_in.consume(self->m_in.size());
      const auto floor = records_floor_of(std::string(self->m_request.target()));
      for (std::string& answer : self->m_state->ledger.answer(text, floor.value_or(0))) {
        self->send(std::move(answer));
      }
      self->read_next();
    });
  }

  void send(std::string text) {
    m_out.push_back(std::move(text));
    // A stream takes one write at a time. The size is 1 only when the queue was empty: of three
    // sends in a row the first starts writing, and the others, at sizes 2 and 3, wait their turn.
    if (m_out.size() == 1) write_next();
  }

  void write_next() {
    m_ws.text(true);
    m_ws.async_write(net::buffer(m_out.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       // The write reads straight from the front string, so it is dropped only
                       // once the write is done. Adding to the back of a deque leaves that string
                       // in place.
                       self->m_out.pop_front();
                       if (!self->m_out.empty()) self->write_next();
                     });
  }

  websocket::stream<tcp::socket, false> m_ws;  // no message compression, as in the client
  net::steady_timer m_timer;
  RecordsStandIn::State* m_state;
  beast::flat_buffer m_in;
  http::request<http::string_body> m_request;
  std::deque<std::string> m_out;
};
}  // namespace

void RecordsStandIn::State::accept_next() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    std::make_shared<Session>(std::move(socket), this)->start();
    accept_next();
  });
}

RecordsStandIn::RecordsStandIn() : m_state(std::make_unique<State>()) {
  // Port 0 lets the system pick a free port, which address() reads back.
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  m_state->acceptor.open(endpoint.protocol());
  m_state->acceptor.bind(endpoint);
  m_state->acceptor.listen();
  // An accept must be pending before the thread starts, since run() returns at once when it has no
  // work.
  m_state->accept_next();
  m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

RecordsStandIn::~RecordsStandIn() {
  // Stopping makes run() return with operations still pending. The join must follow before the
  // state goes, because the thread uses it and destroying a joinable std::thread ends the program.
  m_state->io.stop();
  m_state->thread.join();
}

std::string RecordsStandIn::address() const {
  return "http://127.0.0.1:" + std::to_string(m_state->acceptor.local_endpoint().port());
}

void RecordsStandIn::hold(bool held) {
  const std::lock_guard lock(m_state->mutex);
  m_state->held = held;
}

void RecordsStandIn::fail_next(const std::string& code) { m_state->ledger.fail_next(code); }

void RecordsStandIn::script_next_mine(RecordsLedger::MineScript script) {
  m_state->ledger.script_next_mine(std::move(script));
}

void RecordsStandIn::store(const qo::Record& record, std::uint32_t good) {
  m_state->ledger.store(record, good);
}

std::vector<StoredRecord> RecordsStandIn::records(std::uint32_t floor) const {
  return m_state->ledger.records(floor);
}

std::vector<std::string> RecordsStandIn::received() const { return m_state->ledger.received(); }

int RecordsStandIn::connections() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->connections;
}
}  // namespace qvtest
