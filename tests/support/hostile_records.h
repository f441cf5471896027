// tests/support/hostile_records.h: what a hostile records service sends to a message board: records
// whose signatures do not hold, frames of them, and receipts nobody asked for.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "online/client/src/records/record.h"

namespace qvtest {
// A well-formed record of `author` (5 message bytes) whose signature is 64 bytes of 0x07.
qo::Record unsigned_record(const qo::Key& author, std::uint32_t floor, std::uint32_t place,
                           std::uint32_t serial);
// A "records" or "mine" frame listing the records, each with the good count.
std::string counted_frame(std::string_view type, const std::vector<qo::Record>& records,
                          std::uint32_t good = 0);
// A "rated" receipt for the id.
std::string rated_frame(std::uint64_t id, std::uint32_t good);
// A text as a JSON string, quotes included; bytes below 0x20 as \u00NN.
std::string json_string(std::string_view text);
}  // namespace qvtest
