// online/client/src/records/floor_frame.h: the JSON frames of a floor's records connection, in which
// records and ratings travel as base64. Nothing here verifies a signature: parsed records go to
// the record pool's verifying add.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/client/src/records/record.h"

namespace qo {
constexpr std::size_t MAX_SAMPLE_RECORDS = 24;
constexpr std::size_t MAX_MINE_RECORDS = 10;
constexpr std::uint32_t MAX_GOOD_COUNT = 1u << 30;

// A record with the count of good ratings the service holds for it.
struct CountedRecord {
  Record record;
  std::uint32_t good = 0;
};

struct FloorFrame {
  enum class Kind : std::uint8_t { records, posted, rated, mine, error };
  Kind kind = Kind::records;
  std::vector<CountedRecord> records;  // records, mine
  std::uint64_t id = 0;                // posted, rated
  std::uint32_t good = 0;              // posted, rated
  std::string code, message;           // error
};

// Throw std::invalid_argument for a record whose length is above 8.
std::string post_frame(const Record& record);
std::string rate_frame(const Rating& rating);
std::string mine_frame(const Key& author);

// None when refused: longer than 65536 bytes, not a JSON object, an unknown type, or any entry
// that fails its check.
std::optional<FloorFrame> parse_floor_frame(std::string_view text);
}  // namespace qo
