// tests/support/seq_builder.h: small SEQ music files built for tests.
#pragma once
#include <cstdint>
#include <string>

namespace qvtest {
// A variable-length number of one to four bytes.
std::string seq_vlq(std::uint32_t value);
// The 15-byte header and the given event bytes.
std::string make_seq(std::uint16_t resolution, std::uint32_t tempo, const std::string& events);
std::string seq_end(std::uint32_t delta);  // delta, then the end meta event
// The music of the synthetic world: one note of program 0 held for a beat, looping.
std::string tiny_seq();
}  // namespace qvtest
