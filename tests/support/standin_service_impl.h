// tests/support/standin_service_impl.h: the stand-in online service's state, shared by its files: the
// service's logic (standin_service.cpp) and its connections (standin_connection_*.cpp), which hold
// the WebSocket library's templates apart as they compile slowly.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>

#include "tests/support/records_ledger.h"
#include "tests/support/standin_service.h"

namespace qvtest {
namespace standin_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// One accepted connection, plain or TLS, living on the service's thread.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void send(std::string frame) = 0;
  virtual void close() = 0;
  virtual void hold() = 0;
};
}  // namespace standin_detail

struct StandinService::Impl {
  struct Record {
    std::string target;
    std::deque<std::string> frames;
    bool gone = false;
    std::shared_ptr<standin_detail::Connection> connection;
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
  boost::asio::io_context io;
  std::unique_ptr<boost::asio::ssl::context> tls;
  boost::asio::ip::tcp::acceptor acceptor{io};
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
  std::vector<boost::asio::ip::tcp::socket> silent;
  std::uint64_t next_peer = 0x1000000000000001;

  void accept();
  // A connection's WebSocket handshake and its life after it (standin_connection_request.h and
  // standin_service_connection.h), without TLS (standin_connection_plain.cpp) or after the TLS
  // handshake (standin_connection_tls.cpp).
  template <typename Stream>
  void start(std::shared_ptr<Stream> stream);
  void start_plain(boost::asio::ip::tcp::socket socket);
  void start_tls(boost::asio::ip::tcp::socket socket);
  void opened(int number);
  void received(int number, std::string frame);
  void gone(int number);
  void send_to(int number, const std::string& frame) {
    std::shared_ptr<standin_detail::Connection> connection;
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
}  // namespace qvtest
