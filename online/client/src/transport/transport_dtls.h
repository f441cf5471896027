// online/client/src/transport/transport_dtls.h: DTLS 1.2 over datagrams handed in and out by the caller,
// with a self-signed ECDSA certificate per process and the peer's certificate checked against
// the fingerprint its description announced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/client/src/transport/transport_sdp.h"

typedef struct ssl_st SSL;

namespace qo {
using Datagram = std::vector<std::uint8_t>;

const Fingerprint& dtls_local_fingerprint();

// Not thread-safe: the owner serializes the calls.
class DtlsLink {
 public:
  enum class Status { HANDSHAKING, CONNECTED, CLOSED, FAILED };

  DtlsLink(bool client, const Fingerprint& expected);
  ~DtlsLink();
  DtlsLink(const DtlsLink&) = delete;
  DtlsLink& operator=(const DtlsLink&) = delete;

  // Each call appends the datagrams to send to `out`.
  void start(std::vector<Datagram>& out);
  // One received datagram; decrypted application records are appended to `plain`.
  Status receive(const std::uint8_t* data, std::size_t size, std::vector<Datagram>& out,
                 std::vector<Datagram>& plain);
  bool write(const std::uint8_t* data, std::size_t size, std::vector<Datagram>& out);
  void handle_timeout(std::vector<Datagram>& out);
  void shutdown(std::vector<Datagram>& out);
  Status status() const { return m_status; }
  const std::string& error() const { return m_error; }
  const Fingerprint& expected() const { return m_expected; }

 private:
  Status advance(std::vector<Datagram>& out);
  void fail(std::string error);

  SSL* m_ssl = nullptr;
  Fingerprint m_expected;
  Status m_status = Status::HANDSHAKING;
  std::string m_error;
  std::vector<Datagram>* m_out = nullptr;  // where the write side of the BIO puts its datagrams
  friend struct DtlsBio;
};
}  // namespace qo
