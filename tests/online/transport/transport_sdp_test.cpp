// tests/online/transport/transport_sdp_test.cpp: the data-channel-only session description, written and read
// back, and the descriptions that are refused.
#include "online/client/src/transport/transport_sdp.h"

#include <string>

#include <gtest/gtest.h>

#include "online/client/src/transport/transport.h"

namespace {
// Writes a session description from known values and reads it back, then damages that good text in
// one way at a time and expects sdp_read to throw. The sample is the base of both tests, and the
// damaging cases search for its exact lines, so a changed value here must be changed there too.
qo::SdpDescription sample() {
  qo::SdpDescription d;
  d.ice_ufrag = "uf";
  d.ice_pwd = "passwordpasswordpassword";
  // Byte 0 is 0, which gives the "00:" that one refused case replaces. The cast keeps the low
  // eight bits: i = 29 gives 261, stored as 5.
  for (std::size_t i = 0; i < d.fingerprint.size(); ++i) d.fingerprint[i] = static_cast<std::uint8_t>(i * 9);
  d.setup = qo::DtlsSetup::ACTIVE;
  d.max_message_size = 1234;
  d.candidates = {"candidate:1 1 UDP 2130706431 127.0.0.1 5000 typ host"};
  return d;
}

TEST(TransportSdp, WritesOneDataChannelSectionAndReadsItBack) {
  const std::string text = qo::sdp_write(sample(), 77);
  EXPECT_NE(text.find("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"), std::string::npos);
  EXPECT_NE(text.find("a=sctp-port:5000\r\n"), std::string::npos);
  // The fields are compared one by one with a fresh sample, so a value lost in writing or in
  // reading shows up.
  const qo::SdpDescription read = qo::sdp_read(text);
  EXPECT_EQ(read.ice_ufrag, "uf");
  EXPECT_EQ(read.ice_pwd, sample().ice_pwd);
  EXPECT_EQ(read.fingerprint, sample().fingerprint);
  EXPECT_EQ(read.setup, qo::DtlsSetup::ACTIVE);
  EXPECT_EQ(read.max_message_size, 1234u);
  EXPECT_EQ(read.candidates, sample().candidates);
}

TEST(TransportSdp, RefusesDescriptionsItCannotUse) {
  const std::string good = qo::sdp_write(sample(), 1);
  // The extra 2 takes the line's CR and LF too, so no blank line is left behind. If the line is
  // not there, erase throws, so an outdated case cannot pass silently.
  auto without = [&](const std::string& line) {
    std::string text = good;
    text.erase(text.find(line), line.size() + 2);
    return text;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // A missing or second data section, a media section of another kind, a missing ufrag, another
  // hash, a digit that is not hexadecimal, an unsupported setup role and a port above 65535.
  const std::string cases[] = {
      without("m=application 9 UDP/DTLS/SCTP webrtc-datachannel"),
      good + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n",
      good + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n",
      without("a=ice-ufrag:uf"),
      replaced("a=fingerprint:sha-256", "a=fingerprint:sha-1"),
      replaced("a=fingerprint:sha-256 00:", "a=fingerprint:sha-256 0G:"),
      replaced("a=setup:active", "a=setup:holdconn"),
      replaced("a=sctp-port:5000", "a=sctp-port:70000"),
  };
  for (const std::string& text : cases) {
    EXPECT_THROW(qo::sdp_read(text), qo::TransportError) << text;
  }
}
}  // namespace
