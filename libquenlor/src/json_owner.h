// libquenlor/src/json_owner.h: single owners of cJSON trees and printed texts.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <cJSON.h>

namespace quenlor {
struct JsonDelete {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// The unformatted text of a tree; none when printing fails (out of memory).
inline std::optional<std::string> json_print(const cJSON* json) {
  char* printed = cJSON_PrintUnformatted(json);
  if (!printed) return std::nullopt;
  std::string text(printed);
  cJSON_free(printed);
  return text;
}
}  // namespace quenlor
