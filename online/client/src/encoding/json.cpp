// online/client/src/encoding/json.cpp: the strict reading of the online service's JSON frames.
#include "online/client/src/encoding/json.h"

#include <cmath>

namespace qo::json {
// Turns a frame's text into a cJSON object and reads checked fields out of it. parse_object gives
// null for text that is too long, malformed or not an object; the field readers give none alike
// for a missing member, a wrong type or a value out of range. string_field returns a copy, which
// outlives the document.
Document parse_object(std::string_view text) {
  if (text.size() > MAX_FRAME_BYTES) return nullptr;
  const char* end = nullptr;
  Document document(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false));
  if (!document || !cJSON_IsObject(document.get())) return nullptr;
  // The library stops after the first value; anything but white space behind it is a bad frame.
  const char* const stop = text.data() + text.size();
  while (end < stop && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
  if (end != stop) return nullptr;
  return document;
}

std::optional<std::string> string_field(const cJSON* object, const char* name) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsString(member) || member->valuestring == nullptr) return std::nullopt;
  return std::string(member->valuestring);
}

std::optional<std::uint32_t> whole_number(const cJSON* value, std::uint32_t least,
                                          std::uint32_t most) {
  // Also false for a null pointer, so a missing member ends here.
  if (!cJSON_IsNumber(value)) return std::nullopt;
  const double number = value->valuedouble;
  // The range is tested before the cast, which would be undefined for a double outside 32 bits.
  // With limits 1 and 10, both ends pass, while 2.5 fails the floor test and 11 the range.
  if (std::isnan(number) || number != std::floor(number) || number < least || number > most) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

std::optional<std::uint32_t> whole_field(const cJSON* object, const char* name, std::uint32_t least,
                                         std::uint32_t most) {
  return whole_number(cJSON_GetObjectItemCaseSensitive(object, name), least, most);
}
}  // namespace qo::json
