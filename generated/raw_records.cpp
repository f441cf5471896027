// generated/raw_records.cpp: the raw descriptions of the game's records, expanded from their rows.
#include "generated/raw_records.h"

using quenlor::raw_no_limits;
using quenlor::raw_range;
using quenlor::raw_read_only;

namespace {
// A range the definitions show, over a field no write reaches: its read-only reason, and a note.
constexpr quenlor::RawLimits raw_limited(std::int64_t min, std::int64_t max, std::string_view reason,
                                         std::string_view note) {
  return quenlor::RawLimits{{min, max}, true, reason, note};
}
}  // namespace

#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DEFINE_STRUCT_BEGIN(S)
#define QV_RAW_FIELD(member, Expected, limits) QV_RAW_DEFINE_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S) QV_RAW_DEFINE_STRUCT_END(S)
#include "generated/raw_records.def"
#include "generated/raw_records_world.def"
#include "generated/raw_records_presentation.def"
