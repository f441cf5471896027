// tests/support/standin_service.cpp: a stand-in for the online service on 127.0.0.1: the service
// side of the signaling frames, answering by itself as a small room service or scripted by a test,
// and the floors' records service.
#include "tests/support/standin_service.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/json.h"
#include "tests/support/records_ledger.h"

namespace qvtest {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string json_text(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string query_value(const std::string& target, const std::string& key) {
  const std::size_t query = target.find('?');
  if (query == std::string::npos) return "";
  std::string rest = target.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string pair = rest.substr(0, amp);
    rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    if (pair.starts_with(key + "=")) {
      std::string value;
      for (std::size_t i = key.size() + 1; i < pair.size(); ++i) {
        if (pair[i] == '%' && i + 2 < pair.size()) {
          value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += pair[i];
        }
      }
      return value;
    }
  }
  return "";
}

// One accepted connection, plain or TLS, living on the service's thread.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void send(std::string frame) = 0;
  virtual void close() = 0;
  virtual void hold() = 0;
};
}  // namespace

struct StandinService::Impl {
  struct Record {
    std::string target;
    std::deque<std::string> frames;
    bool gone = false;
    std::shared_ptr<Connection> connection;
  };
  struct Member {
    std::uint64_t peer;
    int connection;
  };
  struct Room {
    std::string build, host;
    bool listed = false;
    int floor = 0;
    std::vector<Member> members;
  };

  StandinOptions options;
  asio::io_context io;
  std::unique_ptr<asio::ssl::context> tls;
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;  // guards records for the test's thread
  std::condition_variable changed;
  std::vector<Record> records;

  // The automatic service's state, on the service's thread only.
  std::map<std::string, Room> rooms;   // by path
  std::map<int, std::string> room_of;  // connection to path
  std::set<int> lobbies;
  std::set<int> records_connections;  // to a floor's records service, which is not a room
  RecordsLedger ledger;
  std::vector<tcp::socket> silent;
  std::uint64_t next_peer = 0x1000000000000001;

  void accept();
  template <typename Stream>
  void start(std::shared_ptr<Stream> stream);
  void opened(int number);
  void received(int number, std::string frame);
  void gone(int number);
  void send_to(int number, const std::string& frame) {
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(mutex);
      if (number < 0 || number >= static_cast<int>(records.size())) return;
      connection = records[number].connection;
    }
    if (connection) connection->send(frame);
  }
  std::string rooms_frame() const;
  void list_rooms() {
    const std::string frame = rooms_frame();
    for (const int lobby : lobbies) send_to(lobby, frame);
  }
};

namespace {
template <typename Stream>
class WsConnection final : public Connection,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  WsConnection(StandinService::Impl& service, Stream stream)
      : m_service(service), m_ws(std::move(stream)) {
    m_ws.read_message_max(qo::json::MAX_FRAME_BYTES);
  }

  void run(int number) {
    m_number = number;
    read_next();
  }

  void send(std::string frame) override {
    asio::post(m_service.io, [self = this->shared_from_this(), frame = std::move(frame)]() mutable {
      self->m_out.push_back(std::move(frame));
      if (self->m_out.size() == 1) self->write_next();
    });
  }

  void close() override {
    asio::post(m_service.io, [self = this->shared_from_this()] {
      self->m_ws.async_close(websocket::close_code::normal,
                             [self](beast::error_code) { self->m_service.gone(self->m_number); });
    });
  }

  void hold() override {
    asio::post(m_service.io, [self = this->shared_from_this()] {
      self->m_held = true;
      beast::error_code ignored;
      beast::get_lowest_layer(self->m_ws).socket().cancel(ignored);  // the pending read too
    });
  }

  websocket::stream<Stream>& ws() { return m_ws; }

 private:
  void read_next() {
    if (m_held) return;
    m_ws.async_read(m_buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->m_held) return;
      if (ec) {
        self->m_service.gone(self->m_number);
        return;
      }
      std::string frame = beast::buffers_to_string(self->m_buffer.data());
      self->m_buffer.consume(self->m_buffer.size());
      self->m_service.received(self->m_number, std::move(frame));
      self->read_next();
    });
  }

  void write_next() {
    m_ws.text(true);
    m_ws.async_write(asio::buffer(m_out.front()),
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       self->m_out.pop_front();
                       if (!self->m_out.empty()) self->write_next();
                     });
  }

  StandinService::Impl& m_service;
  websocket::stream<Stream> m_ws;
  beast::flat_buffer m_buffer;
  std::deque<std::string> m_out;
  int m_number = -1;
  bool m_held = false;
};
}  // namespace

void StandinService::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    if (!options.handshake) {
      silent.push_back(std::move(socket));  // kept open and never answered until the end
    } else if (tls) {
      using TlsStream = beast::ssl_stream<beast::tcp_stream>;
      auto stream = std::make_shared<TlsStream>(beast::tcp_stream(std::move(socket)), *tls);
      stream->async_handshake(asio::ssl::stream_base::server, [this, stream](beast::error_code ec) {
        if (!ec) start(stream);
      });
    } else {
      start(std::make_shared<beast::tcp_stream>(std::move(socket)));
    }
    accept();
  });
}

template <typename Stream>
void StandinService::Impl::start(std::shared_ptr<Stream> stream) {
  auto connection = std::make_shared<WsConnection<Stream>>(*this, std::move(*stream));
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto request = std::make_shared<http::request<http::string_body>>();
  http::async_read(
      connection->ws().next_layer(), *buffer, *request,
      [this, connection, buffer, request](beast::error_code ec, std::size_t) {
        if (ec) return;
        connection->ws().async_accept(*request, [this, connection, request](beast::error_code ec) {
          if (ec) return;
          int number = 0;
          {
            std::lock_guard lock(mutex);
            number = static_cast<int>(records.size());
            records.push_back({std::string(request->target()), {}, false, connection});
          }
          changed.notify_all();
          connection->run(number);
          if (options.automatic) opened(number);
        });
      });
}

std::vector<StoredRecord> StandinService::records(std::uint32_t floor) const {
  return m_impl->ledger.records(floor);
}

std::string StandinService::Impl::rooms_frame() const {
  std::string list;
  auto add = [&list](const std::string& room, const std::string& host, int floor, int players,
                     int most) {
    if (!list.empty()) list += ",";
    list += "{\"room\":" + json_text(room) + ",\"host\":" + json_text(host) +
            ",\"floor\":" + std::to_string(floor) + ",\"players\":" + std::to_string(players) +
            ",\"most\":" + std::to_string(most) + "}";
  };
  for (const StandinRoom& room : options.rooms) {
    add(room.room, room.host, room.floor, room.players, room.most);
  }
  for (const auto& [path, room] : rooms) {
    if (!room.listed || room.members.empty()) continue;
    add(path.substr(path.rfind('/') + 1), room.host, room.floor,
        static_cast<int>(room.members.size()), options.room_size);
  }
  return R"({"type":"rooms","rooms":[)" + list + "]}";
}

void StandinService::Impl::opened(int number) {
  std::string target;
  {
    std::lock_guard lock(mutex);
    target = records[number].target;
  }
  const std::string path = target.substr(0, target.find('?'));
  if (const std::optional<std::uint32_t> floor = records_floor_of(target)) {
    records_connections.insert(number);
    if (options.keeps_records) send_to(number, ledger.sample(*floor));
    return;
  }
  if (path.starts_with("/v1/lobby/")) {
    lobbies.insert(number);
    send_to(number, rooms_frame());
    return;
  }
  if (!path.starts_with("/v1/rooms/") && !path.starts_with("/v1/floors/")) {
    send_to(number, R"({"type":"error","code":"unavailable","message":"no such place"})");
    return;
  }
  const std::string build = query_value(target, "build");
  Room& room = rooms[path];
  if (!room.members.empty() && room.build != build) {
    send_to(number, R"({"type":"error","code":"build_mismatch","message":"another build"})");
    return;
  }
  if (static_cast<int>(room.members.size()) >= options.room_size) {
    send_to(number, R"({"type":"error","code":"full","message":"the room is full"})");
    return;
  }
  if (room.members.empty()) {
    room.build = build;
    room.listed = query_value(target, "listed") == "1";
    room.host = query_value(target, "host");
    room.floor = 1;
  }
  const std::uint64_t peer = next_peer++;
  std::string peers;
  for (const Member& member : room.members) {
    if (!peers.empty()) peers += ",";
    peers += json_text(qo::peer_hex(member.peer));
    send_to(member.connection, R"({"type":"join","peer":)" + json_text(qo::peer_hex(peer)) + "}");
  }
  send_to(number, R"({"type":"welcome","protocol":1,"peer":)" + json_text(qo::peer_hex(peer)) +
                      ",\"peers\":[" + peers + "]}");
  room.members.push_back({peer, number});
  room_of[number] = path;
  if (room.listed) list_rooms();
}

void StandinService::Impl::received(int number, std::string frame) {
  {
    std::lock_guard lock(mutex);
    records[number].frames.push_back(frame);
  }
  changed.notify_all();
  if (!options.automatic) return;
  if (records_connections.contains(number)) {
    if (options.keeps_records) send_to(number, ledger.answer(frame));
    return;
  }
  const auto where = room_of.find(number);
  if (where == room_of.end()) return;
  Room& room = rooms[where->second];
  std::uint64_t self = 0;
  for (const Member& member : room.members) {
    if (member.connection == number) self = member.peer;
  }
  const qo::json::Document object = qo::json::parse_object(frame);
  if (!object) return;
  const std::string type = qo::json::string_field(object.get(), "type").value_or("");
  if (type == "turn") {
    if (!options.turn_error.empty()) {
      send_to(number, R"({"type":"error","code":)" + json_text(options.turn_error) +
                          R"(,"message":"try later"})");
    } else {
      const bool first = !room.members.empty() && room.members.front().connection == number;
      const std::uint32_t seconds = first && options.first_turn_seconds != 0
                                        ? options.first_turn_seconds
                                        : options.turn_seconds;
      std::string servers;
      for (const StandinIceServer& server : options.ice_servers) {
        if (!servers.empty()) servers += ",";
        servers += "{\"urls\":" + json_text(server.url) + ",\"username\":" +
                   json_text(server.username) + ",\"credential\":" + json_text(server.credential) +
                   "}";
      }
      send_to(number, R"({"type":"turn","seconds":)" + std::to_string(seconds) +
                          R"(,"iceServers":[)" + servers + "]}");
    }
  } else if (type == "signal") {
    const std::optional<std::uint64_t> to =
        qo::parse_peer(qo::json::string_field(object.get(), "to").value_or(""));
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(object.get(), "data");
    char* printed = data ? cJSON_PrintUnformatted(data) : nullptr;
    const std::string data_text = printed ? printed : "{}";
    cJSON_free(printed);
    for (const Member& member : room.members) {
      if (to && member.peer == *to) {
        send_to(member.connection, R"({"type":"signal","from":)" + json_text(qo::peer_hex(self)) +
                                       ",\"data\":" + data_text + "}");
      }
    }
  } else if (type == "describe") {
    room.floor = static_cast<int>(qo::json::whole_field(object.get(), "floor", 0, 99)
                                      .value_or(static_cast<std::uint32_t>(room.floor)));
    if (room.listed) list_rooms();
  }
}

void StandinService::Impl::gone(int number) {
  {
    std::lock_guard lock(mutex);
    if (records[number].gone) return;
    records[number].gone = true;
    records[number].connection.reset();
  }
  changed.notify_all();
  lobbies.erase(number);
  records_connections.erase(number);
  const auto where = room_of.find(number);
  if (where == room_of.end()) return;
  Room& room = rooms[where->second];
  std::uint64_t left = 0;
  std::erase_if(room.members, [&](const Member& member) {
    if (member.connection != number) return false;
    left = member.peer;
    return true;
  });
  for (const Member& member : room.members) {
    send_to(member.connection, R"({"type":"leave","peer":)" + json_text(qo::peer_hex(left)) + "}");
  }
  const bool listed = room.listed;
  room_of.erase(where);
  if (listed) list_rooms();
}

StandinService::StandinService(StandinOptions options) : m_impl(std::make_unique<Impl>()) {
  Impl& impl = *m_impl;
  impl.options = std::move(options);
  if (!impl.options.cert_file.empty()) {
    impl.tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl.tls->use_certificate_chain_file(impl.options.cert_file);
    impl.tls->use_private_key_file(impl.options.key_file, asio::ssl::context::pem);
  }
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl.options.port);
  impl.acceptor.open(endpoint.protocol());
  impl.acceptor.set_option(asio::socket_base::reuse_address(true));
  impl.acceptor.bind(endpoint);
  impl.acceptor.listen();
  impl.accept();
  impl.thread = std::thread([&impl] { impl.io.run(); });
}

StandinService::~StandinService() {
  m_impl->io.stop();
  m_impl->thread.join();
}

std::uint16_t StandinService::port() const { return m_impl->acceptor.local_endpoint().port(); }

std::string StandinService::base() const {
  return (m_impl->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port());
}

bool StandinService::wait_for_connections(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_impl->mutex);
  return m_impl->changed.wait_for(
      lock, limit, [&] { return static_cast<int>(m_impl->records.size()) >= count; });
}

std::string StandinService::target(int connection) const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->records.at(connection).target;
}

std::optional<std::string> StandinService::next_frame(int connection,
                                                      std::chrono::milliseconds limit) {
  std::unique_lock lock(m_impl->mutex);
  if (!m_impl->changed.wait_for(lock, limit, [&] {
        return connection < static_cast<int>(m_impl->records.size()) &&
               !m_impl->records[connection].frames.empty();
      })) {
    return std::nullopt;
  }
  std::string frame = std::move(m_impl->records[connection].frames.front());
  m_impl->records[connection].frames.pop_front();
  return frame;
}

void StandinService::send(int connection, std::string frame) { m_impl->send_to(connection, frame); }

void StandinService::close(int connection) {
  std::shared_ptr<Connection> open;
  {
    std::lock_guard lock(m_impl->mutex);
    open = m_impl->records.at(connection).connection;
  }
  if (open) open->close();
}

void StandinService::hold(int connection) {
  std::shared_ptr<Connection> open;
  {
    std::lock_guard lock(m_impl->mutex);
    open = m_impl->records.at(connection).connection;
  }
  if (open) open->hold();
}

bool StandinService::wait_for_gone(int connection, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_impl->mutex);
  return m_impl->changed.wait_for(lock, limit, [&] {
    return connection < static_cast<int>(m_impl->records.size()) &&
           m_impl->records[connection].gone;
  });
}
}  // namespace qvtest

namespace qvtest {
namespace {
struct KeyDelete {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDelete {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDelete>;
using Cert = std::unique_ptr<X509, CertDelete>;

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert make_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key,
               long serial, bool authority) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, name.c_str());
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing");
  }
  return cert;
}

void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool good =
      cert ? PEM_write_X509(file, cert) == 1
           : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  if (!good) throw std::runtime_error("cannot write " + path);
}
}  // namespace

void write_test_certificates(const std::string& folder, const std::string& names) {
  const Key ca_key(EVP_EC_gen("P-256"));
  const Key key(EVP_EC_gen("P-256"));
  if (!ca_key || !key) throw std::runtime_error("key generation");
  const Cert ca = make_cert(ca_key.get(), "Stand-in test authority", nullptr, nullptr, 1, true);
  const Cert cert = make_cert(key.get(), names, ca.get(), ca_key.get(), 2, false);
  write_pem(folder + "/ca.pem", ca.get(), nullptr);
  write_pem(folder + "/cert.pem", cert.get(), nullptr);
  write_pem(folder + "/key.pem", nullptr, key.get());
}
}  // namespace qvtest
