// tests/support/records_stand_in.cpp: a stand-in for the online service's floor records endpoint on
// 127.0.0.1: hands each new connection the floor's records, stores posts and ratings, lists an
// author's records, and lets a test hold connections before they open or fail the next request.
#include "tests/support/records_stand_in.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"
#include "online/client/src/encoding/json.h"
#include "online/client/src/encoding/little_endian.h"

namespace qvtest {
namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string counted_json(const std::vector<StoredRecord>& records) {
  std::string out = "[";
  for (const StoredRecord& r : records) {
    if (out.size() > 1) out += ",";
    const qo::RecordWire wire = qo::record_write(r.record);
    out +=
        "{\"record\":\"" + qo::base64_encode(wire) + "\",\"good\":" + std::to_string(r.good) + "}";
  }
  return out + "]";
}

std::optional<std::uint32_t> floor_of(const std::string& target) {
  const std::string lead = "/v1/floors/";
  if (target.rfind(lead, 0) != 0) return std::nullopt;
  const std::size_t slash = target.find('/', lead.size());
  if (slash == std::string::npos) return std::nullopt;
  try {
    return static_cast<std::uint32_t>(std::stoul(target.substr(slash + 1)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

struct RecordsStandIn::State {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  bool held = false;
  std::string fail_code;
  std::vector<std::pair<std::uint32_t, StoredRecord>> stored;  // floor, record; in arrival order
  std::vector<std::string> received;
  int connections = 0;

  std::string answer(const std::string& text) {
    const std::lock_guard lock(mutex);
    const qo::json::Document frame = qo::json::parse_object(text);
    const auto type = frame ? qo::json::string_field(frame.get(), "type") : std::nullopt;
    received.push_back(type.value_or("?"));
    if (!fail_code.empty()) {
      const std::string code = fail_code;
      fail_code.clear();
      return "{\"type\":\"error\",\"code\":\"" + code + "\",\"message\":\"as asked\"}";
    }
    if (type == "post") {
      const auto bytes =
          qo::base64_decode(qo::json::string_field(frame.get(), "record").value_or(""));
      const auto record = bytes ? qo::record_read(*bytes) : std::nullopt;
      if (!record) return "{\"type\":\"error\",\"code\":\"bad-record\"}";
      const std::uint64_t id = qo::record_id(*record);
      stored.push_back({record->floor, {*record, id, 0}});
      return "{\"type\":\"posted\",\"id\":\"" + qo::peer_hex(id) + "\",\"good\":0}";
    }
    if (type == "rate") {
      const auto bytes =
          qo::base64_decode(qo::json::string_field(frame.get(), "rating").value_or(""));
      if (!bytes || bytes->size() != qo::RATING_WIRE_BYTES) {
        return "{\"type\":\"error\",\"code\":\"bad-rating\"}";
      }
      const std::uint64_t id = qo::get_le<std::uint64_t>(bytes->data());
      for (auto& [floor, r] : stored) {
        if (r.id == id) {
          ++r.good;
          return "{\"type\":\"rated\",\"id\":\"" + qo::peer_hex(id) +
                 "\",\"good\":" + std::to_string(r.good) + "}";
        }
      }
      return "{\"type\":\"error\",\"code\":\"unknown-record\"}";
    }
    if (type == "mine") {
      const auto key =
          qo::base64_decode(qo::json::string_field(frame.get(), "author").value_or(""));
      std::vector<StoredRecord> mine;
      for (auto it = stored.rbegin(); it != stored.rend() && mine.size() < 10; ++it) {
        if (key && std::equal(key->begin(), key->end(), it->second.record.author.begin(),
                              it->second.record.author.end())) {
          mine.push_back(it->second);
        }
      }
      return "{\"type\":\"mine\",\"records\":" + counted_json(mine) + "}";
    }
    return "{\"type\":\"error\",\"code\":\"unknown-frame\"}";
  }

  std::string sample(std::uint32_t floor) {
    const std::lock_guard lock(mutex);
    std::vector<StoredRecord> records;
    for (const auto& [f, r] : stored) {
      if (f == floor && records.size() < 24) records.push_back(r);
    }
    return "{\"type\":\"records\",\"records\":" + counted_json(records) + "}";
  }

  void accept_next();
};

namespace {
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The state outlives every session: its io_context ends them when it goes.
  Session(tcp::socket socket, RecordsStandIn::State* state)
      : m_ws(std::move(socket)), m_timer(m_ws.get_executor()), m_state(state) {}

  void start() {
    http::async_read(m_ws.next_layer(), m_in, m_request,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->wait_release();
                     });
  }

 private:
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
        ++self->m_state->connections;
      }
      const auto floor = floor_of(std::string(self->m_request.target()));
      self->send(self->m_state->sample(floor.value_or(0)));
      self->read_next();
    });
  }

  void read_next() {
    m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const std::string text = beast::buffers_to_string(self->m_in.data());
      self->m_in.consume(self->m_in.size());
      self->send(self->m_state->answer(text));
      self->read_next();
    });
  }

  void send(std::string text) {
    m_out.push_back(std::move(text));
    if (m_out.size() == 1) write_next();
  }

  void write_next() {
    m_ws.text(true);
    m_ws.async_write(net::buffer(m_out.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       self->m_out.pop_front();
                       if (!self->m_out.empty()) self->write_next();
                     });
  }

  websocket::stream<tcp::socket> m_ws;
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
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  m_state->acceptor.open(endpoint.protocol());
  m_state->acceptor.bind(endpoint);
  m_state->acceptor.listen();
  m_state->accept_next();
  m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

RecordsStandIn::~RecordsStandIn() {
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

void RecordsStandIn::fail_next(const std::string& code) {
  const std::lock_guard lock(m_state->mutex);
  m_state->fail_code = code;
}

void RecordsStandIn::store(const qo::Record& record, std::uint32_t good) {
  const std::lock_guard lock(m_state->mutex);
  m_state->stored.push_back({record.floor, {record, qo::record_id(record), good}});
}

std::vector<StoredRecord> RecordsStandIn::records(std::uint32_t floor) const {
  const std::lock_guard lock(m_state->mutex);
  std::vector<StoredRecord> out;
  for (const auto& [f, r] : m_state->stored) {
    if (f == floor) out.push_back(r);
  }
  return out;
}

std::vector<std::string> RecordsStandIn::received() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->received;
}

int RecordsStandIn::connections() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->connections;
}
}  // namespace qvtest
