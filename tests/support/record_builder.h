// tests/support/record_builder.h: signing keys and signed floor records for the online tests.
#pragma once
#include <cstdint>
#include <string_view>

#include "online/client/src/records/record.h"

namespace qvtest {
// A signer whose seed is 32 copies of `n`, the same in every run.
qo::RecordSigner record_signer(std::uint8_t n);
// A record of `text` (at most 8 bytes) on floor 3, signed for the area "qv1".
qo::Record signed_record(const qo::RecordSigner& signer, std::uint32_t serial,
                         std::string_view text = "hello", std::uint32_t place = 0x0102);
}  // namespace qvtest
