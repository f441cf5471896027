// tests/support/raw_described.cpp: the checks every record description meets.
#include "tests/support/raw_described.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"

namespace qvtest {
void expect_record_description(const RawDescribed& d, std::size_t fields) {
  SCOPED_TRACE(d.name);
  EXPECT_EQ(d.type->kind, quenlor::RawKind::structure);
  EXPECT_EQ(d.type->name, d.name);
  EXPECT_EQ(d.type->fields.size(), fields);
  // Units of max_align_t give the buffer an alignment fit for ordinary records, and the extra one
  // covers the rounding: 40 bytes in units of 16 give 2 + 1 = 3 units.
  std::vector<std::max_align_t> record(d.size / sizeof(std::max_align_t) + 1);
  const char* base = reinterpret_cast<const char*>(record.data());
  std::set<std::string_view> names;
  std::ptrdiff_t last = 0;
  for (const quenlor::RawField& field : d.type->fields) {
    // The offset is measured by running the field's accessor on the buffer, so it tests the
    // accessor itself.
    const std::ptrdiff_t offset = static_cast<const char*>(field.accessor(record.data())) - base;
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
    // Fields must come in memory order; equal offsets pass, so fields may share an address.
    EXPECT_GE(offset, last) << field.name;
    EXPECT_LT(offset, static_cast<std::ptrdiff_t>(d.size)) << field.name;
    EXPECT_FALSE(field.limits.has_range && field.limits.range.min > field.limits.range.max)
        << field.name;
    last = offset;
  }
}
void collect_structs(const quenlor::RawType& type, std::map<std::string_view, const quenlor::RawType*>& seen) {
  if (type.kind == quenlor::RawKind::array) return collect_structs(*type.element, seen);
  if (type.kind != quenlor::RawKind::structure) return;
  // The type is entered before its fields are walked, so one met again, even inside itself, ends
  // the recursion.
  const auto [at, inserted] = seen.emplace(type.name, &type);
  // Addresses are compared, so two separate descriptions with one name fail even when their
  // contents agree.
  EXPECT_EQ(at->second, &type) << "two descriptions named " << type.name;
  if (!inserted) return;
  for (const quenlor::RawField& field : type.fields) collect_structs(*field.type, seen);
}

namespace {
void collect_leaves(const quenlor::RawType& type, void* address, const std::string& path,
                    quenlor::RawRange range, bool has_range, bool read_only, std::vector<RawLeaf>& out) {
  if (type.kind == quenlor::RawKind::structure) {
    for (const quenlor::RawField& field : type.fields) {
      // Limits pass downwards: a range at any level marks all leaves below it as ranged, and
      // read-only set by an outer level cannot be lifted by an inner one.
      const bool ranged = has_range || field.limits.has_range;
      const quenlor::RawRange narrowed =
          field.limits.has_range ? quenlor::raw_intersect(range, field.limits.range) : range;
      collect_leaves(*field.type, field.accessor(address), path + "." + std::string(field.name),
                     narrowed, ranged, read_only || !field.limits.read_only.empty(), out);
    }
  } else if (type.kind == quenlor::RawKind::array) {
    // Only the first and last elements are visited: a count of 8 gives 0 and 7, and a count of 1
    // gives just 0 because the set drops the duplicate. The count must be at least 1, as 0 - 1
    // wraps around.
    for (const std::uint64_t i : std::set<std::uint64_t>{0, type.count - 1}) {
      collect_leaves(*type.element, type.element_at(address, i),
                     path + "[" + std::to_string(i) + "]", range, has_range, read_only, out);
    }
  } else {
    // Anything neither structure nor array is a leaf, with a path such as "name.field[7]".
    out.push_back({path, &type, address, range, has_range, read_only});
  }
}
}  // namespace

std::vector<RawLeaf> raw_layer_leaves() {
  std::vector<RawLeaf> leaves;
  for (const quenlor::RawGlobal& g : qv_raw_layer().globals) {
    // A global without a range starts from a default RawRange, so a leaf's range counts only when
    // its `has_range` is true.
    collect_leaves(*g.type, g.address(), std::string(g.name),
                   g.limits.has_range ? g.limits.range : quenlor::RawRange{}, g.limits.has_range,
                   !g.limits.read_only.empty(), leaves);
  }
  return leaves;
}
}  // namespace qvtest
