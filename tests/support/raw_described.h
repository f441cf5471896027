// tests/support/raw_described.h: record descriptions listed from their row tables, and the checks
// every record description meets.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/raw/raw.h"

namespace qvtest {
// One record a row table describes: its name, its description and the game record's size.
struct RawDescribed {
  std::string_view name;
  const quenlor::RawType* type;
  std::size_t size;
};

// A struct description named as the record, with `fields` fields of unique names whose accessors
// give addresses inside the record, in member order.
void expect_record_description(const RawDescribed& described, std::size_t fields);

// Adds every struct description reachable from `type` to `seen` by name, expecting one description
// per name.
void collect_structs(const quenlor::RawType& type, std::map<std::string_view, const quenlor::RawType*>& seen);

// One leaf below a global of the game's raw layer: its path, type, address, the range and
// read-only state carried down.
struct RawLeaf {
  std::string path;
  const quenlor::RawType* type;
  void* address;
  quenlor::RawRange range;
  bool has_range;
  bool read_only;
};

// Every leaf of the game's raw layer, with arrays walked at their first and last elements.
std::vector<RawLeaf> raw_layer_leaves();
}  // namespace qvtest

// Lists a row table's records: define QV_RAW_STRUCT_BEGIN as QV_RAW_DESCRIBED and the other two row
// macros as nothing, then include the table inside an array of RawDescribed.
#define QV_RAW_DESCRIBED(S) {#S, &quenlor::RawTypeOf<S>::type(), sizeof(S)},
