// online/client/src/transport/transport_dtls.cpp: DTLS 1.2 over datagrams handed in and out by the caller,
// with a self-signed ECDSA certificate per process and the peer's certificate checked against
// the fingerprint its description announced.
#include "online/client/src/transport/transport_dtls.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "online/client/src/transport/transport.h"

namespace qo {
namespace {
// Runs DTLS 1.2 without touching a socket: received datagrams go into a memory BIO, and those to
// send are appended to a vector the caller passes in. Each DtlsLink uses one process-wide
// identity, whose fingerprint dtls_local_fingerprint returns for the local description. start
// begins the handshake, receive drives it on and later decrypts, and handle_timeout resends lost
// handshake messages. write works only once the link is CONNECTED. m_out points at the caller's
// vector just for the length of an OpenSSL call, so DtlsBio has somewhere to put its output.
constexpr int LINK_MTU = 1200;

// Holds plain pointers and has no destructor: the one instance is kept until the process ends, and
// the links use its context.
struct Identity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  SSL_CTX* context = nullptr;
  Fingerprint fingerprint{};
};

// Reads the oldest queued error and empties the queue, so leftovers don't end up in the next
// message. With nothing queued, the caller's text stands alone.
std::string openssl_error(const char* what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// SHA-256 writes 32 bytes, so Fingerprint must have room for at least that many.
Fingerprint certificate_fingerprint(const X509* certificate) {
  Fingerprint fingerprint{};
  unsigned int size = 0;
  X509_digest(certificate, EVP_sha256(), fingerprint.data(), &size);
  return fingerprint;
}

int check_fingerprint(int, X509_STORE_CTX* store);

Identity make_identity() {
  Identity identity;
  identity.key = EVP_EC_gen("P-256");
  identity.certificate = X509_new();
  if (identity.key == nullptr || identity.certificate == nullptr) {
    throw TransportError(openssl_error("cannot make the DTLS key"));
  }
  X509* cert = identity.certificate;
  // X.509 counts versions from zero, so 2 means version 3.
  X509_set_version(cert, 2);
  std::uint8_t serial[8];
  RAND_bytes(serial, sizeof serial);
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  // Valid from one hour before now until 30 days after it, both given in seconds.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("quenlor1"), -1, -1, 0);
  // Issuer and subject are the same name, and the certificate is signed with its own key, which
  // makes it self-signed.
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, identity.key);
  if (X509_sign(cert, identity.key, EVP_sha256()) == 0) {
    throw TransportError(openssl_error("cannot sign the DTLS certificate"));
  }
  identity.fingerprint = certificate_fingerprint(cert);

  SSL_CTX* context = SSL_CTX_new(DTLS_method());
  if (context == nullptr) throw TransportError(openssl_error("cannot make the DTLS context"));
  SSL_CTX_set_min_proto_version(context, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context, DTLS1_2_VERSION);
  SSL_CTX_use_certificate(context, cert);
  SSL_CTX_use_PrivateKey(context, identity.key);
  // The second flag matters when this side is the server: without it a client could finish the
  // handshake with no certificate, leaving no fingerprint to compare.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, check_fingerprint);
  // Both suites authenticate with ECDSA and so fit the P-256 key; an RSA-only suite could not use
  // it.
  SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305");
  // Stops OpenSSL from asking the BIO for an MTU, which DtlsBio::control does not answer; each
  // link sets its own instead.
  SSL_CTX_set_options(context, SSL_OP_NO_QUERY_MTU | SSL_OP_NO_TICKET);
  SSL_CTX_set_read_ahead(context, 1);
  identity.context = context;
  return identity;
}

const Identity& identity() {
  // Initialization of a local static is thread-safe, and if make_identity throws, the next call
  // tries again.
  static const Identity made = make_identity();  // lives as long as the process
  return made;
}
}  // namespace

// The write side of the link's BIO: every write is one datagram, collected for the caller.
struct DtlsBio {
  static int write(BIO* bio, const char* data, int size) {
    auto* link = static_cast<DtlsLink*>(BIO_get_data(bio));
    // m_out is null outside the calls that lend a vector, so a write at any other time fails
    // instead of going through a stale pointer.
    if (link->m_out == nullptr || size < 0) return -1;
    link->m_out->emplace_back(data, data + size);
    return size;
  }
  static long control(BIO*, int command, long, void*) {
    switch (command) {
      // OpenSSL flushes after each handshake flight and treats a zero result as failure, so flush
      // has to report success though nothing is buffered here.
      case BIO_CTRL_FLUSH:
      case BIO_CTRL_DGRAM_SET_CONNECTED:
      case BIO_CTRL_DGRAM_SET_PEER:
        return 1;
      default:
        return 0;
    }
  }
  static int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
  }
  static BIO_METHOD* method() {
    // Built once and shared by all links, as each new method takes a fresh type index.
    static BIO_METHOD* made = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quenlor datagram out");
      BIO_meth_set_write(m, write);
      BIO_meth_set_ctrl(m, control);
      BIO_meth_set_create(m, create);
      return m;
    }();
    return made;
  }
};

const Fingerprint& dtls_local_fingerprint() { return identity().fingerprint; }

namespace {
// Self-signed certificates are expected; the peer's must be the one its description announced,
// or the handshake fails with an alert to the peer.
int check_fingerprint(int, X509_STORE_CTX* store) {
  // Only the certificate at depth 0, the peer's own, is compared; others in the chain are passed
  // over. Returning 1 at depth 0 overrides OpenSSL's complaint that it is self-signed.
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* link = static_cast<const DtlsLink*>(SSL_get_app_data(ssl));
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  return link != nullptr && certificate != nullptr &&
         certificate_fingerprint(certificate) == link->expected();
}
}  // namespace

DtlsLink::DtlsLink(bool client, const Fingerprint& expected) : m_expected(expected) {
  m_ssl = SSL_new(identity().context);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(DtlsBio::method());
  if (m_ssl == nullptr || in == nullptr || out == nullptr) {
    BIO_free(in);
    BIO_free(out);
    throw TransportError(openssl_error("cannot make the DTLS link"));
  }
  // An empty memory BIO now reports "try again" instead of end of file, so running out of input
  // shows as SSL_ERROR_WANT_READ and not as a broken connection.
  BIO_set_mem_eof_return(in, -1);
  // The BIO and the SSL object both keep this address, for DtlsBio::write and check_fingerprint,
  // so a link must stay where it was constructed.
  BIO_set_data(out, this);
  // The SSL object takes ownership of both BIOs, so the destructor's SSL_free releases them too.
  SSL_set_bio(m_ssl, in, out);
  SSL_set_app_data(m_ssl, this);
  SSL_set_mtu(m_ssl, LINK_MTU);
  DTLS_set_link_mtu(m_ssl, LINK_MTU);
  // The two ends need opposite roles: the client speaks first, and the server waits for its hello.
  if (client) {
    SSL_set_connect_state(m_ssl);
  } else {
    SSL_set_accept_state(m_ssl);
  }
}

DtlsLink::~DtlsLink() { SSL_free(m_ssl); }

void DtlsLink::fail(std::string error) {
  m_status = Status::FAILED;
  m_error = std::move(error);
}

DtlsLink::Status DtlsLink::advance(std::vector<Datagram>& out) {
  if (m_status != Status::HANDSHAKING) return m_status;
  m_out = &out;
  const int result = SSL_do_handshake(m_ssl);
  m_out = nullptr;
  if (result == 1) {
    // Returns a reference of its own, hence the X509_free. The fingerprint is compared again here,
    // so CONNECTED depends on the match even apart from the verify callback.
    X509* peer = SSL_get1_peer_certificate(m_ssl);
    const bool matches = peer != nullptr && certificate_fingerprint(peer) == m_expected;
    X509_free(peer);
    if (matches) {
      m_status = Status::CONNECTED;
    } else {
      fail("the peer's certificate does not match its fingerprint");
    }
    return m_status;
  }
  const int error = SSL_get_error(m_ssl, result);
  // WANT_READ is the normal result while the peer's next flight is on its way; the status stays
  // HANDSHAKING and a later receive goes on from there.
  if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
    fail(openssl_error("the DTLS handshake failed"));
  }
  return m_status;
}

void DtlsLink::start(std::vector<Datagram>& out) { advance(out); }

DtlsLink::Status DtlsLink::receive(const std::uint8_t* data, std::size_t size,
                                   std::vector<Datagram>& out, std::vector<Datagram>& plain) {
  if (m_status == Status::CLOSED || m_status == Status::FAILED) return m_status;
  BIO_write(SSL_get_rbio(m_ssl), data, static_cast<int>(size));
  // The datagram that completes the handshake falls through to the read loop, so application data
  // behind it is delivered in the same call.
  if (advance(out) != Status::CONNECTED) return m_status;
  std::uint8_t buffer[16384];
  for (;;) {
    // Reading can also produce output, such as an alert or a repeated handshake flight, so the
    // vector is lent here too.
    m_out = &out;
    const int read = SSL_read(m_ssl, buffer, sizeof buffer);
    m_out = nullptr;
    if (read > 0) {
      plain.emplace_back(buffer, buffer + read);
      continue;
    }
    const int error = SSL_get_error(m_ssl, read);
    // The peer sent its close notification. That is an orderly end, kept apart from FAILED.
    if (error == SSL_ERROR_ZERO_RETURN) {
      m_status = Status::CLOSED;
    } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      fail(openssl_error("DTLS read failed"));
    }
    break;
  }
  (void)BIO_reset(SSL_get_rbio(m_ssl));  // a broken record never spills into the next datagram
  return m_status;
}

bool DtlsLink::write(const std::uint8_t* data, std::size_t size, std::vector<Datagram>& out) {
  if (m_status != Status::CONNECTED) return false;
  m_out = &out;
  const int written = SSL_write(m_ssl, data, static_cast<int>(size));
  m_out = nullptr;
  return written == static_cast<int>(size);
}

void DtlsLink::handle_timeout(std::vector<Datagram>& out) {
  // Datagrams can get lost, so the caller has to call this repeatedly during the handshake.
  // OpenSSL resends the last flight only if its timer has run out.
  if (m_status != Status::HANDSHAKING) return;
  m_out = &out;
  DTLSv1_handle_timeout(m_ssl);
  m_out = nullptr;
}

void DtlsLink::shutdown(std::vector<Datagram>& out) {
  if (m_status != Status::CONNECTED) return;
  m_out = &out;
  // Queues the close notification without waiting for the peer's. From then on write returns false
  // and receive ignores its input.
  SSL_shutdown(m_ssl);
  m_out = nullptr;
  m_status = Status::CLOSED;
}
}  // namespace qo
