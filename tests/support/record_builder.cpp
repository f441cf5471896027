// tests/support/record_builder.cpp: signing keys and signed floor records for the online tests.
#include "tests/support/record_builder.h"

#include <algorithm>

namespace qvtest {
// Makes repeatable signers from a one-byte seed, and records whose fields are filled in before
// signing.
qo::RecordSigner record_signer(std::uint8_t n) {
  qo::Key seed;
  seed.fill(n);
  return qo::RecordSigner::from_seed(seed);
}

qo::Record signed_record(const qo::RecordSigner& signer, std::uint32_t serial,
                         std::string_view text, std::uint32_t place) {
  qo::Record record;
  record.floor = 3;
  record.place = place;
  // Longer text is cut to the payload: with 8 bytes, a 10-character text keeps its first 8.
  record.length = static_cast<std::uint8_t>(std::min(text.size(), record.payload.size()));
  std::copy_n(text.begin(), record.length, record.payload.begin());
  record.serial = serial;
  return signer.sign(record, "qv1");
}
}  // namespace qvtest
