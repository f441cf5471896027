// tests/support/raw_described.cpp: the checks every record description meets.
#include "tests/support/raw_described.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace qvtest {
void expect_record_description(const RawDescribed& d, std::size_t fields) {
  SCOPED_TRACE(d.name);
  EXPECT_EQ(d.type->kind, quenlor::RawKind::structure);
  EXPECT_EQ(d.type->name, d.name);
  EXPECT_EQ(d.type->fields.size(), fields);
  std::vector<std::max_align_t> record(d.size / sizeof(std::max_align_t) + 1);
  const char* base = reinterpret_cast<const char*>(record.data());
  std::set<std::string_view> names;
  std::ptrdiff_t last = 0;
  for (const quenlor::RawField& field : d.type->fields) {
    const std::ptrdiff_t offset = static_cast<const char*>(field.accessor(record.data())) - base;
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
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
  const auto [at, inserted] = seen.emplace(type.name, &type);
  EXPECT_EQ(at->second, &type) << "two descriptions named " << type.name;
  if (!inserted) return;
  for (const quenlor::RawField& field : type.fields) collect_structs(*field.type, seen);
}
}  // namespace qvtest
