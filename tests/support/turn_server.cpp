// tests/support/turn_server.cpp: a TURN relay of the system's own (coturn) on 127.0.0.1, started by
// a test on a free port from a configuration written into a fresh folder, with one user; with TLS
// on, it also listens for TURN over TLS with a self-signed certificate for "localhost" and
// 127.0.0.1, which a test trusts by naming it in SSL_CERT_FILE.
#include "tests/support/turn_server.h"

#include <filesystem>
#include <stdexcept>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
bool TurnServer::installed() { return std::filesystem::exists(PROGRAM); }

TurnServer::TurnServer(bool tls) : m_dir(std::make_unique<TempDir>()), m_port(free_loopback_port()) {
  std::string security = "no-tls\nno-dtls\n";
  if (tls) {
    m_tls_port = free_loopback_port();
    const ProcessResult made = run_process(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", (*m_dir / "key.pem").string(), "-out",
         certificate_file()});
    if (made.exit_code != 0) throw std::runtime_error("openssl could not make a certificate: " + made.err);
    security = "no-dtls\ntls-listening-port=" + std::to_string(m_tls_port) + "\ncert=" + certificate_file() +
               "\npkey=" + (*m_dir / "key.pem").string() + "\n";
  }
  const std::string config =
      "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" + std::to_string(m_port) +
      "\nmin-port=49152\nmax-port=65535\nlt-cred-mech\nuser=" + USER + ":" + PASSWORD +
      "\nrealm=quenlor.test\n" + security + "no-cli\nno-rfc5780\nallow-loopback-peers\n"
      "relay-threads=1\nuserdb=" +
      (*m_dir / "turndb").string() + "\npidfile=" + (*m_dir / "pid").string() +
      "\nlog-file=stdout\nsimple-log\n";
  write_file(*m_dir / "turnserver.conf", config);
  m_child = std::make_unique<Child>(
      PROGRAM, std::vector<std::string>{"-c", (*m_dir / "turnserver.conf").string(), "-v"});
}

TurnServer::~TurnServer() { m_child.reset(); }

bool TurnServer::ready(std::chrono::milliseconds limit) {
  return m_child->wait_for_output("TCP listener opened", limit);
}

std::string TurnServer::tls_url(const char* host) const {
  return std::string("turns:") + host + ":" + std::to_string(m_tls_port);
}

std::string TurnServer::certificate_file() const { return (*m_dir / "cert.pem").string(); }

std::string TurnServer::url(const char* transport) const {
  return "turn:127.0.0.1:" + std::to_string(m_port) + "?transport=" + transport;
}
}  // namespace qvtest
