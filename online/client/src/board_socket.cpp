// online/client/src/board_socket.cpp: the message board's records connection: a WebSocket whose
// network thread only posts open, text and closed events into a mailbox that the caller drains.
// Kept in one file because the WebSocket library compiles slowly.
#include "online/client/src/board_socket.h"

#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace qo {
namespace {
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Runs one WebSocket client on a thread of its own. board_socket_open parses the URL, and
// BeastSocket builds a plain or TLS Link, starts its lookup and then the thread that runs the
// io_context. The Link resolves, connects, does the TLS handshake if needed and upgrades; then it
// reads in a loop while writes drain m_out one at a time. Its handlers share one strand, so its
// flags and queue need no lock, and send and close post onto that strand from outside. Results
// leave through the mailbox, under its mutex.
constexpr auto CONNECT_LIMIT = std::chrono::seconds(10);
constexpr auto CLOSE_LIMIT = std::chrono::seconds(2);

struct Url {
  bool secure = false;
  std::string host, port, target;
};

std::optional<Url> parse_url(const std::string& text) {
  Url url;
  std::string rest;
  if (text.rfind("ws://", 0) == 0) {
    rest = text.substr(5);
  } else if (text.rfind("wss://", 0) == 0) {
    url.secure = true;
    rest = text.substr(6);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  url.target = slash == std::string::npos ? "/" : rest.substr(slash);
  const std::size_t colon = authority.rfind(':');
  // A colon with a "]" behind it is part of a bracketed IPv6 address: in "[::1]" the last colon
  // belongs to the host, so the scheme's default port applies.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    url.port = authority.substr(colon + 1);
    authority.resize(colon);
  } else {
    url.port = url.secure ? "443" : "80";
  }
  if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']') {
    authority = authority.substr(1, authority.size() - 2);
  }
  if (authority.empty() || url.port.empty()) return std::nullopt;
  url.host = authority;
  return url;
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Hides the stream type, so that BeastSocket can hold a plain or a TLS link through one pointer.
class LinkBase {
 public:
  virtual ~LinkBase() = default;
  virtual void start() = 0;
  virtual void send(std::string text) = 0;
  virtual void close() = 0;
};

// Each asynchronous step captures a shared_ptr to the link, which keeps it alive until its last
// handler is gone. The link must therefore be made by make_shared, and start cannot be called from
// the constructor. The extra constructor arguments carry the TLS context for SecureStream and are
// empty for PlainStream.
template <class Stream>
class Link : public LinkBase, public std::enable_shared_from_this<Link<Stream>> {
 public:
  template <class... Args>
  Link(net::io_context& io, Url url, std::weak_ptr<SocketMailbox> mailbox, std::size_t max_message,
       Args&... args)
      : m_resolver(net::make_strand(io)),
        m_ws(m_resolver.get_executor(), args...),
        m_url(std::move(url)),
        m_mailbox(std::move(mailbox)) {
    m_ws.read_message_max(max_message);
  }

  void start() override {
    m_resolver.async_resolve(
        m_url.host, m_url.port,
        [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
          if (ec) return self->finish(ec);
          self->connect(found);
        });
  }

  void send(std::string text) override {
    net::post(m_ws.get_executor(), [self = this->shared_from_this(), text = std::move(text)] {
      self->m_out.push_back(text);
      // A size of 1 means the queue was empty, so no write is running and one must be started.
      // Otherwise the running write's handler takes the text up, or, before the upgrade, the
      // handshake handler does.
      if (self->m_open && self->m_out.size() == 1) self->write_next();
    });
  }

  void close() override {
    net::post(m_ws.get_executor(), [self = this->shared_from_this()] {
      if (self->m_done) return;
      // Without an open WebSocket there is no closing handshake to do: cancelling the lookup and
      // closing the TCP stream end the pending step. m_done is set first so that finish then
      // reports no reason.
      if (!self->m_open) {
        self->m_done = true;
        self->m_resolver.cancel();
        beast::get_lowest_layer(self->m_ws).close();
        return;
      }
      // Sends a close frame and waits for the peer's answer. The handler ignores the result,
      // because the TCP stream is closed either way.
      self->m_ws.async_close(websocket::close_code::normal, [self](beast::error_code) {
        self->m_done = true;
        beast::get_lowest_layer(self->m_ws).close();
      });
    });
  }

 private:
  void connect(const tcp::resolver::results_type& found) {
    // This one deadline covers the TCP connect and the TLS handshake together, since it is not
    // renewed in between; the name lookup before it is not covered.
    beast::get_lowest_layer(m_ws).expires_after(CONNECT_LIMIT);
    beast::get_lowest_layer(m_ws).async_connect(
        found, [self = this->shared_from_this()](beast::error_code ec, tcp::endpoint) {
          if (ec) return self->finish(ec);
          self->secure_handshake();
        });
  }

  void secure_handshake() {
    if constexpr (std::is_same_v<Stream, SecureStream>) {
      auto& tls = m_ws.next_layer();
      // Names the host in the TLS greeting (SNI), by which a server with several names picks its
      // certificate, so it has to be set before the handshake.
      if (!SSL_set_tlsext_host_name(tls.native_handle(), m_url.host.c_str())) {
        return finish(
            beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category()));
      }
      tls.set_verify_mode(ssl::verify_peer);
      // verify_peer checks the certificate chain against the default paths loaded in BeastSocket;
      // this callback also requires the certificate to match the host. Both must be in place
      // before async_handshake.
      tls.set_verify_callback(ssl::host_name_verification(m_url.host));
      tls.async_handshake(ssl::stream_base::client,
                          [self = this->shared_from_this()](beast::error_code ec) {
                            if (ec) return self->finish(ec);
                            self->upgrade();
                          });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    // The WebSocket layer brings its own timeouts. The connect deadline, if left on the TCP
    // stream, would cut the working connection 10 seconds after it was set.
    beast::get_lowest_layer(m_ws).expires_never();
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    m_ws.async_handshake(m_url.host, m_url.target,
                         [self = this->shared_from_this()](beast::error_code ec) {
                           if (ec) return self->finish(ec);
                           self->m_open = true;
                           // Posted before the first read starts, so the open event stands ahead
                           // of any text event. Texts queued while connecting go out from here.
                           self->post({SocketEvent::Kind::open, {}});
                           if (!self->m_out.empty()) self->write_next();
                           self->read_next();
                         });
  }

  void read_next() {
    m_ws.async_read(m_in, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish(ec);
      // A binary message posts nothing, but is still consumed below; otherwise its bytes would
      // stay in m_in in front of the next message.
      if (self->m_ws.got_text()) {
        self->post({SocketEvent::Kind::text, beast::buffers_to_string(self->m_in.data())});
      }
      self->m_in.consume(self->m_in.size());
      self->read_next();
    });
  }

  void write_next() {
    m_ws.text(true);
    // The buffer only points at the front text, which must stay in m_out until the handler pops
    // it. Later push_back calls do not move it, as a deque keeps its elements in place.
    m_ws.async_write(net::buffer(m_out.front()),
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->finish(ec);
                       self->m_out.pop_front();
                       if (!self->m_out.empty()) self->write_next();
                     });
  }

  // The one closed event of the connection; a clean close by either side has no reason.
  void finish(beast::error_code ec) {
    // A failed write and the pending read can both end here; the first one reports and the second
    // is dropped.
    if (m_closed_posted) return;
    m_closed_posted = true;
    m_open = false;
    const bool clean = ec == websocket::error::closed || ec == net::error::operation_aborted;
    post({SocketEvent::Kind::closed, clean || m_done ? std::string() : ec.message()});
  }

  void post(SocketEvent event) {
    if (const auto mailbox = m_mailbox.lock()) {
      const std::lock_guard lock(mailbox->mutex);
      mailbox->events.push_back(std::move(event));
    }
  }

  tcp::resolver m_resolver;
  Stream m_ws;
  Url m_url;
  std::weak_ptr<SocketMailbox> m_mailbox;
  beast::flat_buffer m_in;
  std::deque<std::string> m_out;
  bool m_open = false, m_done = false, m_closed_posted = false;
};

class BeastSocket : public BoardSocket {
 public:
  BeastSocket(const Url& url, std::weak_ptr<SocketMailbox> mailbox, std::size_t max_message)
      : m_tls(ssl::context::tls_client) {
    if (url.secure) {
      m_tls.set_default_verify_paths();
      m_link =
          std::make_shared<Link<SecureStream>>(m_io, url, std::move(mailbox), max_message, m_tls);
    } else {
      m_link = std::make_shared<Link<PlainStream>>(m_io, url, std::move(mailbox), max_message);
    }
    // The lookup must be pending before the thread starts, because run returns at once when the
    // io_context has no work.
    m_link->start();
    m_thread = std::thread([this] {
      m_io.run();
      const std::lock_guard lock(m_mutex);
      m_stopped = true;
      m_stop.notify_all();
    });
  }

  ~BeastSocket() override {
    m_link->close();
    {
      std::unique_lock lock(m_mutex);
      // Gives the closing handshake up to 2 seconds. The predicate also covers a thread that ended
      // before this wait began. After it, stop makes run return even with work pending, so join
      // does not depend on the peer's answer.
      m_stop.wait_for(lock, CLOSE_LIMIT, [this] { return m_stopped; });
    }
    m_io.stop();
    m_thread.join();
  }

  void send_text(std::string text) override { m_link->send(std::move(text)); }

 private:
  ssl::context m_tls;  // outlives the handlers that m_io still holds at its end
  net::io_context m_io;
  std::shared_ptr<LinkBase> m_link;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_stopped = false;
};
}  // namespace

std::unique_ptr<BoardSocket> board_socket_open(const std::string& url,
                                               std::weak_ptr<SocketMailbox> mailbox,
                                               std::size_t max_message) {
  const std::optional<Url> parsed = parse_url(url);
  if (!parsed) return nullptr;
  return std::make_unique<BeastSocket>(*parsed, std::move(mailbox), max_message);
}
}  // namespace qo
