// online/client/src/encoding/base64.h: strict standard base64 (with "=" padding, no line breaks), in which
// records and ratings travel inside the records service's JSON frames.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
std::string base64_encode(std::span<const std::uint8_t> bytes);
// None unless the text is the one encoding of its bytes: whole groups of four, alphabet characters
// only, "=" only at the end of the last group, and the bits the padding leaves unused all 0.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
}  // namespace qo
