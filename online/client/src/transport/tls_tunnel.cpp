// online/client/src/transport/tls_tunnel.cpp: TURN over TLS for the ICE agent, which speaks TURN
// over plain TCP only: a listener on 127.0.0.1 whose connections are carried to the TURN server
// inside TLS, with the server's certificate checked against the system's trusted authorities
// and the server's name.
#include "online/client/src/transport/tls_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "online/client/src/transport/ice_servers.h"
#include "online/client/src/transport/transport.h"

namespace qo {
namespace {
// Relays bytes between plain loopback connections and a TLS server. The constructor opens the
// listener and starts accept_loop, which gives each accepted client a thread running carry. That
// thread connects to the first address that answers, completes a verified handshake, then shuttles
// data both ways until a side closes or fails. The threads share the stop flag and the wake pipe,
// whose single byte is never read, so it stays readable and wakes every poll that watches it. The
// destructor joins all threads before it closes the descriptors they use.
constexpr int CONNECT_LIMIT_MS = 5000;

// Frees the TLS objects on each way out of carry, also when only the context was made. It must not
// be copied, or both copies would free the same pointers.
struct SslOwner {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~SslOwner() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

// Takes the oldest entry of the calling thread's OpenSSL error queue and clears the rest, so that
// old entries don't turn up in a later message. An empty queue gives the general text.
std::string ssl_error_text() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "the TLS handshake failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// A TCP connection to one of the addresses within the limit, or -1.
int connect_to(const std::vector<std::string>& addresses, unsigned port) {
  // The limit applies to each address in turn: with three addresses that never answer, this takes
  // about 15 seconds before returning -1. Text that is not an IP literal is skipped.
  for (const std::string& address : addresses) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<std::uint16_t>(port));
      length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<std::uint16_t>(port));
      length = sizeof *v6;
    } else {
      continue;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 || errno == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      // A refused connection also makes the socket writable, so SO_ERROR has to tell success from
      // failure.
      if (poll(&wait, 1, CONNECT_LIMIT_MS) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
          error == 0) {
        // The handshake in carry runs on a blocking socket, where the two timeouts apply to each
        // read and write; carry makes the socket non-blocking again afterwards.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        timeval limit{CONNECT_LIMIT_MS / 1000, 0};  // bounds the handshake
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return fd;
      }
    }
    close(fd);
  }
  return -1;
}

// Writes the whole buffer through TLS on a socket that does not block, waiting while it must.
bool ssl_write_all(SSL* ssl, int fd, const char* data, int size) {
  for (;;) {
    // Without partial writes enabled, a positive result means the whole buffer was taken. After a
    // WANT result OpenSSL requires the same data and size again, so the loop changes neither.
    const int written = SSL_write(ssl, data, size);
    if (written > 0) return true;
    const int error = SSL_get_error(ssl, written);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    pollfd wait{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    if (poll(&wait, 1, CONNECT_LIMIT_MS) != 1) return false;
  }
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error instead of a SIGPIPE that would end the process.
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}
}  // namespace

TlsTunnel::TlsTunnel(std::string name, std::vector<std::string> addresses, unsigned port)
    : m_name(std::move(name)), m_addresses(std::move(addresses)), m_port(port) {
  if (pipe2(m_wake, O_CLOEXEC) != 0) throw TransportError("cannot make the TLS tunnel's pipe");
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  // The port in local is still 0, so the kernel picks a free one and getsockname reads it back
  // into local.
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    // The destructor does not run when a constructor throws, so the descriptors are closed here by
    // hand.
    if (m_listener >= 0) close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    throw TransportError("cannot listen for the TLS tunnel");
  }
  m_local_port = ntohs(local.sin_port);
  // Started last, because accept_loop uses the listener and the pipe at once.
  m_acceptor = std::thread([this] { accept_loop(); });
}

TlsTunnel::~TlsTunnel() {
  m_stopping = true;
  const char stop = 1;
  [[maybe_unused]] const ssize_t written = write(m_wake[1], &stop, 1);
  // With the acceptor gone, no thread can be added to m_threads, so the swap below catches them
  // all.
  m_acceptor.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    threads.swap(m_threads);
  }
  for (std::thread& thread : threads) thread.join();
  close(m_listener);
  close(m_wake[0]);
  close(m_wake[1]);
}

void TlsTunnel::accept_loop() {
  for (;;) {
    pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
    if (m_stopping || (waits[1].revents & POLLIN) != 0) return;
    // An interrupted poll also ends up here: revents is still zero from the initializer, and the
    // loop polls again.
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(m_mutex);
    // The new thread takes over the client descriptor, and carry closes it on every path.
    m_threads.emplace_back([this, client] { carry(client); });
  }
}

void TlsTunnel::carry(int client) {
  const int server = connect_to(m_addresses, m_port);
  if (server < 0) {
    std::fprintf(stderr, "[ONLINE] TURN over TLS: cannot reach %s port %u\n", m_name.c_str(), m_port);
    close(client);
    return;
  }
  SslOwner owner;
  owner.context = SSL_CTX_new(TLS_client_method());
  bool ready = owner.context != nullptr;
  if (ready) {
    SSL_CTX_set_min_proto_version(owner.context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(owner.context);
    // Makes the handshake itself fail when the chain or the name set below does not verify, so no
    // client data is sent before that.
    SSL_CTX_set_verify(owner.context, SSL_VERIFY_PEER, nullptr);
    owner.ssl = SSL_new(owner.context);
    ready = owner.ssl != nullptr;
  }
  if (ready) {
    X509_VERIFY_PARAM* check = SSL_get0_param(owner.ssl);
    if (ip_literal(m_name)) {
      // An IP literal is matched against the certificate's IP entries. The name branch also sends
      // the host name in the handshake, so a server with several certificates can choose.
      X509_VERIFY_PARAM_set1_ip_asc(check, m_name.c_str());
    } else {
      SSL_set_tlsext_host_name(owner.ssl, m_name.c_str());
      X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(owner.ssl, m_name.c_str());
    }
    SSL_set_fd(owner.ssl, server);
    ready = SSL_connect(owner.ssl) == 1;
    if (!ready) {
      const long verified = SSL_get_verify_result(owner.ssl);
      // The verification result comes first since it names the certificate problem; the error
      // queue serves for other failures.
      const std::string why = verified != X509_V_OK ? X509_verify_cert_error_string(verified) : ssl_error_text();
      std::fprintf(stderr, "[ONLINE] TURN over TLS to %s: %s\n", m_name.c_str(), why.c_str());
    }
  }
  // One thread serves both directions, so an SSL_read waiting for the rest of a record must not
  // hold up the client's data.
  if (ready) fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
  char data[16384];
  while (ready && !m_stopping) {
    pollfd waits[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Bytes OpenSSL has already decrypted don't make the socket readable, so polling then could
    // sleep on data in hand. When poll is skipped, revents stays zero and only the server branch
    // runs.
    if (SSL_pending(owner.ssl) == 0 && poll(waits, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((waits[2].revents & POLLIN) != 0) break;
    // Hang-up and error count as readable so that recv reports them and the loop ends, rather than
    // poll returning at once forever.
    if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = recv(client, data, sizeof data, 0);
      if (got <= 0 || !ssl_write_all(owner.ssl, server, data, static_cast<int>(got))) break;
    }
    if (SSL_pending(owner.ssl) > 0 || (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const int got = SSL_read(owner.ssl, data, sizeof data);
      if (got > 0) {
        if (!write_all(client, data, static_cast<std::size_t>(got))) break;
      } else {
        const int error = SSL_get_error(owner.ssl, got);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;  // closed or failed
      }
    }
  }
  if (ready) SSL_shutdown(owner.ssl);
  // SSL_set_fd leaves the descriptor with the caller, so SSL_free will not close it.
  close(server);
  close(client);
}
}  // namespace qo
