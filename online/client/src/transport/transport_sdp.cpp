// online/client/src/transport/transport_sdp.cpp: the session description of a data-channel-only peer
// connection (one SCTP-over-DTLS application section), written and read.
#include "online/client/src/transport/transport_sdp.h"

#include <charconv>

#include "online/client/src/transport/transport.h"

namespace qo {
namespace {
// Turns an SdpDescription into the text exchanged between peers and back. sdp_write fills a fixed
// template with one data-channel section, while sdp_read walks the text line by line, keeps the
// attributes it knows and skips other attributes. Required parts are checked only after the last
// line, so attributes may come in any order. Malformed values end in a TransportError, with no
// partial result returned.
constexpr std::string_view HEX_UPPER = "0123456789ABCDEF";

std::string_view setup_text(DtlsSetup setup) {
  switch (setup) {
    case DtlsSetup::ACTIVE: return "active";
    case DtlsSetup::PASSIVE: return "passive";
    case DtlsSetup::ACTPASS: break;
  }
  return "actpass";
}

// Accepts both letter cases, though fingerprint_text writes upper case only; -1 marks a character
// that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects 32 hex pairs joined by 31 colons, 95 characters in all, with pair i starting at i * 3.
// "AB" becomes 10 * 16 + 11 = 171.
Fingerprint read_fingerprint(std::string_view text) {
  Fingerprint fingerprint{};
  if (text.size() != 32 * 3 - 1) throw TransportError("bad fingerprint");
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hex_value(text[i * 3]), low = hex_value(text[i * 3 + 1]);
    // No colon follows the last pair, so i < 31 must be tested first: for i = 31 the index would
    // be 95, one past the end.
    if (high < 0 || low < 0 || (i < 31 && text[i * 3 + 2] != ':')) {
      throw TransportError("bad fingerprint");
    }
    fingerprint[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return fingerprint;
}

// The whole text must be the number: empty text, a leading space or trailing characters as in
// "5000x" throw. So does a value too large for Number, such as 65536 for a 16-bit port.
template <typename Number>
Number read_number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw TransportError("bad number in the description");
  }
  return value;
}
}  // namespace

std::string fingerprint_text(const Fingerprint& fingerprint) {
  std::string text;
  for (const std::uint8_t byte : fingerprint) {
    if (!text.empty()) text += ':';
    text += HEX_UPPER[byte >> 4];
    text += HEX_UPPER[byte & 15];
  }
  return text;
}

std::string sdp_write(const SdpDescription& d, std::uint64_t session_id) {
  std::string sdp = "v=0\r\no=- " + std::to_string(session_id) + " 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
  // The group must name the same mid as the section's own a=mid line below.
  sdp += "a=group:BUNDLE " + d.mid + "\r\n";
  sdp += "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 0.0.0.0\r\n";
  sdp += "a=mid:" + d.mid + "\r\n";
  sdp += "a=ice-ufrag:" + d.ice_ufrag + "\r\na=ice-pwd:" + d.ice_pwd + "\r\n";
  sdp += "a=ice-options:trickle\r\n";
  sdp += "a=fingerprint:sha-256 " + fingerprint_text(d.fingerprint) + "\r\n";
  sdp += "a=setup:" + std::string(setup_text(d.setup)) + "\r\n";
  sdp += "a=sctp-port:" + std::to_string(d.sctp_port) + "\r\n";
  sdp += "a=max-message-size:" + std::to_string(d.max_message_size) + "\r\n";
  for (const std::string& candidate : d.candidates) sdp += "a=" + candidate + "\r\n";
  return sdp;
}

SdpDescription sdp_read(std::string_view text) {
  SdpDescription d;
  int sections = 0;
  bool has_fingerprint = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read; emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("m=")) {
      if (!line.starts_with("m=application ") || line.find(" UDP/DTLS/SCTP webrtc-datachannel") ==
                                                      std::string_view::npos) {
        throw TransportError("the description has a section other than data channels");
      }
      ++sections;
      continue;
    }
    if (!line.starts_with("a=")) continue;
    line.remove_prefix(2);
    const std::size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (name == "ice-ufrag") {
      d.ice_ufrag = value;
    } else if (name == "ice-pwd") {
      d.ice_pwd = value;
    } else if (name == "fingerprint" && value.starts_with("sha-256 ")) {
      // The 8 skips "sha-256 ". Fingerprints with another hash never reach this branch, so a
      // description holding only those fails at the end.
      d.fingerprint = read_fingerprint(value.substr(8));
      has_fingerprint = true;
    } else if (name == "setup") {
      if (value == "active") d.setup = DtlsSetup::ACTIVE;
      else if (value == "passive") d.setup = DtlsSetup::PASSIVE;
      else if (value == "actpass") d.setup = DtlsSetup::ACTPASS;
      else throw TransportError("bad setup role");
    } else if (name == "sctp-port") {
      d.sctp_port = read_number<std::uint16_t>(value);
    } else if (name == "max-message-size") {
      d.max_message_size = read_number<std::uint32_t>(value);
    } else if (name == "mid") {
      d.mid = value;
    } else if (name == "candidate") {
      // Keeps the name with the value but not the "a=", which sdp_write puts back. Candidates add
      // up, whereas a repeated single-valued attribute overwrites the earlier one.
      d.candidates.emplace_back(line);
    }
  }
  // A missing setup, port, message size or mid is no error: the defaults of SdpDescription stay.
  if (sections != 1) throw TransportError("the description needs one data channel section");
  if (d.ice_ufrag.empty() || d.ice_pwd.empty()) throw TransportError("no ICE credentials");
  if (!has_fingerprint) throw TransportError("no SHA-256 fingerprint");
  return d;
}
}  // namespace qo
