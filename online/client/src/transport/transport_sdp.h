// online/client/src/transport/transport_sdp.h: the session description of a data-channel-only peer
// connection (one SCTP-over-DTLS application section), written and read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
using Fingerprint = std::array<std::uint8_t, 32>;  // SHA-256 of the DTLS certificate

enum class DtlsSetup { ACTPASS, ACTIVE, PASSIVE };

struct SdpDescription {
  std::string ice_ufrag, ice_pwd;
  Fingerprint fingerprint{};
  DtlsSetup setup = DtlsSetup::ACTPASS;
  std::uint16_t sctp_port = 5000;
  std::uint32_t max_message_size = 65536;
  std::string mid = "0";
  std::vector<std::string> candidates;  // "candidate:..." lines given inside the description
};

std::string sdp_write(const SdpDescription& description, std::uint64_t session_id);
// Throws TransportError for a description without exactly one data-channel application section,
// its ICE credentials or a SHA-256 fingerprint.
SdpDescription sdp_read(std::string_view text);

std::string fingerprint_text(const Fingerprint& fingerprint);  // "AB:CD:..."
}  // namespace qo
