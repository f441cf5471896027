// libquenlor/src/raw/raw_definitions.h: the raw layers told to mod authors as Lua Language Server
// annotations: the type texts they share and the sections of qv.raw, qv.call and qv.hook.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "libquenlor/src/raw/raw.h"

namespace quenlor {
// The named types met while one layer's section is written, in byte order of their names; a name
// keeps the first type met under it.
struct RawTypeTables {
  std::map<std::string_view, const RawType*> structs;
  std::map<std::string_view, const RawType*> enums;  // enumerations and flags
};

void raw_collect_types(const RawType& type, RawTypeTables& tables);
std::string raw_type_text(const RawType& type, std::string_view prefix);
// The element count, range, string size, read-only reason and note of a value; possibly empty.
std::string raw_field_description(const RawType& type, const RawLimits& limits);
void raw_append_doc(std::string& text, std::string_view doc);  // each line behind "---"
void raw_append_types(std::string& text, const RawTypeTables& tables, std::string_view prefix);

std::string raw_definitions(const RawLayer& layer);
std::string raw_call_definitions(const RawCallLayer& layer);
std::string raw_hook_definitions(const RawHookLayer& layer);
}  // namespace quenlor
