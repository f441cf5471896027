// online/client/src/encoding/json.h: the strict reading of the online service's JSON frames.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <cJSON.h>

#include "libquenlor/src/json_owner.h"

namespace qo::json {
using Delete = quenlor::JsonDelete;
using Document = std::unique_ptr<cJSON, Delete>;

// The largest frame the service and the client exchange, in bytes.
constexpr std::size_t MAX_FRAME_BYTES = 65536;

// The frame as a JSON object; null when it is longer than MAX_FRAME_BYTES (tested before any
// parsing), is not JSON, has anything but white space after the value, or is not an object.
Document parse_object(std::string_view text);

// The member's text; none when the member is missing or not a string. Names are case-sensitive.
std::optional<std::string> string_field(const cJSON* object, const char* name);

// A JSON number without fraction from `least` to `most`; none for anything else, NaN included.
std::optional<std::uint32_t> whole_number(const cJSON* value, std::uint32_t least,
                                          std::uint32_t most);
std::optional<std::uint32_t> whole_field(const cJSON* object, const char* name, std::uint32_t least,
                                         std::uint32_t most);
}  // namespace qo::json
