// tests/support/seq_builder.cpp: small SEQ music files built for tests.
#include "tests/support/seq_builder.h"

namespace qvtest {
std::string seq_vlq(std::uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return out;
}

std::string make_seq(std::uint16_t resolution, std::uint32_t tempo, const std::string& events) {
  std::string out = "pQES";
  out += std::string("\0\0\0\1", 4);
  out += static_cast<char>(resolution >> 8);
  out += static_cast<char>(resolution & 0xFF);
  out += static_cast<char>((tempo >> 16) & 0xFF);
  out += static_cast<char>((tempo >> 8) & 0xFF);
  out += static_cast<char>(tempo & 0xFF);
  out += std::string("\4\2", 2);
  return out + events;
}

std::string seq_end(std::uint32_t delta) { return seq_vlq(delta) + std::string("\xFF\x2F\x00", 3); }

std::string tiny_seq() {
  // Note on 60 at once, note off after one beat, end after another.
  return make_seq(480, 500000,
                  std::string("\x00\x90\x3C\x64", 4) + seq_vlq(480) +
                      std::string("\x80\x3C\x00", 3) + seq_end(480));
}
}  // namespace qvtest
