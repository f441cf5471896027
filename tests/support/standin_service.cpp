// tests/support/standin_service.cpp: a stand-in for the online service on 127.0.0.1: the service
// side of the signaling frames, answering by itself as a small room service or scripted by a test,
// and the floors' records service.
// Its connections are in standin_connection_*.cpp, its test certificates in standin_certificates.cpp.
#include "tests/support/standin_service.h"

#include <stdexcept>

#include <boost/asio/ssl/context.hpp>

#include "online/client/src/encoding/json.h"
#include "online/client/src/encoding/address.h"
#include "tests/support/standin_service_impl.h"

namespace qvtest {
using namespace standin_detail;

namespace {
// Runs a small signaling service on one background thread, which accepts sockets and handles what
// their connections report: opened puts a client in a lobby, a room or a floor's records, received
// records each frame and may answer it, and gone undoes the membership. The test's thread meets
// that thread at the list of connection records, guarded by a mutex, and sleeps on a condition
// variable until a record changes. Room and lobby state has no lock, so it must stay on the
// service's thread. Frames are built as JSON text by hand.
std::string json_text(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Returns the first value of the key, or an empty text when the key or the whole query is absent.
// With "/p?a=1&b=x%20y" and key "b", the pair "a=1" is passed over and "x y" comes back. A plus
// sign is left as it is.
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
        // An escape needs two characters after the percent sign; a shorter one at the end is
        // copied literally.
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
}  // namespace

void StandinService::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // An error ends the accepting for good, since the next accept is only queued at the end of
    // this handler.
    if (ec) return;
    if (!options.handshake) {
      silent.push_back(std::move(socket));  // kept open and never answered until the end
    } else if (tls) {
      start_tls(std::move(socket));
    } else {
      start_plain(std::move(socket));
    }
    accept();
  });
}

std::vector<StoredRecord> StandinService::records(std::uint32_t floor) const {
  return m_impl->ledger.records(floor);
}

void StandinService::script_next_mine(RecordsLedger::MineScript script) {
  m_impl->ledger.script_next_mine(std::move(script));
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
    // A room's entry stays in the map after its last member leaves, so empty rooms have to be left
    // out here.
    if (!room.listed || room.members.empty()) continue;
    // The listed name is the last part of the path: "/v1/rooms/abc" is shown as "abc".
    add(path.substr(path.rfind('/') + 1), room.host, room.floor,
        static_cast<int>(room.members.size()), options.room_size);
  }
  return R"({"type":"rooms","rooms":[)" + list + "]}";
}

// Sorts a new connection by its path, with the query cut off. A refused client gets an error frame
// and stays connected, but is never entered in room_of, so its later frames are recorded without
// an answer.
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
  // The first member's build holds for as long as anyone is in the room. An empty room takes any
  // build, as its old one is replaced below.
  if (!room.members.empty() && room.build != build) {
    send_to(number, R"({"type":"error","code":"build_mismatch","message":"another build"})");
    return;
  }
  if (static_cast<int>(room.members.size()) >= options.room_size) {
    send_to(number, R"({"type":"error","code":"full","message":"the room is full"})");
    return;
  }
  // These settings come from whoever opens the room, and are set afresh when a room that had
  // emptied is opened again.
  if (room.members.empty()) {
    room.build = build;
    room.listed = query_value(target, "listed") == "1";
    room.host = query_value(target, "host");
    room.floor = 1;
  }
  const std::uint64_t peer = next_peer++;
  std::string peers;
  // The newcomer isn't a member yet, so this loop tells only those already present and collects
  // only their ids. The second client in a room is welcomed with one peer in the list, while the
  // first client gets a join.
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

// Records the frame for next_frame first, whatever the mode, and only then answers by itself. A
// test can therefore read the frames of an automatic service too.
void StandinService::Impl::received(int number, std::string frame) {
  {
    std::lock_guard lock(mutex);
    records[number].frames.push_back(frame);
  }
  changed.notify_all();
  if (!options.automatic) return;
  if (records_connections.contains(number)) {
    if (!options.keeps_records) return;
    std::string target;
    {
      std::lock_guard lock(mutex);
      target = records[number].target;
    }
    const std::uint32_t floor = records_floor_of(target).value_or(0);
    for (const std::string& answer : ledger.answer(frame, floor)) send_to(number, answer);
    return;
  }
  const auto where = room_of.find(number);
  // Lobby connections and refused clients have no room, so their frames end here.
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
      // The first member is the one longest in the room, so the role passes on when it leaves.
      // With first_turn_seconds 5 and turn_seconds 600, it is told 5 and the others 600; with
      // first_turn_seconds 0 all are told 600.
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
    // The data is printed again from the parsed tree, so spacing may differ from what the client
    // sent. The printed text belongs to this function and is freed once copied; missing data is
    // relayed as an empty object.
    char* printed = data ? cJSON_PrintUnformatted(data) : nullptr;
    const std::string data_text = printed ? printed : "{}";
    cJSON_free(printed);
    for (const Member& member : room.members) {
      // A target that can't be parsed, or that isn't in this room, matches no member and the
      // signal is dropped silently.
      if (to && member.peer == *to) {
        send_to(member.connection, R"({"type":"signal","from":)" + json_text(qo::peer_hex(self)) +
                                       ",\"data\":" + data_text + "}");
      }
    }
  } else if (type == "describe") {
    // When the frame yields no usable floor, the room keeps the one it had.
    room.floor = static_cast<int>(qo::json::whole_field(object.get(), "floor", 0, 99)
                                      .value_or(static_cast<std::uint32_t>(room.floor)));
    if (room.listed) list_rooms();
  }
}

void StandinService::Impl::gone(int number) {
  {
    std::lock_guard lock(mutex);
    // A second report for the same connection stops here, so the others are told of a leave only
    // once.
    if (records[number].gone) return;
    records[number].gone = true;
    // From now on send_to, close and hold find no connection and do nothing. The record itself
    // stays, because connection numbers are indexes into the list.
    records[number].connection.reset();
  }
  changed.notify_all();
  lobbies.erase(number);
  records_connections.erase(number);
  const auto where = room_of.find(number);
  if (where == room_of.end()) return;
  Room& room = rooms[where->second];
  std::uint64_t left = 0;
  // Removing the member before the loop below keeps the leave frame from being addressed to the
  // one who left, and lets the new room list show the lower count.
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

// Listening has begun by the time this returns, so a client can connect at once. Loading the
// certificate, binding or listening throws on failure, before the thread exists.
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
  // The first accept must be queued before the thread starts: with no work pending, run would
  // return at once and the service would never answer.
  impl.accept();
  impl.thread = std::thread([&impl] { impl.io.run(); });
}

StandinService::~StandinService() {
  // Stopping leaves pending handlers unrun. The join must follow before the members are destroyed,
  // as the thread uses them.
  m_impl->io.stop();
  m_impl->thread.join();
}

// Asks the socket rather than the options, so that with port 0 the port picked by the system is
// returned.
std::uint16_t StandinService::port() const { return m_impl->acceptor.local_endpoint().port(); }

std::string StandinService::base() const {
  return (m_impl->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port());
}

bool StandinService::wait_for_connections(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_impl->mutex);
  // Connections that have gone still count, as their records are kept.
  return m_impl->changed.wait_for(
      lock, limit, [&] { return static_cast<int>(m_impl->records.size()) >= count; });
}

std::string StandinService::target(int connection) const {
  std::lock_guard lock(m_impl->mutex);
  // Throws std::out_of_range for a number not yet recorded, so wait for the connection first.
  return m_impl->records.at(connection).target;
}

std::optional<std::string> StandinService::next_frame(int connection,
                                                      std::chrono::milliseconds limit) {
  std::unique_lock lock(m_impl->mutex);
  if (!m_impl->changed.wait_for(lock, limit, [&] {
        // A number not yet recorded is waited for like a missing frame. Frames that arrived before
        // the connection went can still be taken.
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
    // The pointer is copied under the lock and used after it, so the connection can't vanish
    // meanwhile and its code doesn't run with the mutex held.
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
